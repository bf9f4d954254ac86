/*
 * Builds a two-dimensional hierarchy by sorting item centroids along a Morton curve. build
 * quantises the centroids that init stored on a square grid, lets oxMortonTree sort the item
 * order, find the splits and count the nodes, then writes nodes and boxes into the caller's
 * hierarchy. The sorted order is swapped into the hierarchy at the end, so the builder no longer
 * holds it.
 */
#include "addons/bvh/oxLinearGenericBVH2DBuilder.h"

#include "addons/bvh/detail/oxGridIndex.h"
#include "addons/bvh/detail/oxHugePages.h"
#include "addons/bvh/detail/oxMortonTree.h"

namespace ox {

namespace {

// Bit k of v moved to bit 2k, for the 16 low bits.
std::uint32_t spreadBy2(std::uint32_t v)
{
    // Each step halves the group size and doubles the spacing ratio, leaving a gap after every
    // bit: 5 (binary 101) becomes 17 (binary 10001).
    v &= 0xFFFF;
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    v = (v | v << 1) & 0x55555555u;
    return v;
}

} // namespace

void oxLinearGenericBVH2DBuilder::reserveItems(std::uint32_t n)
{
    detail::reserveHuge(mItemBoxes, n);
    detail::reserveHuge(mItemOrder, n);
    detail::reserveHuge(mCentroids, n);
}

void oxLinearGenericBVH2DBuilder::build(oxGenericBVH2D& bvh, unsigned levels)
{
    // Two bits per level: 16 levels fill a 32-bit code exactly.
    if (levels > 16)
        levels = 16;
    const std::uint32_t n = mItemCount;
    const float side = mSceneBox.extentY() > mSceneBox.extentX() ? mSceneBox.extentY() : mSceneBox.extentX();
    const Wm4::Vector2<float> center = mSceneBox.getCenter();
    const Wm4::Vector2<float> origin(center[0] - side / 2, center[1] - side / 2);
    const std::uint32_t cells = std::uint32_t(1) << levels;
    const float scale = float(cells) / side;
    // Written as a negation so that a NaN side counts as flat too. The codes then keep their
    // initial zeros and the unusable scale is not applied.
    const bool flat = !(side > 0.0f);

    std::vector<std::uint32_t> codes;
    detail::reserveHuge(codes, n);
    codes.resize(n, 0);
    if (!flat) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t x = detail::gridCell((mCentroids[i][0] - origin[0]) * scale, cells - 1);
            const std::uint32_t y = detail::gridCell((mCentroids[i][1] - origin[1]) * scale, cells - 1);
            // y takes the odd bits and so the highest one, which makes it the first split. Cell x
            // = 3, y = 1 gives 5 | 2 = 7.
            codes[i] = spreadBy2(x) | spreadBy2(y) << 1;
        }
    }

    mItemOrder.resize(n);
    detail::oxMortonTree<std::uint32_t, oxGNode2D, oxBBox2D> tree(codes, mItemOrder, 2 * levels, nullptr);
    tree.sort();
    // With no items, n - 1 would wrap to the largest unsigned value.
    if (n > 0)
        tree.collectSplits(0, n - 1, mMaxLeaf);
    const std::uint32_t nodeCount = tree.rankSplits();
    std::vector<oxGNode2D>& nodes = bvh.mNodes;
    // Swapping with an empty vector frees the old nodes before the new ones are reserved.
    std::vector<oxGNode2D>().swap(nodes);
    detail::reserveHuge(nodes, nodeCount);
    nodes.resize(nodeCount);
    tree.writeNodes(nodes, 0, n > 0 ? n - 1 : 0,
                    [](oxGNode2D& node, unsigned, std::uint32_t left, std::uint32_t right) { node.setNode(left, right); });
    if (n == 0)
        nodes[0].setLeaf(0, 0);
    bvh.mNodeCount = std::int32_t(nodeCount);
    tree.computeBoxes(nodes, mItemBoxes);
    bvh.mPrimitives.swap(mItemOrder);
    bvh.mPrimitiveCount = std::int32_t(n);
}

} // namespace ox
