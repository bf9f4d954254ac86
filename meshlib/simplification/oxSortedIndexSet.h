#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ox {

namespace detail {

// A sorted array that keeps its first items in the object itself, one cache
// line, and only a larger one on the heap. The collapse loops keep one per
// vertex in one vector: a vertex's few triangles or edges are then one read
// away from its index, in vertex order, instead of behind a pointer into a
// scattered heap block (the cost of a collapse was mostly those misses).
template <class T, uint32_t Inline>
class alignas(64) oxSmallSortedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    oxSmallSortedArray() = default;
    oxSmallSortedArray(const oxSmallSortedArray& other) { assign(other); }
    oxSmallSortedArray(oxSmallSortedArray&& other) noexcept { take(other); }
    oxSmallSortedArray& operator=(const oxSmallSortedArray& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    oxSmallSortedArray& operator=(oxSmallSortedArray&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~oxSmallSortedArray() { release(); }

    const T* begin() const { return data(); }
    const T* end() const { return data() + mSize; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    void clear() { mSize = 0; }

protected:
    T* data() { return onHeap() ? mHeap : mInline; }
    const T* data() const { return onHeap() ? mHeap : mInline; }

    // Room for one more, then the item at `at` with everything after it
    // moved up by one.
    T* insertAt(size_t at, const T& item)
    {
        if (mSize == mCapacity)
            grow(mCapacity * 2);
        T* items = data();
        std::memmove(items + at + 1, items + at, (mSize - at) * sizeof(T));
        items[at] = item;
        ++mSize;
        return items + at;
    }
    void eraseAt(size_t at)
    {
        T* items = data();
        std::memmove(items + at, items + at + 1, (mSize - at - 1) * sizeof(T));
        --mSize;
    }

private:
    bool onHeap() const { return mCapacity > Inline; }
    void grow(uint32_t capacity)
    {
        T* bigger = new T[capacity];
        std::memcpy(bigger, data(), mSize * sizeof(T));
        release();
        mHeap = bigger;
        mCapacity = capacity;
    }
    void release()
    {
        if (onHeap())
            delete[] mHeap;
        mCapacity = Inline;
    }
    void assign(const oxSmallSortedArray& other)
    {
        if (other.mSize > mCapacity) {
            release();
            mHeap = new T[other.mCapacity];
            mCapacity = other.mCapacity;
        }
        std::memcpy(data(), other.data(), other.mSize * sizeof(T));
        mSize = other.mSize;
    }
    // Leaves `other` empty and small.
    void take(oxSmallSortedArray& other)
    {
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        if (other.onHeap())
            mHeap = other.mHeap;
        else
            std::memcpy(mInline, other.mInline, other.mSize * sizeof(T));
        other.mSize = 0;
        other.mCapacity = Inline;
    }

    uint32_t mSize = 0;
    uint32_t mCapacity = Inline;
    union {
        T mInline[Inline];
        T* mHeap;
    };
};

} // namespace detail

// An ordered set of indices in one sorted array: the collapse loops keep one
// per vertex, each holding a handful of triangles or edges, where a tree's
// node per entry costs far more than moving a few neighbours along.
// Iteration is in increasing order, as an ordered set's.
class oxSortedIndexSet : public detail::oxSmallSortedArray<uint32_t, 14> {
public:
    using const_iterator = const uint32_t*;

    bool contains(uint32_t v) const { return std::binary_search(begin(), end(), v); }

    void insert(uint32_t v)
    {
        if (empty() || *(end() - 1) < v) {
            insertAt(size(), v);
            return;
        }
        const auto at = std::lower_bound(begin(), end(), v);
        if (*at != v)
            insertAt(size_t(at - begin()), v);
    }
    template <class It>
    void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(uint32_t(*first));
    }
    void erase(uint32_t v)
    {
        const auto at = std::lower_bound(begin(), end(), v);
        if (at != end() && *at == v)
            eraseAt(size_t(at - begin()));
    }
};

struct oxSortedIndexMapEntry {
    uint32_t first;
    uint32_t second;
};

// An ordered map from index to index in one sorted array of pairs, for the
// same reason: a vertex's map holds one entry per triangle around it.
class oxSortedIndexMap : public detail::oxSmallSortedArray<oxSortedIndexMapEntry, 7> {
public:
    using value_type = oxSortedIndexMapEntry;
    using const_iterator = const value_type*;

    uint32_t& operator[](uint32_t key)
    {
        if (empty() || (end() - 1)->first < key)
            return insertAt(size(), value_type{key, 0u})->second;
        const auto at =
            std::lower_bound(begin(), end(), key, [](const value_type& item, uint32_t k) { return item.first < k; });
        if (at->first == key)
            return data()[at - begin()].second;
        return insertAt(size_t(at - begin()), value_type{key, 0u})->second;
    }
};

} // namespace ox
