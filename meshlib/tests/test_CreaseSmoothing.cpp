/*
 * Tests how SmoothenNormals shares or splits vertices according to the crease angle, given in
 * radians, and what normals result. A split shows up as a higher vertex count in the mesh's new
 * buffer, so most checks count vertices before looking at directions. Degenerate triangles and a
 * mesh without normals cover the edge cases.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

int smoothedVertices(const MeshData& data, float angle)
{
    auto mesh = test::makeGeometry(data);
    oxMeshProcessing::SmoothenNormals(*mesh, angle);
    return mesh->getVertexBuffer()->GetVertexQuantity();
}

TEST(CreaseSmoothing, CubeSplitsAtSharpAnglesAndStaysWholeAtWideOnes)
{
    MeshData cube;
    test::appendBox(cube, Vec3(-1, -1, -1), Vec3(1, 1, 1));
    // Adjacent cube faces differ by 90 degrees, about 1.57, which is above 0.5. Each of the 8
    // corners splits into one vertex for each of its 3 faces, giving 24.
    auto sharp = test::makeGeometry(cube);
    oxMeshProcessing::SmoothenNormals(*sharp, 0.5f);
    const oxVertexBuffer& split = *sharp->getVertexBuffer();
    ASSERT_EQ(split.GetVertexQuantity(), 24);
    for (int v = 0; v < 24; ++v) {
        const Vec3 n = split.Normal3(v);
        const float largest = std::max({std::abs(n.X()), std::abs(n.Y()), std::abs(n.Z())});
        EXPECT_NEAR(largest, 1.0f, 1e-6f) << "a face normal at vertex " << v;
        // The cube is centred on the origin, so an outward normal has a positive dot product with
        // its position.
        EXPECT_GT(n.Dot(split.Position3(v)), 0.0f) << "pointing out";
    }

    auto wide = test::makeGeometry(cube);
    // At 2.0 the right angles count as smooth and the corners stay whole. Their normals lie on the
    // diagonal only if the three faces weigh the same, however many triangles each has at that
    // corner.
    oxMeshProcessing::SmoothenNormals(*wide, 2.0f);
    const oxVertexBuffer& whole = *wide->getVertexBuffer();
    ASSERT_EQ(whole.GetVertexQuantity(), 8);
    for (int v = 0; v < 8; ++v) {
        Vec3 diagonal = whole.Position3(v);
        diagonal.Normalize();
        EXPECT_NEAR(whole.Normal3(v).Dot(diagonal), 1.0f, 1e-5f) << "vertex " << v;
    }
}

TEST(CreaseSmoothing, OrientationUnusedVerticesAndLayouts)
{
    MeshData pair;
    pair.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.5f, 1, 0), Vec3(0.5f, -1, 0), Vec3(7, 7, 7)};
    // The triangles use edge 0-1 in opposite directions and both face +z, so the angle between
    // them is 0. Vertex 4 belongs to no triangle.
    pair.indices = {0, 1, 2, 1, 0, 3};
    EXPECT_EQ(smoothedVertices(pair, 0.1f), 4) << "consistent triangles share their edge; the unused vertex goes";
    // Now both run from 0 to 1 and face opposite ways. The two ends of the edge are doubled,
    // giving 3 + 3 = 6 vertices.
    pair.indices = {0, 1, 2, 0, 1, 3};
    EXPECT_EQ(smoothedVertices(pair, 3.0f), 6) << "triangles running the same way along the edge never merge";

    auto withoutNormals = test::makeGeometry(pair, false);
    const oxVertexBuffer* before = withoutNormals->getVertexBuffer();
    oxMeshProcessing::SmoothenNormals(*withoutNormals, 1.0f);
    // Without normals the buffer is not even replaced, and the unused fifth vertex survives.
    EXPECT_EQ(withoutNormals->getVertexBuffer(), before);
    EXPECT_EQ(before->GetVertexQuantity(), 5);
}

TEST(CreaseSmoothing, CollinearCornersGiveNoNaN)
{
    // Along a skew line the dot product of a unit direction with itself can
    // round past 1; the flat triangle's corners must not poison the normals
    // it shares.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const Vec3 u(coordinate(random), coordinate(random), coordinate(random));
        MeshData m;
        // The first three points lie on one line through the origin; the cross product puts the
        // fourth off it, so the first triangle has a real area.
        m.positions = {Vec3(0, 0, 0), u, u * 0.37f, u.Cross(Vec3(0.3f, 0.5f, 0.7f))};
        // The second triangle is flat and shares edge 0-1 with the first, so its corner angles
        // feed the same vertices.
        m.indices = {0, 1, 3, 1, 0, 2};
        auto mesh = test::makeGeometry(m);
        oxMeshProcessing::SmoothenNormals(*mesh, 2.0f);
        const oxVertexBuffer& result = *mesh->getVertexBuffer();
        for (int v = 0; v < result.GetVertexQuantity(); ++v) {
            const Vec3 n = result.Normal3(v);
            ASSERT_TRUE(std::isfinite(n.X()) && std::isfinite(n.Y()) && std::isfinite(n.Z()))
                << "trial " << trial << ", vertex " << v;
        }
        // Vertex 0 must still get a unit normal, which only the triangle with area can supply.
        ASSERT_NEAR(result.Normal3(0).Length(), 1.0f, 1e-5f) << "trial " << trial;
    }
}

} // namespace
} // namespace ox
