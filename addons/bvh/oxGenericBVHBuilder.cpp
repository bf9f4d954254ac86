#include "addons/bvh/oxGenericBVHBuilder.h"

#include "addons/bvh/detail/oxGridIndex.h"
#include "addons/bvh/oxSAHFunctionoid.h"

#include <cstring>
#include <limits>
#include <utility>

namespace ox {

oxGenericBVHBuilder::oxGenericBVHBuilder()
    : mBinCounts(3 * kBins, 0), mLeftBoxes(3 * kBins), mRightBoxes(3 * kBins), mSAH(std::make_unique<oxDefaultSAH>())
{}

oxGenericBVHBuilder::~oxGenericBVHBuilder() = default;

void oxGenericBVHBuilder::resizeItems(std::uint32_t n)
{
    mItemBoxes.resize(n);
    mItemOrder.resize(n);
    mSortOrder.resize(n);
    mSortScratch.resize(n);
    mSortKeys.resize(n);
    mItemCount = n;
}

void oxGenericBVHBuilder::setSAH(std::unique_ptr<oxSAHFunctionoid> sah)
{
    mSAH = std::move(sah);
}

void oxGenericBVHBuilder::build(oxGenericBVH& bvh)
{
    bvh.mNodeCount = 0;
    bvh.mPrimitiveCount = std::int32_t(mItemCount);
    // Storage for as many records as items up front, so that most builds never
    // move the node array.
    if (mItemCount > 0)
        bvh.getOrCreateNode(mItemCount - 1);
    bvh.mNodes.clear();
    bvh.getOrCreateNode(0).setBBox(mSceneBox);
    bvh.mNodeCount = 1;
    buildIter(bvh, 0, 0, mItemCount, 0);
    bvh.mPrimitives.assign(mItemOrder.begin(), mItemOrder.end());
}

void oxGenericBVHBuilder::buildIter(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                                    std::uint32_t depth)
{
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
    const oxBBox empty;
    for (std::uint32_t i = 0; i < 3 * kBins; ++i) {
        mLeftBoxes[i] = empty;
        mRightBoxes[i] = empty;
    }
    for (std::uint32_t k = start; k < start + count; ++k) {
        const oxBBox& box = mItemBoxes[mItemOrder[k]];
        for (std::uint32_t a = 0; a < 3; ++a) {
            const float centroid = (box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f;
            const std::uint32_t bin = a * kBins + detail::gridCell((centroid - lo[a]) * scale[a], kBins - 1);
            ++mBinCounts[bin];
            mLeftBoxes[bin].selfUnion(box);
            mRightBoxes[bin].selfUnion(box);
        }
    }
    for (std::uint32_t a = 0; a < 3; ++a) {
        std::uint32_t* counts = mBinCounts.data() + a * kBins;
        oxBBox* left = mLeftBoxes.data() + a * kBins;
        oxBBox* right = mRightBoxes.data() + a * kBins;
        for (std::uint32_t i = 1; i < kBins; ++i) {
            counts[i] += counts[i - 1];
            left[i].selfUnion(left[i - 1]);
            right[kBins - 1 - i].selfUnion(right[kBins - i]);
        }
    }
}

bool oxGenericBVHBuilder::findSplitPlane(const oxBBox& nodeBox, std::uint32_t count, oxBBox::tAxis& axis,
                                         float& position) const
{
    float best = std::numeric_limits<float>::infinity();
    std::uint32_t bestIndex = 0;
    for (std::uint32_t first : {0u, kFirstY, kFirstZ}) {
        for (std::uint32_t i = first; i < first + kBins - 1; ++i) {
            const float cost = mSAH->f(mLeftBoxes[i], mBinCounts[i]) +
                               mSAH->f(mRightBoxes[i + 1], count - mBinCounts[i]);
            if (cost < best) {
                best = cost;
                bestIndex = i;
            }
        }
    }
    if (!(best < mSAH->f(nodeBox, count)))
        return false;
    const int a = bestIndex < kFirstY ? 0 : bestIndex < kFirstZ ? 1 : 2;
    axis = a == 0 ? oxBBox::eAxisX : a == 1 ? oxBBox::eAxisY : oxBBox::eAxisZ;
    const std::uint32_t k = bestIndex - std::uint32_t(a) * kBins;
    const float lo = nodeBox.getMinPoint()[a], hi = nodeBox.getMaxPoint()[a];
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
        mSortKeys[k] = (box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f - lo;
        mSortOrder[k] = k;
    }
    const float* keys = mSortKeys.data();
    const auto digit = [keys](std::uint32_t k, int shift) {
        std::uint32_t bits;
        std::memcpy(&bits, &keys[k], sizeof bits);
        return (bits >> shift) & 0xFFu;
    };
    // Non-negative floats order like their bit patterns: a stable radix sort
    // of four byte passes, linear in the item count.
    std::uint32_t* from = mSortOrder.data();
    std::uint32_t* to = mSortScratch.data();
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t histogram[257] = {};
        for (std::uint32_t k = 0; k < count; ++k)
            ++histogram[digit(from[k], shift) + 1];
        for (int b = 1; b < 257; ++b)
            histogram[b] += histogram[b - 1];
        for (std::uint32_t k = 0; k < count; ++k)
            to[histogram[digit(from[k], shift)]++] = from[k];
        std::swap(from, to);
    }
    const oxBBox& median = mItemBoxes[mItemOrder[start + from[count / 2]]];
    return (median.getMinPoint()[a] + median.getMaxPoint()[a]) * 0.5f;
}

void oxGenericBVHBuilder::splitNode(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                                    oxBBox::tAxis axis, float position, std::uint32_t depth)
{
    const int a = oxBBox::AxisIndex(axis);
    oxBBox leftBox, rightBox;
    std::uint32_t i = start, j = start + count - 1;
    for (std::uint32_t step = 0; step < count; ++step) {
        const oxBBox& box = mItemBoxes[mItemOrder[i]];
        if ((box.getMinPoint()[a] + box.getMaxPoint()[a]) * 0.5f <= position) {
            leftBox.selfUnion(box);
            ++i;
        } else {
            rightBox.selfUnion(box);
            std::swap(mItemOrder[i], mItemOrder[j]);
            --j;
        }
    }
    const std::uint32_t left = std::uint32_t(bvh.mNodeCount);
    const std::uint32_t right = left + 1;
    bvh.mNodeCount += 2;
    bvh.getOrCreateNode(left).setBBox(leftBox);
    bvh.getOrCreateNode(right).setBBox(rightBox);
    bvh.mNodes[node].setNode(axis, left, right, position);
    buildIter(bvh, left, start, i - start, depth + 1);
    buildIter(bvh, right, i, start + count - i, depth + 1);
}

} // namespace ox
