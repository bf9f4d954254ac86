/*
 * Gathers leaf statistics by a depth-first walk that adds to totals passed by reference, so
 * getBVHInfo resets them first.
 */
#include "addons/bvh/oxGenericBVH2D.h"

#include <climits>
#include <utility>

namespace ox {

void oxGenericBVH2D::getBVHInfoIter(std::uint32_t index, int& leaves, int& minLeaf, int& maxLeaf,
                                    std::uint64_t& total) const
{
    const oxGNode2D& node = mNodes[index];
    if (!node.isLeaf()) {
        getBVHInfoIter(node.getLeftChildIdx(), leaves, minLeaf, maxLeaf, total);
        getBVHInfoIter(node.getRightChildIdx(), leaves, minLeaf, maxLeaf, total);
        return;
    }
    const int count = int(node.getNoPrimitives());
    ++leaves;
    total += std::uint64_t(count);
    if (count < minLeaf)
        minLeaf = count;
    if (count > maxLeaf)
        maxLeaf = count;
}

void oxGenericBVH2D::getBVHInfo(int& nodes, int& leaves, int& minLeaf, int& maxLeaf, float& averageLeaf) const
{
    nodes = mNodeCount;
    leaves = 0;
    maxLeaf = 0;
    // Starting at INT_MAX lets the first leaf set the minimum.
    minLeaf = INT_MAX;
    std::uint64_t total = 0;
    getBVHInfoIter(0, leaves, minLeaf, maxLeaf, total);
    // The walk needs node 0 and ends in at least one leaf, so the divisor is above 0.
    averageLeaf = float(total) / float(leaves);
}

} // namespace ox
