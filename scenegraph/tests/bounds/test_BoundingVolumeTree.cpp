/*
 * Builds sphere and box trees over meshes and checks how triangles are shared out among the nodes
 * and whether the bounds enclose them. A recursive walk gathers the triangles under each node,
 * tests them against that node's bound and records the leaf contents and the depth, which the test
 * then compares with the mesh. Further tests cover splits of tiny meshes, triangles with bad
 * indices, world bounds and buffers that are loaded just for the build. The scene graph is started
 * before each test and shut down after it, so the trees and meshes live inside the test bodies.
 */
#include "scenegraph/bounds/oxBoxBVTree.h"
#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/bounds/oxSphereBVTree.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using BvtVec3 = Wm4::Vector3<float>;

// Contains has no tolerance, and a flat box has a zero extent.
bool bvtInside(const ox::oxLegacyBoundingVolume& bound, const BvtVec3& p)
{
    // The offset from the centre is projected on each box axis, so this works for rotated boxes.
    // The slack has two parts: the relative one grows with the box, and the absolute one lets
    // rounding pass on a flat axis, where an extent of 0 still allows 1e-5.
    if (auto* box = dynamic_cast<const ox::oxLegacyBoxBV*>(&bound)) {
        const Wm4::Box3<float>& b = box->GetBox();
        for (int i = 0; i < 3; ++i)
            if (std::fabs((p - b.Center).Dot(b.Axis[i])) > b.Extent[i] * (1.0f + 1e-5f) + 1e-5f)
                return false;
        return true;
    }
    // Any other volume is treated as a sphere around its centre, with the same two kinds of slack.
    return (p - bound.GetCenter()).Length() <= bound.GetRadius() * (1.0f + 1e-5f) + 1e-5f;
}

// The triangles are stored in the order the leaves are visited, so a caller must sort them before
// comparing. Depth counts edges from the root, which is at 0.
struct BvtStats {
    std::vector<int> leafTriangles;
    int maxDepth = 0;
};

// Every triangle of a node lies in the node's bound (with a little slack for
// rounding), and the leaves together list each triangle once.
void bvtWalk(const ox::oxBoundingVolumeTree* node, const ox::oxGeometry& mesh, int depth, BvtStats& stats,
             std::vector<int>& below)
{
    // A fatal assertion needs a void function, which is why results leave through the reference
    // arguments. It also ends just this call, so the caller carries on with whatever was
    // collected.
    ASSERT_NE(node->GetModelBound(), nullptr);
    stats.maxDepth = std::max(stats.maxDepth, depth);
    // This list holds the triangles of the whole subtree. An interior node may store none itself,
    // so its bound is checked against what its children report.
    std::vector<int> mine;
    if (node->IsLeafNode()) {
        for (int i = 0; i < node->GetTriangleQuantity(); ++i)
            mine.push_back(node->GetTriangle(i));
        stats.leafTriangles.insert(stats.leafTriangles.end(), mine.begin(), mine.end());
    } else {
        bvtWalk(node->GetLChild(), mesh, depth + 1, stats, mine);
        bvtWalk(node->GetRChild(), mesh, depth + 1, stats, mine);
    }
    for (int t : mine) {
        Wm4::Triangle3<float> tri;
        ASSERT_TRUE(mesh.GetModelTriangle(t, tri));
        for (const BvtVec3& v : tri.V)
            EXPECT_TRUE(bvtInside(*node->GetModelBound(), v)) << "triangle " << t;
    }
    // The parent receives the subtree's triangles here, so a triangle is tested again at every
    // level up to the root.
    below.insert(below.end(), mine.begin(), mine.end());
}

} // namespace

class BoundingVolumeTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override
    {
        // Load policies are set by type and not by object, so they would carry over into the next
        // test. They are cleared while the scene graph is still running.
        ox::oxDynamicLoadingResource::ClearLoadingPolicies();
        ox::terminateOxSceneGraph();
    }
};

TEST_F(BoundingVolumeTreeTest, BothKindsBoundEveryTriangleAndStayBalanced)
{
    // The fixed seed gives the same triangles on each run, so a failure can be repeated.
    std::mt19937 rng(1401);
    ox::oxPointer<ox::oxGeometry> mesh = ox::test::makeTriangleSoup(rng, 1000, 10.0f);
    // The kind number doubles as the expected GetBVType value, 0 for the sphere tree and 1 for the
    // box tree, so the two must stay in step.
    for (int kind = 0; kind < 2; ++kind) {
        for (int perLeaf : {1, 4}) {
            std::unique_ptr<ox::oxBoundingVolumeTree> tree;
            if (kind == 0)
                tree = std::make_unique<ox::oxSphereBVTree>(mesh.get(), perLeaf, false);
            else
                tree = std::make_unique<ox::oxBoxBVTree>(mesh.get(), perLeaf, false);
            BvtStats stats;
            std::vector<int> all;
            bvtWalk(tree.get(), *mesh, 0, stats, all);
            std::sort(stats.leafTriangles.begin(), stats.leafTriangles.end());
            ASSERT_EQ(stats.leafTriangles.size(), 1000u);
            // With the size already known to be 1000, finding t at position t after sorting proves
            // that no triangle is missing and none is listed twice.
            for (int t = 0; t < 1000; ++t)
                ASSERT_EQ(stats.leafTriangles[size_t(t)], t);
            // Median splits: depth ceil(log2(1000 / perLeaf)) at most.
            EXPECT_LE(stats.maxDepth, int(std::ceil(std::log2(1000.0 / perLeaf))) + 1) << kind;
            EXPECT_EQ(tree->GetModelBound()->GetBVType(), kind);
        }
    }
}

TEST_F(BoundingVolumeTreeTest, SmallMeshesSplitByProjection)
{
    ox::oxPointer<ox::oxGeometry> one = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // One triangle already fits the leaf limit of 1, so the root itself is the leaf and keeps the
    // triangle even though the last argument is false.
    ox::oxBoxBVTree single(one.get(), 1, false);
    EXPECT_TRUE(single.IsLeafNode());
    ASSERT_EQ(single.GetTriangleQuantity(), 1);
    EXPECT_EQ(single.GetTriangle(0), 0);

    // Three triangles spread along x: the two of smaller x go left.
    std::vector<BvtVec3> p;
    std::vector<int> idx;
    for (int t = 0; t < 3; ++t) {
        // The x positions are 10, 0 and 5 for triangles 0, 1 and 2, so mesh order and spatial
        // order differ and a split by index would not pass as a split by position. The small y and
        // z offsets give each triangle an area.
        const float x = float(t == 0 ? 10 : t == 1 ? 0 : 5);
        p.insert(p.end(), {{x, 0, 0}, {x + 1, 0, 0.2f}, {x, 0.3f, 0}});
        idx.insert(idx.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    ox::oxPointer<ox::oxGeometry> three = ox::test::makeTriangleGeometry(p, idx);
    ox::oxBoxBVTree tree(three.get(), 1, false);
    // With the last argument false an interior node stores no triangles; they are found in the
    // leaves.
    EXPECT_EQ(tree.GetTriangleQuantity(), 0);
    ASSERT_TRUE(tree.IsInteriorNode());
    const ox::oxBoundingVolumeTree* left = tree.GetLChild();
    const ox::oxBoundingVolumeTree* right = tree.GetRChild();
    ASSERT_TRUE(right->IsLeafNode());
    // The left child has two triangles against a limit of one, so it is split again. The right
    // child holds a single one from an end of the row, never triangle 2, which lies in the middle.
    ASSERT_TRUE(left->IsInteriorNode());
    const int far = right->GetTriangle(0);
    // The far one is 0 or 1 depending on the sign of the fitted axis.
    EXPECT_TRUE(far == 0 || far == 1) << far;

    // With true the root keeps the full list as well, which lets callers read all triangles
    // without descending.
    ox::oxBoxBVTree interior(three.get(), 1, true);
    ASSERT_EQ(interior.GetTriangleQuantity(), 3);
    EXPECT_EQ(interior.GetTriangle(0), 0);
    EXPECT_EQ(interior.GetTriangle(2), 2);
}

TEST_F(BoundingVolumeTreeTest, OutOfRangeTrianglesAreLeftOutAndWorldBoundsFollowTheMesh)
{
    ox::oxPointer<ox::oxGeometry> mesh = ox::test::makeTriangleGeometry(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 9, 2, 0, 1, 3});
    ox::oxSphereBVTree tree(mesh.get(), 1, true);
    ASSERT_EQ(tree.GetTriangleQuantity(), 2);
    EXPECT_EQ(tree.GetTriangle(0), 0);
    EXPECT_EQ(tree.GetTriangle(1), 2);
    mesh->editWorldTransform(false).SetTranslate(BvtVec3(100, 0, 0));
    // The world bound is refreshed by this call after the mesh has moved. The model bound stays in
    // mesh space, so the difference in x is the translation of 100.
    tree.UpdateWorldBound();
    EXPECT_NEAR(tree.GetWorldBound()->GetCenter().X() - tree.GetModelBound()->GetCenter().X(), 100.0f, 1e-4f);
}

// Buffers that stay in their file are read for the build and freed after it.
TEST_F(BoundingVolumeTreeTest, BuffersLoadedForTheBuildAreReleased)
{
    ox::test::oxTestTempDir dir;
    std::mt19937 rng(7);
    ox::oxPointer<ox::oxGeometry> mesh = ox::test::makeTriangleSoup(rng, 50, 1.0f);
    const std::string path = dir.file("tree.oxs");
    ASSERT_TRUE(ox::test::saveStreamFile(path, {mesh.get()}, ox::test::kV630));
    // The policies must be in place before the file is loaded, because that is when the buffers
    // would otherwise take their data into memory.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* loaded = ox::oxStaticCast<ox::oxGeometry>(objects[0].get());
    ASSERT_NE(loaded, nullptr);
    // This precondition gives the last two checks their meaning: had the data been resident from
    // the start, the build would have had nothing to load or release.
    ASSERT_FALSE(loaded->getVertexBuffer()->isCPUResident());
    ox::oxBoxBVTree tree(loaded, 4, true);
    // All 50 triangles are present, so the build did read the buffers, yet both are out of memory
    // again afterwards.
    EXPECT_EQ(tree.GetTriangleQuantity(), 50);
    EXPECT_FALSE(loaded->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(loaded->getIndexBuffer()->isCPUResident());
}
