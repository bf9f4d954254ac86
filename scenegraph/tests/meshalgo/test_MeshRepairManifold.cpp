/*
 * Tests the two repairs that make a mesh manifold by copying vertices: one gives a surplus face on
 * an edge its own edge vertices, the other gives further fans around a vertex a copy of that
 * vertex. Faces keep their slots and corners do not move; what changes is the vertex number a
 * corner holds and the number of vertices. Hand-made cones and a shared edge pin the exact
 * numbering, and random soups check the same rules on tangled input.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using ox::oxMeshRepair;
using ox::test::makeRepairMesh;
using ox::test::repairMeshIndices;
using ManifoldVec3 = Wm4::Vector3<float>;

class MeshRepairManifoldTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Cones sharing apex vertex 0: cone c has its four base corners at
// 1 + 4c .. 4 + 4c, on a square in a plane away from the apex.
std::vector<ManifoldVec3> manifoldConePositions(int cones)
{
    std::vector<ManifoldVec3> positions{{0, 0, 0}};
    // There are three axes, so cones must not exceed 3.
    const ManifoldVec3 axes[] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}};
    for (int c = 0; c < cones; ++c) {
        for (int k = 0; k < 4; ++k) {
            const float a = float(k) * 1.5707964f;
            // The base square lies across the axis of its cone: cone 2 points along x and needs
            // the y-z plane, the others x-y. Vertex 1, the first corner of cone 0, lands at (0.5,
            // 0, -1).
            const ManifoldVec3 side =
                c == 2 ? ManifoldVec3(0, std::cos(a), std::sin(a)) : ManifoldVec3(std::cos(a), std::sin(a), 0);
            positions.push_back(axes[c] + side * 0.5f);
        }
    }
    return positions;
}

TEST_F(MeshRepairManifoldTest, EveryFanBeyondTheFirstMovesWholeToItsOwnVertex)
{
    // Cone 0 wound (0, d, o) with d < o, cone 1 mostly the other way round,
    // cone 2 mixed: whatever the winding, a fan moves as a whole.
    const std::vector<int> faces = {
        0, 1, 2,  0, 2,  3,  0, 3,  4,  0, 4, 1,  // fan of the smallest neighbour: stays
        0, 6, 5,  0, 7,  6,  0, 8,  7,  0, 5, 8,  // second fan
        0, 9, 10, 0, 11, 10, 0, 11, 12, 0, 9, 12, // third fan
    };
    auto mesh = makeRepairMesh(manifoldConePositions(3), faces, {true, false, 1, 0});
    ox::oxVertexBuffer& vb = *mesh->getVertexBuffer();
    // The apex gets its channels before the repair, so that the copies can be shown to carry them.
    vb.Normal3(0) = ManifoldVec3(0, 1, 0);
    vb.TCoord2(0, 0) = Wm4::Vector2<float>(0.25f, 0.75f);

    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveNonManifoldVertices(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Vertex non manifold found : 0\n");

    const std::vector<int> after = repairMeshIndices(*mesh);
    ASSERT_EQ(after.size(), faces.size());
    // Vertices 0 to 12 were there, the apex and three times four base corners; the second and
    // third fan add 13 and 14.
    ASSERT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 15);
    for (size_t face = 0; face < 12; ++face) {
        const int apex = face < 4 ? 0 : face < 8 ? 13 : 14;
        EXPECT_EQ(after[face * 3], apex) << "face " << face;
        EXPECT_EQ(after[face * 3 + 1], faces[face * 3 + 1]) << "face " << face;
        EXPECT_EQ(after[face * 3 + 2], faces[face * 3 + 2]) << "face " << face;
    }
    for (int copy : {13, 14}) {
        const ox::oxVertexBuffer& out = *mesh->getVertexBuffer();
        EXPECT_EQ(out.Position3(copy), ManifoldVec3(0, 0, 0));
        EXPECT_EQ(out.Normal3(copy), ManifoldVec3(0, 1, 0));
        EXPECT_EQ(out.TCoord2(0, copy), Wm4::Vector2<float>(0.25f, 0.75f));
    }
    EXPECT_EQ(ox::test::repairSplitFanVertices(*mesh), 0);
}

TEST_F(MeshRepairManifoldTest, ClosedAndOpenFansAreManifold)
{
    struct Row {
        const char* name;
        std::vector<int> faces;
    };
    // In the open fan, (0, 3, 4) and (0, 1, 2) have no edge in common until (0, 2, 3) links them,
    // so all faces of a vertex have to be looked at before a fan counts as separate.
    const Row rows[] = {
        {"closed fan", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}},
        {"open fan starting mid-way", {0, 3, 4, 0, 1, 2, 0, 2, 3}},
        {"single face", {0, 2, 1}},
    };
    for (const Row& row : rows) {
        auto mesh = makeRepairMesh(manifoldConePositions(1), row.faces);
        const ox::oxVertexBuffer* before = mesh->getVertexBuffer();
        ::testing::internal::CaptureStdout();
        oxMeshRepair::RemoveNonManifoldVertices(mesh.get(), true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "case " << row.name;
        EXPECT_EQ(repairMeshIndices(*mesh), row.faces) << "case " << row.name;
        // With nothing to split, the mesh still holds the same vertex buffer object, not an equal
        // copy.
        EXPECT_EQ(mesh->getVertexBuffer(), before) << "case " << row.name;
    }
}

TEST_F(MeshRepairManifoldTest, AThirdFaceOnAnEdgeGetsItsOwnCopyOfTheEdge)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4},
                               {true, false, 1, 0});
    mesh->getVertexBuffer()->TCoord2(0, 1) = Wm4::Vector2<float>(0.5f, 0.5f);
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveNonManifoldEdges(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of nonManifold edge detected : 1");
    // The first two faces keep the edge 0-1. The third gets 5 and 6, appended as copies of 0 and
    // 1, while its corner 4 is not on the edge and stays.
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 1, 0, 3, 5, 6, 4}));
    const ox::oxVertexBuffer& vb = *mesh->getVertexBuffer();
    ASSERT_EQ(vb.GetVertexQuantity(), 7);
    EXPECT_EQ(vb.Position3(5), ManifoldVec3(0, 0, 0));
    EXPECT_EQ(vb.Position3(6), ManifoldVec3(1, 0, 0));
    EXPECT_EQ(vb.TCoord2(0, 6), Wm4::Vector2<float>(0.5f, 0.5f));
    EXPECT_EQ(ox::test::repairOverusedEdges(*mesh), 0);

    // Without a faulty edge the report says 0, with no line break.
    auto tidy = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveNonManifoldEdges(tidy.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of nonManifold edge detected : 0");
    EXPECT_EQ(repairMeshIndices(*tidy), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tidy->getVertexBuffer()->GetVertexQuantity(), 3);
}

TEST_F(MeshRepairManifoldTest, RandomSoupsEndManifoldWithTheirFacesInPlace)
{
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // A fixed seed for each round makes a failure repeatable; the messages name it.
        std::mt19937 random(seed);
        const int vertexCount = 12 + int(random() % 30);
        // 10 to 99 faces on 12 to 41 vertices, so many edges and vertices end up shared by chance.
        const int faceCount = 10 + int(random() % 90);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        std::vector<ManifoldVec3> positions;
        for (int i = 0; i < vertexCount; ++i)
            positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        std::vector<int> faces;
        // Corners are drawn independently, so a face can repeat a vertex, and the repairs have to
        // cope with that too.
        for (int i = 0; i < faceCount * 3; ++i)
            faces.push_back(int(random() % unsigned(vertexCount)));
        auto mesh = makeRepairMesh(positions, faces);

        // Edges go first: once an edge has at most two faces, the fans around a vertex are plain
        // chains or rings that the second repair can tell apart. The checks run after both, so
        // they also show that the second brings no overused edge back.
        oxMeshRepair::RemoveNonManifoldEdges(mesh.get(), false);
        oxMeshRepair::RemoveNonManifoldVertices(mesh.get(), false);

        // A bad index stops the test here, since the checks below look vertices up by these
        // indices.
        ASSERT_TRUE(ox::test::repairIndicesInRange(*mesh)) << "seed " << seed;
        EXPECT_EQ(ox::test::repairOverusedEdges(*mesh), 0) << "seed " << seed;
        EXPECT_EQ(ox::test::repairSplitFanVertices(*mesh), 0) << "seed " << seed;
        // Only vertex copies were made: every corner stays where it was.
        const std::vector<int> after = repairMeshIndices(*mesh);
        ASSERT_EQ(after.size(), faces.size()) << "seed " << seed;
        const ox::oxVertexBuffer& vb = *mesh->getVertexBuffer();
        // Vertex numbers may differ after copying, so corners are compared by position, and
        // exactly, as a copy has the same floats.
        for (size_t i = 0; i < faces.size(); ++i)
            ASSERT_EQ(vb.Position3(after[i]), positions[size_t(faces[i])]) << "seed " << seed << " corner " << i;
    }
}

} // namespace
