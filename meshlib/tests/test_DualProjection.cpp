/*
 * Tests that oxMeshProcessing::DualProjection moves vertices in place towards one target point per
 * triangle. With normals, each target acts as a plane its triangle's corners are fitted to;
 * without them, each triangle's centroid is to land on its target, which takes a linear solve that
 * can fail. The tests build a small mesh, list targets in triangle order, make the call and read
 * the positions back for comparison. A call that returns false must leave the positions as they
 * were.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// Copies the positions out, so a snapshot taken before a later call keeps its old values.
std::vector<Vec3> vertexPositions(const oxTriMesh& mesh)
{
    std::vector<Vec3> p;
    const oxVertexBuffer& buffer = *mesh.getVertexBuffer();
    for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
        p.push_back(buffer.Position3(v));
    return p;
}

void expectNear(const Vec3& a, const Vec3& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.X(), b.X(), tolerance) << what;
    EXPECT_NEAR(a.Y(), b.Y(), tolerance) << what;
    EXPECT_NEAR(a.Z(), b.Z(), tolerance) << what;
}

// With every normal along z the planes fix only z = 0.5. The expected x and y show that the
// freedom left over is settled by the mean of the targets around the vertex.
TEST(DualProjection, PlaneFitOnAFlatPatchMovesToTheMeanTargets)
{
    const MeshData patch = test::grid(3);
    auto mesh = test::makeGeometry(patch);
    const size_t triangles = patch.indices.size() / 3;
    std::vector<Vec3> points;
    for (size_t t = 0; t < triangles; ++t)
        points.push_back(Vec3(0.1f * float(t), 0.05f * float(t % 4), 0.5f));
    const std::vector<Vec3> normals(triangles, Vec3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(oxMeshProcessing::DualProjection(*mesh, points, normals));
    // Each target is added to all three corners of its triangle. A vertex used by triangles 0 and
    // 1 alone would be expected at the mean of (0, 0, 0.5) and (0.1, 0.05, 0.5), which is (0.05,
    // 0.025, 0.5).
    std::vector<Vec3> mean(patch.positions.size(), Vec3(0, 0, 0));
    std::vector<int> count(patch.positions.size(), 0);
    for (size_t t = 0; t < triangles; ++t)
        for (int c = 0; c < 3; ++c) {
            mean[patch.indices[3 * t + size_t(c)]] += points[t];
            ++count[patch.indices[3 * t + size_t(c)]];
        }
    const auto moved = vertexPositions(*mesh);
    for (size_t v = 0; v < moved.size(); ++v)
        expectNear(moved[v], mean[v] / float(count[v]), 1e-5f, "vertex " + std::to_string(v));
}

TEST(DualProjection, PlaneFitPutsACubeCornerOnItsCorner)
{
    MeshData corner;
    corner.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(5, 5, 5)};
    corner.indices = {0, 1, 2, 0, 2, 3, 0, 3, 1};
    auto mesh = test::makeGeometry(corner);
    // The targets lie on the planes x = 1, y = 1 and z = 1, which meet at (1, 1, 1). Their plain
    // mean is about (0.53, 0.5, 0.53), so a result that only averaged would miss the corner.
    const std::vector<Vec3> points = {Vec3(1.0f, 0.3f, 0.2f), Vec3(0.1f, 1.0f, 0.4f), Vec3(0.5f, 0.2f, 1.0f)};
    const std::vector<Vec3> normals = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    ASSERT_TRUE(oxMeshProcessing::DualProjection(*mesh, points, normals));
    const auto moved = vertexPositions(*mesh);
    expectNear(moved[0], Vec3(1, 1, 1), 1e-5f, "the corner");
    expectNear(moved[4], Vec3(5, 5, 5), 0.0f, "a vertex without triangles stays");

    // All-zero normals constrain nothing; short target vectors are refused.
    auto still = test::makeGeometry(corner);
    ASSERT_TRUE(oxMeshProcessing::DualProjection(*still, points, std::vector<Vec3>(3, Vec3(0, 0, 0))));
    EXPECT_EQ(vertexPositions(*still), vertexPositions(*test::makeGeometry(corner)));
    // The mesh has three triangles, so two normals, or two points with or without normals, are one
    // too few. The comparison after these calls is exact: a refusal may not move anything.
    EXPECT_FALSE(oxMeshProcessing::DualProjection(*still, points, std::vector<Vec3>(2, Vec3(0, 0, 1))));
    EXPECT_FALSE(oxMeshProcessing::DualProjection(*still, std::vector<Vec3>(2, Vec3(0, 0, 1)), normals));
    EXPECT_FALSE(oxMeshProcessing::DualProjection(*still, std::vector<Vec3>(2, Vec3(0, 0, 1))));
    EXPECT_EQ(vertexPositions(*still), vertexPositions(*test::makeGeometry(corner)));
}

// Four centroids determine four vertices: their sum S equals the sum of the vertices, and each
// vertex is S minus three times the centroid of the face opposite it. Shifting all the targets
// therefore has one exact answer, the shifted tetrahedron.
TEST(DualProjection, CentroidFitMovesAShiftedTetrahedronByTheShift)
{
    MeshData tetrahedron;
    tetrahedron.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    tetrahedron.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto mesh = test::makeGeometry(tetrahedron);
    const Vec3 shift(0.25f, -0.5f, 2.0f);
    std::vector<Vec3> points;
    for (size_t t = 0; t < 4; ++t) {
        Vec3 c(0, 0, 0);
        for (int k = 0; k < 3; ++k)
            c += tetrahedron.positions[tetrahedron.indices[3 * t + size_t(k)]];
        points.push_back(c / 3.0f + shift);
    }
    // Starts as the opposite of the expected result, so the check passes only if the call inside
    // the lambda assigns it.
    bool ok = false;
    const std::string output = test::printedBy([&] { ok = oxMeshProcessing::DualProjection(*mesh, points); });
    ASSERT_TRUE(ok) << output;
    EXPECT_EQ(output.rfind("matrix built\n", 0), 0u) << output;
    EXPECT_NE(output.find("init done, solving"), std::string::npos) << output;
    const auto moved = vertexPositions(*mesh);
    for (size_t v = 0; v < 4; ++v)
        expectNear(moved[v], tetrahedron.positions[v] + shift, 1e-4f, "vertex " + std::to_string(v));
}

// One centroid equation cannot determine three vertices, so there is no unique solution to move
// to. The output goes straight from the matrix message to "done", without the "init done, solving"
// of a successful run.
TEST(DualProjection, CentroidFitOfALoneTriangleFailsAndLeavesTheMesh)
{
    MeshData triangle;
    triangle.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    triangle.indices = {0, 1, 2};
    auto mesh = test::makeGeometry(triangle);
    bool ok = true;
    const std::string output =
        test::printedBy([&] { ok = oxMeshProcessing::DualProjection(*mesh, {Vec3(3.0f, 3.0f, 3.0f)}); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, "matrix built\ndone\n");
    EXPECT_EQ(vertexPositions(*mesh), triangle.positions);
}

} // namespace
} // namespace ox
