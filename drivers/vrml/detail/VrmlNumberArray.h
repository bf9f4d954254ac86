#pragma once

#include "system/oxHugePages.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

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
            // Advised as a whole, so that it stays one region mremap can grow.
            grown = mapHugePages(bytes);
            if (!grown)
                throw std::bad_alloc();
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

// A read-only view of an integer list held as 32-bit or as 64-bit numbers:
// the grammar keeps integers narrow while they fit, which halves the pages
// an index list of millions touches.
class VrmlIntegerList {
public:
    VrmlIntegerList() = default;
    VrmlIntegerList(std::span<const int32_t> list) : mNarrow(list.data()), mSize(list.size()) {}
    VrmlIntegerList(std::span<const int64_t> list) : mWide(list.data()), mSize(list.size()) {}
    VrmlIntegerList(const std::vector<int32_t>& list) : VrmlIntegerList(std::span<const int32_t>(list)) {}
    VrmlIntegerList(const std::vector<int64_t>& list) : VrmlIntegerList(std::span<const int64_t>(list)) {}

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    int64_t operator[](size_t i) const { return mNarrow ? int64_t(mNarrow[i]) : mWide[i]; }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = int64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = int64_t;
        iterator(const VrmlIntegerList& list, size_t at) : mList(&list), mAt(at) {}
        int64_t operator*() const { return (*mList)[mAt]; }
        iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        bool operator==(const iterator& other) const { return mAt == other.mAt; }
        bool operator!=(const iterator& other) const { return mAt != other.mAt; }

    private:
        const VrmlIntegerList* mList;
        size_t mAt;
    };
    iterator begin() const { return {*this, 0}; }
    iterator end() const { return {*this, mSize}; }

private:
    const int32_t* mNarrow = nullptr;
    const int64_t* mWide = nullptr;
    size_t mSize = 0;
};

} // namespace ox::vrml
