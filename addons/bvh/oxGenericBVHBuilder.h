#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxGenericBVH.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxSAHFunctionoid;

// Top-down builder of an oxGenericBVH: nodes of more than 1024 items split at
// the median centroid along their longest axis, smaller ones where a binned
// surface-area heuristic (128 bins per axis) finds the cheapest split. A node
// becomes a leaf at 16 items or fewer, at depth 32, or when no split is
// cheaper than the leaf itself.
//
// Items come from a primitive container: any type with getQuantity() and
// getBBox(i) returning an oxBBox. The builder keeps its items across builds;
// the hierarchy it fills no longer needs it.
class OX_COMMONADDONS_API oxGenericBVHBuilder {
public:
    oxGenericBVHBuilder();
    template <class Container>
    explicit oxGenericBVHBuilder(const Container& container);
    ~oxGenericBVHBuilder();
    oxGenericBVHBuilder(const oxGenericBVHBuilder&) = delete;
    oxGenericBVHBuilder& operator=(const oxGenericBVHBuilder&) = delete;

    // Takes the items of a container, replacing the previous ones.
    template <class Container>
    void init(const Container& container);

    void build(oxGenericBVH& bvh);

private:
    static constexpr std::uint32_t kBins = 128;
    static constexpr std::uint32_t kFirstY = 128;
    static constexpr std::uint32_t kFirstZ = 256;
    static constexpr std::uint32_t kMaxLeaf = 16;
    static constexpr std::uint32_t kMaxDepth = 32;
    static constexpr std::uint32_t kMedianAbove = 1024;

    void resizeItems(std::uint32_t n);
    void setSAH(std::unique_ptr<oxSAHFunctionoid> sah);
    static float getCoord(oxBBox::tAxis axis, const Wm4::Vector3<float>& p) { return p[oxBBox::AxisIndex(axis)]; }

    void buildIter(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                   std::uint32_t depth);
    void computeBinning(const oxBBox& nodeBox, std::uint32_t start, std::uint32_t count);
    bool findSplitPlane(const oxBBox& nodeBox, std::uint32_t count, oxBBox::tAxis& axis, float& position) const;
    float findMedianSplit(const oxBBox& nodeBox, std::uint32_t start, std::uint32_t count, oxBBox::tAxis axis);
    void splitNode(oxGenericBVH& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t count,
                   oxBBox::tAxis axis, float position, std::uint32_t depth);

    std::vector<oxBBox> mItemBoxes;
    std::vector<std::uint32_t> mItemOrder;
    std::vector<std::uint32_t> mSortOrder;
    std::vector<std::uint32_t> mSortScratch;
    std::vector<float> mSortKeys;
    std::vector<std::uint32_t> mBinCounts;
    std::vector<oxBBox> mLeftBoxes;
    std::vector<oxBBox> mRightBoxes;
    std::uint32_t mItemCount = 0;
    oxBBox mSceneBox;
    std::unique_ptr<oxSAHFunctionoid> mSAH;
};

template <class Container>
oxGenericBVHBuilder::oxGenericBVHBuilder(const Container& container)
    : oxGenericBVHBuilder()
{
    init(container);
}

template <class Container>
void oxGenericBVHBuilder::init(const Container& container)
{
    resizeItems(static_cast<std::uint32_t>(container.getQuantity()));
    mSceneBox = oxBBox();
    for (std::uint32_t i = 0; i < mItemCount; ++i) {
        mItemBoxes[i] = container.getBBox(i);
        mItemOrder[i] = i;
        mSceneBox.selfUnion(mItemBoxes[i]);
    }
}

} // namespace ox
