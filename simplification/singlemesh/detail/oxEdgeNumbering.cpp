#include "simplification/singlemesh/detail/oxEdgeNumbering.h"

#include "simplification/singlemesh/detail/oxHugePageVector.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <atomic>

namespace ox::impl {

namespace {

// Vertices per task: enough buckets to outweigh handing them out.
constexpr size_t kGrain = 16384;
// Corners per task, a multiple of three so that no face is split between tasks.
constexpr size_t kCornerGrain = 3 * 16384;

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
    // Counts and bucket slots are taken with atomic increments on all
    // threads: the order within a bucket then varies, so each corner looks
    // for the smallest corner of its pair rather than the first one listed.
    // Fresh arrays of a million entries cost a page fault every 4 KiB: each
    // is made on huge pages, touched on all threads.
    tHugePageVector<uint32_t> start, cursor;
    reserveHugeTouched(start, size_t(vertexCount) + 1);
    start.assign(size_t(vertexCount) + 1, 0);
    (void)parallelFor(H, kCornerGrain, [&](const ParallelChunk& chunk) {
        for (size_t h = chunk.begin; h < chunk.end; ++h)
            std::atomic_ref<uint32_t>(start[low(h) + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    tHugePageVector<uint32_t> bucket, first;
    reserveHugeTouched(bucket, H);
    bucket.resize(H);
    {
        reserveHugeTouched(cursor, vertexCount);
        cursor.assign(start.begin(), start.end() - 1);
        (void)parallelFor(H, kCornerGrain, [&](const ParallelChunk& chunk) {
            for (size_t h = chunk.begin; h < chunk.end; ++h) {
                const uint32_t slot = std::atomic_ref<uint32_t>(cursor[low(h)]).fetch_add(1, std::memory_order_relaxed);
                bucket[slot] = uint32_t(h);
            }
        });
    }
    // first[h]: the earliest corner naming the same pair.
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
                uint32_t earliest = bucket[i];
                for (uint32_t j = s; j < e; ++j)
                    if (bucket[j] < earliest && high(bucket[j]) == hi)
                        earliest = bucket[j];
                first[bucket[i]] = earliest;
            }
        }
    });
    // Ids in corner order: a pair's id is the number of pairs whose earliest
    // corner comes before its own. Each chunk counts its earliest corners,
    // numbers them from the sum of the chunks before it, and the other
    // corners then copy the id of their pair's earliest corner.
    const size_t chunks = parallelChunkCount(H, kCornerGrain);
    std::vector<uint32_t> chunkBase(chunks + 1, 0);
    (void)parallelFor(H, kCornerGrain, [&](const ParallelChunk& chunk) {
        uint32_t n = 0;
        for (size_t h = chunk.begin; h < chunk.end; ++h)
            n += first[h] == h;
        chunkBase[chunk.index + 1] = n;
    });
    for (size_t c = 0; c < chunks; ++c)
        chunkBase[c + 1] += chunkBase[c];
    const size_t base = edges.size();
    // Reserved at the count found: an open mesh has more than 3/2 edges per
    // face, and a list grown past a guess is copied into fresh pages.
    reserveHugeTouched(edges, base + chunkBase[chunks]);
    edges.resize(base + chunkBase[chunks]);
    (void)parallelFor(H, kCornerGrain, [&](const ParallelChunk& chunk) {
        uint32_t id = uint32_t(base) + chunkBase[chunk.index];
        for (size_t h = chunk.begin; h < chunk.end; ++h)
            if (first[h] == h) {
                edges[id] = {low(h), high(h)};
                faces[h / 3].edge[h % 3] = id++;
            }
    });
    (void)parallelFor(H, kCornerGrain, [&](const ParallelChunk& chunk) {
        for (size_t h = chunk.begin; h < chunk.end; ++h) {
            const uint32_t f = first[h];
            if (f != h)
                faces[h / 3].edge[h % 3] = faces[f / 3].edge[f % 3];
        }
    });
}

} // namespace ox::impl
