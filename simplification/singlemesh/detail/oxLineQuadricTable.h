#pragma once

#include "simplification/singlemesh/detail/oxQuadricMetric.h"
#include "system/oxFirstTouch.h"

#include <cstdint>
#include <vector>

namespace ox::impl {

// The line quadrics of boundary and feature edges, by edge id. Few edges
// carry one: a matrix for every edge would be mostly zeros, and reading them
// to subtract nothing costs a cache miss per edge of every collapse. An
// absent quadric stands for zero.
class oxLineQuadricTable {
public:
    // Every edge without a quadric. The slots of a million edges are fresh
    // pages: touched on all threads first, they do not fault one by one.
    void assign(size_t edges)
    {
        reserveHugeTouched(mSlots, edges);
        mSlots.assign(edges, 0);
        mPool.clear();
        mFree.clear();
    }
    const tQuadricMatrix* find(uint32_t edge) const
    {
        const uint32_t slot = mSlots[edge];
        return slot ? &mPool[slot - 1] : nullptr;
    }
    // The slot is a scattered read per edge around a collapse: asked for
    // ahead, the lookups of a whole ring overlap.
    void prefetch(uint32_t edge) const { __builtin_prefetch(&mSlots[edge]); }
    // The stored copy, valid until the next set.
    const tQuadricMatrix& set(uint32_t edge, const tQuadricMatrix& line)
    {
        uint32_t& slot = mSlots[edge];
        if (slot == 0) {
            if (mFree.empty()) {
                mPool.push_back(line);
                slot = uint32_t(mPool.size());
                return mPool.back();
            }
            slot = mFree.back();
            mFree.pop_back();
        }
        return mPool[slot - 1] = line;
    }
    // Room for n more quadrics, on huge pages touched on all threads: a
    // set-up that adds many at once then never copies the pool to grow it.
    void reserveMore(size_t n) { reserveHugeTouched(mPool, mPool.size() + n); }
    void clear(uint32_t edge)
    {
        uint32_t& slot = mSlots[edge];
        if (slot == 0)
            return;
        mFree.push_back(slot);
        slot = 0;
    }

private:
    std::vector<uint32_t> mSlots; // pool position + 1; 0 for none
    std::vector<tQuadricMatrix> mPool;
    std::vector<uint32_t> mFree;
};

} // namespace ox::impl
