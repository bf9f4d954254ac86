#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace sr {

// An owned array of trivially copyable values, 16-byte aligned, its byte size
// rounded up to a multiple of 16 so that four-lane loads and stores never leave
// it. A failed allocation throws std::bad_alloc: a null block is never kept as
// if it were storage.
template <class T>
class srAlignedArray {
public:
    srAlignedArray() = default;
    ~srAlignedArray() { std::free(mData); }
    srAlignedArray(const srAlignedArray&) = delete;
    srAlignedArray& operator=(const srAlignedArray&) = delete;
    srAlignedArray(srAlignedArray&& other) noexcept
        : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0))
    {}
    srAlignedArray& operator=(srAlignedArray&& other) noexcept
    {
        if (this != &other) {
            std::free(mData);
            mData = std::exchange(other.mData, nullptr);
            mSize = std::exchange(other.mSize, 0);
        }
        return *this;
    }

    // Replaces the block by one of n values, not cleared (0 frees it). The old
    // block is released first, so a failure leaves the array empty.
    void allocate(std::size_t n)
    {
        release();
        if (n == 0)
            return;
        if (n > (~std::size_t(0) - 15) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = (n * sizeof(T) + 15) & ~std::size_t(15);
        void* block = std::aligned_alloc(16, bytes);
        if (!block)
            throw std::bad_alloc();
        mData = static_cast<T*>(block);
        mSize = n;
    }
    void release()
    {
        std::free(mData);
        mData = nullptr;
        mSize = 0;
    }
    // Zero-fills every byte of the block, padding included.
    void zero()
    {
        if (mData)
            std::memset(static_cast<void*>(mData), 0, byteSize());
    }

    T* data() { return mData; }
    const T* data() const { return mData; }
    std::size_t size() const { return mSize; }
    std::size_t byteSize() const { return (mSize * sizeof(T) + 15) & ~std::size_t(15); }
    bool empty() const { return mData == nullptr; }
    T& operator[](std::size_t i) { return mData[i]; }
    const T& operator[](std::size_t i) const { return mData[i]; }

private:
    T* mData = nullptr;
    std::size_t mSize = 0;
};

} // namespace sr
