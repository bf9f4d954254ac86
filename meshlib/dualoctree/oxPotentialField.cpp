/*
 * Owns the 16-byte aligned float arrays that batches of samples travel in. One helper allocates
 * for both types, and both give the memory back with std::free, as aligned_alloc requires. A
 * moved-from batch keeps null arrays and a count of zero, so its destructor frees nothing.
 */
#include "meshlib/dualoctree/oxPotentialField.h"

#include <cstdlib>
#include <new>

namespace ox {

namespace {

float* alignedFloats(std::size_t n)
{
    // aligned_alloc wants a size that is a multiple of the alignment, which the padding provides:
    // n = 5 becomes 8 floats, 32 bytes.
    const std::size_t bytes = tSOAMultipleVector3f::paddedCount(n) * sizeof(float);
    // Zero samples give a null pointer, which std::free accepts.
    if (bytes == 0)
        return nullptr;
    void* p = std::aligned_alloc(16, bytes);
    if (!p)
        throw std::bad_alloc();
    return static_cast<float*>(p);
}

} // namespace

tSOAMultipleVector3f::tSOAMultipleVector3f(std::size_t n) : count(n)
{
    x = alignedFloats(n);
    y = alignedFloats(n);
    z = alignedFloats(n);
}

tSOAMultipleVector3f::~tSOAMultipleVector3f()
{
    release();
}

tSOAMultipleVector3f::tSOAMultipleVector3f(tSOAMultipleVector3f&& other) noexcept
    : x(other.x), y(other.y), z(other.z), count(other.count)
{
    other.x = other.y = other.z = nullptr;
    other.count = 0;
}

tSOAMultipleVector3f& tSOAMultipleVector3f::operator=(tSOAMultipleVector3f&& other) noexcept
{
    if (this != &other) {
        release();
        x = other.x;
        y = other.y;
        z = other.z;
        count = other.count;
        other.x = other.y = other.z = nullptr;
        other.count = 0;
    }
    return *this;
}

void tSOAMultipleVector3f::release()
{
    std::free(x);
    std::free(y);
    std::free(z);
    x = y = z = nullptr;
}

tAlignedFloats::tAlignedFloats(std::size_t n) : data(alignedFloats(n))
{}

tAlignedFloats::~tAlignedFloats()
{
    std::free(data);
}

} // namespace ox
