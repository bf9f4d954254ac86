/*
 * Joins line sets into one, and removes from a set the segments that another set also has. Fusion
 * first adds up sizes, then gives each usable set its own range of vertices and segments, so that
 * the copying can run in parallel without locks. Removal turns segments into direction-free keys,
 * sorts those of the other set, looks up each segment of the edited set in parallel, and finally
 * closes the gaps serially. Both treat a set lacking a vertex or index buffer as having nothing to
 * offer.
 */
#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxParallelSort.h"

#include <algorithm>

namespace ctr {

namespace {

using Vec3 = Wm4::Vector3<float>;

// The end positions of a segment with low not after high in pointLess order, so that direction
// plays no part in comparisons.
struct SegmentKey {
    Vec3 low;
    Vec3 high;
};

// Segments (2,0,0)-(1,0,0) and (1,0,0)-(2,0,0) both give low (1,0,0) and high (2,0,0). Positions
// are taken from the buffer as stored, without a transform.
SegmentKey keyOf(const ox::oxVertexBuffer& vertices, const int* entries, uint32_t segment)
{
    Vec3 a = vertices.Position3(entries[2 * segment]);
    Vec3 b = vertices.Position3(entries[2 * segment + 1]);
    if (impl::pointLess(b, a))
        std::swap(a, b);
    return {a, b};
}

// Orders by low, then high. Sorting and searching must both use this order, or the binary search
// would miss matches.
bool keyLess(const SegmentKey& l, const SegmentKey& r)
{
    if (!impl::pointEqual(l.low, r.low))
        return impl::pointLess(l.low, r.low);
    return impl::pointLess(l.high, r.high);
}

bool hasBuffers(const LineSegmentSet* set)
{
    return set && set->getVertexBuffer() && set->getIndexBuffer();
}

} // namespace

LineSegmentSet* LineSegmentSet::FuseLineSegmentSets(const std::vector<LineSegmentSet*>& sets)
{
    uint64_t vertexTotal = 0, segmentTotal = 0;
    for (const LineSegmentSet* set : sets) {
        // The same test guards all three loops over the sets; if one of them skipped differently,
        // the ranges would no longer fit the data copied into them.
        if (!hasBuffers(set))
            continue;
        vertexTotal += uint64_t(set->getVertexBuffer()->GetVertexQuantity());
        segmentTotal += set->getSegmentQuantity();
    }
    // Vertex numbers and index counts are stored as int, so totals beyond its range are refused
    // before anything is allocated. The sums are 64-bit and cannot wrap first.
    if (vertexTotal == 0 || segmentTotal == 0 || vertexTotal > INT32_MAX || 2 * segmentTotal > INT32_MAX)
        return nullptr;

    ox::oxVertexBuffer* vertices = impl::newPositionBuffer(int(vertexTotal));
    ox::oxIndexBuffer* indices = impl::newIndexBuffer(int(2 * segmentTotal));
    auto* fused = new LineSegmentSet;
    ox::reserveHugeTouched(fused->mOcclusionIntervals, segmentTotal);
    ox::reserveHugeTouched(fused->mClipData, segmentTotal);
    fused->mOcclusionIntervals.resize(segmentTotal);
    fused->mClipData.resize(segmentTotal);
    // Each set has its own range of the fused arrays, known beforehand: the
    // sets are copied on every core, in any order, to the same result.
    std::vector<uint32_t> firstVertex(sets.size(), 0), firstSegment(sets.size(), 0);
    uint32_t base = 0, first = 0;
    for (size_t k = 0; k < sets.size(); ++k) {
        if (!hasBuffers(sets[k]))
            continue;
        // Running totals: after a set of 4 vertices and 2 segments, the next one starts at vertex
        // 4 and segment 2, hence at index entry 4.
        firstVertex[k] = base;
        firstSegment[k] = first;
        base += uint32_t(sets[k]->getVertexBuffer()->GetVertexQuantity());
        first += sets[k]->getSegmentQuantity();
    }
    int* out = indices->getData();
    (void)ox::parallelFor(sets.size(), 16, [&](const ox::ParallelChunk& chunk) {
        for (size_t k = chunk.begin; k < chunk.end; ++k) {
            const LineSegmentSet* set = sets[k];
            if (!hasBuffers(set))
                continue;
            const uint32_t setBase = firstVertex[k], setFirst = firstSegment[k];
            const ox::oxVertexBuffer& source = *set->getVertexBuffer();
            const uint32_t segments = set->getSegmentQuantity();
            const int* entries = set->getIndexBuffer()->getData();
            // Entries count from the set's own first vertex and are shifted to its range: entry 1
            // of a set based at vertex 4 becomes 5.
            for (uint32_t i = 0; i < 2 * segments; ++i)
                out[2 * setFirst + i] = entries[i] + int(setBase);
            const int count = source.GetVertexQuantity();
            const ox::oxGenericTransformation<float>& world = set->getWorldTransform();
            // The sources may have different transforms while the fused set has just one, so the
            // positions themselves are moved to world space.
            for (int v = 0; v < count; ++v)
                vertices->Position3(int(setBase) + v) = world.ApplyForward(source.Position3(v), true);
            // A set may carry fewer lists or clip records than segments. The rest keep the values
            // from the resize above: no hidden part, and a clip range from 0 to 1.
            const size_t lists = std::min<size_t>(segments, set->mOcclusionIntervals.size());
            std::copy_n(set->mOcclusionIntervals.begin(), lists, fused->mOcclusionIntervals.begin() + setFirst);
            const size_t clips = std::min<size_t>(segments, set->mClipData.size());
            std::copy_n(set->mClipData.begin(), clips, fused->mClipData.begin() + setFirst);
        }
    });
    fused->setVertexBuffer(vertices);
    fused->setIndexBuffer(indices);
    fused->UpdateMS(false, false, -2);
    return fused;
}

void LineSegmentSet::RemoveCommonSegments(LineSegmentSet* set, const LineSegmentSet* other)
{
    if (!hasBuffers(set) || !hasBuffers(other) || other->getSegmentQuantity() == 0)
        return;
    const ox::oxVertexBuffer& otherVertices = *other->getVertexBuffer();
    const int* otherEntries = other->getIndexBuffer()->getData();
    const uint32_t otherSegments = other->getSegmentQuantity();
    std::vector<SegmentKey> keys;
    ox::reserveHugeTouched(keys, otherSegments);
    keys.resize(otherSegments);
    (void)ox::parallelFor(keys.size(), 16384, [&](const ox::ParallelChunk& chunk) {
        for (size_t i = chunk.begin; i < chunk.end; ++i)
            keys[i] = keyOf(otherVertices, otherEntries, uint32_t(i));
    });
    ox::parallelSort(keys, keyLess);

    const ox::oxVertexBuffer& vertices = *set->getVertexBuffer();
    ox::oxIndexBuffer* indices = set->getIndexBuffer();
    int* entries = indices->getData();
    const uint32_t segments = set->getSegmentQuantity();
    // Brings both arrays to one entry per segment, so the closing-up below can index them without
    // range checks.
    set->mOcclusionIntervals.resize(segments);
    set->mClipData.resize(segments);
    // The searches are independent: on every core, the set closed up after them in order.
    std::vector<uint8_t> common(segments, 0);
    (void)ox::parallelFor(segments, 16384, [&](const ox::ParallelChunk& chunk) {
        for (size_t i = chunk.begin; i < chunk.end; ++i) {
            const SegmentKey key = keyOf(vertices, entries, uint32_t(i));
            // Cheap rejection of segments outside the sorted range before the search. Keys cannot
            // be empty here, as a set without segments has already returned.
            const bool inRange = !keyLess(key, keys.front()) && !keyLess(keys.back(), key);
            // One byte per segment lets threads write neighbouring results; packed bits would
            // share a word and race.
            common[i] = inRange && std::binary_search(keys.begin(), keys.end(), key, keyLess);
        }
    });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        if (common[i])
            continue;
        // As kept never exceeds i, a write cannot reach an entry still to be read. If segment 1 of
        // 4 is common, 2 moves to 1 and 3 to 2, leaving 6 index entries.
        entries[2 * kept] = entries[2 * i];
        entries[2 * kept + 1] = entries[2 * i + 1];
        // Until the first removal source and target are the same element, and a vector must not be
        // moved onto itself.
        if (kept != i) {
            set->mOcclusionIntervals[kept] = std::move(set->mOcclusionIntervals[i]);
            set->mClipData[kept] = set->mClipData[i];
        }
        ++kept;
    }
    set->mOcclusionIntervals.resize(kept);
    set->mClipData.resize(kept);
    if (kept == 0) {
        // With nothing left the index buffer is detached, so the other operations see the set as
        // one without buffers.
        set->setIndexBuffer(nullptr);
        return;
    }
    if (kept != segments)
        indices->resizeIndexBuffer(int(2 * kept));
}

} // namespace ctr
