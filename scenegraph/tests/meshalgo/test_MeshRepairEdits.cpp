/*
 * Covers the single-face and single-vertex operations of oxMeshRepair: looking a face up,
 * computing its normal, adding, removing and inverting faces, flipping a diagonal and merging two
 * vertices. Several tests share one unit square cut along its diagonal 0-2, so their index lists
 * can be read against the same picture. An edit may give the mesh a new index buffer, so indices
 * are read back through the mesh. The last two tests cover the line projection helper and the
 * refusal of an index out of range.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/meshalgo/detail/oxRepairGeometry.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ox::oxMeshRepair;
using ox::test::makeRepairMesh;
using ox::test::repairMeshIndices;
using EditVec3 = Wm4::Vector3<float>;

// Opens the protected edits to the tests.
class EditsRepairAccess : public oxMeshRepair {
public:
    using oxMeshRepair::AddFace;
    using oxMeshRepair::FindOppositFaceVertex;
    using oxMeshRepair::InvertEdgeOnFace;
    using oxMeshRepair::MergeVertex;
    using oxMeshRepair::RemoveFace;
};

class MeshRepairEditsTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Listed anticlockwise as seen from +z, so a face that takes its corners in this order has the
// normal (0, 0, 1).
const std::vector<EditVec3> kEditsSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST_F(MeshRepairEditsTest, RightOrderFindsAFaceInEitherWindingAndNamesTheStoredOne)
{
    auto mesh = makeRepairMesh(kEditsSquare, {0, 1, 2, 0, 2, 3});
    struct Row {
        const char* name;
        int face[3];
        bool found;
        int expected[3];
    };
    // A face given against the stored winding gets its first two corners swapped: (0, 3, 2)
    // becomes (3, 0, 2), a rotation of the stored (0, 2, 3). The result need not start at the
    // stored first corner, and a face that is not found is left as passed.
    const Row rows[] = {
        {"stored as is", {0, 1, 2}, true, {0, 1, 2}}, {"rotation", {2, 0, 1}, true, {2, 0, 1}},
        {"reversed", {1, 0, 2}, true, {0, 1, 2}},     {"reversed rotation", {0, 3, 2}, true, {3, 0, 2}},
        {"absent", {1, 2, 3}, false, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        int face[3] = {row.face[0], row.face[1], row.face[2]};
        EXPECT_EQ(oxMeshRepair::GetRightOrder(face, mesh->getIndexBuffer()), row.found) << "case " << row.name;
        EXPECT_EQ(std::vector<int>(face, face + 3), std::vector<int>(row.expected, row.expected + 3))
            << "case " << row.name;
    }
    int face[3] = {0, 1, 2};
    EXPECT_FALSE(oxMeshRepair::GetRightOrder(face, nullptr));
}

TEST_F(MeshRepairEditsTest, NormalIsUnitOrZeroForAFaceWithoutArea)
{
    auto mesh = makeRepairMesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2});
    const int face[3] = {0, 1, 2};
    // The cross product (0, 0, 6) is divided by its length. The corners need not form a face of
    // the mesh: the two triples below are not in its index buffer.
    EXPECT_EQ(oxMeshRepair::ComputeNormal(face, mesh.get()), EditVec3(0, 0, 1));
    const int repeated[3] = {0, 1, 1};
    EXPECT_EQ(oxMeshRepair::ComputeNormal(repeated, mesh.get()), EditVec3(0, 0, 0));
    const int collinear[3] = {0, 3, 4};
    EXPECT_EQ(oxMeshRepair::ComputeNormal(collinear, mesh.get()), EditVec3(0, 0, 0));
}

TEST_F(MeshRepairEditsTest, OppositeVertexOfAMissingEdgeIsNoVertex)
{
    auto mesh = makeRepairMesh(kEditsSquare, {1, 2, 0, 0, 2, 3});
    // Both faces have the edge 0-2; the answer comes from the first one, (1, 2, 0).
    EXPECT_EQ(EditsRepairAccess::FindOppositFaceVertex(0, 2, mesh.get()), 1);
    EXPECT_EQ(EditsRepairAccess::FindOppositFaceVertex(3, 0, mesh.get()), 2);
    // Vertex 0 exists, so "none" must not be 0.
    EXPECT_EQ(EditsRepairAccess::FindOppositFaceVertex(1, 3, mesh.get()), -1);
}

TEST_F(MeshRepairEditsTest, AddAndRemoveFaceReplaceTheIndexBuffer)
{
    auto mesh = makeRepairMesh(kEditsSquare, {0, 1, 2});
    // Used for its address alone: an unchanged pointer shows that the rejected face caused no
    // rebuild.
    const ox::oxIndexBuffer* before = mesh->getIndexBuffer();
    const int repeated[3] = {0, 0, 3};
    EditsRepairAccess::AddFace(repeated, mesh.get());
    EXPECT_EQ(mesh->getIndexBuffer(), before);

    const int added[3] = {0, 2, 3};
    EditsRepairAccess::AddFace(added, mesh.get());
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_32);

    // These corners run against the stored (0, 1, 2), so removal does not depend on the winding.
    int reversed[3] = {2, 1, 0};
    EditsRepairAccess::RemoveFace(reversed, mesh.get());
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 2, 3}));

    // The last face stays, with a message.
    ::testing::internal::CaptureStdout();
    int last[3] = {0, 2, 3};
    EditsRepairAccess::RemoveFace(last, mesh.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Empty trimesh ''\n");
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 2, 3}));
}

TEST_F(MeshRepairEditsTest, DiagonalFlipKeepsWindingsAndCompletesAMissingHalf)
{
    auto both = makeRepairMesh(kEditsSquare, {0, 1, 2, 0, 2, 3});
    const int quad[4] = {0, 1, 2, 3};
    EditsRepairAccess::InvertEdgeOnFace(quad, both.get());
    // The diagonal 0-2 becomes 1-3 by one corner change per face: 2 turns into 3 in the first and
    // 0 into 1 in the second, so slots and windings stay.
    EXPECT_EQ(repairMeshIndices(*both), (std::vector<int>{0, 1, 3, 1, 2, 3}));

    auto half = makeRepairMesh(kEditsSquare, {0, 2, 3});
    EditsRepairAccess::InvertEdgeOnFace(quad, half.get());
    const std::vector<int> faces = repairMeshIndices(*half);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(std::vector<int>(faces.begin(), faces.begin() + 3), (std::vector<int>{1, 2, 3}));
    const int addedFace[3] = {faces[3], faces[4], faces[5]};
    EXPECT_EQ(oxMeshRepair::ComputeNormal(addedFace, half.get()), EditVec3(0, 0, 1));
}

TEST_F(MeshRepairEditsTest, InvertingTwiceRestoresTheWindingsAndMergeMeetsHalfway)
{
    auto mesh = makeRepairMesh(kEditsSquare, {0, 1, 2, 0, 2, 3});
    oxMeshRepair::InvertNormal(mesh.get());
    // Inverting swaps the first two corners of a face, so the second call undoes the first
    // exactly, down to the starting corner.
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{1, 0, 2, 2, 0, 3}));
    oxMeshRepair::InvertFaceNormal(mesh.get());
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 0, 2, 3}));

    EditsRepairAccess::MergeVertex(0, 2, mesh.get());
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(0), EditVec3(0.5f, 0.5f, 0));
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(2), EditVec3(0.5f, 0.5f, 0));
}

TEST_F(MeshRepairEditsTest, ProjectionOntoALineOfOnePointWritesNoFoot)
{
    EditVec3 foot(7, 7, 7);
    // With both line points equal there is no direction to project along, so the largest float
    // comes back in place of a parameter and foot keeps its old value.
    EXPECT_EQ(ox::detail::projectPointOnLine({1, 1, 1}, {1, 1, 1}, {0, 0, 0}, foot), 3.4028235e38f);
    EXPECT_EQ(foot, EditVec3(7, 7, 7));
    // The result is the position along the line as a fraction of its length: 1.5 / 2 = 0.75.
    EXPECT_FLOAT_EQ(ox::detail::projectPointOnLine({0, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, foot), 0.75f);
    EXPECT_EQ(foot, EditVec3(1.5f, 0, 0));
}

TEST_F(MeshRepairEditsTest, AMeshWithAnIndexPastItsVerticesIsLeftAlone)
{
    // Index 9 is past the last vertex, 3. The four repairs below log this four times in all and
    // change nothing, not even welding with a tolerance larger than the square.
    auto mesh = makeRepairMesh(kEditsSquare, {0, 1, 2, 0, 2, 9});
    const std::vector<int> before = repairMeshIndices(*mesh);
    ox::test::oxTestLogCapture log;
    oxMeshRepair::RemoveDegeneratedFaces(mesh.get(), false);
    oxMeshRepair::RemoveNonManifoldEdges(mesh.get(), false);
    oxMeshRepair::RemoveFlipFace(mesh.get(), false);
    oxMeshRepair::WeldVertices(mesh.get(), false, 10.0f);
    EXPECT_EQ(log.count("an index outside the vertex buffer"), 4);
    EXPECT_EQ(repairMeshIndices(*mesh), before);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 4);
    EXPECT_TRUE(oxMeshRepair::FindBoundary(mesh.get()).empty());
}

} // namespace
