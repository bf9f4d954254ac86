#include "simplification/singlemesh/detail/oxWeldAndExtract.h"

#include "simplification/singlemesh/detail/oxEdgeCollapseEngine.h"
#include "simplification/singlemesh/detail/oxHugePageVector.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxParallelRadixSort.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox::impl {

namespace {

// Vertices per task of the weld's loops.
constexpr size_t kWeldGrain = 32768;
// Wedges or position vertices per task of a snapshot's loops.
constexpr size_t kExtractGrain = 16384;

} // namespace

std::vector<uint32_t> weldVertices(const char* data, uint32_t stride, uint32_t posOffset, uint32_t count,
                                   const std::vector<tAttributeChannel>& channels)
{
    // Fresh arrays of a million entries cost a page fault every 4 KiB,
    // dearer than filling them: each is made on huge pages, touched on all
    // threads.
    std::vector<uint32_t> remap;
    if (count == 0)
        return remap;
    reserveHugeTouched(remap, count);
    remap.resize(count);
    auto position = [&](uint32_t v, float out[3]) { std::memcpy(out, data + size_t(v) * stride + posOffset, 12); };
    // Box, keys and sort run on all threads with the serial results: the
    // box is folded chunk by chunk in order (a chunk ignores a position that
    // is not a number, as the serial fold does after the first vertex), and
    // the radix sort is stable, so each cell's vertices stay in index order.
    const size_t chunks = parallelChunkCount(count, kWeldGrain);
    std::vector<std::array<float, 6>> chunkBox(chunks);
    (void)parallelFor(count, kWeldGrain, [&](const ParallelChunk& chunk) {
        const float inf = std::numeric_limits<float>::infinity();
        std::array<float, 6> box{inf, inf, inf, -inf, -inf, -inf};
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            float p[3];
            position(uint32_t(v), p);
            for (int k = 0; k < 3; ++k) {
                box[k] = v == 0 ? p[k] : std::min(box[k], p[k]);
                box[3 + k] = v == 0 ? p[k] : std::max(box[3 + k], p[k]);
            }
        }
        chunkBox[chunk.index] = box;
    });
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = chunkBox[0][k];
        hi[k] = chunkBox[0][3 + k];
        for (size_t c = 1; c < chunks; ++c) {
            lo[k] = std::min(lo[k], chunkBox[c][k]);
            hi[k] = std::max(hi[k], chunkBox[c][3 + k]);
        }
    }
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const float scale = extent > 0 ? 1.0f / extent : 0.0f;
    std::vector<uint64_t> keys, sortedKeys;
    std::vector<uint32_t> order, sortedOrder;
    reserveHugeTouched(keys, count);
    reserveHugeTouched(sortedKeys, count);
    reserveHugeTouched(order, count);
    reserveHugeTouched(sortedOrder, count);
    keys.resize(count);
    sortedKeys.resize(count);
    order.resize(count);
    sortedOrder.resize(count);
    (void)parallelFor(count, kWeldGrain, [&](const ParallelChunk& chunk) {
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            float p[3];
            position(uint32_t(v), p);
            uint64_t key = 0;
            for (int k = 0; k < 3; ++k) {
                float q = std::clamp((p[k] - lo[k]) * scale, 0.0f, 1.0f) * 2097151.0f;
                if (!(q >= 0))
                    q = 0; // not a number
                key |= uint64_t(q) << (21 * k);
            }
            keys[v] = key;
            order[v] = uint32_t(v);
        }
    });
    parallelRadixSort(keys, order, sortedKeys, sortedOrder, kWeldGrain);
    auto sameAttributes = [&](uint32_t a, uint32_t b) {
        for (const tAttributeChannel& channel : channels) {
            float va, vb;
            std::memcpy(&va, data + size_t(a) * stride + channel.offset, 4);
            std::memcpy(&vb, data + size_t(b) * stride + channel.offset, 4);
            if (!(std::fabs(va - vb) <= 0.001f))
                return false;
        }
        return true;
    };
    // Runs of one cell are welded apart from each other: each chunk of the
    // sorted list takes the runs that start in it, whole.
    (void)parallelFor(count, kWeldGrain, [&](const ParallelChunk& chunk) {
        std::vector<uint32_t> remaining, next;
        uint32_t i = uint32_t(chunk.begin);
        while (i > 0 && i < count && keys[i] == keys[i - 1])
            ++i;
        while (i < chunk.end) {
            uint32_t end = i;
            while (end < count && keys[end] == keys[i])
                ++end;
            const uint32_t h = order[i];
            if (channels.empty()) {
                remap[h] = h;
                for (uint32_t k = i + 1; k < end; ++k)
                    remap[order[k]] = 0x80000000u | h;
            } else {
                remaining.assign(order.begin() + i, order.begin() + end);
                while (!remaining.empty()) {
                    const uint32_t o = remaining.front();
                    remap[o] = h;
                    next.clear();
                    for (size_t k = 1; k < remaining.size(); ++k) {
                        if (sameAttributes(o, remaining[k]))
                            remap[remaining[k]] = 0x80000000u | o;
                        else
                            next.push_back(remaining[k]);
                    }
                    remaining.swap(next);
                }
            }
            i = end;
        }
    });
    return remap;
}

MultiPassSimplification::oxSimplificationOutput::oxMeshData extractLevelMesh(oxEdgeCollapseEngine& engine,
                                                                              const oxAttributes& layout)
{
    using Output = MultiPassSimplification::oxSimplificationOutput;
    constexpr uint32_t kUnused = 0xFFFFFFFFu;
    // Every pass runs on all threads in chunks of wedges or of position
    // vertices; counts per chunk, summed in chunk order, place each chunk's
    // output where the serial walk would have put it.
    const size_t W = engine.remap.size();
    const size_t V = engine.head.size();
    tHugePageVector<uint32_t> newIndex;
    reserveHugeTouched(newIndex, W);
    newIndex.resize(W);
    (void)parallelFor(W, kExtractGrain, [&](const ParallelChunk& chunk) {
        std::fill(newIndex.begin() + ptrdiff_t(chunk.begin), newIndex.begin() + ptrdiff_t(chunk.end), kUnused);
    });
    // Per chunk of position vertices: its ring entries, and the faces it
    // emits (those whose entry is at corner 0).
    const size_t vertexChunks = parallelChunkCount(V, kExtractGrain);
    std::vector<uint64_t> entriesIn(vertexChunks, 0), emittedBefore(vertexChunks + 1, 0);
    (void)parallelFor(V, kExtractGrain, [&](const ParallelChunk& chunk) {
        uint64_t entries = 0, emitted = 0;
        for (size_t v = chunk.begin; v < chunk.end; ++v)
            for (int64_t r = engine.head[v]; r != -1; r = engine.ring[size_t(r)].next) {
                const uint32_t code = engine.ring[size_t(r)].code;
                ++entries;
                emitted += (code >> 30) == 0;
                // A wedge is marked from each of its faces, possibly on
                // several threads at once; they all write the same value.
                for (uint32_t w : engine.faces[code & kFaceMask].wedge)
                    std::atomic_ref<uint32_t>(newIndex[w]).store(0, std::memory_order_relaxed);
            }
        entriesIn[chunk.index] = entries;
        emittedBefore[chunk.index + 1] = emitted;
    });
    uint64_t entries = 0;
    for (size_t c = 0; c < vertexChunks; ++c) {
        entries += entriesIn[c];
        emittedBefore[c + 1] += emittedBefore[c];
    }
    const uint64_t faceCount = entries / 3;
    const size_t wedgeChunks = parallelChunkCount(W, kExtractGrain);
    std::vector<uint32_t> usedBefore(wedgeChunks + 1, 0);
    (void)parallelFor(W, kExtractGrain, [&](const ParallelChunk& chunk) {
        uint32_t n = 0;
        for (size_t w = chunk.begin; w < chunk.end; ++w)
            n += newIndex[w] != kUnused;
        usedBefore[chunk.index + 1] = n;
    });
    for (size_t c = 0; c < wedgeChunks; ++c)
        usedBefore[c + 1] += usedBefore[c];
    const uint32_t used = usedBefore[wedgeChunks];
    if (used == 0 || faceCount == 0)
        return Output::DefaultMeshData();
    Output::oxMeshData mesh = Output::CreateMeshData(layout, used, uint32_t(faceCount));
    // The level's arrays are fresh: on huge pages, their faults are few.
    adviseHugePages(mesh.vertices, size_t(used) * engine.stride);
    adviseHugePages(mesh.indices, size_t(faceCount) * 12);
    const uint32_t stride = engine.stride;
    (void)parallelFor(W, kExtractGrain, [&](const ParallelChunk& chunk) {
        uint32_t next = usedBefore[chunk.index];
        for (size_t w = chunk.begin; w < chunk.end; ++w) {
            if (newIndex[w] == kUnused)
                continue;
            newIndex[w] = next;
            char* target = mesh.vertices + size_t(next++) * stride;
            std::memcpy(target, engine.data + w * stride, stride);
            std::memcpy(target + engine.posOffset, engine.position(engine.positionVertex(uint32_t(w))), 12);
        }
    });
    (void)parallelFor(V, kExtractGrain, [&](const ParallelChunk& chunk) {
        uint32_t* out = mesh.indices + 3 * emittedBefore[chunk.index];
        for (size_t v = chunk.begin; v < chunk.end; ++v)
            for (int64_t r = engine.head[v]; r != -1; r = engine.ring[size_t(r)].next) {
                const uint32_t code = engine.ring[size_t(r)].code;
                if ((code >> 30) != 0)
                    continue;
                const tFaceRecord& face = engine.faces[code & kFaceMask];
                for (uint32_t w : face.wedge)
                    *out++ = newIndex[w];
            }
    });
    return mesh;
}

} // namespace ox::impl
