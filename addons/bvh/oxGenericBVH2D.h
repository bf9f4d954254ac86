#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/bvh/oxGNode2D.h"

#include <cstdint>
#include <vector>

namespace ox {

// The two-dimensional twin of oxGenericBVH, filled by
// oxLinearGenericBVH2DBuilder; traversed the same way from node 0.
class OX_COMMONADDONS_API oxGenericBVH2D {
public:
    oxGenericBVH2D() = default;
    oxGenericBVH2D(const oxGenericBVH2D&) = default;
    oxGenericBVH2D& operator=(const oxGenericBVH2D&) = default;
    // A moved-from hierarchy keeps its counts but no array.
    oxGenericBVH2D(oxGenericBVH2D&&) noexcept = default;
    oxGenericBVH2D& operator=(oxGenericBVH2D&&) noexcept = default;

    std::uint32_t getPrimitive(std::uint32_t i) const { return mPrimitives[i]; }
    const std::vector<oxGNode2D>& getNodes() const { return mNodes; }
    std::vector<oxGNode2D>& editNodes() { return mNodes; }
    const oxGNode2D& getNode(std::uint32_t i) const { return mNodes[i]; }
    oxGNode2D& editNode(std::uint32_t i) { return mNodes[i]; }
    std::int32_t getNoNodes() const { return mNodeCount; }
    std::int32_t getNoPrimitives() const { return mPrimitiveCount; }

    // The leaf statistics of oxGenericBVH::getBVHInfo, printing nothing.
    void getBVHInfo(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const;

private:
    friend class oxLinearGenericBVH2DBuilder;

    // Writes record i of an array already sized by the caller.
    void setNode(std::uint32_t i, const oxGNode2D& node) { mNodes[i] = node; }
    void getBVHInfoIter(std::uint32_t index, int& leaves, int& minLeaf, int& maxLeaf, std::uint64_t& total) const;

    std::vector<std::uint32_t> mPrimitives;
    std::vector<oxGNode2D> mNodes;
    std::int32_t mPrimitiveCount = 0;
    std::int32_t mNodeCount = 0;
};

} // namespace ox
