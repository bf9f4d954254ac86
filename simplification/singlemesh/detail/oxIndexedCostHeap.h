#pragma once

#include <cstdint>
#include <vector>

namespace ox::impl {

// Binary min-heap of edge ids keyed by cost, with the heap position of every
// edge so that any key can change, or any edge leave, in logarithmic time.
// Ties: sift-down prefers the right child, sift-up leaves equal keys alone.
class oxIndexedCostHeap {
public:
    void init(uint32_t edges);
    // Every edge at its id's position, then heapified bottom-up.
    void build();
    uint32_t top() const { return mHeap[0].edge; }
    float topKey() const { return mHeap[0].key; }
    uint32_t size() const { return mSize; }
    bool contains(uint32_t edge) const { return mPositions[edge] >= 0; }
    // Only for an edge in the heap.
    float key(uint32_t edge) const { return mHeap[size_t(mPositions[edge])].key; }
    // The key an edge starts with at build.
    void setKey(uint32_t edge, float key) { mKeys[edge] = key; }
    void update(uint32_t edge, float key);
    // An update reads the edge's position and then its entry, each a cache
    // miss of its own: the position is asked for first and, once it has
    // arrived, the entry and its parent, which a sift compares next.
    void prefetchPosition(uint32_t edge) const { __builtin_prefetch(&mPositions[edge], 1); }
    void prefetchEntry(uint32_t edge) const
    {
        const int32_t position = mPositions[edge];
        if (position <= 0)
            return;
        __builtin_prefetch(&mHeap[size_t(position)], 1);
        __builtin_prefetch(&mHeap[size_t(position - 1) / 2], 1);
    }
    void remove(uint32_t edge);

private:
    // Each entry carries its key: a sift compares neighbours without a
    // second, scattered read per entry.
    struct Entry {
        float key;
        uint32_t edge;
    };

    void siftDown(uint32_t position);
    // The same moves for an entry likely to sink near the bottom.
    void siftDownDeep(uint32_t position);
    void siftUp(uint32_t position);
    // Below the levels the cache holds, each level of a sift waits for the
    // line of the next: the two levels under the children are asked for
    // while the children are compared.
    void prefetchBelow(uint32_t i) const
    {
        const uint64_t last = 8 * uint64_t(i) + 14;
        if (last >= mSize)
            return;
        const Entry* heap = mHeap.data();
        __builtin_prefetch(heap + 4 * uint64_t(i) + 3);
        __builtin_prefetch(heap + 8 * uint64_t(i) + 7);
        __builtin_prefetch(heap + last);
    }
    void place(uint32_t position, const Entry& entry)
    {
        mHeap[position] = entry;
        mPositions[entry.edge] = int32_t(position);
    }

    // Starting keys only: once built, an edge's key lives in its entry
    // alone, so that an update or removal reads and writes no third array.
    std::vector<float> mKeys;
    std::vector<Entry> mHeap;
    std::vector<int32_t> mPositions; // -1: not in the heap
    uint32_t mSize = 0;
    uint32_t mLevels = 1;
};

} // namespace ox::impl
