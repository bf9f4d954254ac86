/*
 * Checks how oxMeshRepair finds open edges and closes them, on meshes small enough to work out by
 * hand. A test builds a mesh from positions and index triples, runs a call that edits it in place,
 * then reads indices and positions back, with stdout captured where a report is printed.
 * FindBoundary and RemoveTJunction are called directly; the measuring and merging steps are
 * reached through BoundaryRepairAccess.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ox::oxMeshRepair;
using ox::test::makeRepairMesh;
using ox::test::repairCubeFaces;
using ox::test::repairCubePositions;
using ox::test::repairMeshIndices;
using BoundaryVec3 = Wm4::Vector3<float>;
using BoundaryEdges = std::set<std::pair<int, int>>;

class BoundaryRepairAccess : public oxMeshRepair {
public:
    using oxMeshRepair::FindTVertex;
    using oxMeshRepair::InitializeBoundaryDistance;
    using oxMeshRepair::MergeVertexEdge;
    using oxMeshRepair::UpdateBoundaryDistance;
};

class MeshRepairBoundaryTest : public ::testing::Test {
protected:
    // A mesh is held in a pointer local to the test body, so it is released before TearDown shuts
    // the scene graph down; a mesh kept in the fixture would outlive that.
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// The cube with its face (0, 1, 5) on y = 0 replaced by two faces through a
// vertex 8 placed at t on the edge 0-1: a T-junction.
ox::oxPointer<ox::oxGeometry> makeBoundaryTMesh(const BoundaryVec3& t)
{
    std::vector<BoundaryVec3> positions = repairCubePositions();
    positions.push_back(t);
    std::vector<int> faces = repairCubeFaces();
    // Index 12 is the first corner of face 4. Its replacements use the edges 0-8 and 8-1 while the
    // neighbour (0, 3, 1) still uses the whole of 0-1, so these three edges are left with one face
    // apiece.
    faces.erase(faces.begin() + 12, faces.begin() + 15); // (0, 1, 5)
    faces.insert(faces.end(), {0, 8, 5, 8, 1, 5});
    return makeRepairMesh(positions, faces);
}

TEST_F(MeshRepairBoundaryTest, BoundaryEdgesAreTheOnesAnOddNumberOfFacesUse)
{
    struct Row {
        const char* name;
        std::vector<int> faces;
        BoundaryEdges expected;
    };
    const std::vector<BoundaryVec3> positions = repairCubePositions();
    // An edge is a pair with the smaller vertex first, whichever way a face runs along it: (1, 0,
    // 3) counts for {0, 1}. Three faces on 0-1 make an odd count, so that edge is listed too.
    const Row rows[] = {
        {"one face", {0, 1, 2}, {{0, 1}, {0, 2}, {1, 2}}},
        {"closed cube", repairCubeFaces(), {}},
        {"three faces on one edge",
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}}},
        {"degenerate face only", {0, 0, 1}, {}},
    };
    for (const Row& row : rows) {
        auto mesh = makeRepairMesh(positions, row.faces);
        EXPECT_EQ(oxMeshRepair::FindBoundary(mesh.get()), row.expected) << "case " << row.name;
    }
}

TEST_F(MeshRepairBoundaryTest, AThreeEdgeHoleIsFilledWoundLikeItsNeighbours)
{
    std::vector<int> faces = repairCubeFaces();
    // Taking out face 1 leaves 11 faces and a hole whose three sides, 0-1, 0-3 and 1-3, have one
    // face each.
    faces.erase(faces.begin() + 3, faces.begin() + 6); // (0, 3, 1)
    auto mesh = makeRepairMesh(repairCubePositions(), faces);
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveTJunction(mesh.get(), true, false);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find(" T-Junction : "), std::string::npos);
    EXPECT_NE(report.find("Number of T-Junction found : 1\n"), std::string::npos);
    // 36 indices are 12 faces: the 11 that were left plus the one that fills the hole.
    EXPECT_EQ(repairMeshIndices(*mesh).size(), 36u);
    EXPECT_TRUE(oxMeshRepair::FindBoundary(mesh.get()).empty());
    EXPECT_TRUE(ox::test::repairConsistentlyWound(*mesh));
    EXPECT_NEAR(ox::test::repairSignedVolume(*mesh), 6.0, 1e-5);
}

TEST_F(MeshRepairBoundaryTest, ATJunctionSplitsTheFaceOnTheLongEdge)
{
    struct Row {
        const char* name;
        BoundaryVec3 t;
        bool move;
        BoundaryVec3 expected;
    };
    // The last two rows differ in the move flag alone: with it vertex 8 drops from y = 0.01 onto
    // the edge, keeping x = 0.25; without it the face is split and the vertex stays put.
    const Row rows[] = {
        {"on the edge", {0.5f, 0, 0}, false, {0.5f, 0, 0}},
        {"slightly off, kept", {0.25f, 0.01f, 0}, false, {0.25f, 0.01f, 0}},
        {"slightly off, moved", {0.25f, 0.01f, 0}, true, {0.25f, 0, 0}},
    };
    for (const Row& row : rows) {
        auto mesh = makeBoundaryTMesh(row.t);
        ::testing::internal::CaptureStdout();
        oxMeshRepair::RemoveTJunction(mesh.get(), true, row.move);
        const std::string report = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(report.find("Number of T-Junction found : 1\n"), std::string::npos) << "case " << row.name;
        // The 12 cube faces became 13 in makeBoundaryTMesh, and splitting (0, 3, 1) at vertex 8
        // makes 14.
        EXPECT_EQ(repairMeshIndices(*mesh).size(), 14u * 3u) << "case " << row.name; // one face more
        EXPECT_TRUE(oxMeshRepair::FindBoundary(mesh.get()).empty()) << "case " << row.name;
        EXPECT_TRUE(ox::test::repairConsistentlyWound(*mesh)) << "case " << row.name;
        EXPECT_LT((mesh->getVertexBuffer()->Position3(8) - row.expected).Length(), 1e-6f) << "case " << row.name;
    }
}

TEST_F(MeshRepairBoundaryTest, ALoneFaceIsNotCoveredTwice)
{
    // All three edges of a lone face are open, so they look like the rim of a three-edge hole;
    // filling it would lay a second face on the same corners.
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveTJunction(mesh.get(), true, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of T-Junction found : 0\n");
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2}));
}

TEST_F(MeshRepairBoundaryTest, TVertexPutsTheWidestAngleInTheMiddle)
{
    auto mesh = makeRepairMesh({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {0, 1, 2});
    int right[3] = {0, 1, 2};
    EXPECT_NEAR(BoundaryRepairAccess::FindTVertex(right, mesh.get()), 0.70710677f, 1e-6f);
    EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{0, 2, 1}));

    // -1 is the cosine of a straight angle: seen from vertex 0, the others lie towards -x and +x.
    int straight[3] = {1, 0, 3}; // vertex 0 lies between 1 and 3
    EXPECT_NEAR(BoundaryRepairAccess::FindTVertex(straight, mesh.get()), -1.0f, 1e-6f);
    EXPECT_EQ(std::vector<int>(straight, straight + 3), (std::vector<int>{1, 0, 3}));

    // The same three points in another order: the array is rewritten so that vertex 0 ends in the
    // middle.
    int first[3] = {0, 1, 3};
    EXPECT_NEAR(BoundaryRepairAccess::FindTVertex(first, mesh.get()), -1.0f, 1e-6f);
    EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{1, 0, 3}));
}

TEST_F(MeshRepairBoundaryTest, GapMeasuresSkipExcludedVerticesAndEdgeEnds)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 0.2f, 0}, {0.995f, 0.1f, 0}}, {0, 1, 2});
    std::vector<oxMeshRepair::MeasureData> measures;
    BoundaryEdges single{{0, 1}};
    std::vector<std::set<int>> exclusion(4);
    exclusion[0].insert(1);
    BoundaryRepairAccess::InitializeBoundaryDistance(mesh.get(), measures, single, true, exclusion);
    EXPECT_TRUE(measures.empty());

    // Edge mode: vertex 2 projects inside edge 0-1, vertex 3 too close to its
    // end, and 0 and 1 fall outside edge 2-3.
    BoundaryEdges edges{{0, 1}, {2, 3}};
    BoundaryRepairAccess::InitializeBoundaryDistance(mesh.get(), measures, edges, false, {});
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].vertex, 2);
    EXPECT_EQ(measures[0].edgeStart, 0);
    EXPECT_EQ(measures[0].edgeEnd, 1);
    // Distances are squared: vertex 2 lies 0.2 from the edge, which gives 0.04.
    EXPECT_NEAR(measures[0].distance, 0.04f, 1e-6f);

    // Vertex mode: after merging 2 into 3 their measure goes and the others follow.
    std::vector<std::set<int>> none(4);
    BoundaryRepairAccess::InitializeBoundaryDistance(mesh.get(), measures, edges, true, none);
    ASSERT_FALSE(measures.empty());
    // The new position has to be written before the update, which measures again from what the
    // vertex buffer holds. For vertex 1 at (1, 0, 0) the gap is then 0.01 + 0.01 = 0.02.
    mesh->getVertexBuffer()->Position3(2) = BoundaryVec3(0.9f, 0.1f, 0);
    BoundaryRepairAccess::UpdateBoundaryDistance(measures, mesh.get(), true, none, 2, 3, {-1, -1});
    for (const auto& m : measures) {
        EXPECT_FALSE((m.vertex == 2 && m.nearestVertex == 3) || (m.vertex == 3 && m.nearestVertex == 2));
        if (m.nearestVertex == 2) {
            const BoundaryVec3 gap = BoundaryVec3(0.9f, 0.1f, 0) - mesh->getVertexBuffer()->Position3(m.vertex);
            EXPECT_NEAR(m.distance, gap.SquaredLength(), 1e-6f);
        }
    }
    // The update also records the merged pair in the exclusion sets, in both directions, so a
    // later measuring pass given these sets skips it.
    EXPECT_EQ(none[2], (std::set<int>{3}));
    EXPECT_EQ(none[3], (std::set<int>{2}));
}

TEST_F(MeshRepairBoundaryTest, AVertexJoinsAnEdgeBySplittingItsFace)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -0.1f, 0}}, {0, 1, 2});
    BoundaryRepairAccess::MergeVertexEdge(3, {0, 1}, mesh.get(), true);
    // The foot of vertex 3 on the edge is (0.5, 0, 0); with the last argument true the vertex goes
    // half way there, from y = -0.1 to -0.05.
    EXPECT_LT((mesh->getVertexBuffer()->Position3(3) - BoundaryVec3(0.5f, -0.05f, 0)).Length(), 1e-6f);
    const std::vector<int> faces = repairMeshIndices(*mesh);
    ASSERT_EQ(faces.size(), 6u);
    // The old face keeps its slot with corner 0 replaced by 3. The other half is added behind it
    // and checked by its normal, so it may start at another corner.
    EXPECT_EQ(std::vector<int>(faces.begin(), faces.begin() + 3), (std::vector<int>{3, 1, 2}));
    for (int f = 0; f < 2; ++f) {
        const int face[3] = {faces[size_t(f) * 3], faces[size_t(f) * 3 + 1], faces[size_t(f) * 3 + 2]};
        EXPECT_GT(oxMeshRepair::ComputeNormal(face, mesh.get()).Z(), 0.99f) << "face " << f;
    }

    ::testing::internal::CaptureStderr();
    // No face has the edge 0-1 any more, as both halves now meet it at vertex 3, so the same call
    // reports an error and leaves the indices unchanged.
    BoundaryRepairAccess::MergeVertexEdge(3, {0, 1}, mesh.get(), false);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("bad vertex index @3"), std::string::npos);
    EXPECT_EQ(repairMeshIndices(*mesh), faces);
}

} // namespace
