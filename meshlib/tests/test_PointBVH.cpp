/*
 * Checks a built point hierarchy from the outside, against Morton codes and boxes worked out here
 * by separate code. The build reorders the caller's points in place, so a test keeps a copy from
 * before the build or reads the points back in their new order. Leaves are ranges of that new
 * order and are compared as (first, count) pairs. Boxes come in a second step, computeBBoxes,
 * after the build that makes the nodes.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/pointset/detail/oxPointMark.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include "addons/box/oxBBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace ox {
namespace {

using Bvh = oxPointSetProcessing::oxMiniBVH;
using Node = oxPointSetProcessing::oxMiniBVHNode;

// The grid the hierarchy is meant to use, computed here on its own: a cube
// around the points' box, 2^depth cells a side, cells by truncation.
std::vector<std::uint64_t> bvhReferenceCodes(const test::PointCloud& cloud, std::uint32_t depth)
{
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t i = 0; i < cloud.size(); ++i)
        for (int a = 0; a < 3; ++a) {
            // The mark lives in x, so x is read with it removed and a mark does not shift the box
            // or the cell.
            const float v = a == 0 ? detail::unmarkedX(cloud.point(i)) : cloud.point(i)[a];
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    // The longest side serves all three axes, which makes the cells cubes. It must be above 0,
    // since the scale divides by it.
    float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const float scale = float(1u << depth) / extent;
    const std::uint32_t maxCell = (1u << depth) - 1;
    std::vector<std::uint64_t> codes;
    for (std::uint32_t i = 0; i < cloud.size(); ++i) {
        std::uint32_t cell[3];
        for (int a = 0; a < 3; ++a) {
            const float v = a == 0 ? detail::unmarkedX(cloud.point(i)) : cloud.point(i)[a];
            // Shorter axes are centred in the cube. With x over 0..8 and y over 0..2, the y origin
            // is 1 - 4 = -3, so at depth 3 the point y = 0 lands in cell 3.
            const float origin = (lo[a] + hi[a]) * 0.5f - extent * 0.5f;
            const float s = (v - origin) * scale;
            // Clamped while still in float, because converting a negative float to unsigned is
            // undefined. The upper face needs it too: 8 in a range of 0..8 at depth 3 gives s = 8,
            // one past the last cell.
            cell[a] = s >= float(maxCell) ? maxCell : std::uint32_t(std::max(s, 0.0f));
        }
        codes.push_back(detail::mortonCells63(cell[0], cell[1], cell[2]));
    }
    return codes;
}

// (first, count) of every leaf, in node order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> bvhLeaves(const Bvh& bvh)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> leaves;
    for (std::uint32_t i = 0; i < bvh.getNoNodes(); ++i)
        if (bvh.getNode(i).isLeaf())
            leaves.push_back({bvh.getNode(i).getFirstPrimIdx(), bvh.getNode(i).getNoPrimitives()});
    return leaves;
}

TEST(PointBVH, MortonCodesInterleaveCellsWithXLowest)
{
    struct Row {
        std::uint32_t x, y, z;
        std::uint64_t code;
    };
    // Bit b of x goes to bit 3b, of y to 3b + 1, of z to 3b + 2. So x = 2 gives 8, and (3, 3, 3)
    // fills the low six bits for 63.
    for (const Row& row : {Row{1, 0, 0, 1}, Row{0, 1, 0, 2}, Row{0, 0, 1, 4}, Row{2, 0, 0, 8}, Row{3, 3, 3, 63},
                           Row{1023, 0, 0, 0x09249249u}}) {
        EXPECT_EQ(detail::mortonCells63(row.x, row.y, row.z), row.code) << row.x << " " << row.y << " " << row.z;
        EXPECT_EQ(detail::mortonCells30(row.x, row.y, row.z), row.code) << "a 30-bit code has the same value";
    }
    EXPECT_EQ(detail::mortonCells63(0x1FFFFF, 0x1FFFFF, 0x1FFFFF), 0x7FFFFFFFFFFFFFFFull);
    for (std::uint32_t v : {0u, 1u, 5u, 0x12345u, 0x1FFFFFu})
        EXPECT_EQ(detail::compactBits21(detail::spreadBits21(v)), v);

    // Through a built grid: the points (0, 0, 0) and (8, 8, 8) at depth 3
    // make cells of side 1 from the origin; the far corner clamps.
    test::PointCloud cloud;
    cloud.add(0, 0, 0);
    cloud.add(8, 8, 8);
    Bvh bvh;
    bvh.build(cloud.data.data(), cloud.size(), 3, 3, 16);
    // p falls in cell (1, 0, 0), code 1, and q in (3, 3, 3), code 63. For the outside point both x
    // = -5, below the grid, and y = 100, above it, are expected in cell 7.
    const float p[3] = {1.5f, 0.2f, 0.0f};
    const float q[3] = {3.9f, 3.0f, 3.5f};
    const float outside[3] = {-5.0f, 100.0f, 0.5f};
    EXPECT_EQ(bvh.mortonCode63(p), 1u);
    EXPECT_EQ(bvh.mortonCode30(q), 63u);
    EXPECT_EQ(bvh.mortonCode63(outside), detail::mortonCells63(7, 7, 0)) << "outside the grid clamps to the last cell";
}

TEST(PointBVH, BuildIsAStableSortByMortonCodeAtEveryDepth)
{
    struct Row {
        const char* name;
        std::uint32_t depth;
        std::uint32_t effectiveDepth;
    };
    // Depths 10 and 11 sit on either side of the change from 30-bit to 63-bit codes. 25 is
    // expected to be cut to 21, the most that fits three axes in 63 bits.
    for (const Row& row : {Row{"depth 3", 3, 3}, Row{"depth 10, 30-bit codes", 10, 10},
                           Row{"depth 11, 63-bit codes", 11, 11}, Row{"depth 21", 21, 21}, Row{"depth 25", 25, 21}}) {
        // The fourth float of each record is its original index.
        test::PointCloud cloud = test::clustered(3000, 11, 4);
        for (std::uint32_t i = 0; i < cloud.size(); ++i)
            cloud.point(i)[3] = float(i);
        // Points sharing a cell keep their order: a few exact duplicates.
        for (std::uint32_t i = 0; i < 40; ++i)
            std::copy(cloud.point(100), cloud.point(100) + 3, cloud.point(200 + i));
        for (std::uint32_t i = 0; i < cloud.size(); i += 7)
            detail::setMark(cloud.point(i));
        // This copy keeps the order from before the build, with marks removed, so it can serve as
        // the expected content once cloud itself has been sorted.
        test::PointCloud cleared = cloud;
        for (std::uint32_t i = 0; i < cleared.size(); ++i)
            detail::clearMark(cleared.point(i));
        const std::vector<std::uint64_t> codes = bvhReferenceCodes(cleared, row.effectiveDepth);
        std::vector<std::uint32_t> order(cloud.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });

        Bvh bvh;
        bvh.build(cloud.data.data(), cloud.size(), 4, row.depth, 16);
        EXPECT_EQ(bvh.getDepth(), row.effectiveDepth) << row.name;
        bool sameOrder = true;
        for (std::uint32_t i = 0; i < cloud.size() && sameOrder; ++i) {
            // All four floats are compared: the index in the fourth exposes a swap among the
            // duplicates at 200 to 239, whose coordinates are equal. The loop ends at the first
            // mismatch.
            sameOrder = std::equal(cloud.point(i), cloud.point(i) + 4, cleared.point(order[i]));
            EXPECT_TRUE(sameOrder) << row.name << ": sorted record " << i;
        }
        EXPECT_TRUE(bvh.check()) << row.name;
        for (std::uint32_t i = 0; i < cloud.size(); ++i)
            ASSERT_FALSE(detail::isMarked(cloud.point(i))) << row.name << ": build clears the mark of x";
    }

    // Depth 25 builds exactly the tree of depth 21.
    test::PointCloud a = test::uniformCube(5000, 3), b = a;
    Bvh bvh21, bvh25;
    bvh21.build(a.data.data(), a.size(), 3, 21, 16);
    bvh25.build(b.data.data(), b.size(), 3, 25, 16);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(bvhLeaves(bvh21), bvhLeaves(bvh25));
    EXPECT_EQ(bvh21.getNoNodes(), bvh25.getNoNodes());
}

// A range is split when at least one side would hold leafSize points. With size 16, a split into
// 16 and 1 happens and one into 15 and 15 does not, so a leaf of 30 can span different cells.
TEST(PointBVH, LeavesSplitOnlyWhenOneSideReachesTheLeafSize)
{
    {
        // 16 points in one finest cell and one far away.
        test::PointCloud cloud;
        for (int i = 0; i < 16; ++i)
            cloud.add(0.0, 0.0, 0.0);
        cloud.add(1.0, 1.0, 1.0);
        Bvh bvh;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        ASSERT_EQ(bvh.getNoNodes(), 3u);
        EXPECT_FALSE(bvh.getNode(0).isLeaf());
        // Siblings are adjacent, left first; the box test below finds the right child at left + 1.
        EXPECT_EQ(bvh.getNode(0).leftChildNode(), &bvh.getNode(1));
        EXPECT_EQ(bvh.getNode(0).rightChildNode(), &bvh.getNode(2));
        EXPECT_EQ(bvhLeaves(bvh), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 16}, {16, 1}}));
        EXPECT_TRUE(bvh.check());

        // Two leaves claiming one point, or a point no leaf claims.
        bvh.getNode(2).setLeaf(15, 2);
        EXPECT_FALSE(bvh.check());
        bvh.getNode(2).setLeaf(16, 0);
        EXPECT_FALSE(bvh.check());
        bvh.getNode(2).setLeaf(16, 1);
        EXPECT_TRUE(bvh.check());
    }
    {
        // 15 and 15 at the first split: below the leaf size on both sides.
        test::PointCloud cloud;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> u(0.0, 0.1);
        for (int i = 0; i < 15; ++i)
            cloud.add(u(random), u(random), u(random));
        for (int i = 0; i < 15; ++i)
            cloud.add(0.9 + u(random), 0.9 + u(random), 0.9 + u(random));
        Bvh bvh;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        ASSERT_EQ(bvh.getNoNodes(), 1u);
        EXPECT_EQ(bvhLeaves(bvh), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 30}}));
    }
    {
        // Identical points share every cell: one leaf, however many.
        test::PointCloud cloud;
        for (int i = 0; i < 100; ++i)
            cloud.add(0.5, -2.0, 3.0);
        Bvh bvh;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        // No bit of the code differs, so no split can separate the points and the leaf size does
        // not bound the leaf.
        EXPECT_EQ(bvhLeaves(bvh), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 100}}));
        EXPECT_TRUE(bvh.check());
    }
    {
        test::PointCloud single;
        single.add(1.0, 2.0, 3.0);
        Bvh bvh;
        bvh.build(single.data.data(), 1, 3, 21, 16);
        EXPECT_EQ(bvhLeaves(bvh), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}}));
        EXPECT_TRUE(bvh.check());
        // Rebuilding with no points must drop the nodes of the previous build; computeBBoxes then
        // has no leaf to visit and gets a null array.
        bvh.build(nullptr, 0, 3, 21, 16);
        EXPECT_EQ(bvh.getNoNodes(), 0u);
        EXPECT_TRUE(bvh.check());
        bvh.computeBBoxes(nullptr, 1);
    }
}

TEST(PointBVH, EveryBuildIsConsistentAndBoxesHoldEachPointsCube)
{
    struct Row {
        const char* name;
        test::PointCloud cloud;
        std::uint32_t leafSize;
    };
    std::vector<Row> rows;
    rows.push_back({"uniform cube", test::uniformCube(20000, 1), 16});
    rows.push_back({"sphere surface", test::sphereSurface(20000, 2), 16});
    rows.push_back({"clustered", test::clustered(20000, 3), 16});
    rows.push_back({"clustered, leaf size 4", test::clustered(5000, 4), 4});
    rows.push_back({"ten points", test::uniformCube(10, 5), 2});
    Bvh bvh; // rebuilt on every row: the storage is reused
    for (Row& row : rows) {
        test::PointCloud& cloud = row.cloud;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, row.leafSize);
        ASSERT_TRUE(bvh.check()) << row.name;
        // The build has sorted cloud, so codes[i] belongs to sorted point i and can be indexed
        // with leaf ranges.
        const std::vector<std::uint64_t> codes = bvhReferenceCodes(cloud, 21);
        for (const auto& [first, count] : bvhLeaves(bvh)) {
            // The split rule leaves at most leafSize - 1 points a side, 30 in all for 16 and 6 for
            // 4. A bigger leaf must be unsplittable, and as codes are sorted, equal ends mean
            // equal codes throughout.
            if (count > 2 * row.leafSize - 2) {
                EXPECT_EQ(codes[first], codes[first + count - 1]) << row.name << ": an oversized leaf has one cell";
            }
        }

        std::vector<float> radii(cloud.size());
        std::mt19937 random(9);
        std::uniform_real_distribution<float> r(0.0f, 0.05f);
        for (float& v : radii)
            v = r(random);
        radii[0] = 0.0f;
        bvh.computeBBoxes(radii.data(), 1);
        // Every node's box against the cubes of the points below it.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(bvh.getNoNodes());
        // Walking backwards has the ranges of both children ready before their parent needs them,
        // which holds as long as children have higher indexes than their parent.
        for (std::uint32_t i = bvh.getNoNodes(); i-- > 0;) {
            const Node& node = bvh.getNode(i);
            if (node.isLeaf()) {
                ranges[i] = {node.getFirstPrimIdx(), node.getFirstPrimIdx() + node.getNoPrimitives()};
            } else {
                const std::uint32_t left = bvh.nodeIndex(node.leftChildNode());
                ranges[i] = {ranges[left].first, ranges[left + 1].second};
            }
        }
        std::uint32_t badNodes = 0;
        for (std::uint32_t i = 0; i < bvh.getNoNodes(); ++i) {
            const oxBBox& box = bvh.getNodeBBox(i);
            oxBBox exact;
            for (std::uint32_t p = ranges[i].first; p < ranges[i].second; ++p) {
                const float* x = cloud.point(p);
                const float rr = radii[p];
                exact.selfUnion(oxBBox::Make(x[0] - rr, x[1] - rr, x[2] - rr, x[0] + rr, x[1] + rr, x[2] + rr));
            }
            // Compared without tolerance: a box that is merely large enough counts as bad too.
            if (box.getMinPoint() != exact.getMinPoint() || box.getMaxPoint() != exact.getMaxPoint())
                ++badNodes;
        }
        EXPECT_EQ(badNodes, 0u) << row.name;
    }
}

} // namespace
} // namespace ox
