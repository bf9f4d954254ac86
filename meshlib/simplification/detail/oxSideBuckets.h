#pragma once

#include "meshlib/core/detail/oxMeshAccess.h"

#include "system/oxHugePages.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ox::detail {

// Every side of a mesh's triangles whose two ends differ, kept as its larger
// end in a bucket of its smaller end, each bucket sorted: walking the
// buckets in vertex order meets the (smaller, larger) pairs in lexicographic
// order, each as often as the triangles use it. A counting sort by the
// smaller end and a sort of each end's handful of larger ends, where one
// sort of every side as a 64-bit key cost far more and touched twice the
// memory. A triangle with a corner at or past `vertices` gives no side.
class oxSideBuckets {
public:
    oxSideBuckets(const oxTriMesh& mesh, uint32_t vertices) : mStart(size_t(vertices) + 1, 0u)
    {
        const int T = triangleCount(mesh);
        for (int t = 0; t < T; ++t)
            sidesOf(mesh, t, vertices, [&](uint32_t a, uint32_t) { ++mStart[a + 1]; });
        for (uint32_t v = 0; v < vertices; ++v)
            mStart[v + 1] += mStart[v];
        reserveHuge(mLarger, mStart[vertices]);
        mLarger.resize(mStart[vertices]);
        std::vector<uint32_t> next(mStart.begin(), mStart.end() - 1);
        for (int t = 0; t < T; ++t)
            sidesOf(mesh, t, vertices, [&](uint32_t a, uint32_t b) { mLarger[next[a]++] = b; });
        for (uint32_t v = 0; v < vertices; ++v)
            sortBucket(mLarger.data() + mStart[v], mLarger.data() + mStart[v + 1]);
    }

    // The sorted larger ends of the sides whose smaller end is v.
    const uint32_t* begin(uint32_t v) const { return mLarger.data() + mStart[v]; }
    const uint32_t* end(uint32_t v) const { return mLarger.data() + mStart[v + 1]; }

private:
    template <class Take>
    static void sidesOf(const oxTriMesh& mesh, int t, uint32_t vertices, Take&& take)
    {
        const auto c = corners(mesh, t);
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices)
            return;
        for (const auto& [a, b] : {std::pair{c[0], c[1]}, std::pair{c[1], c[2]}, std::pair{c[2], c[0]}})
            if (a != b)
                take(std::min(a, b), std::max(a, b));
    }
    static void sortBucket(uint32_t* first, uint32_t* last)
    {
        if (last - first > 16) {
            std::sort(first, last);
            return;
        }
        for (uint32_t* i = first + 1; i < last; ++i) {
            const uint32_t item = *i;
            uint32_t* k = i;
            for (; k > first && *(k - 1) > item; --k)
                *k = *(k - 1);
            *k = item;
        }
    }

    std::vector<uint32_t> mStart;
    std::vector<uint32_t> mLarger;
};

} // namespace ox::detail
