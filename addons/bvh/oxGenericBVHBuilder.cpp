/*
 * Builds a binary hierarchy top-down by reordering item indices in place. Starting from a root
 * that holds all items, buildIter picks a plane for each node, by median for large runs and by
 * binned cost for smaller ones, and splitNode partitions the run and recurses into both parts.
 * Item boxes, item order and scene box must be filled before build. The bin and key arrays are
 * scratch shared between nodes, so a node's plane must be found before its children are visited.
 */
#include "addons/bvh/oxGenericBVHBuilder.h"

#include "addons/bvh/detail/oxGridIndex.h"
#include "addons/bvh/detail/oxHugePages.h"
#include "addons/bvh/oxSAHFunctionoid.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <limits>
#include <utility>

namespace ox {

// Each table holds the three axes one after another: bin b of axis a is at a * kBins + b.
oxGenericBVHBuilder::oxGenericBVHBuilder()
    : mBinCounts(3 * kBins, 0), mLeftBoxes(3 * kBins), mRightBoxes(3 * kBins),
      mSAH(std::make_unique<oxDefaultSAH>())
{}

oxGenericBVHBuilder::~oxGenericBVHBuilder() = default;

void oxGenericBVHBuilder::resizeItems(std::uint32_t n)
{
    detail::reserveHuge(mItemBoxes, n);
    detail::reserveHuge(mItemOrder, n);
    detail::reserveHuge(mSortKeys, n);
    mItemBoxes.resize(n);
    mItemOrder.resize(n);
    mSortKeys.resize(n);
    mItemCount = n;
}

// Takes ownership and destroys the previous measure; findSplitPlane dereferences the new one, so
// it must not be null.
void oxGenericBVHBuilder::setSAH(std::unique_ptr<oxSAHFunctionoid> sah)
{
    mSAH = std::move(sah);
}

void oxGenericBVHBuilder::build(oxGenericBVH& bvh)
{
    bvh.mNodeCount = 0;
    bvh.mPrimitiveCount = std::int32_t(mItemCount);
    // Storage for as many records as items up front (the next multiple of
    // 1024), so that most builds never move the node array; only the records
    // in use are written.
    bvh.mNodes.clear();
    // With no items, mItemCount - 1 would wrap to 4294967295; the root then becomes a leaf of 0
    // items.
    if (mItemCount > 0)
        detail::reserveHuge(bvh.mNodes, (std::size_t(mItemCount - 1) + 1024) & ~std::size_t(1023));
    bvh.getOrCreateNode(0).setBBox(mSceneBox);
    bvh.mNodeCount = 1;
    buildIter(bvh, 0, 0, mItemCount, 0);
    // Copied last, because splitNode permutes mItemOrder until the recursion ends and leaf runs
    // refer to the final order.
    bvh.mPrimitives.assign(mItemOrder.begin(), mItemOrder.end());
}

void oxGenericBVHBuilder::buildIter(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                                    std::uint32_t depth)
{
    // The depth limit ends the recursion even when splits leave all items on one side, as
    // coinciding centroids do in the median branch.
    if (count > kMaxLeaf && depth < kMaxDepth) {
        // A copy: splitting may move the node array.
        const oxBBox nodeBox = bvh.mNodes[node].getBBox();
        if (count > kMedianAbove) {
            oxBBox::tAxis axis;
            nodeBox.getMaxExtent(axis);
            const float position = findMedianSplit(nodeBox, start, count, axis);
            splitNode(bvh, node, start, count, axis, position, depth);
            return;
        }
        computeBinning(nodeBox, start, count);
        oxBBox::tAxis axis;
        float position;
        if (findSplitPlane(nodeBox, count, axis, position)) {
            splitNode(bvh, node, start, count, axis, position, depth);
            return;
        }
    }
    bvh.mNodes[node].setLeaf(start, count);
}

void oxGenericBVHBuilder::computeBinning(const oxBBox& nodeBox, std::uint32_t start, std::uint32_t count)
{
    const Wm4::Vector3<float>& lo = nodeBox.getMinPoint();
    const Wm4::Vector3<float>& hi = nodeBox.getMaxPoint();
    float scale[3];
    for (int a = 0; a < 3; ++a)
        scale[a] = float(kBins) / (hi[a] - lo[a]);

    std::memset(mBinCounts.data(), 0, mBinCounts.size() * sizeof(std::uint32_t));
    // The bins' unions in four-lane registers (x, y, z and one spare lane).
    alignas(16) float binMin[3 * kBins][4], binMax[3 * kBins][4];
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 negInf = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (std::uint32_t i = 0; i < 3 * kBins; ++i) {
        _mm_store_ps(binMin[i], inf);
        _mm_store_ps(binMax[i], negInf);
    }
    for (std::uint32_t k = start; k < start + count; ++k) {
        const oxBBox& box = mItemBoxes[mItemOrder[k]];
        const float* words = &box.getMinPoint()[0];
        // min x y z | max x; min z | max x y z, moved down by one lane.
        const __m128 itemMin = _mm_loadu_ps(words);
        // Loading from word 2 stays inside the box's six consecutive floats; a load from word 3
        // would run one float past them.
        const __m128 itemMax = _mm_shuffle_ps(_mm_loadu_ps(words + 2), _mm_loadu_ps(words + 2), _MM_SHUFFLE(0, 3, 2, 1));
        for (std::uint32_t a = 0; a < 3; ++a) {
            const float centroid = (box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f;
            // On an axis from 0 to 64 the scale is 2, so centroid 1.25 falls into bin 2, while
            // centroid 64 computes 128 and is clamped to 127.
            const std::uint32_t bin = a * kBins + detail::gridCell((centroid - lo[a]) * scale[a], kBins - 1);
            ++mBinCounts[bin];
            _mm_store_ps(binMin[bin], _mm_min_ps(_mm_load_ps(binMin[bin]), itemMin));
            _mm_store_ps(binMax[bin], _mm_max_ps(_mm_load_ps(binMax[bin]), itemMax));
        }
    }
    // Bins 0 .. i on the left, i .. 127 on the right.
    const auto store = [](oxBBox& box, __m128 min, __m128 max) {
        alignas(16) float lo4[4], hi4[4];
        _mm_store_ps(lo4, min);
        _mm_store_ps(hi4, max);
        box = oxBBox::Make(lo4[0], lo4[1], lo4[2], hi4[0], hi4[1], hi4[2]);
    };
    for (std::uint32_t a = 0; a < 3; ++a) {
        std::uint32_t* counts = mBinCounts.data() + a * kBins;
        const std::uint32_t first = a * kBins;
        __m128 leftMin = inf, leftMax = negInf, rightMin = inf, rightMax = negInf;
        for (std::uint32_t i = 0; i < kBins; ++i) {
            // Running sums: bin counts 3, 0, 2 become 3, 3, 5, so findSplitPlane reads the number
            // of items left of a plane directly.
            if (i > 0)
                counts[i] += counts[i - 1];
            leftMin = _mm_min_ps(leftMin, _mm_load_ps(binMin[first + i]));
            leftMax = _mm_max_ps(leftMax, _mm_load_ps(binMax[first + i]));
            store(mLeftBoxes[first + i], leftMin, leftMax);
            const std::uint32_t j = first + kBins - 1 - i;
            rightMin = _mm_min_ps(rightMin, _mm_load_ps(binMin[j]));
            rightMax = _mm_max_ps(rightMax, _mm_load_ps(binMax[j]));
            store(mRightBoxes[j], rightMin, rightMax);
        }
    }
}

bool oxGenericBVHBuilder::findSplitPlane(const oxBBox& nodeBox, std::uint32_t count, oxBBox::tAxis& axis,
                                         float& position) const
{
    float best = std::numeric_limits<float>::infinity();
    std::uint32_t bestIndex = 0;
    // The default measure is written out so that the loop needs no virtual call.
    const bool defaultSAH = typeid(*mSAH) == typeid(oxDefaultSAH);
    for (std::uint32_t first : {0u, kFirstY, kFirstZ}) {
        // Stops one bin early: the plane after the last bin would leave nothing on the right, and
        // i + 1 would reach past this axis.
        for (std::uint32_t i = first; i < first + kBins - 1; ++i) {
            const unsigned left = mBinCounts[i], right = count - left;
            const float cost = defaultSAH ? mLeftBoxes[i].halfArea() * float(left + 4) +
                                                mRightBoxes[i + 1].halfArea() * float(right + 4)
                                          : mSAH->f(mLeftBoxes[i], left) + mSAH->f(mRightBoxes[i + 1], right);
            if (cost < best) {
                best = cost;
                bestIndex = i;
            }
        }
    }
    // Negated so that a NaN leaf cost also means no split; best is still infinite when no plane
    // qualified, which fails the test too.
    if (!(best < mSAH->f(nodeBox, count)))
        return false;
    const int a = bestIndex < kFirstY ? 0 : bestIndex < kFirstZ ? 1 : 2;
    axis = a == 0 ? oxBBox::eAxisX : a == 1 ? oxBBox::eAxisY : oxBBox::eAxisZ;
    const std::uint32_t k = bestIndex - std::uint32_t(a) * kBins;
    const float lo = nodeBox.getMinPoint()[a], hi = nodeBox.getMaxPoint()[a];
    // The plane is the upper edge of bin k: index 130 is bin 2 of y, and an extent from 0 to 64
    // gives 64 * 3 / 128 = 1.5.
    position = lo + (hi - lo) * float(k + 1) / float(kBins);
    return true;
}

float oxGenericBVHBuilder::findMedianSplit(const oxBBox& nodeBox, std::uint32_t start, std::uint32_t count,
                                           oxBBox::tAxis axis)
{
    const int a = oxBBox::AxisIndex(axis);
    const float lo = nodeBox.getMinPoint()[a];
    for (std::uint32_t k = 0; k < count; ++k) {
        const oxBBox& box = mItemBoxes[mItemOrder[start + k]];
        // Subtracting the node's lower bound keeps keys non-negative, and the bit patterns of
        // non-negative floats sort as unsigned integers in the order of their values.
        const float key = (box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f - lo;
        std::uint32_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        mSortKeys[k] = std::uint64_t(bits) << 32 | k;
    }
    // The item at place count / 2 of the stable order by key: keys carry their
    // place as the tie-break, so selecting it needs no full sort.
    std::nth_element(mSortKeys.begin(), mSortKeys.begin() + count / 2, mSortKeys.begin() + count);
    // Keys 3, 1, 1, 2 rank as places 1, 2, 3, 0, so with count 4 place 3 is taken.
    const std::uint32_t place = std::uint32_t(mSortKeys[count / 2] & 0xFFFFFFFFu);
    const oxBBox& median = mItemBoxes[mItemOrder[start + place]];
    // Uses the same expression splitNode compares, since key + lo could round differently; the
    // median item thus passes the <= test and goes left.
    return (median.getMinPoint()[a] + median.getMaxPoint()[a]) * 0.5f;
}

void oxGenericBVHBuilder::splitNode(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                                    oxBBox::tAxis axis, float position, std::uint32_t depth)
{
    const int a = oxBBox::AxisIndex(axis);
    oxBBox leftBox, rightBox;
    // Places before i hold left items, places after j right items, and i .. j are untested; each
    // step settles one.
    std::uint32_t i = start, j = start + count - 1;
    for (std::uint32_t step = 0; step < count; ++step) {
        const oxBBox& box = mItemBoxes[mItemOrder[i]];
        if ((box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f <= position) {
            leftBox.selfUnion(box);
            ++i;
        } else {
            rightBox.selfUnion(box);
            // The item swapped in is untested, so i stays put: centroids 5, 1, 7, 2 with position
            // 3 end as 2, 1, 7, 5.
            std::swap(mItemOrder[i], mItemOrder[j]);
            --j;
        }
    }
    const std::uint32_t left = std::uint32_t(bvh.mNodeCount);
    const std::uint32_t right = left + 1;
    bvh.mNodeCount += 2;
    bvh.getOrCreateNode(left).setBBox(leftBox);
    bvh.getOrCreateNode(right).setBBox(rightBox);
    // Looked up again by index, since creating the children may have moved the array.
    bvh.mNodes[node].setNode(axis, left, right, position);
    buildIter(bvh, left, start, i - start, depth + 1);
    buildIter(bvh, right, i, start + count - i, depth + 1);
}

} // namespace ox
