#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox2D.h"
#include "addons/bvh/oxGenericBVH2D.h"

#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <vector>

namespace ox {

// The two-dimensional twin of oxLinearGenericBVHBuilder: a square grid of at
// most 16 levels per axis, 32-bit codes (level 1 splits along y, level 2
// along x, ...), no cancellation. Items come from a container whose getBBox
// gives an oxBBox2D.
class OX_COMMONADDONS_API oxLinearGenericBVH2DBuilder {
public:
    oxLinearGenericBVH2DBuilder() = default;
    template <class Container>
    explicit oxLinearGenericBVH2DBuilder(const Container& container)
    {
        init(container);
    }
    oxLinearGenericBVH2DBuilder(const oxLinearGenericBVH2DBuilder&) = default;
    oxLinearGenericBVH2DBuilder(oxLinearGenericBVH2DBuilder&&) = default;
    oxLinearGenericBVH2DBuilder& operator=(const oxLinearGenericBVH2DBuilder&) = default;
    oxLinearGenericBVH2DBuilder& operator=(oxLinearGenericBVH2DBuilder&&) = default;

    template <class Container>
    void init(const Container& container);

    void setMaxPrimitivesPerLeaf(unsigned n) { mMaxLeaf = n < 1 ? 1 : n; }

    void build(oxGenericBVH2D& bvh, unsigned levels);

private:
    // Storage for n items in each item array, on huge pages where it is large.
    void reserveItems(std::uint32_t n);

    std::vector<oxBBox2D> mItemBoxes;
    std::vector<std::uint32_t> mItemOrder;
    std::vector<Wm4::Vector2<float>> mCentroids;
    oxBBox2D mSceneBox;
    std::uint32_t mItemCount = 0;
    std::uint32_t mMaxLeaf = 4;
};

template <class Container>
void oxLinearGenericBVH2DBuilder::init(const Container& container)
{
    mItemCount = static_cast<std::uint32_t>(container.getQuantity());
    mSceneBox = oxBBox2D();
    reserveItems(mItemCount);
    mItemBoxes.resize(mItemCount);
    mItemOrder.resize(mItemCount);
    mCentroids.resize(mItemCount);
    for (std::uint32_t i = 0; i < mItemCount; ++i) {
        const oxBBox2D box = container.getBBox(i);
        mItemBoxes[i] = box;
        mCentroids[i] = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
        mSceneBox.selfUnion(box);
        mItemOrder[i] = i;
    }
}

} // namespace ox
