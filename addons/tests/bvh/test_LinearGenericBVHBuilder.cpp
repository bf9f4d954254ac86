/*
 * Builds bounding volume hierarchies over box soups with the linear 3D and 2D builders and checks
 * the trees they give. Most 3D cases go through buildLinear, then hand tree and soup to
 * checkHierarchy, whose TreeShape counts are compared with the builder's own node count and with
 * depth and leaf limits. expectSplitsAlongTheirAxes adds a check on the centroids below the inner
 * nodes. The later cases use a builder directly, because they reuse it, copy it or pass it a
 * cancel flag; there init comes before a build that follows a cancelled one.
 */
#include "addons/bvh/oxLinearGenericBVH2DBuilder.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"

#include "addons/tests/bvh/oxBVHChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ox;
using ox::test::BoxSoup;
using V3 = Wm4::Vector3<float>;

namespace {

// The result is checked with EXPECT_TRUE because gtest's fatal assertions need a function that
// returns void. A failed build therefore still returns its hierarchy, and the caller's checks run
// on it.
oxGenericBVH buildLinear(const BoxSoup<oxBBox>& soup, unsigned levels, unsigned maxLeaf = 4)
{
    oxLinearGenericBVHBuilder builder(soup);
    builder.setMaxPrimitivesPerLeaf(maxLeaf);
    oxGenericBVH bvh;
    EXPECT_TRUE(builder.build(bvh, nullptr, levels));
    return bvh;
}

// Each box holds a single point, so its centroid is that point and the expected cells can be
// worked out directly from the coordinates.
BoxSoup<oxBBox> pointSoup(std::initializer_list<V3> points)
{
    BoxSoup<oxBBox> soup;
    for (const V3& p : points)
        soup.boxes.push_back(oxBBox(p));
    return soup;
}

// Every inner node splits its block of grid cells in two along its axis, the
// lower half on the left: no left centroid lies above a right centroid there.
void expectSplitsAlongTheirAxes(const oxGenericBVH& bvh, const BoxSoup<oxBBox>& soup)
{
    // Walks the subtree below index with an explicit stack and widens lo and hi by the centroids
    // in its leaves. A subtree without items leaves the range inverted, lo at infinity and hi at
    // minus infinity, so the comparison below then holds.
    const auto centroidRange = [&](std::uint32_t index, int axis, float& lo, float& hi) {
        lo = INFINITY;
        hi = -INFINITY;
        std::vector<std::uint32_t> stack{index};
        while (!stack.empty()) {
            const oxGNode& node = bvh.getNode(stack.back());
            stack.pop_back();
            if (!node.isLeaf()) {
                stack.push_back(node.getLeftChildIdx());
                stack.push_back(node.getRightChildIdx());
                continue;
            }
            for (std::uint32_t k = 0; k < node.getNoPrimitives(); ++k) {
                // A leaf stores a start and a count into the order array; getPrimitive turns such
                // a position into the index of a box in the soup.
                const oxBBox& box = soup.boxes[bvh.getPrimitive(node.getPrimStartIdx() + k)];
                const float c = (box.getMinPoint()[axis] + box.getMaxPoint()[axis]) * 0.5f;
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
        }
    };
    for (int i = 0; i < bvh.getNoNodes(); ++i) {
        const oxGNode& node = bvh.getNode(std::uint32_t(i));
        if (node.isLeaf())
            continue;
        const int axis = oxBBox::AxisIndex(node.getAxis());
        float leftLo, leftHi, rightLo, rightHi;
        centroidRange(node.getLeftChildIdx(), axis, leftLo, leftHi);
        centroidRange(node.getRightChildIdx(), axis, rightLo, rightHi);
        // Equal values pass: items on both sides may share a coordinate at the split. A left range
        // of 0 to 3 beside a right range of 3 to 8 is accepted, one starting at 2 is not.
        EXPECT_LE(leftHi, rightLo) << "node " << i << " axis " << axis;
    }
}

} // namespace

TEST(LinearBVHBuilder, RandomSoupsKeepTheTraversalContract)
{
    // The rows cover a single item, single-item leaves, a coarse grid of 6 levels where many items
    // share a cell, and depths on both sides of the change from 32-bit to 64-bit codes after 10
    // levels.
    struct Row {
        unsigned n, levels, maxLeaf;
    } rows[] = {{1, 10, 4}, {2, 10, 1}, {1000, 10, 4}, {5000, 10, 1}, {5000, 20, 4}, {3000, 21, 8}, {3000, 6, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.n << " items, " << row.levels << " levels, leaves of " << row.maxLeaf);
        const BoxSoup<oxBBox> soup = test::randomSoup(row.n, row.n + row.levels);
        const oxGenericBVH bvh = buildLinear(soup, row.levels, row.maxLeaf);
        const test::TreeShape shape = test::checkHierarchy(bvh, soup);
        EXPECT_EQ(bvh.getNodes().size(), std::size_t(bvh.getNoNodes())) << "compacted to exactly the kept nodes";
        // checkHierarchy counts what it meets while walking the tree, so a node left over after
        // merging would make the stored count the larger one.
        EXPECT_EQ(unsigned(bvh.getNoNodes()), shape.leaves + shape.innerNodes) << "every kept node is reachable";
        // One level halves the cell once along each of three axes, so 6 levels allow at most 18
        // splits on a path from the root.
        EXPECT_LE(shape.maxDepth, 3 * row.levels);
        expectSplitsAlongTheirAxes(bvh, soup);
        // Merging: no inner node holds as few items as one leaf may.
        for (int i = 0; i < bvh.getNoNodes(); ++i) {
            const oxGNode& node = bvh.getNode(std::uint32_t(i));
            if (!node.isLeaf()) {
                const auto& left = bvh.getNode(node.getLeftChildIdx());
                const auto& right = bvh.getNode(node.getRightChildIdx());
                // Checking pairs of leaves is enough: an inner node higher up has such a pair
                // somewhere below it and so holds at least as many items. With leaves of 4, a pair
                // of 2 and 2 fails and a pair of 2 and 3 passes.
                if (left.isLeaf() && right.isLeaf()) {
                    EXPECT_GT(left.getNoPrimitives() + right.getNoPrimitives(), row.maxLeaf) << "node " << i;
                }
            }
        }
    }
}

TEST(LinearBVHBuilder, LimitCases)
{
    const BoxSoup<oxBBox> soup = test::randomSoup(300, 5);
    {
        SCOPED_TRACE("0 levels: one cell, one root leaf of every item");
        // The leaf limit of 1 does not apply here: with a single cell all 300 items have the same
        // code, and nothing is left to split them by.
        const oxGenericBVH bvh = buildLinear(soup, 0, 1);
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 300u);
        test::checkHierarchy(bvh, soup);
    }
    {
        SCOPED_TRACE("25 levels build as 21");
        const oxGenericBVH at25 = buildLinear(soup, 25, 1);
        const oxGenericBVH at21 = buildLinear(soup, 21, 1);
        // This has to be fatal: the memcmp below takes its length from at21 and would read past
        // the end of a shorter at25 array.
        ASSERT_EQ(at25.getNoNodes(), at21.getNoNodes());
        EXPECT_EQ(at25.getPrimitives(), at21.getPrimitives());
        EXPECT_EQ(0, std::memcmp(at25.getNodes().data(), at21.getNodes().data(),
                                 at21.getNodes().size() * sizeof(oxGNode)));
    }
    {
        // Cells of 1/1024 of the scene: the two close items share one at 10
        // levels (32-bit codes) and are told apart at 11 (64-bit codes).
        SCOPED_TRACE("10 and 11 levels");
        // The scene is 1024 wide, so a cell at 10 levels is 1 wide and both 1.25 and 1.75 fall
        // into cell 1. At 11 levels it is 0.5 wide, and they fall into cells 2 and 3.
        const BoxSoup<oxBBox> close = pointSoup({V3(0, 0, 0), V3(1024, 0, 0), V3(1.25f, 0, 0), V3(1.75f, 0, 0)});
        const oxGenericBVH at10 = buildLinear(close, 10, 1);
        const oxGenericBVH at11 = buildLinear(close, 11, 1);
        const test::TreeShape shape10 = test::checkHierarchy(at10, close);
        const test::TreeShape shape11 = test::checkHierarchy(at11, close);
        EXPECT_EQ(shape10.largestLeaf, 2u) << "equal codes stay together whatever the largest leaf";
        EXPECT_EQ(shape11.largestLeaf, 1u);
        expectSplitsAlongTheirAxes(at11, close);
    }
    {
        SCOPED_TRACE("0 items");
        BoxSoup<oxBBox> none;
        // An empty soup still gives a root, so callers can read node 0 without asking for the node
        // count first.
        const oxGenericBVH bvh = buildLinear(none, 10);
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_TRUE(bvh.getNode(0).isLeaf());
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 0u);
        EXPECT_TRUE(bvh.getNode(0).getBBox().isEmpty());
    }
    {
        SCOPED_TRACE("one centroid for all");
        BoxSoup<oxBBox> same;
        // Box i reaches from -i to i in x, so the boxes differ in size while each centroid is the
        // origin. The centroid range is zero on all three axes, and the build has to cope with
        // that extent.
        for (int i = 0; i < 50; ++i)
            same.boxes.push_back(oxBBox::Make(V3(-float(i), -1, -1), V3(float(i), 1, 1)));
        const oxGenericBVH bvh = buildLinear(same, 20, 1);
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 50u);
    }
}

TEST(LinearBVHBuilder, SmallScenesSplitWhereTheirCodesDiffer)
{
    const BoxSoup<oxBBox> two = pointSoup({V3(0, 0, 0), V3(1, 0, 0)});
    {
        SCOPED_TRACE("two items, single leaves: split on the first X level");
        const oxGenericBVH bvh = buildLinear(two, 10, 1);
        // Three nodes are the root and its two leaves. The check is fatal because the child
        // indices are followed below.
        ASSERT_EQ(bvh.getNoNodes(), 3);
        EXPECT_FALSE(bvh.getNode(0).isLeaf());
        EXPECT_EQ(bvh.getNode(0).getAxis(), oxBBox::eAxisX);
        // Item 0 lies at x = 0, the lower half, and so must be the one in the left leaf.
        EXPECT_EQ(bvh.getPrimitive(bvh.getNode(bvh.getNode(0).getLeftChildIdx()).getPrimStartIdx()), 0u);
    }
    {
        SCOPED_TRACE("two items, default leaves of 4: merged into the root");
        // buildLinear would call setMaxPrimitivesPerLeaf and hide the builder's own default, so
        // the builder is used directly.
        oxLinearGenericBVHBuilder builder(two);
        oxGenericBVH bvh;
        ASSERT_TRUE(builder.build(bvh, nullptr, 10));
        EXPECT_EQ(bvh.getNoNodes(), 1);
        EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 2u);
    }
    {
        SCOPED_TRACE("leaves of 0 behave as 1");
        const oxGenericBVH bvh = buildLinear(two, 10, 0);
        EXPECT_EQ(bvh.getNoNodes(), 3);
    }
    {
        SCOPED_TRACE("five spread items, leaves of 4");
        // Whichever axis is split first, the five items divide into 3 and 2. Both sides fit into a
        // leaf of 4 while the whole does not, which leaves one inner node.
        const BoxSoup<oxBBox> five = pointSoup({V3(0, 0, 0), V3(8, 0, 0), V3(0, 8, 0), V3(8, 8, 8), V3(0, 0, 8)});
        const oxGenericBVH bvh = buildLinear(five, 10, 4);
        EXPECT_FALSE(bvh.getNode(0).isLeaf());
        const test::TreeShape shape = test::checkHierarchy(bvh, five);
        EXPECT_LE(shape.largestLeaf, 4u);
        EXPECT_EQ(shape.innerNodes, 1u) << "each side of the root is one merged leaf";
    }
    {
        SCOPED_TRACE("a flat scene still separates its items along the other axes");
        // All z are 0, so that axis has no extent to divide by and can separate nothing; x and y
        // alone must give the four leaves.
        const BoxSoup<oxBBox> flat = pointSoup({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(1, 1, 0)});
        const oxGenericBVH bvh = buildLinear(flat, 10, 1);
        EXPECT_EQ(test::checkHierarchy(bvh, flat).leaves, 4u);
    }
}

TEST(LinearBVHBuilder, RepeatedBuildsAndCopies)
{
    const BoxSoup<oxBBox> soup = test::randomSoup(700, 9);
    oxLinearGenericBVHBuilder builder(soup);
    oxGenericBVH first, second;
    ASSERT_TRUE(builder.build(first, nullptr, 10));
    // A second build without a new initialisation: the builder now holds the
    // hierarchy's former (empty) order array.
    ASSERT_TRUE(builder.build(second, nullptr, 10));
    EXPECT_EQ(first.getPrimitives(), second.getPrimitives());
    test::checkHierarchy(second, soup);

    oxLinearGenericBVHBuilder copy(builder);
    oxGenericBVH third;
    // The copy is given the soup again before it builds, so its result does not depend on what the
    // source builder still held after two builds.
    copy.init(soup);
    ASSERT_TRUE(copy.build(third, nullptr, 10));
    EXPECT_EQ(third.getPrimitives(), first.getPrimitives());
}

TEST(LinearBVHBuilder, CancelBeforeTheCallLeavesTheHierarchyUnchanged)
{
    const BoxSoup<oxBBox> soup = test::randomSoup(500, 4);
    // The old hierarchy has 40 items and the new soup 500, so a build that replaced anything
    // before looking at the flag would show in the comparisons below.
    oxGenericBVH bvh = buildLinear(test::randomSoup(40, 1), 10);
    const std::vector<std::uint32_t> primitives = bvh.getPrimitives();
    const int nodes = bvh.getNoNodes();
    oxLinearGenericBVHBuilder builder(soup);
    bool cancel = true;
    EXPECT_FALSE(builder.build(bvh, &cancel, 10));
    EXPECT_TRUE(cancel) << "the flag is never written";
    EXPECT_EQ(bvh.getNoNodes(), nodes);
    EXPECT_EQ(bvh.getPrimitives(), primitives);
    cancel = false;
    // The builder is initialised again after the refused build, and the same hierarchy object then
    // takes the new tree.
    builder.init(soup);
    EXPECT_TRUE(builder.build(bvh, &cancel, 10));
    test::checkHierarchy(bvh, soup);
}

TEST(LinearBVHBuilderCancel, AFlagSetDuringTheBuildStopsIt)
{
    const BoxSoup<oxBBox> soup = test::randomSoup(100000, 8);
    oxLinearGenericBVHBuilder builder(soup);
    oxGenericBVH bvh;
    // The flag is a plain bool because build takes a pointer to one; the other thread writes it
    // through atomic_ref to make that store atomic.
    bool cancel = false;
    std::atomic<bool> started{false};
    std::thread canceller([&] {
        while (!started.load())
            std::this_thread::yield();
        std::atomic_ref<bool>(cancel).store(true);
    });
    // Releases the waiting thread just before the build. If its store lands before build looks at
    // the flag for the first time, the build fails just the same.
    started.store(true);
    // Computing 100000 codes alone outlasts the other thread's store.
    const bool built = builder.build(bvh, &cancel, 20);
    canceller.join();
    EXPECT_FALSE(built);
    // The partial hierarchy is rebuilt before use.
    builder.init(soup);
    // The canceller has been joined, so no late store can set the flag again after this reset.
    std::atomic_ref<bool>(cancel).store(false);
    EXPECT_TRUE(builder.build(bvh, &cancel, 20));
    test::checkHierarchy(bvh, soup);
}

TEST(LinearBVH2DBuilder, RandomSoupsAndLimits)
{
    // 30 levels exceed what the 2D builder uses; the depth bound below caps them at 16, two splits
    // for each level.
    for (unsigned levels : {0u, 8u, 16u, 30u}) {
        SCOPED_TRACE(levels);
        const BoxSoup<oxBBox2D> soup = test::randomSoup2D(2000, levels);
        oxLinearGenericBVH2DBuilder builder(soup);
        builder.setMaxPrimitivesPerLeaf(3);
        oxGenericBVH2D bvh;
        builder.build(bvh, levels);
        const test::TreeShape shape = test::checkHierarchy(bvh, soup);
        EXPECT_EQ(bvh.getNodes().size(), std::size_t(bvh.getNoNodes()));
        if (levels == 0) {
            EXPECT_EQ(bvh.getNoNodes(), 1);
        } else {
            EXPECT_LE(shape.maxDepth, 2 * std::min(levels, 16u));
            // If no leaf held more than 3 of the 2000 items there would be at least 667 leaves.
            // The lower bound leaves room for larger leaves of items with equal codes.
            EXPECT_GT(shape.leaves, 500u);
        }
        int nodes, leaves, minLeaf, maxLeaf;
        float average;
        bvh.getBVHInfo(nodes, leaves, minLeaf, maxLeaf, average);
        EXPECT_EQ(nodes, bvh.getNoNodes());
        EXPECT_EQ(unsigned(leaves), shape.leaves);
        EXPECT_EQ(unsigned(maxLeaf), shape.largestLeaf);
        // The average is items per leaf, so every one of the 2000 items must be counted in exactly
        // one leaf.
        EXPECT_FLOAT_EQ(average, 2000.0f / float(leaves));
    }
    BoxSoup<oxBBox2D> none;
    oxLinearGenericBVH2DBuilder builder(none);
    oxGenericBVH2D bvh;
    builder.build(bvh, 16);
    EXPECT_EQ(bvh.getNoNodes(), 1);
    EXPECT_TRUE(bvh.getNode(0).getBBox().isEmpty());
}
