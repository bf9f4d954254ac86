#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/bvh/oxGNode.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace ox {

// A binary bounding-volume hierarchy over items the client keeps itself: node
// records plus an order of the item indices in which every leaf owns one
// contiguous run.
//
// Traversal: start at node 0; an inner node's children are getLeftChildIdx
// and getRightChildIdx; a leaf's items are getPrimitive(getPrimStartIdx() + k)
// for k below getNoPrimitives(). Every node's box contains the boxes of all
// items below it.
//
// Filled by oxGenericBVHBuilder (binned surface-area heuristic) or
// oxLinearGenericBVHBuilder (Morton order).
class OX_COMMONADDONS_API oxGenericBVH {
public:
    oxGenericBVH() = default;
    oxGenericBVH(const oxGenericBVH&) = default;
    oxGenericBVH& operator=(const oxGenericBVH&) = default;
    // A moved-from hierarchy keeps its counts but no array.
    oxGenericBVH(oxGenericBVH&&) noexcept = default;
    oxGenericBVH& operator=(oxGenericBVH&&) noexcept = default;

    // No bounds checks: i must be below the primitive count / node count.
    std::uint32_t getPrimitive(std::uint32_t i) const { return mPrimitives[i]; }
    const std::vector<std::uint32_t>& getPrimitives() const { return mPrimitives; }
    std::vector<std::uint32_t>& editPrimitives() { return mPrimitives; }
    // The node array may be longer than the node count: the records beyond it
    // are unreachable.
    const std::vector<oxGNode>& getNodes() const { return mNodes; }
    std::vector<oxGNode>& editNodes() { return mNodes; }
    const oxGNode& getNode(std::uint32_t i) const { return mNodes[i]; }
    oxGNode& getNode(std::uint32_t i) { return mNodes[i]; }
    std::int32_t getNoNodes() const { return mNodeCount; }
    std::int32_t getNoPrimitives() const { return mPrimitiveCount; }

    // Both counts 0, both arrays emptied and their storage released.
    void clearBVH();
    void swapBVH(oxGenericBVH& other);

    // Statistics over the leaves reached from the root; also prints the line
    // "max at lvl:<depth of the first largest leaf>" on the standard output.
    // Needs at least one node.
    void getBVHInfo(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const;
    // The whole tree as text on the standard output.
    void print() const;
    // Storage of both arrays (their capacity) plus 8 bytes.
    std::uint64_t getMemoryUsed() const;

private:
    friend class oxGenericBVHBuilder;
    friend class oxLinearGenericBVHBuilder;

    void setNode(std::uint32_t i, const oxGNode& node);
    // Grows the array to the next multiple of 1024 above i when needed; the
    // new records are fresh. The array may move.
    oxGNode& getOrCreateNode(std::uint32_t i);
    void printNode(std::uint32_t index, int depth) const;
    void getBVHInfoIter(std::uint32_t index, std::uint32_t depth, int& leaves, int& minLeaf, int& maxLeaf,
                        std::uint64_t& total, std::uint32_t& record) const;
    // The shared walk of getBVHInfo and the stream output.
    void leafStatistics(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const;

    std::vector<std::uint32_t> mPrimitives;
    std::vector<oxGNode> mNodes;
    std::int32_t mPrimitiveCount = 0;
    std::int32_t mNodeCount = 0;

    friend OX_COMMONADDONS_API std::ostream& operator<<(std::ostream& stream, const oxGenericBVH& bvh);
};

// "<nodes> nodes. <leaves>(<max>,<min>,<avg>) leaves (max, min, avg):" with no
// line end; the statistics walk also prints its "max at lvl:" line.
OX_COMMONADDONS_API std::ostream& operator<<(std::ostream& stream, const oxGenericBVH& bvh);

} // namespace ox
