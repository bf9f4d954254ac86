#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace ox::vrml {

// The growing number list of one field value: the grammar appends one number
// at a time to lists of millions. A std::vector would copy the whole list at
// every doubling and touch fresh pages each time; small lists here live in
// malloc'd blocks, large ones in their own mapping that grows by remapping
// its pages (no copy, no page touched twice) and asks for huge pages, so a
// 100 MB list costs tens of page faults instead of tens of thousands.
template <class T>
class VrmlNumberArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    VrmlNumberArray() = default;
    ~VrmlNumberArray() { release(); }
    VrmlNumberArray(const VrmlNumberArray&) = delete;
    VrmlNumberArray& operator=(const VrmlNumberArray&) = delete;

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    const T* data() const { return mData; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }
    const T& operator[](size_t i) const { return mData[i]; }
    operator std::span<const T>() const { return {mData, mSize}; }

    void push_back(T value)
    {
        if (mSize == mCapacity)
            grow(mCapacity < 16 ? 16 : mCapacity * 2);
        mData[mSize++] = value;
    }
    void reserve(size_t capacity)
    {
        if (capacity > mCapacity)
            grow(capacity);
    }
    // Frees the storage too.
    void clear()
    {
        release();
        mData = nullptr;
        mSize = mCapacity = 0;
        mMapped = false;
    }

private:
    // Past this many bytes a list gets its own mapping.
    static constexpr size_t kMappedBytes = size_t(4) << 20;

    void grow(size_t capacity)
    {
        if (capacity > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = capacity * sizeof(T);
        void* grown = nullptr;
        if (mMapped) {
            grown = ::mremap(mData, mCapacity * sizeof(T), bytes, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED)
                throw std::bad_alloc();
        } else if (bytes >= kMappedBytes) {
            grown = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown == MAP_FAILED)
                throw std::bad_alloc();
            // A hint only: without huge pages the list still works.
            (void)::madvise(grown, bytes, MADV_HUGEPAGE);
            if (mSize > 0)
                std::memcpy(grown, mData, mSize * sizeof(T));
            std::free(mData);
            mMapped = true;
        } else {
            grown = std::realloc(mData, bytes);
            if (!grown)
                throw std::bad_alloc();
        }
        mData = static_cast<T*>(grown);
        mCapacity = capacity;
    }
    void release()
    {
        if (mMapped)
            ::munmap(mData, mCapacity * sizeof(T));
        else
            std::free(mData);
    }

    T* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    bool mMapped = false;
};

} // namespace ox::vrml
