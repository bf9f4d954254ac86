#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxGenericBVH.h"

#include "platform/wm4/Wm4Vector3.h"
#include "system/oxParallelFor.h"

#include <cstdint>
#include <vector>

namespace ox {

// Builds an oxGenericBVH in time linear in the item count: item centroids are
// quantised on a cubic grid over the scene, sorted by their Morton codes, the
// hierarchy is read off the sorted codes one bit level at a time (level j
// splits along Z, Y, X for j mod 3 = 1, 2, 0), and subtrees of at most
// "largest leaf" items are merged into leaves.
//
// Items come from a primitive container (getQuantity(), getBBox(i) returning
// an oxBBox), read on several threads at once. Every build must follow an initialisation: a build hands the
// builder's item order to the hierarchy.
class OX_COMMONADDONS_API oxLinearGenericBVHBuilder {
public:
    oxLinearGenericBVHBuilder() = default;
    template <class Container>
    explicit oxLinearGenericBVHBuilder(const Container& container)
    {
        init(container);
    }
    oxLinearGenericBVHBuilder(const oxLinearGenericBVHBuilder&) = default;
    oxLinearGenericBVHBuilder(oxLinearGenericBVHBuilder&&) = default;
    oxLinearGenericBVHBuilder& operator=(const oxLinearGenericBVHBuilder&) = default;
    oxLinearGenericBVHBuilder& operator=(oxLinearGenericBVHBuilder&&) = default;

    template <class Container>
    void init(const Container& container);

    // 0 and 1 both give leaves of single items.
    void setMaxPrimitivesPerLeaf(unsigned n) { mMaxLeaf = n < 1 ? 1 : n; }

    // levels: grid levels per axis, at most 21 taken. cancel may be null;
    // another thread may set the flag, which is read between phases and never
    // written. False when the flag stopped the build: the hierarchy is then
    // partly built and must be cleared or rebuilt before use (a flag set
    // before the call leaves it unchanged).
    bool build(oxGenericBVH& bvh, bool* cancel, unsigned levels);

private:
    // Storage for n items in each item array, on huge pages where it is large.
    void reserveItems(std::uint32_t n);
    template <class Code>
    bool buildWithCodes(oxGenericBVH& bvh, bool* cancel, unsigned levels);

    std::vector<oxBBox> mItemBoxes;
    std::vector<std::uint32_t> mItemOrder;
    std::vector<Wm4::Vector3<float>> mCentroids;
    oxBBox mSceneBox;
    std::uint32_t mItemCount = 0;
    std::uint32_t mMaxLeaf = 4;
};

template <class Container>
void oxLinearGenericBVHBuilder::init(const Container& container)
{
    mItemCount = static_cast<std::uint32_t>(container.getQuantity());
    mSceneBox = oxBBox();
    reserveItems(mItemCount);
    mItemBoxes.resize(mItemCount);
    mItemOrder.resize(mItemCount);
    mCentroids.resize(mItemCount);
    // Items on every core, each chunk with its own scene box. The union keeps
    // the first of equal bounds and skips NaN, so joining the chunks' boxes in
    // order gives the serial union bit for bit.
    constexpr std::size_t kGrain = 65536;
    std::vector<oxBBox> chunkBoxes(parallelChunkCount(mItemCount, kGrain));
    (void)parallelFor(mItemCount, kGrain, [&](const ParallelChunk& chunk) {
        oxBBox scene;
        for (std::size_t k = chunk.begin; k < chunk.end; ++k) {
            const std::uint32_t i = static_cast<std::uint32_t>(k);
            const oxBBox box = container.getBBox(i);
            mItemBoxes[i] = box;
            mCentroids[i] = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
            scene.selfUnion(box);
            mItemOrder[i] = i;
        }
        chunkBoxes[chunk.index] = scene;
    });
    for (const oxBBox& box : chunkBoxes)
        mSceneBox.selfUnion(box);
}

} // namespace ox
