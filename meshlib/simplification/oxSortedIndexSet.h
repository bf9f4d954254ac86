#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ox {

// An ordered set of indices in one sorted array: the collapse loops keep one
// per vertex, each holding a handful of triangles or edges, where a tree's
// node per entry costs far more than moving a few neighbours along.
// Iteration is in increasing order, as an ordered set's.
class oxSortedIndexSet {
public:
    using const_iterator = std::vector<uint32_t>::const_iterator;

    const_iterator begin() const { return mItems.begin(); }
    const_iterator end() const { return mItems.end(); }
    size_t size() const { return mItems.size(); }
    bool empty() const { return mItems.empty(); }
    void clear() { mItems.clear(); }
    bool contains(uint32_t v) const { return std::binary_search(mItems.begin(), mItems.end(), v); }

    void insert(uint32_t v)
    {
        if (mItems.empty() || mItems.back() < v) {
            mItems.push_back(v);
            return;
        }
        const auto at = std::lower_bound(mItems.begin(), mItems.end(), v);
        if (*at != v)
            mItems.insert(at, v);
    }
    template <class It>
    void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(uint32_t(*first));
    }
    void erase(uint32_t v)
    {
        const auto at = std::lower_bound(mItems.begin(), mItems.end(), v);
        if (at != mItems.end() && *at == v)
            mItems.erase(at);
    }

private:
    std::vector<uint32_t> mItems;
};

} // namespace ox
