/*
 * Cuts each segment down to its visible pieces and builds a new set from them. The hidden
 * intervals are screen-space fractions of the clipped segment; the gaps between them are converted
 * to world fractions and become pieces. Chunks work in parallel with their own piece lists and new
 * vertices, marking the input vertices they still use. Prefix sums over the chunks then fix where
 * each one writes, so the joined result keeps segment order, with the surviving input vertices
 * first and the new ones after them.
 */
#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <atomic>

namespace ctr {

namespace {

using Vec3 = Wm4::Vector3<float>;

// A piece end: an input vertex, or (with this bit) a new vertex.
constexpr uint32_t kNewVertex = 0x80000000u;

// Weighting both ends, rather than adding a scaled difference to a, gives exactly b at t = 1 for
// finite points.
Vec3 lerp(const Vec3& a, const Vec3& b, float t)
{
    return a * (1.0f - t) + b * t;
}

// Element 0 is the numerator and 1 the denominator; both are converted before dividing, so the
// fraction is not truncated.
float toFloat(const Rational& r)
{
    return float(r[0]) / float(r[1]);
}

} // namespace

LineSegmentSet* LineSegmentSet::BakeVisibleSegments(const LineSegmentSet* set)
{
    if (!set || !set->getVertexBuffer() || !set->getIndexBuffer())
        return nullptr;
    const uint32_t segments = set->getSegmentQuantity();
    const size_t lists = std::min<size_t>(segments, set->mOcclusionIntervals.size());
    if (lists == 0) {
        // Without hidden intervals no piece has to be built: the new set shares both buffers of
        // the source. A set with zero segments also ends here.
        LineSegmentSet* shared = impl::newSetLike(*set, set->getVertexBuffer(), set->getIndexBuffer());
        shared->UpdateMS(true, false, -2);
        return shared;
    }

    const ox::oxVertexBuffer& vertices = *set->getVertexBuffer();
    const int* entries = set->getIndexBuffer()->getData();
    // Segments are independent: each chunk keeps its pieces and new vertices,
    // numbered in the chunk, and the chunks are joined in order afterwards.
    struct Pieces {
        std::vector<uint32_t> ends;
        std::vector<Vec3> made;
    };
    constexpr size_t kGrain = 16384;
    // Must be sized with the same count and grain as the loop below, whose chunk.index selects the
    // slot.
    std::vector<Pieces> chunks(ox::parallelChunkCount(segments, kGrain));
    std::vector<uint8_t> used(size_t(vertices.GetVertexQuantity()), 0);
    (void)ox::parallelFor(segments, kGrain, [&](const ox::ParallelChunk& chunk) {
        std::vector<uint32_t>& pieceEnds = chunks[chunk.index].ends;
        std::vector<Vec3>& made = chunks[chunk.index].made;
        const auto newVertex = [&made](const Vec3& p) {
            made.push_back(p);
            return uint32_t(made.size() - 1) | kNewVertex;
        };
        // Chunks sharing a vertex mark it at once: the flag only ever goes to 1.
        const auto markUsed = [&used](uint32_t v) { std::atomic_ref<uint8_t>(used[v]).store(1, std::memory_order_relaxed); };
        for (size_t s = chunk.begin; s < chunk.end; ++s) {
            const uint32_t i = uint32_t(s);
            // A segment without a clip record counts as uncut with w = 1 at both ends, which makes
            // the perspective correction below the identity.
            const tClipData clip = i < set->mClipData.size() ? set->mClipData[i] : tClipData();
            const uint32_t v1 = uint32_t(entries[2 * i]), v2 = uint32_t(entries[2 * i + 1]);
            const Vec3 p1 = vertices.Position3(int(v1)), p2 = vertices.Position3(int(v2));
            // Exact comparisons: an end still at 0 or 1 reuses the input vertex, so uncut segments
            // keep sharing it, and any other value makes a new vertex.
            const bool startCut = clip.tStart != 0.0f;
            const bool endCut = clip.tEnd != 1.0f;
            const Vec3 c1 = lerp(p1, p2, clip.tStart);
            const Vec3 c2 = lerp(p1, p2, clip.tEnd);
            // Screen parameters are perspective-corrected back to the clipped world segment.
            const auto at = [&](const Rational& r) {
                const float sf = toFloat(r);
                // With w = 1 at the start and 3 at the end, the screen midpoint 0.5 gives 0.5 /
                // (-1 + 3) = 0.25: the nearer part fills more of the screen. Screen values 0 and 1
                // map to themselves.
                const float u = sf * clip.wStart / ((clip.wStart - clip.wEnd) * sf + clip.wEnd);
                return newVertex(lerp(c1, c2, u));
            };
            const auto startPoint = [&]() {
                if (!startCut) {
                    markUsed(v1);
                    return v1;
                }
                return newVertex(c1);
            };
            const auto endPoint = [&]() {
                if (!endCut) {
                    markUsed(v2);
                    return v2;
                }
                return newVertex(c2);
            };
            const auto piece = [&pieceEnds](uint32_t a, uint32_t b) {
                pieceEnds.push_back(a);
                pieceEnds.push_back(b);
            };
            static const std::vector<RationalInterval> kNone;
            const std::vector<RationalInterval>& hidden = i < lists ? set->mOcclusionIntervals[i] : kNone;
            if (hidden.empty()) {
                // The start is evaluated in its own statement because the order of function
                // arguments is unspecified, and with it the numbering of new vertices.
                const uint32_t a = startPoint();
                piece(a, endPoint());
                continue;
            }
            // An interval starting at 0 hides the beginning, so there is no leading piece. Hidden
            // 1/4 to 1/2 leaves start to 1/4 and 1/2 to the end; hidden 0 to 1 leaves nothing.
            if (hidden.front().start[0] != 0) {
                const uint32_t a = startPoint();
                piece(a, at(hidden.front().start));
            }
            // Each gap runs from one interval's end to the next one's start, so the list must be
            // ascending and free of overlaps.
            for (size_t j = 1; j < hidden.size(); ++j) {
                const uint32_t a = at(hidden[j - 1].end);
                piece(a, at(hidden[j].start));
            }
            // Numerator below denominator means the last interval ends before 1, tested without
            // rounding; this needs a positive denominator.
            if (hidden.back().end[0] < hidden.back().end[1]) {
                const uint32_t a = at(hidden.back().end);
                piece(a, endPoint());
            }
        }
    });
    std::vector<size_t> firstEnd(chunks.size() + 1, 0), firstMade(chunks.size() + 1, 0);
    for (size_t c = 0; c < chunks.size(); ++c) {
        // If chunk 0 has 4 ends and chunk 1 has 6, chunk 1 writes from index entry 4 and the total
        // in the last slot is 10.
        firstEnd[c + 1] = firstEnd[c] + chunks[c].ends.size();
        firstMade[c + 1] = firstMade[c] + chunks[c].made.size();
    }
    // Everything is hidden: null is returned before any buffer is made.
    if (firstEnd.back() == 0)
        return nullptr;

    std::vector<uint32_t> renumber(used.size(), 0);
    uint32_t kept = 0;
    for (size_t v = 0; v < used.size(); ++v) {
        // Input vertices no piece uses are dropped and the rest close up in order: used flags 1,
        // 0, 1 give vertex 2 the number 1, and kept ends at 2.
        if (used[v])
            renumber[v] = kept++;
    }
    ox::oxVertexBuffer* outVertices = impl::newPositionBuffer(int(kept + firstMade.back()));
    for (size_t v = 0; v < used.size(); ++v) {
        if (used[v])
            outVertices->Position3(int(renumber[v])) = vertices.Position3(int(v));
    }
    ox::oxIndexBuffer* outIndices = impl::newIndexBuffer(int(firstEnd.back()));
    int* out = outIndices->getData();
    (void)ox::parallelFor(chunks.size(), 4, [&](const ox::ParallelChunk& chunk) {
        for (size_t c = chunk.begin; c < chunk.end; ++c) {
            // New vertices follow all kept ones, chunk by chunk. With 2 kept and 3 made by chunk
            // 0, the first one made by chunk 1 becomes vertex 5.
            const uint32_t madeBase = kept + uint32_t(firstMade[c]);
            const std::vector<Vec3>& made = chunks[c].made;
            for (size_t k = 0; k < made.size(); ++k)
                outVertices->Position3(int(madeBase + k)) = made[k];
            const std::vector<uint32_t>& ends = chunks[c].ends;
            int* to = out + firstEnd[c];
            for (size_t k = 0; k < ends.size(); ++k) {
                const uint32_t e = ends[k];
                // The top bit tells the two numberings apart: a new vertex is cleared of it and
                // offset by its chunk's base, an input vertex goes through renumber.
                to[k] = int((e & kNewVertex) ? madeBase + (e & ~kNewVertex) : renumber[e]);
            }
        }
    });
    // The pieces are still in the model space of the source, so the result needs the same
    // transforms to lie in the same place.
    LineSegmentSet* result = impl::newSetLike(*set, outVertices, outIndices);
    result->UpdateMS(true, false, -2);
    return result;
}

} // namespace ctr
