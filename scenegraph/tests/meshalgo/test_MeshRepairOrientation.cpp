/*
 * Checks how oxMeshRepair turns faces until a mesh is wound consistently, largely on a closed cube
 * with some faces reversed. The cube makes the outcome measurable: the winding check shows that
 * neighbours agree, and a signed volume of +6 that they agree on the outward side. Parts are
 * judged one by one, and faces belong to the same part when edges connect them. Two further tests
 * cover a face folded over its neighbour and a soup that has to be stitched before it can be
 * oriented.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using ox::oxMeshRepair;
using ox::test::makeRepairMesh;
using ox::test::repairCubeFaces;
using ox::test::repairCubePositions;
using ox::test::repairMeshIndices;
using OrientVec3 = Wm4::Vector3<float>;

class MeshRepairOrientationTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

void flipOrientFace(std::vector<int>& faces, int face)
{
    // Swapping two corners reverses the winding: (0, 1, 5) becomes (1, 0, 5).
    std::swap(faces[size_t(face) * 3], faces[size_t(face) * 3 + 1]);
}

// Each face rotated to start at its smallest corner: equal lists mean the
// same faces with the same windings.
std::vector<int> orientWindings(std::vector<int> faces)
{
    for (size_t i = 0; i + 2 < faces.size(); i += 3) {
        // Rotation keeps the winding, so (2, 0, 1) turns into (0, 1, 2) while the reversed (1, 0,
        // 2) ends as (0, 2, 1). The strict comparison lets the loop stop when the smallest corner
        // is repeated.
        while (faces[i] > faces[i + 1] || faces[i] > faces[i + 2])
            std::rotate(faces.begin() + long(i), faces.begin() + long(i) + 1, faces.begin() + long(i) + 3);
    }
    return faces;
}

TEST_F(MeshRepairOrientationTest, ACubeWithAnyOneFaceFlippedEndsOutward)
{
    for (int flipped = 0; flipped < 12; ++flipped) {
        std::vector<int> faces = repairCubeFaces();
        flipOrientFace(faces, flipped);
        auto mesh = makeRepairMesh(repairCubePositions(), faces);
        oxMeshRepair::RemoveFlipFace(mesh.get(), false);
        EXPECT_TRUE(ox::test::repairConsistentlyWound(*mesh)) << "flipped face " << flipped;
        // Needed beside the winding check, which a cube turned wholly inward would pass as well.
        EXPECT_NEAR(ox::test::repairSignedVolume(*mesh), 6.0, 1e-5) << "flipped face " << flipped;
    }
}

TEST_F(MeshRepairOrientationTest, AConsistentPartKeepsItsSide)
{
    struct Row {
        const char* name;
        bool inward;
        const char* changed;
    };
    // The inward cube reports 11 changes although its windings compare equal below, so the number
    // is not the net difference between input and result.
    const Row rows[] = {{"outward", false, "0"}, {"inward", true, "11"}};
    for (const Row& row : rows) {
        auto mesh = makeRepairMesh(repairCubePositions(), repairCubeFaces());
        if (row.inward)
            oxMeshRepair::InvertNormal(mesh.get());
        const std::vector<int> before = repairMeshIndices(*mesh);
        ::testing::internal::CaptureStdout();
        oxMeshRepair::RemoveFlipFace(mesh.get(), true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string(" Remove Flip face algorithm :\nNumber of unconnex part :1\n Number of face changed : ") +
                      row.changed + "\n")
            << "case " << row.name;
        // A face written from another corner still counts as unchanged, but the faces must keep
        // their order.
        EXPECT_EQ(orientWindings(repairMeshIndices(*mesh)), orientWindings(before)) << "case " << row.name;
    }
}

TEST_F(MeshRepairOrientationTest, EachPartIsTurnedFromItsOwnViewPoint)
{
    // A large cube holding a small one, each with one face flipped, after a
    // first face without area: a view point taken from that face, or from the
    // bound of the whole mesh, would sit inside the small cube.
    std::vector<OrientVec3> positions;
    // Vertices 0 to 7 are the large cube and 8 to 15 the small one inside it; 16 to 18 lie on one
    // line.
    for (const OrientVec3& p : repairCubePositions())
        positions.push_back(p * 4.0f);
    for (const OrientVec3& p : repairCubePositions({1.5f, 1.5f, 1.5f}))
        positions.push_back(p);
    positions.insert(positions.end(), {{2, 2, 2}, {2.1f, 2, 2}, {2.2f, 2, 2}});
    for (int smallFlipped : {0, 5, 11}) {
        std::vector<int> faces = {16, 17, 18};
        std::vector<int> big = repairCubeFaces();
        flipOrientFace(big, 3);
        std::vector<int> small = repairCubeFaces(8);
        flipOrientFace(small, smallFlipped);
        // The slices below rely on this order and on the repair keeping it: indices 0 to 2 are the
        // flat face, 3 to 38 the 12 small faces, and the rest the large cube.
        faces.insert(faces.end(), small.begin(), small.end());
        faces.insert(faces.end(), big.begin(), big.end());
        auto mesh = makeRepairMesh(positions, faces);

        ::testing::internal::CaptureStdout();
        oxMeshRepair::RemoveFlipFace(mesh.get(), true);
        const std::string report = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(report.find("Number of unconnex part :3\n"), std::string::npos) << report;

        const std::vector<int> after = repairMeshIndices(*mesh);
        EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 3), (std::vector<int>{16, 17, 18}));
        auto smallPart = makeRepairMesh(positions, std::vector<int>(after.begin() + 3, after.begin() + 39));
        auto bigPart = makeRepairMesh(positions, std::vector<int>(after.begin() + 39, after.end()));
        EXPECT_NEAR(ox::test::repairSignedVolume(*smallPart), 6.0, 1e-4) << "small flipped " << smallFlipped;
        // Four times the size makes 64 times the volume: 6 * 64 = 384.
        EXPECT_NEAR(ox::test::repairSignedVolume(*bigPart), 384.0, 1e-3) << "small flipped " << smallFlipped;
        EXPECT_TRUE(ox::test::repairConsistentlyWound(*mesh)) << "small flipped " << smallFlipped;
    }
}

TEST_F(MeshRepairOrientationTest, FacesSharingOnlyAVertexAreSeparateParts)
{
    // The faces meet at vertex 0 but have no edge in common, hence two parts.
    auto mesh = makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 1, 2, 0, 3, 4});
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveFlipFace(mesh.get(), true);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Number of unconnex part :2\n"), std::string::npos) << report;
    // A lone face is seen from its own side and stays as it is.
    EXPECT_EQ(repairMeshIndices(*mesh), (std::vector<int>{0, 1, 2, 0, 3, 4}));
}

TEST_F(MeshRepairOrientationTest, AFoldedFaceIsMirroredAcrossItsSharedEdge)
{
    // Vertex 3 lies inside face (0, 1, 2), in its plane: face (1, 0, 3) is folded onto it.
    auto mesh = makeRepairMesh({{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 0.5f, 0}}, {0, 1, 2, 1, 0, 3});
    ::testing::internal::CaptureStdout();
    // The shared edge lies on y = 0, so mirroring takes vertex 3 from y = 0.5 to -0.5. With the
    // same corner order, (1, 0, 3) then faces +z like its neighbour.
    oxMeshRepair::RemoveOverlap(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of overlap found : 1\n");
    EXPECT_LT((mesh->getVertexBuffer()->Position3(3) - OrientVec3(1, -0.5f, 0)).Length(), 1e-6f);

    // Unfolded now: a second pass finds nothing.
    ::testing::internal::CaptureStdout();
    oxMeshRepair::RemoveOverlap(mesh.get(), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Number of overlap found : 0\n");
}

TEST_F(MeshRepairOrientationTest, CoincidentSoupIsStitchedAndOriented)
{
    // A cube as a soup of separate triangles, some wound inward: duplicates
    // removed, it becomes one closed part that the orientation repair turns
    // outward.
    const std::vector<OrientVec3> corners = repairCubePositions();
    std::vector<int> cube = repairCubeFaces();
    for (int face : {2, 7, 9})
        flipOrientFace(cube, face);
    std::vector<OrientVec3> soup;
    std::vector<int> faces;
    for (int corner : cube) {
        // A new vertex for each corner gives 36 vertices, so no two triangles have an edge in
        // common yet.
        faces.push_back(int(soup.size()));
        soup.push_back(corners[size_t(corner)]);
    }
    auto mesh = makeRepairMesh(soup, faces);
    // Has to come before the orientation repair, which works through shared edges and would
    // otherwise see 12 lone faces. The 36 vertices fall back to the 8 cube corners.
    oxMeshRepair::RemoveDuplicatedVertices(mesh.get(), false);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 8);
    oxMeshRepair::RemoveFlipFace(mesh.get(), false);
    EXPECT_TRUE(oxMeshRepair::FindBoundary(mesh.get()).empty());
    EXPECT_TRUE(ox::test::repairConsistentlyWound(*mesh));
    EXPECT_NEAR(ox::test::repairSignedVolume(*mesh), 6.0, 1e-5);
}

} // namespace
