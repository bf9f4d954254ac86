#include "meshlib/distancefield/oxPotentialFromDF.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/distancefield/detail/oxNearestPoint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#include <vector>

namespace ox {

namespace {

constexpr float kPotInf = std::numeric_limits<float>::infinity();

float potDot(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z();
}

using Vec3f = Wm4::Vector3<float>;

constexpr unsigned kMaxGroups = 64;
// Up to a cell's 5 x 5 x 5 grid, the samples of a batch spread wide enough
// for a box to miss some groups' samples while it meets their boxes; the
// larger batches are stencils around one point, whose boxes meet every
// sample, and the per-sample test then only costs.
constexpr unsigned kPerSampleNodeGroups = 32;

// Per group of four batch samples: the samples' box and the largest squared
// distance found so far, and the groups the current triangle or node may
// come closer to, one bit each. The group arrays are padded to a multiple of
// four groups, so that four groups are tested at once; padding groups are
// never flagged.
struct GroupBounds {
    alignas(16) float low[3][kMaxGroups];
    alignas(16) float high[3][kMaxGroups];
    alignas(16) float largest[kMaxGroups];
    std::uint64_t active = 0;
    std::uint64_t all = 0;
    unsigned groups = 0;
    unsigned paddedGroups = 0;
    unsigned count = 0;
    float margin = 0.0f;
    const float* coordinates[3] = {};
    // The real samples of the last group (the others have four).
    int lastLanes = 0xF;

    void reset(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box);
    // Flags the groups with a sample the box may come closer to; false when
    // none: with perSample (or for two groups at most), by each sample of the
    // groups, else by the groups' boxes and their largest distances (kept by
    // update for those batches only). Only the groups of within are looked
    // at: those the box's container reached, the others being farther from
    // the box than from it.
    bool reach(const float* boxLow, const float* boxHigh, const float* squared, bool perSample = true,
               std::uint64_t within = ~std::uint64_t(0))
    {
        if (perSample || groups <= 2) {
            // This test leaves no group that the groups' boxes would not,
            // and a box here meets few groups, which its container reached:
            // it costs less alone than after the boxes.
            active = all & within;
            if (active != 0)
                refine(boxLow, boxHigh, squared);
            return active != 0;
        }
        // The whole batch first: one test leaves most boxes, which would
        // otherwise be tested against every group.
        float d = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float e = std::max(std::max(boxLow[a] - batchHigh[a], batchLow[a] - boxHigh[a]) - margin, 0.0f);
            d += e * e;
        }
        if (d > farthest)
            return false;
        active = select(boxLow, boxHigh, within) & within;
        return active != 0;
    }
    // The groups whose box the box may come closer to.
    std::uint64_t select(const float* boxLow, const float* boxHigh, std::uint64_t within) const;
    // Clears the flagged groups none of whose samples the box may come
    // closer to.
    void refine(const float* boxLow, const float* boxHigh, const float* squared);
    // Refreshes the flagged groups' largest distances.
    void update(const float* squared);

    // The box of every sample, and the largest of the groups' distances
    // (refreshed by update for batches of more than two groups).
    float batchLow[3] = {};
    float batchHigh[3] = {};
    float farthest = kPotInf;
};

void GroupBounds::reset(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box)
{
    this->count = count;
    groups = (count + 3) / 4;
    all = groups >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << groups) - 1;
    coordinates[0] = points.x;
    coordinates[1] = points.y;
    coordinates[2] = points.z;
    lastLanes = count % 4 == 0 ? 0xF : (1 << (count % 4)) - 1;
    for (unsigned g = 0; g < groups; ++g) {
        const unsigned end = std::min(count, 4 * g + 4);
        for (int a = 0; a < 3; ++a) {
            const float* c = coordinates[a];
            float lo = c[4 * g], hi = c[4 * g];
            for (unsigned i = 4 * g + 1; i < end; ++i) {
                lo = std::min(lo, c[i]);
                hi = std::max(hi, c[i]);
            }
            low[a][g] = lo;
            high[a][g] = hi;
        }
        largest[g] = kPotInf;
    }
    for (int a = 0; a < 3; ++a) {
        batchLow[a] = *std::min_element(low[a], low[a] + groups);
        batchHigh[a] = *std::max_element(high[a], high[a] + groups);
    }
    farthest = kPotInf;
    paddedGroups = (groups + 3) / 4 * 4;
    for (unsigned g = groups; g < paddedGroups; ++g) {
        for (int a = 0; a < 3; ++a)
            low[a][g] = high[a][g] = 0.0f;
        largest[g] = -1.0f;
    }
    float magnitude = 0.0f;
    for (int a = 0; a < 3; ++a)
        magnitude = std::max({magnitude, std::fabs(box.getMinPoint()[a]), std::fabs(box.getMaxPoint()[a])});
    margin = 1e-5f * magnitude;
}

std::uint64_t GroupBounds::select(const float* boxLow, const float* boxHigh, std::uint64_t within) const
{
    const __m128 zero = _mm_setzero_ps(), shrink = _mm_set1_ps(margin);
    const __m128 tl[3] = {_mm_set1_ps(boxLow[0]), _mm_set1_ps(boxLow[1]), _mm_set1_ps(boxLow[2])};
    const __m128 th[3] = {_mm_set1_ps(boxHigh[0]), _mm_set1_ps(boxHigh[1]), _mm_set1_ps(boxHigh[2])};
    std::uint64_t flags = 0;
    for (unsigned g = 0; g < paddedGroups; g += 4) {
        if (((within >> g) & 0xF) == 0)
            continue;
        __m128 d = zero;
        for (int a = 0; a < 3; ++a) {
            const __m128 gap = _mm_sub_ps(
                _mm_max_ps(_mm_sub_ps(tl[a], _mm_load_ps(high[a] + g)), _mm_sub_ps(_mm_load_ps(low[a] + g), th[a])),
                shrink);
            const __m128 e = _mm_max_ps(gap, zero);
            d = _mm_add_ps(d, _mm_mul_ps(e, e));
        }
        flags |= std::uint64_t(_mm_movemask_ps(_mm_cmple_ps(d, _mm_load_ps(largest + g)))) << g;
    }
    return flags;
}

void GroupBounds::refine(const float* boxLow, const float* boxHigh, const float* squared)
{
    // The group's box says little when it is wide next to the distances its
    // samples hold: each sample against the box then leaves far fewer groups.
    const __m128 zero = _mm_setzero_ps(), shrink = _mm_set1_ps(margin);
    const __m128 bl[3] = {_mm_set1_ps(boxLow[0]), _mm_set1_ps(boxLow[1]), _mm_set1_ps(boxLow[2])};
    const __m128 bh[3] = {_mm_set1_ps(boxHigh[0]), _mm_set1_ps(boxHigh[1]), _mm_set1_ps(boxHigh[2])};
    for (std::uint64_t m = active; m != 0; m &= m - 1) {
        const unsigned g = unsigned(std::countr_zero(m));
        const unsigned i = 4 * g;
        __m128 d = zero;
        for (int a = 0; a < 3; ++a) {
            const __m128 q = _mm_load_ps(coordinates[a] + i);
            const __m128 gap = _mm_sub_ps(_mm_max_ps(_mm_sub_ps(bl[a], q), _mm_sub_ps(q, bh[a])), shrink);
            const __m128 e = _mm_max_ps(gap, zero);
            d = _mm_add_ps(d, _mm_mul_ps(e, e));
        }
        int lanes = _mm_movemask_ps(_mm_cmple_ps(d, _mm_load_ps(squared + i)));
        if (g + 1 == groups)
            lanes &= lastLanes;
        if (lanes == 0)
            active &= ~(std::uint64_t(1) << g);
    }
}

void GroupBounds::update(const float* squared)
{
    // Every evaluated triangle refreshes these: four lanes at a time, the
    // last group's padding lanes held at 0, which no distance is below.
    const __m128 zero = _mm_setzero_ps();
    for (std::uint64_t m = active; m != 0; m &= m - 1) {
        const unsigned g = unsigned(std::countr_zero(m));
        __m128 v = _mm_max_ps(_mm_load_ps(squared + 4 * g), zero);
        if (g + 1 == groups && lastLanes != 0xF)
            v = _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(lastLanes & 8 ? -1 : 0, lastLanes & 4 ? -1 : 0,
                                                             lastLanes & 2 ? -1 : 0, lastLanes & 1 ? -1 : 0)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        largest[g] = _mm_cvtss_f32(v);
    }
    if (groups > 2) {
        // The padding groups hold -1.
        __m128 f = _mm_load_ps(largest);
        for (unsigned g = 4; g < paddedGroups; g += 4)
            f = _mm_max_ps(f, _mm_load_ps(largest + g));
        f = _mm_max_ps(f, _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 3, 0, 1)));
        f = _mm_max_ps(f, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 0, 3, 2)));
        farthest = _mm_cvtss_f32(f);
    }
}

} // namespace

float oxSurfacicDistanceField::tPotentialFromDF::samplePotentialAndGradient(const Vec3& point, Vec3& gradient) const
{
    const oxGenericBVH& bvh = mField->getBVH();
    float best = kPotInf;
    // Single queries come from neighbouring places too (the leaves' vertices,
    // the mesher's corners): the last nearest triangle, tried first, gives
    // the walk a tight bound at once.
    unsigned nearest = mSingleSeed;
    if (nearest < mField->getNoTriangles()) {
        const Vec3 v = point - mField->computeNearestTrianglePoint(nearest, point);
        best = potDot(v, v);
        gradient = v;
    }
    if (bvh.getNoNodes() > 0) {
        unsigned stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const oxGNode& node = bvh.getNode(stack[--top]);
            const Vec3 gap = node.getBBox().projectOntoBBox(point) - point;
            if (potDot(gap, gap) > best)
                continue;
            if (node.isLeaf()) {
                const unsigned first = node.getPrimStartIdx(), count = node.getNoPrimitives();
                for (unsigned k = 0; k < count; ++k) {
                    if (mField->squaredGapToSlotBox(first + k, point) > best)
                        continue;
                    const unsigned t = bvh.getPrimitive(first + k);
                    const Vec3 &c0 = mField->corner(t, 0), &c1 = mField->corner(t, 1), &c2 = mField->corner(t, 2);
                    const tUVMatrix& record = mField->getUVMatrix(t);
                    if (record.isDegenerate())
                        continue;
                    const Vec3 v = point - detail::nearestTrianglePoint(record, c0, c1, c2, point);
                    const float s = potDot(v, v);
                    if (s < best || (s == best && detail::winsTie(t, nearest))) {
                        best = s;
                        gradient = v;
                        nearest = t;
                    }
                }
                continue;
            }
            // The half of the node's box holding the point is searched first.
            const int axis = oxBBox::AxisIndex(node.getAxis());
            const oxBBox& box = node.getBBox();
            const float low = box.getMinPoint()[axis], high = box.getMaxPoint()[axis];
            const bool rightFirst = point[axis] - low > (high - low) * 0.5f;
            stack[top++] = rightFirst ? node.getLeftChildIdx() : node.getRightChildIdx();
            stack[top++] = rightFirst ? node.getRightChildIdx() : node.getLeftChildIdx();
        }
    }
    mSingleSeed = nearest;
    gradient = detail::unitOrZero(gradient);
    return std::sqrt(best) - mField->getSurfaceOffset();
}

void oxSurfacicDistanceField::tPotentialFromDF::multisamplePotentialAndGradient(const tSOAMultipleVector3f& points,
                                                                                unsigned count, const oxBBox& box,
                                                                                float* values,
                                                                                tSOAMultipleVector3f& gradients) const
{
    if (count == 0)
        return;
    // The padding lanes are evaluated too: give them values that compare.
    const unsigned padded = unsigned(tSOAMultipleVector3f::paddedCount(count));
    for (unsigned i = 0; i < padded; ++i) {
        values[i] = kPotInf;
        gradients.x[i] = gradients.y[i] = gradients.z[i] = 0.0f;
    }
    // Ties between equally near triangles go to the smaller index, which the
    // batch compares against each sample's nearest triangle so far.
    std::vector<unsigned> ownLargeWinners;
    unsigned* largeWinners = mNearestTriangles;
    if (!largeWinners && count > 4 * kMaxGroups) {
        ownLargeWinners.assign(padded, 0xFFFFFFFFu);
        largeWinners = ownLargeWinners.data();
    }
    tSamplesDataSOA samples{points, gradients, values, largeWinners};
    float bound = kPotInf;
    const oxGenericBVH& bvh = mField->getBVH();
    // A triangle farther from each sample of a group of four than the
    // sample's distance so far (or, for the stencils below, farther from the
    // group's box than every distance the group holds) cannot come closer to
    // any of its samples, so the group is not evaluated against it. The gap
    // is shrunk by a margin well above
    // the rounding of the nearest-point arithmetic, so that no triangle that
    // could win is ever skipped.
    const unsigned groups = (count + 3) / 4;
    GroupBounds scratch;
    GroupBounds* groupBounds = groups <= kMaxGroups ? &scratch : nullptr;
    if (groupBounds)
        groupBounds->reset(points, count, box);
    // The nearest triangles are needed to seed the next batch even when the
    // caller does not ask for them.
    unsigned ownWinners[4 * kMaxGroups];
    unsigned* winners = mNearestTriangles;
    if (groupBounds && !winners) {
        winners = ownWinners;
        for (unsigned i = 0; i < padded; ++i)
            winners[i] = 0xFFFFFFFFu;
    }
    // Stencils around one point (the larger batches) share their few nearest
    // triangles between all groups: the batch's seeds below do for them, and
    // their boxes are tested by group only.
    const bool spread = groups <= kPerSampleNodeGroups;
    // One triangle against the groups its box may come closer to; its box
    // from its slot of the hierarchy when there is one (slotBox), else from
    // its corners.
    auto evaluate = [&](unsigned t, const float* slotBox, std::uint64_t within) {
        float triangleLow[3], triangleHigh[3];
        if (slotBox) {
            for (int a = 0; a < 3; ++a) {
                triangleLow[a] = slotBox[a];
                triangleHigh[a] = slotBox[3 + a];
            }
        } else {
            const Vec3 &c0 = mField->corner(t, 0), &c1 = mField->corner(t, 1), &c2 = mField->corner(t, 2);
            for (int a = 0; a < 3; ++a) {
                triangleLow[a] = std::min(std::min(c0[a], c1[a]), c2[a]);
                triangleHigh[a] = std::max(std::max(c0[a], c1[a]), c2[a]);
            }
        }
        if (!groupBounds) {
            // A little wider than the root's rounding: a triangle at the
            // bound may still tie.
            const float reach = std::sqrt(bound) * 1.0001f;
            for (int a = 0; a < 3; ++a)
                if (!(box.getMaxPoint()[a] >= triangleLow[a] - reach &&
                      triangleHigh[a] + reach >= box.getMinPoint()[a]))
                    return;
            mField->computeTriangleDistanceToSamples(t, samples, count, bound);
            return;
        }
        // The corners and the record lie apart from the boxes: they are read
        // only for a triangle some sample may come closer to.
        if (!groupBounds->reach(triangleLow, triangleHigh, values, spread, within))
            return;
        const tUVMatrix& record = mField->getUVMatrix(t);
        if (record.isDegenerate())
            return;
        const Vec3 &c0 = mField->corner(t, 0), &c1 = mField->corner(t, 1), &c2 = mField->corner(t, 2);
        // Most triangles that get this far bring no sample closer: only the
        // groups that took one have their largest distance refreshed, and
        // only where the groups' boxes are tested.
        std::uint64_t changed = 0;
        detail::nearestToSamples(record, c0, c1, c2, t, points.x, points.y, points.z, gradients.x, gradients.y,
                                 gradients.z, values, winners, count, &groupBounds->active, &changed);
        if (changed != 0 && !spread) {
            groupBounds->active = changed;
            groupBounds->update(values);
        }
    };
    // Batches come one after another from neighbouring places: the previous
    // batch's nearest triangles, tried first, give every group a tight bound
    // before the walk, which then prunes most nodes and groups. A group first
    // meets the winners of the group at its place in the last batch, on its
    // own samples only.
    unsigned seeded = 0;
    if (groupBounds && spread && mLastWinnerCount > 0) {
        seeded = std::min(groups, (mLastWinnerCount + 3) / 4);
        for (unsigned g = 0; g < seeded; ++g) {
            const unsigned* last = mLastWinners + 4 * g;
            const unsigned end = std::min(4u, mLastWinnerCount - 4 * g);
            for (unsigned k = 0; k < end; ++k) {
                const unsigned t = last[k];
                if (t >= mField->getNoTriangles() || std::find(last, last + k, t) != last + k)
                    continue;
                const tUVMatrix& record = mField->getUVMatrix(t);
                if (record.isDegenerate())
                    continue;
                const unsigned i = 4 * g;
                detail::nearestToSamples(record, mField->corner(t, 0), mField->corner(t, 1), mField->corner(t, 2), t,
                                         points.x + i, points.y + i, points.z + i, gradients.x + i, gradients.y + i,
                                         gradients.z + i, values + i, winners + i, std::min(4u, count - i));
            }
        }
    }
    // Those seeds come from the last batch's winners: they are needed only
    // where a group met none of them.
    if (groupBounds && seeded < groups)
        for (unsigned s = 0; s < mSeedCount; ++s)
            if (mSeeds[s] < mField->getNoTriangles())
                evaluate(mSeeds[s], nullptr, ~std::uint64_t(0));
    if (bvh.getNoNodes() > 0) {
        const Vec3 centre = box.getCenter();
        unsigned stack[128];
        int top = 0;
        // Each node waits with the groups its parent reached: the distances
        // only shrink and a child's box lies within its parent's, so no
        // other group can be reached below it.
        std::uint64_t reached[128];
        reached[top] = ~std::uint64_t(0);
        stack[top++] = 0;
        while (top > 0) {
            --top;
            const oxGNode& node = bvh.getNode(stack[top]);
            const std::uint64_t parentReached = reached[top];
            // Per group, then per sample: a node that can bring no sample
            // closer is left, however near it lies to the farthest one.
            if (!groupBounds) {
                oxBBox grown = node.getBBox();
                grown.selfGrow(std::sqrt(bound) * 1.0001f);
                if (!grown.overlaps(box))
                    continue;
            } else {
                const Vec3& low = node.getBBox().getMinPoint();
                const Vec3& high = node.getBBox().getMaxPoint();
                const float nodeLow[3] = {low.X(), low.Y(), low.Z()}, nodeHigh[3] = {high.X(), high.Y(), high.Z()};
                if (!groupBounds->reach(nodeLow, nodeHigh, values, spread, parentReached))
                    continue;
            }
            if (node.isLeaf()) {
                // A leaf's box is loose around most of its triangles: the
                // same test per triangle skips those out of reach.
                const unsigned first = node.getPrimStartIdx(), n = node.getNoPrimitives();
                // The distances only shrink while they are evaluated, and
                // every triangle's box lies within the leaf's: a group the
                // leaf cannot bring closer, none of its triangles can.
                const std::uint64_t within = groupBounds ? groupBounds->active : ~std::uint64_t(0);
                for (unsigned k = 0; k < n; ++k)
                    evaluate(bvh.getPrimitive(first + k), mField->slotBox(first + k), within);
                continue;
            }
            // This hierarchy keeps no split position: the child whose box
            // lies nearer the query box's centre goes first, so that the
            // bound shrinks early.
            const Vec3 toLeft = bvh.getNode(node.getLeftChildIdx()).getBBox().projectOntoBBox(centre) - centre;
            const Vec3 toRight = bvh.getNode(node.getRightChildIdx()).getBBox().projectOntoBBox(centre) - centre;
            const bool rightFirst = potDot(toRight, toRight) < potDot(toLeft, toLeft);
            const std::uint64_t here = groupBounds ? groupBounds->active : ~std::uint64_t(0);
            reached[top] = here;
            stack[top++] = rightFirst ? node.getLeftChildIdx() : node.getRightChildIdx();
            reached[top] = here;
            stack[top++] = rightFirst ? node.getRightChildIdx() : node.getLeftChildIdx();
        }
    }
    if (groupBounds) {
        mLastWinnerCount = std::min(count, kLastWinnerCapacity);
        std::copy(winners, winners + mLastWinnerCount, mLastWinners);
        // Distinct nearest triangles of samples spread over the batch.
        mSeedCount = 0;
        const unsigned stride = std::max(1u, count / kSeedCapacity);
        for (unsigned i = 0; i < count && mSeedCount < kSeedCapacity; i += stride) {
            const unsigned t = winners[i];
            if (t != 0xFFFFFFFFu && std::find(mSeeds, mSeeds + mSeedCount, t) == mSeeds + mSeedCount)
                mSeeds[mSeedCount++] = t;
        }
    }
    const float offset = mField->getSurfaceOffset();
    for (unsigned i = 0; i < count; ++i) {
        values[i] = std::sqrt(values[i]) - offset;
        gradients.set(i, detail::unitOrZero(-gradients.get(i)));
    }
}

bool oxSurfacicDistanceField::tPotentialFromDF::isosurfaceInsideBBox(const oxBBox& box) const
{
    oxBBox grown = box;
    grown.selfGrow(mField->getSurfaceOffset());
    return mField->triangleNearBox(grown);
}

void oxSurfacicDistanceField::tPotentialFromDF::multiSamplePotentialAndGradientAlongLine(
    const Vec3& origin, const Vec3& direction, unsigned count, float* values, float* parameters,
    tSOAMultipleVector3f& gradients) const
{
    if (count == 0)
        return;
    std::vector<bool> skipped(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(parameters[i]);
        skipped[i] = !(values[i] > 0.0f);
        parameters[i] = std::bit_cast<float>(skipped[i] ? (bits | 1u) : (bits & ~1u));
        values[i] = kPotInf;
        gradients.set(i, Vec3(0.0f, 0.0f, 0.0f));
    }
    const oxGenericBVH& bvh = mField->getBVH();
    if (bvh.getNoNodes() == 0)
        return;
    const float offset = mField->getSurfaceOffset();
    const float first = parameters[0], last = parameters[count - 1];
    float lo = -kPotInf, hi = kPotInf;
    unsigned stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const oxGNode& node = bvh.getNode(stack[--top]);
        oxBBox grown = node.getBBox();
        grown.selfGrow(offset);
        float u0 = -kPotInf, u1 = kPotInf;
        if (!grown.intersectRay(origin, direction, u0, u1) || !(u1 > lo) || !(hi > u0))
            continue;
        if (!node.isLeaf()) {
            // Right child first: the stack takes the left one first.
            stack[top++] = node.getLeftChildIdx();
            stack[top++] = node.getRightChildIdx();
            continue;
        }
        const unsigned start = node.getPrimStartIdx(), n = node.getNoPrimitives();
        for (unsigned k = 0; k < n; ++k) {
            float w0 = kPotInf, w1 = -kPotInf;
            mField->intersectPaddedTriangle(bvh.getPrimitive(start + k), origin, direction, w0, w1);
            if (!(w1 > lo && hi > w0))
                continue;
            for (unsigned i = 0; i < count; ++i) {
                if (skipped[i])
                    continue;
                const float a = std::fabs(parameters[i] - w0), b = std::fabs(parameters[i] - w1);
                const float m = std::min(a, b);
                const float e = a > b ? w1 : w0;
                lo = std::max(lo, first - m);
                hi = std::min(hi, last + m);
                if (values[i] > m) {
                    values[i] = m;
                    gradients.set(i, parameters[i] > e ? direction : -direction);
                }
            }
        }
    }
}

} // namespace ox
