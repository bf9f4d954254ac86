/*
 * Builds a three-dimensional hierarchy from the boxes and centroids that init stored, in phases
 * that must run in this order: code computation, sort, split collection, node numbering, node
 * writing, box computation. build picks the code width and buildWithCodes does the work, with
 * oxMortonTree carrying the state between phases. The caller's hierarchy is first touched after
 * the splits are known, and it receives the item order only on success.
 */
#include "addons/bvh/oxLinearGenericBVHBuilder.h"

#include "addons/bvh/detail/oxGridIndex.h"
#include "addons/bvh/detail/oxHugePages.h"
#include "addons/bvh/detail/oxMortonTree.h"

#include "system/oxParallelFor.h"

namespace ox {

namespace {

// Bit k of v moved to bit 3k, for the 21 low bits.
std::uint64_t spreadBy3(std::uint64_t v)
{
    // The masks leave two empty bits after each bit, so three spread values can be interleaved: 5
    // (binary 101) becomes 65, with bits 0 and 6 set. 21 input bits end at bit 60, and a shift of
    // up to 2 keeps them inside 64 bits.
    v &= 0x1FFFFF;
    v = (v | v << 32) & 0x1F00000000FFFFull;
    v = (v | v << 16) & 0x1F0000FF0000FFull;
    v = (v | v << 8) & 0x100F00F00F00F00Full;
    v = (v | v << 4) & 0x10C30C30C30C30C3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
}

} // namespace

void oxLinearGenericBVHBuilder::reserveItems(std::uint32_t n)
{
    detail::reserveHugeTouched(mItemBoxes, n);
    detail::reserveHugeTouched(mItemOrder, n);
    detail::reserveHugeTouched(mCentroids, n);
}

bool oxLinearGenericBVHBuilder::build(oxGenericBVH& bvh, bool* cancel, unsigned levels)
{
    // Three bits per level: 21 levels need 63 bits, while 10 need 30 and still fit a 32-bit code;
    // 11 would need 33.
    if (levels > 21)
        levels = 21;
    // 32-bit codes halve the sort's passes whenever they suffice.
    return levels <= 10 ? buildWithCodes<std::uint32_t>(bvh, cancel, levels)
                        : buildWithCodes<std::uint64_t>(bvh, cancel, levels);
}

template <class Code>
bool oxLinearGenericBVHBuilder::buildWithCodes(oxGenericBVH& bvh, bool* cancel, unsigned levels)
{
    const std::uint32_t n = mItemCount;
    const unsigned bits = 3 * levels;

    // A cube centred on the scene box, 2^levels cells per axis.
    float side = mSceneBox.extentX();
    if (mSceneBox.extentY() > side)
        side = mSceneBox.extentY();
    if (mSceneBox.extentZ() > side)
        side = mSceneBox.extentZ();
    const Wm4::Vector3<float> center = mSceneBox.getCenter();
    const Wm4::Vector3<float> origin(center[0] - side / 2, center[1] - side / 2, center[2] - side / 2);
    const std::uint32_t cells = std::uint32_t(1) << levels;
    // With side 8 and 4 levels there are 16 cells and the scale is 2, so a centroid 3 units from
    // the origin falls in cell 6.
    const float scale = float(cells) / side;
    // Also true for a NaN side. Every code is then zero, and the infinite or NaN scale is not
    // used.
    const bool flat = !(side > 0.0f);

    std::vector<Code> codes;
    detail::reserveHugeTouched(codes, n);
    codes.resize(n);
    (void)parallelFor(n, 65536, [&](const ParallelChunk& chunk) {
        // Each index belongs to one chunk and writes its own code, so the threads need no lock.
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            std::uint64_t code = 0;
            if (!flat) {
                for (int a = 0; a < 3; ++a) {
                    const std::uint32_t q = detail::gridCell((mCentroids[i][a] - origin[a]) * scale, cells - 1);
                    // x goes to bit 0 of each triple, y to bit 1 and z to bit 2: cell (1, 0, 1)
                    // gives 1 | 4 = 5. z is therefore the top bit and splits first.
                    code |= spreadBy3(q) << a;
                }
            }
            codes[i] = Code(code);
        }
    });

    // A repeated build without a new initialisation holds the hierarchy's
    // former order here, of any length; the sort refills it.
    mItemOrder.resize(n);
    detail::oxMortonTree<Code, oxGNode, oxBBox> tree(codes, mItemOrder, bits, cancel);
    if (tree.cancelled())
        return false;
    tree.sort();
    if (tree.cancelled())
        return false;
    // The n > 0 test comes first because n - 1 would wrap for an empty scene.
    if (n > 0 && !tree.collectSplits(0, n - 1, mMaxLeaf))
        return false;
    const std::uint32_t nodeCount = tree.rankSplits();

    std::vector<oxGNode>& nodes = bvh.mNodes;
    // Up to here a cancelled build leaves the hierarchy as it was. From here its nodes are
    // replaced, while its primitives stay the old ones until the swap at the end.
    std::vector<oxGNode>().swap(nodes);
    detail::reserveHugeTouched(nodes, nodeCount);
    nodes.resize(nodeCount);
    tree.writeNodes(nodes, 0, n > 0 ? n - 1 : 0, [](oxGNode& node, unsigned level, std::uint32_t left,
                                                     std::uint32_t right) {
        // Levels count from 1 at the top bit, so level 4 has phase 1 and splits along Z again,
        // matching the bit order of the codes.
        const unsigned phase = level % 3;
        const oxBBox::tAxis axis = phase == 1 ? oxBBox::eAxisZ : phase == 2 ? oxBBox::eAxisY : oxBBox::eAxisX;
        node.setNode(axis, left, right, 0.0f);
    });
    if (n == 0)
        nodes[0].setLeaf(0, 0);
    bvh.mNodeCount = std::int32_t(nodeCount);
    if (!tree.computeBoxes(nodes, mItemBoxes))
        return false;
    bvh.mPrimitives.swap(mItemOrder);
    bvh.mPrimitiveCount = std::int32_t(n);
    return true;
}

} // namespace ox
