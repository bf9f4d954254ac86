/*
 * Reports on a finished hierarchy as leaf statistics, storage size and a text dump. The statistics
 * and the dump both recurse from node 0, left child before right, so the hierarchy must hold at
 * least a root. leafStatistics sets the starting values, getBVHInfoIter accumulates into them by
 * reference, and the stream operator formats the result.
 */
#include "addons/bvh/oxGenericBVH.h"

#include <climits>
#include <iostream>
#include <string>

namespace ox {

// Inner nodes add nothing themselves; they pass the same accumulators down with depth + 1, so the
// totals are complete only when the outermost call returns.
void oxGenericBVH::getBVHInfoIter(std::uint32_t index, std::uint32_t depth, int& leaves, int& minLeaf, int& maxLeaf,
                                  std::uint64_t& total, std::uint32_t& record) const
{
    const oxGNode& node = mNodes[index];
    if (!node.isLeaf()) {
        getBVHInfoIter(node.getLeftChildIdx(), depth + 1, leaves, minLeaf, maxLeaf, total, record);
        getBVHInfoIter(node.getRightChildIdx(), depth + 1, leaves, minLeaf, maxLeaf, total, record);
        return;
    }
    const int count = int(node.getNoPrimitives());
    ++leaves;
    total += std::uint64_t(count);
    if (count < minLeaf)
        minLeaf = count;
    // The strict comparison keeps the earlier of equal leaves: sizes 3, 5, 5 in visiting order
    // leave the record on the second leaf.
    if (count > maxLeaf) {
        maxLeaf = count;
        // The depth rides in the top byte so one word names the first largest leaf.
        record = index | (depth << 24);
    }
}

void oxGenericBVH::leafStatistics(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const
{
    nodes = mNodeCount;
    leaves = 0;
    maxLeaf = 0;
    // INT_MAX lets the first leaf set the minimum. The maximum starts at 0, so when every leaf is
    // empty the record stays 0 and level 0 is printed.
    minLeaf = INT_MAX;
    std::uint64_t total = 0;
    std::uint32_t record = 0;
    getBVHInfoIter(0, 0, leaves, minLeaf, maxLeaf, total, record);
    averageLeaf = float(total) / float(leaves);
    std::cout << "max at lvl:" << (record >> 24) << std::endl;
}

void oxGenericBVH::getBVHInfo(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const
{
    leafStatistics(nodes, leaves, minLeaf, maxLeaf, averageLeaf);
}

std::uint64_t oxGenericBVH::getMemoryUsed() const
{
    // Capacity rather than size, so storage that is reserved but unfilled counts too.
    return std::uint64_t(mNodes.capacity()) * sizeof(oxGNode) +
           std::uint64_t(mPrimitives.capacity()) * sizeof(std::uint32_t) + 8;
}

void oxGenericBVH::print() const
{
    printNode(0, 0);
}

void oxGenericBVH::printNode(std::uint32_t index, int depth) const
{
    const oxGNode& node = mNodes[index];
    const oxBBox& box = node.getBBox();
    // One bar per level: a leaf at depth 2 starts with "||L ID".
    const std::string bars(std::size_t(depth), '|');
    std::cout << bars << (node.isLeaf() ? "L ID " : "N ID ") << index << " (" << box.xMin() << "," << box.yMin()
              << "," << box.zMin() << ")(" << box.xMax() << "," << box.yMax() << "," << box.zMax() << ")"
              << std::endl;
    if (!node.isLeaf()) {
        printNode(node.getLeftChildIdx(), depth + 1);
        printNode(node.getRightChildIdx(), depth + 1);
        return;
    }
    std::cout << bars;
    for (std::uint32_t k = 0; k < node.getNoPrimitives(); ++k)
        std::cout << mPrimitives[node.getPrimStartIdx() + k] << " ";
    std::cout << std::endl;
}

std::ostream& operator<<(std::ostream& stream, const oxGenericBVH& bvh)
{
    int nodes, leaves, minLeaf, maxLeaf;
    float averageLeaf;
    // This call also prints its level line to std::cout, whichever stream was passed in.
    bvh.leafStatistics(nodes, leaves, minLeaf, maxLeaf, averageLeaf);
    stream << nodes << " nodes. " << leaves << "(" << maxLeaf << "," << minLeaf << "," << averageLeaf
           << ") leaves (max, min, avg):";
    return stream;
}

} // namespace ox
