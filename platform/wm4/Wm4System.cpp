/*
 * Copies runs of 2-, 4- and 8-byte elements between raw buffers, reverses byte order in place and
 * does a size-limited memory copy. The six read and write entry points differ only in element size
 * and argument order; one helper does their checks and returns the number of bytes copied, 0 when
 * nothing was.
 */
#include "platform/wm4/Wm4System.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Wm4 {

// The little-endian copies below are plain copies: a big-endian build would
// need byte swaps here.
static_assert(std::endian::native == std::endian::little);

namespace {
size_t copyElements(void* target, const void* source, int quantity, size_t size)
{
    // A negative count must stop here: cast to size_t below, it would turn into a huge length.
    if (quantity <= 0 || !target || !source)
        return 0;
    const size_t bytes = static_cast<size_t>(quantity) * size;
    std::memcpy(target, source, bytes);
    return bytes;
}
} // namespace

size_t System::Read2le(const char* source, int quantity, void* target)
{
    return copyElements(target, source, quantity, 2);
}
size_t System::Read4le(const char* source, int quantity, void* target)
{
    return copyElements(target, source, quantity, 4);
}
size_t System::Read8le(const char* source, int quantity, void* target)
{
    return copyElements(target, source, quantity, 8);
}
size_t System::Write2le(char* target, int quantity, const void* source)
{
    return copyElements(target, source, quantity, 2);
}
size_t System::Write4le(char* target, int quantity, const void* source)
{
    return copyElements(target, source, quantity, 4);
}
size_t System::Write8le(char* target, int quantity, const void* source)
{
    return copyElements(target, source, quantity, 8);
}

void System::SwapBytes(int size, void* value)
{
    SwapBytes(size, 1, value);
}

void System::SwapBytes(int size, int quantity, void* values)
{
    if (size < 2 || quantity <= 0 || !values)
        return;
    auto* item = static_cast<unsigned char*>(values);
    // The pointer moves on by one item per pass; with size 4, the bytes 1 2 3 4 become 4 3 2 1.
    for (int i = 0; i < quantity; ++i, item += size)
        std::reverse(item, item + size);
}

void* System::Memcpy(void* target, size_t targetSize, const void* source, size_t sourceSize)
{
    // A 10-byte source and a 4-byte target copy 4 bytes; the returned pointer does not tell the
    // caller that the rest was dropped.
    const size_t bytes = sourceSize < targetSize ? sourceSize : targetSize;
    if (bytes > 0 && target && source)
        std::memcpy(target, source, bytes);
    return target;
}

} // namespace Wm4
