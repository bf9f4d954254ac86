#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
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

// An ordered map from index to index in one sorted array of pairs, for the
// same reason: a vertex's map holds one entry per triangle around it.
class oxSortedIndexMap {
public:
    using value_type = std::pair<uint32_t, uint32_t>;
    using const_iterator = std::vector<value_type>::const_iterator;

    const_iterator begin() const { return mItems.begin(); }
    const_iterator end() const { return mItems.end(); }
    size_t size() const { return mItems.size(); }
    bool empty() const { return mItems.empty(); }
    void clear() { mItems.clear(); }

    uint32_t& operator[](uint32_t key)
    {
        if (mItems.empty() || mItems.back().first < key) {
            mItems.emplace_back(key, 0u);
            return mItems.back().second;
        }
        const auto at = std::lower_bound(mItems.begin(), mItems.end(), key,
                                         [](const value_type& item, uint32_t k) { return item.first < k; });
        if (at->first == key)
            return at->second;
        return mItems.insert(at, value_type(key, 0u))->second;
    }

private:
    std::vector<value_type> mItems;
};

} // namespace ox
