/*
 * Tests the hierarchy builder from ordinary random input down to inputs that can't be split, and
 * then the hierarchy and node types by themselves. Most cases make a soup, build over it with
 * buildSAH and hand both to checkHierarchy, which covers the general contract. What follows in
 * each test is specific to the case, such as node counts, leaf sizes or split axes. The last two
 * tests cover repeated builds, ownership of the arrays, and the bit ranges of the node words.
 */
#include "addons/bvh/oxGenericBVHBuilder.h"

#include "addons/tests/bvh/oxBVHChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using ox::test::BoxSoup;
using V3 = Wm4::Vector3<float>;

namespace {

oxGenericBVH buildSAH(const BoxSoup<oxBBox>& soup)
{
    oxGenericBVHBuilder builder(soup);
    oxGenericBVH bvh;
    builder.build(bvh);
    return bvh;
}

BoxSoup<oxBBox> identicalBoxes(unsigned n, const oxBBox& box)
{
    BoxSoup<oxBBox> soup;
    soup.boxes.assign(n, box);
    return soup;
}

} // namespace

TEST(GenericBVHBuilder, RandomSoupsKeepTheTraversalContract)
{
    // The sizes reach both the binned splits and the median splits above 1024 items.
    for (unsigned n : {1u, 17u, 100u, 1500u, 6000u}) {
        SCOPED_TRACE(n);
        const BoxSoup<oxBBox> soup = test::randomSoup(n, 7 + n);
        const oxGenericBVH bvh = buildSAH(soup);
        const test::TreeShape shape = test::checkHierarchy(bvh, soup);
        // The count starts at 1 and grows by 2 with each split, so an even count would mean a
        // child without its sibling.
        EXPECT_EQ(bvh.getNoNodes() % 2, 1) << "one root and two children per split";
        // The node array grows in blocks of 1024, so its size exceeds the nodes in use. Loops must
        // end at getNoNodes(), as the one below does.
        EXPECT_EQ(bvh.getNodes().size() % 1024, 0u);
        EXPECT_GE(bvh.getNodes().capacity(), std::size_t(n)) << "storage reserved for as many nodes as items";
        EXPECT_LE(shape.largestLeaf, 16u);
        EXPECT_TRUE(test::boxContains(bvh.getNode(0).getBBox(), soup.boxes[0]));
        // No builder stores a split position: the plane reads as the box minimum.
        for (int i = 0; i < bvh.getNoNodes(); ++i) {
            const oxGNode& node = bvh.getNode(std::uint32_t(i));
            if (!node.isLeaf()) {
                // The axis is an enum value, and AxisIndex turns it into the index of the matching
                // vector component.
                const int axis = oxBBox::AxisIndex(node.getAxis());
                EXPECT_EQ(node.getSplitPlane(), node.getBBox().getMinPoint()[axis]);
            }
        }
    }
}

TEST(GenericBVHBuilder, LimitCases)
{
    {
        SCOPED_TRACE("no item");
        BoxSoup<oxBBox> none;
        const oxGenericBVH bvh = buildSAH(none);
        // A build over nothing still leaves a root, an empty leaf, so a walk may start at node 0.
        // A hierarchy that was never built or was cleared has no node at all.
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_TRUE(bvh.getNode(0).isLeaf());
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 0u);
        EXPECT_TRUE(bvh.getNode(0).getBBox().isEmpty());
        EXPECT_TRUE(bvh.getPrimitives().empty());
    }
    {
        SCOPED_TRACE("16 items, one leaf whatever their boxes");
        const BoxSoup<oxBBox> soup = test::randomSoup(16, 3);
        const oxGenericBVH bvh = buildSAH(soup);
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 16u);
        test::checkHierarchy(bvh, soup);
    }
    // The second box is a single point, so the case also covers boxes of zero extent.
    for (const oxBBox& box : {oxBBox::Make(1, 2, 3, 4, 5, 6), oxBBox(V3(1, 2, 3))}) {
        SCOPED_TRACE("17 identical boxes: every candidate has an empty side");
        const BoxSoup<oxBBox> soup = identicalBoxes(17, box);
        const oxGenericBVH bvh = buildSAH(soup);
        // Seventeen is one more than the 16 that stay together unconditionally, so a split is
        // considered here. None separates the items, so a leaf may hold more than 16.
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 17u);
        test::checkHierarchy(bvh, soup);
    }
    {
        SCOPED_TRACE("2000 equal centroids: a chain of median splits down to depth 32");
        BoxSoup<oxBBox> soup;
        for (unsigned i = 0; i < 2000; ++i) {
            // The radii run from 0 to 4.9 around the origin: the boxes differ, the centroids
            // don't.
            const float r = float(i % 50) * 0.1f;
            soup.boxes.push_back(oxBBox::Make(V3(-r, -r, -r), V3(r, r, r)));
        }
        const oxGenericBVH bvh = buildSAH(soup);
        const test::TreeShape shape = test::checkHierarchy(bvh, soup);
        EXPECT_EQ(shape.maxDepth, 32u);
        EXPECT_EQ(shape.largestLeaf, 2000u);
        // Each of the 32 levels adds two nodes to the root: 1 + 2 * 32 = 65. The depth limit is
        // what ends the chain, since no split makes the left side smaller.
        EXPECT_EQ(bvh.getNoNodes(), 65);
        std::uint32_t node = 0;
        for (int depth = 0; depth < 32; ++depth) {
            const oxGNode& inner = bvh.getNode(node);
            // This has to stop the test, because the child links read next have no meaning in a
            // leaf.
            ASSERT_FALSE(inner.isLeaf()) << "depth " << depth;
            const oxGNode& right = bvh.getNode(inner.getRightChildIdx());
            EXPECT_TRUE(right.isLeaf());
            EXPECT_EQ(right.getNoPrimitives(), 0u);
            EXPECT_TRUE(right.getBBox().isEmpty());
            node = inner.getLeftChildIdx();
        }
    }
}

TEST(GenericBVHBuilder, ItemsAlongXSplitOnlyAlongX)
{
    // Flat on y: every centroid falls into bin 0 there (0 times infinity),
    // and all share one z bin, so only X planes can separate anything.
    BoxSoup<oxBBox> soup;
    for (unsigned i = 0; i < 3000; ++i) {
        // Each x occurs twice, as 3000 items share 1500 positions.
        const float x = float(i % 1500) * 0.37f;
        soup.boxes.push_back(oxBBox::Make(x, 1.0f, 2.0f, x + 0.1f, 1.0f, 2.5f));
    }
    const oxGenericBVH bvh = buildSAH(soup);
    test::checkHierarchy(bvh, soup);
    int inner = 0;
    for (int i = 0; i < bvh.getNoNodes(); ++i) {
        const oxGNode& node = bvh.getNode(std::uint32_t(i));
        if (!node.isLeaf()) {
            ++inner;
            EXPECT_EQ(node.getAxis(), oxBBox::eAxisX) << "node " << i;
        }
    }
    // Without this bound the loop would also pass on a tree that never split. Leaves of 16 items
    // would mean about 188 leaves and 187 inner nodes, so 100 leaves room for larger ones.
    EXPECT_GT(inner, 100);
}

TEST(GenericBVHBuilder, ABuilderBuildsAgainAndHierarchiesCopyMoveAndSwap)
{
    const BoxSoup<oxBBox> soup = test::randomSoup(2500, 11);
    oxGenericBVHBuilder builder(soup);
    oxGenericBVH first, second;
    builder.build(first);
    builder.build(second);
    // Both results are checked only after the second build, so it must neither inherit leftovers
    // from the first nor disturb its result.
    test::checkHierarchy(first, soup);
    test::checkHierarchy(second, soup);

    oxGenericBVH copy(first);
    EXPECT_EQ(copy.getNoNodes(), first.getNoNodes());
    EXPECT_EQ(copy.getPrimitives(), first.getPrimitives());
    oxGenericBVH moved(std::move(copy));
    // Reading copy after the move is intended: the source must be left with empty arrays.
    EXPECT_TRUE(copy.getNodes().empty());
    EXPECT_TRUE(copy.getPrimitives().empty());
    test::checkHierarchy(moved, soup);

    oxGenericBVH empty;
    empty.swapBVH(moved);
    EXPECT_EQ(moved.getNoNodes(), 0);
    // After the swap the variable named empty holds the full hierarchy and moved holds none.
    test::checkHierarchy(empty, soup);
    empty.clearBVH();
    EXPECT_EQ(empty.getNoNodes(), 0);
    EXPECT_EQ(empty.getNoPrimitives(), 0);
    // Clearing must release the storage too; a cleared vector that kept its capacity would fail
    // here.
    EXPECT_EQ(empty.getNodes().capacity(), 0u);
}

TEST(GenericBVHBuilder, NodeLinkWords)
{
    oxGNode node;
    EXPECT_TRUE(node.getBBox().isEmpty());
    node.setLeaf(5, 9);
    EXPECT_TRUE(node.isLeaf());
    EXPECT_EQ(node.getPrimStartIdx(), 5u);
    EXPECT_EQ(node.getNoPrimitives(), 9u);
    node.setLeaf(1u << 30 | 3u, 1);
    EXPECT_TRUE(node.isLeaf());
    EXPECT_EQ(node.getPrimStartIdx(), 3u) << "a start of 2^30 or more loses its top bits";
    node.setNode(oxBBox::eAxisY, 0xFFFFFFFFu, 0x12345678u, 1.0f);
    EXPECT_FALSE(node.isLeaf());
    EXPECT_EQ(node.getAxis(), oxBBox::eAxisY);
    // The left link keeps 30 bits, so 0xFFFFFFFF reads back as 0x3FFFFFFF. The right link keeps
    // only 28, so 0x12345678 loses its leading 1.
    EXPECT_EQ(node.getLeftChildIdx(), 0x3FFFFFFFu);
    EXPECT_EQ(node.getRightChildIdx(), 0x02345678u);
    // The top four bits of the right word are the quantised split f = 1.
    node.setBBox(oxBBox::Make(0, 0, 0, 1, 15, 1));
    // With y from 0 to 15, a stored split of 1 lies one fifteenth of the way up, at 1. The plane
    // depends on the node's box, so the box has to be set before it is read.
    EXPECT_EQ(node.getSplitPlane(), 1.0f);
}
