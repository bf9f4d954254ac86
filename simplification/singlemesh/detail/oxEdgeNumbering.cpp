#include "simplification/singlemesh/detail/oxEdgeNumbering.h"

#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"

#include <algorithm>

namespace ox::impl {

namespace {

// Vertices per task: enough buckets to outweigh handing them out.
constexpr size_t kGrain = 16384;

} // namespace

// The corners are bucketed by their smaller vertex, so that finding a pair
// again reads a few neighbouring entries instead of a hash table a few times
// the size of the cache.
void numberEdges(std::vector<tFaceRecord>& faces, uint32_t vertexCount, std::vector<std::array<uint32_t, 2>>& edges)
{
    const size_t H = faces.size() * 3;
    auto low = [&](size_t h) {
        const tFaceRecord& F = faces[h / 3];
        return std::min(F.vertex[h % 3], F.vertex[(h + 1) % 3]);
    };
    auto high = [&](size_t h) {
        const tFaceRecord& F = faces[h / 3];
        return std::max(F.vertex[h % 3], F.vertex[(h + 1) % 3]);
    };
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    for (size_t h = 0; h < H; ++h)
        ++start[low(h) + 1];
    for (size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<uint32_t> bucket, first;
    reserveHugeTouched(bucket, H);
    bucket.resize(H);
    {
        std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
        for (size_t h = 0; h < H; ++h)
            bucket[cursor[low(h)]++] = uint32_t(h);
    }
    // first[h]: the earliest corner naming the same pair. Each bucket lists
    // its corners in ascending order.
    reserveHugeTouched(first, H);
    first.resize(H);
    (void)parallelFor(vertexCount, kGrain, [&](const ParallelChunk& chunk) {
        std::vector<uint64_t> sorted;
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            const uint32_t s = start[v], e = start[v + 1];
            // A fan around one vertex can be huge: past a few entries the
            // bucket is sorted instead of scanned.
            if (e - s > 32) {
                sorted.clear();
                for (uint32_t i = s; i < e; ++i)
                    sorted.push_back(uint64_t(high(bucket[i])) << 32 | bucket[i]);
                std::sort(sorted.begin(), sorted.end());
                for (size_t i = 0; i < sorted.size(); ++i)
                    first[uint32_t(sorted[i])] =
                        i > 0 && (sorted[i] >> 32) == (sorted[i - 1] >> 32) ? first[uint32_t(sorted[i - 1])] : uint32_t(sorted[i]);
                continue;
            }
            for (uint32_t i = s; i < e; ++i) {
                const uint32_t hi = high(bucket[i]);
                uint32_t j = s;
                while (high(bucket[j]) != hi)
                    ++j;
                first[bucket[i]] = bucket[j];
            }
        }
    });
    // Ids in corner order; an entry before h already holds its id.
    for (size_t h = 0; h < H; ++h) {
        const uint32_t f = first[h];
        uint32_t id;
        if (f == h) {
            id = uint32_t(edges.size());
            edges.push_back({low(h), high(h)});
        } else {
            id = first[f];
        }
        first[h] = id;
        faces[h / 3].edge[h % 3] = id;
    }
}

} // namespace ox::impl
