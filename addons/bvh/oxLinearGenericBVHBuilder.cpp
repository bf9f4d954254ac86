#include "addons/bvh/oxLinearGenericBVHBuilder.h"

#include "addons/bvh/detail/oxGridIndex.h"
#include "addons/bvh/detail/oxMortonTree.h"

namespace ox {

namespace {

// Bit k of v moved to bit 3k, for the 21 low bits.
std::uint64_t spreadBy3(std::uint64_t v)
{
    v &= 0x1FFFFF;
    v = (v | v << 32) & 0x1F00000000FFFFull;
    v = (v | v << 16) & 0x1F0000FF0000FFull;
    v = (v | v << 8) & 0x100F00F00F00F00Full;
    v = (v | v << 4) & 0x10C30C30C30C30C3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
}

} // namespace

bool oxLinearGenericBVHBuilder::build(oxGenericBVH& bvh, bool* cancel, unsigned levels)
{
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
    const float scale = float(cells) / side;
    const bool flat = !(side > 0.0f);

    std::vector<Code> codes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t code = 0;
        if (!flat) {
            for (int a = 0; a < 3; ++a) {
                const std::uint32_t q = detail::gridCell((mCentroids[i][a] - origin[a]) * scale, cells - 1);
                code |= spreadBy3(q) << a;
            }
        }
        codes[i] = Code(code);
    }

    // A repeated build without a new initialisation holds the hierarchy's
    // former order here, of any length; the sort refills it.
    mItemOrder.resize(n);
    detail::oxMortonTree<Code, oxGNode, oxBBox> tree(codes, mItemOrder, bits, cancel);
    if (tree.cancelled())
        return false;
    tree.sort();
    if (tree.cancelled())
        return false;
    const std::size_t runs = tree.rankSplits();
    if (tree.cancelled())
        return false;

    std::vector<oxGNode>& nodes = bvh.mNodes;
    nodes.assign(runs > 0 ? 2 * runs : 1, oxGNode());
    nodes[0].setLeaf(0, n);
    const auto setInner = [](oxGNode& node, unsigned level, std::uint32_t left, std::uint32_t right) {
        const unsigned phase = level % 3;
        const oxBBox::tAxis axis = phase == 1 ? oxBBox::eAxisZ : phase == 2 ? oxBBox::eAxisY : oxBBox::eAxisX;
        node.setNode(axis, left, right, 0.0f);
    };
    if (n > 0 && !tree.split(nodes, 0, 0, n - 1, setInner))
        return false;
    bvh.mNodeCount = std::int32_t(runs > 0 ? 2 * runs - 1 : 1);

    if (!tree.computeBoxes(nodes, 0, mItemBoxes))
        return false;
    bvh.mPrimitives.swap(mItemOrder);
    bvh.mPrimitiveCount = std::int32_t(n);

    std::uint32_t total = 0;
    if (!tree.merge(nodes, 0, mMaxLeaf, total))
        return false;
    bvh.mNodeCount = std::int32_t(detail::oxMortonTree<Code, oxGNode, oxBBox>::compact(
        nodes, std::uint32_t(bvh.mNodeCount), [](oxGNode& node, std::uint32_t left, std::uint32_t right) {
            node.setNode(node.getAxis(), left, right, 0.0f);
        }));
    return true;
}

} // namespace ox
