/*
 * Runs the passes that tidy a mesh: welding, dropping degenerate faces, unused vertices and
 * duplicates, and smoothing normals. Since dropping a vertex renumbers those behind it, the tests
 * compare whole index lists together with the vertex count. Where the other channels matter,
 * vertices are stamped with their old number before the pass, and expectCleanupMarker then tells
 * which old vertex a new one came from.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ox::oxMeshRepair;
using ox::test::makeRepairMesh;
using ox::test::oxTestMeshLayout;
using ox::test::repairMeshIndices;
using ox::test::repairMeshPositions;
using CleanVec3 = Wm4::Vector3<float>;

class MeshRepairCleanupTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

const oxTestMeshLayout kCleanupRichLayout{true, true, 1, 1};

// Every channel of vertex i carries values derived from its own marker.
void markCleanupVertex(ox::oxVertexBuffer& vb, int i, float marker)
{
    // The normal is the same for all vertices, so it cannot tell them apart; expectCleanupMarker
    // leaves it out, which also lets it serve after smoothing has rewritten the normals.
    vb.Normal3(i) = CleanVec3(0, 0, 1);
    vb.TCoord2(0, i) = Wm4::Vector2<float>(marker, marker + 0.5f);
    vb.Color4(0, i) = Wm4::ColorRGBA(marker, 0.25f, 0.5f, 1.0f);
    vb.Tangent3(i) = CleanVec3(marker, 1, 0);
}

void expectCleanupMarker(const ox::oxVertexBuffer& vb, int i, float marker, const std::string& what)
{
    // Compared exactly, because the values should be carried over unchanged, not averaged like a
    // welded position.
    EXPECT_EQ(vb.TCoord2(0, i), Wm4::Vector2<float>(marker, marker + 0.5f)) << what;
    EXPECT_EQ(vb.Color4(0, i), Wm4::ColorRGBA(marker, 0.25f, 0.5f, 1.0f)) << what;
    EXPECT_EQ(vb.Tangent3(i), CleanVec3(marker, 1, 0)) << what;
}

TEST_F(MeshRepairCleanupTest, WeldingCollapsesShortEdgesAndKeepsEveryChannel)
{
    // A strip of two faces whose vertices 1 and 2 lie 0.001 apart.
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {1, 0.001f, 0}, {0, 1, 0}, {2, 1, 0}},
                               {0, 1, 3, 1, 2, 4, 2, 4, 3}, kCleanupRichLayout);
    for (int i = 0; i < 5; ++i)
        markCleanupVertex(*mesh->getVertexBuffer(), i, float(i));
    oxMeshRepair::WeldVertices(mesh.get(), false, 0.01f);

    // The middle face (1, 2, 4) becomes (1, 1, 4) and is dropped. With vertex 2 gone, old 3 and 4
    // become 2 and 3, which turns (1, 4, 3) into (1, 3, 2).
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 1, 3, 2}));
    const ox::oxVertexBuffer& vb = *mesh->getVertexBuffer();
    ASSERT_EQ(vb.GetVertexQuantity(), 4);
    EXPECT_NEAR(vb.Position3(1).Y(), 0.0005f, 1e-7f); // the midpoint
    // The survivors keep their own channels; vertex 2 was absorbed by 1.
    expectCleanupMarker(vb, 0, 0.0f, "vertex 0");
    expectCleanupMarker(vb, 1, 1.0f, "vertex 1");
    expectCleanupMarker(vb, 2, 3.0f, "old vertex 3");
    expectCleanupMarker(vb, 3, 4.0f, "old vertex 4");
}

TEST_F(MeshRepairCleanupTest, WeldingOnlyJoinsVerticesSharingAnEdge)
{
    // Two separate faces touching at one point (vertices 0 and 3).
    auto mesh =
        makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 1, 2, 3, 4, 5});
    // Vertices 0 and 3 coincide, well within the tolerance, yet no face edge joins them, so both
    // stay. RemoveDuplicatedVertices goes by position instead.
    oxMeshRepair::WeldVertices(mesh.get(), false, 0.1f);
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 6);

    // Tolerance 0 merges nothing but still drops an unused vertex.
    auto spare = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2});
    oxMeshRepair::WeldVertices(spare.get(), false, 0.0f);
    EXPECT_EQ(repairMeshIndices(*spare), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(spare->getVertexBuffer()->GetVertexQuantity(), 3);
}

TEST_F(MeshRepairCleanupTest, AMeshOfDegenerateFacesEndsEmpty)
{
    // Welding collapses the one small face completely (the unused far vertex
    // makes the bound large).
    auto tiny = makeRepairMesh({{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}, {10, 10, 10}}, {0, 1, 2});
    ::testing::internal::CaptureStdout();
    // The empty-mesh line is printed although the report flag is false. The vertices go too, the
    // far one included, since no face is left to use them.
    oxMeshRepair::WeldVertices(tiny.get(), false, 0.01f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Empty trimesh\n");
    EXPECT_TRUE(repairMeshIndices(*tiny).empty());
    EXPECT_EQ(tiny->getVertexBuffer()->GetVertexQuantity(), 0);

    // Both faces repeat a corner, 0 in the first and 2 in the second. The empty-mesh line comes
    // before the count.
    auto flat = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1, 2, 1, 2});
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveDegeneratedFaces(flat.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Empty trimesh\nNumber of degenerated face removed: 2\n");
    EXPECT_TRUE(repairMeshIndices(*flat).empty());
}

TEST_F(MeshRepairCleanupTest, DegenerateMeansARepeatedCornerNotAFlatFace)
{
    // Face (0, 1, 2) has no area, as its corners lie on the x axis at 0, 1 and 2, but they are
    // three different vertices, so it stays. Face (0, 1, 1) goes for its repeated index.
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 1, 0, 1, 3});
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveDegeneratedFaces(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of degenerated face removed: 1\n");
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 0, 1, 3}));
}

TEST_F(MeshRepairCleanupTest, IsolatedVerticesGoAndTheOthersKeepOrderAndChannels)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {8, 8, 8}, {0, 1, 0}}, {4, 0, 2}, kCleanupRichLayout);
    for (int i = 0; i < 5; ++i)
        markCleanupVertex(*mesh->getVertexBuffer(), i, float(i));
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveIsolateVertices(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of isolate vertex removed : 2\n");
    // Vertices 1 and 3 are unused. Old 0, 2 and 4 become 0, 1 and 2, so the face (4, 0, 2) reads
    // (2, 0, 1) and keeps its winding.
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(repairMeshPositions(*mesh), (std::vector<CleanVec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    expectCleanupMarker(*mesh->getVertexBuffer(), 1, 2.0f, "old vertex 2");
    expectCleanupMarker(*mesh->getVertexBuffer(), 2, 4.0f, "old vertex 4");
}

TEST_F(MeshRepairCleanupTest, DuplicatesShareTheFirstVertexOfTheirExactPosition)
{
    // The smallest float above 1: even a tiny tolerance in the comparison would join vertex 5 to
    // vertex 1.
    const float nextUp = std::nextafter(1.0f, 2.0f);
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {nextUp, 0, 0}},
                               {0, 1, 2, 3, 4, 5}, kCleanupRichLayout);
    for (int i = 0; i < 6; ++i)
        markCleanupVertex(*mesh->getVertexBuffer(), i, float(i));
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveDuplicatedVertices(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of duplicated vertex removed : 2\n");
    // -0 equals 0; the next float up is another position.
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 0, 1, 3}));
    ASSERT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 4);
    // Vertex 4 had the same position with marker 4; its channels are lost and those of vertex 1
    // stand.
    expectCleanupMarker(*mesh->getVertexBuffer(), 1, 1.0f, "first of position (1, 0, 0)");
    expectCleanupMarker(*mesh->getVertexBuffer(), 3, 5.0f, "next float up");
}

TEST_F(MeshRepairCleanupTest, SmoothingAveragesTheNeighboursNormalsAndKeepsTheRest)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2}, kCleanupRichLayout);
    ox::oxVertexBuffer& before = *mesh->getVertexBuffer();
    for (int i = 0; i < 4; ++i)
        markCleanupVertex(before, i, float(i));
    before.Normal3(0) = CleanVec3(1, 0, 0);
    before.Normal3(1) = CleanVec3(0, 1, 0);
    before.Normal3(2) = CleanVec3(0, 0, 1);
    oxMeshRepair::NormalSmoothing(mesh.get());

    const ox::oxVertexBuffer& vb = *mesh->getVertexBuffer();
    const float s = 1.0f / std::sqrt(2.0f);
    // A vertex gets the normalised sum of its neighbours' old normals, its own left out: for
    // vertex 0, (0, 1, 0) + (0, 0, 1) gives (0, s, s). Results must not feed into later vertices,
    // or vertex 1 would pick up the new normal of 0. Vertex 3 has no neighbour and ends with a
    // zero normal.
    const CleanVec3 expected[] = {{0, s, s}, {s, 0, s}, {s, s, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((vb.Normal3(i) - expected[i]).Length(), 0.0f, 1e-6f) << "vertex " << i;
        expectCleanupMarker(vb, i, float(i), "vertex " + std::to_string(i));
    }
    // Unlike the passes above, smoothing keeps a vertex that no face uses.
    EXPECT_EQ(vb.Position3(3), CleanVec3(5, 5, 5));
}

} // namespace
