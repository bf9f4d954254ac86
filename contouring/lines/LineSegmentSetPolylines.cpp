/*
 * Reorders loose segments so that those meeting at a point follow each other head to tail. Equal
 * positions are first welded to one number, then a table lists the segment ends at each welded
 * vertex. From each segment not yet used, the chain is followed both ways until it reaches an end,
 * a junction or itself, and is written out in a single direction. The input segment behind each
 * output segment is recorded, which lets the straight-line flags follow.
 */
#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <numeric>

namespace ctr {

namespace {

// One end of a segment seen from the vertex that owns it.
struct Entry {
    // The twin is the index of the same segment's entry at its other end, so that both can be
    // marked together.
    uint32_t neighbour;
    uint32_t twin;
    uint32_t segment;
};

// Entries of vertex v occupy mFirst[v] up to, but not including, mFirst[v + 1]. An object serves
// for one call of chain, which uses up the marks.
class Chainer {
public:
    Chainer(const std::vector<uint32_t>& welded, uint32_t vertexCount, uint32_t segments)
        : mFirst(vertexCount + 1, 0), mEntries(2 * size_t(segments)), mUsed(2 * size_t(segments), 0)
    {
        for (uint32_t s = 0; s < segments; ++s) {
            // Counts go one slot further on, so that the running sum turns them into start
            // positions. Segments (0,1) and (1,2) give 0,1,2,1 and then 0,1,3,4: vertex 1 owns
            // entries 1 and 2.
            ++mFirst[welded[2 * s] + 1];
            ++mFirst[welded[2 * s + 1] + 1];
        }
        std::partial_sum(mFirst.begin(), mFirst.end(), mFirst.begin());
        std::vector<uint32_t> fill(mFirst.begin(), mFirst.end() - 1);
        // Filled in segment order, so each vertex lists its entries by segment number.
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = welded[2 * s], b = welded[2 * s + 1];
            const uint32_t ea = fill[a]++;
            const uint32_t eb = fill[b]++;
            mEntries[ea] = {b, eb, s};
            mEntries[eb] = {a, ea, s};
        }
    }

    // Appends the chains as (vertex, vertex, input segment) triples.
    void chain(std::vector<uint32_t>& ends, std::vector<uint32_t>& order)
    {
        const uint32_t vertices = uint32_t(mFirst.size() - 1);
        for (uint32_t a = 0; a < vertices; ++a) {
            for (uint32_t e = mFirst[a]; e < mFirst[a + 1]; ++e) {
                if (mUsed[e])
                    continue;
                markUsed(e);
                const uint32_t b = mEntries[e].neighbour;
                mWalk.clear();
                // This walk leaves a away from b, so its steps are written last to first with
                // their ends swapped. For segments (2,0) and (0,1), starting at vertex 0 with
                // neighbour 2, it finds 0 to 1; the output is 1-0, then 0-2.
                walk(a, b);
                for (size_t k = mWalk.size(); k-- > 0;) {
                    const Step& step = mWalk[k];
                    write(ends, order, step.to, step.from, step.segment);
                }
                write(ends, order, a, b, mEntries[e].segment);
                mWalk.clear();
                // A closed loop was already consumed by the first walk, so this one stops at once.
                walk(b, a);
                for (const Step& step : mWalk)
                    write(ends, order, step.from, step.to, step.segment);
            }
        }
    }

private:
    struct Step {
        uint32_t from;
        uint32_t to;
        uint32_t segment;
    };

    void markUsed(uint32_t e)
    {
        // Marking both ends keeps a segment from being written again when its other vertex is
        // visited.
        mUsed[e] = 1;
        mUsed[mEntries[e].twin] = 1;
    }

    // From current, having arrived from previous, through vertices of exactly two entries.
    void walk(uint32_t current, uint32_t previous)
    {
        // One entry means a loose end and three or more a junction, where no continuation is
        // preferred; the chain stops at either.
        while (mFirst[current + 1] - mFirst[current] == 2) {
            const uint32_t first = mFirst[current];
            // Picks the entry that does not lead back. If two segments join the same pair of
            // vertices, both lead back and the second is taken; the used test then ends the walk.
            const uint32_t e = mEntries[first].neighbour == previous ? first + 1 : first;
            if (mUsed[e])
                return;
            markUsed(e);
            mWalk.push_back({current, mEntries[e].neighbour, mEntries[e].segment});
            previous = current;
            current = mEntries[e].neighbour;
        }
    }

    static void write(std::vector<uint32_t>& ends, std::vector<uint32_t>& order, uint32_t a, uint32_t b,
                      uint32_t segment)
    {
        ends.push_back(a);
        ends.push_back(b);
        order.push_back(segment);
    }

    std::vector<uint32_t> mFirst;
    std::vector<Entry> mEntries;
    std::vector<uint8_t> mUsed;
    std::vector<Step> mWalk;
};

} // namespace

LineSegmentSet* LineSegmentSet::BuildPolylines(const LineSegmentSet* set)
{
    if (!set || !set->getVertexBuffer() || !set->getIndexBuffer())
        return nullptr;
    const ox::oxVertexBuffer& vertices = *set->getVertexBuffer();
    const uint32_t segments = set->getSegmentQuantity();
    const int* entries = set->getIndexBuffer()->getData();

    std::vector<uint32_t> weldedOf;
    std::vector<Wm4::Vector3<float>> positions;
    impl::weldPositions(vertices, entries, 2 * size_t(segments), weldedOf, positions);

    std::vector<uint32_t> welded(2 * size_t(segments));
    // From here on segments refer to welded numbers, so two that touch only by equal coordinates,
    // through different vertices, can still be chained.
    for (uint32_t i = 0; i < 2 * segments; ++i)
        welded[i] = weldedOf[uint32_t(entries[i])];
    std::vector<uint32_t> ends, order;
    ends.reserve(welded.size());
    order.reserve(segments);
    Chainer(welded, uint32_t(positions.size()), segments).chain(ends, order);

    ox::oxVertexBuffer* outVertices = impl::newPositionBuffer(int(positions.size()));
    for (size_t v = 0; v < positions.size(); ++v)
        outVertices->Position3(int(v)) = positions[v];
    ox::oxIndexBuffer* outIndices = impl::newIndexBuffer(int(ends.size()));
    std::copy(ends.begin(), ends.end(), outIndices->getData());
    LineSegmentSet* result = impl::newSetLike(*set, outVertices, outIndices);
    if (const uint32_t* flags = set->mStraightLineFlags.get()) {
        result->mStraightLineFlags = std::make_unique<uint32_t[]>((size_t(segments) + 31) / 32);
        // Output segment k came from input segment order[k], so its flag moves along: if input 0
        // is flagged and comes out as segment 1, bit 1 is set.
        for (uint32_t k = 0; k < order.size(); ++k) {
            if (flags[order[k] / 32] & (1u << (order[k] % 32)))
                result->mStraightLineFlags[k / 32] |= 1u << (k % 32);
        }
    }
    return result;
}

} // namespace ctr
