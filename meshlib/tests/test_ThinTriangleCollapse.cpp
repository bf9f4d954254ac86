#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <cmath>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

struct Collapsed {
    int vertices;
    int triangles;
    std::string output;
};

Collapsed collapse(oxTriMesh& mesh)
{
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    oxMeshProcessing::CollapseThinTriangles(mesh);
    std::cout.rdbuf(previous);
    return {mesh.getVertexBuffer()->GetVertexQuantity(), mesh.getIndexBuffer()->GetIndexQuantity() / 3, captured.str()};
}

TEST(ThinTriangleCollapse, WellShapedMeshesStayAndColoursShowTheResult)
{
    const MeshData sphere = test::icosphere(2);
    auto mesh = test::makeColouredMesh(sphere);
    const Collapsed result = collapse(*mesh);
    EXPECT_EQ(result.vertices, int(sphere.positions.size()));
    EXPECT_EQ(result.triangles, int(sphere.indices.size() / 3));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 5).R(), 1.0f);
    EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 5).G(), 0.2f);

    auto withNormals = test::makeGeometry(sphere);
    collapse(*withNormals);
    EXPECT_FALSE(withNormals->getVertexBuffer()->GetAttributes().HasNormal()) << "normals are dropped";
}

TEST(ThinTriangleCollapse, ASliverPairCollapsesOnceToTheMidpoint)
{
    // A hexagonal bipyramid whose top apex is split into two vertices 0.02
    // apart (7 and 8), joined by two slivers.
    MeshData m;
    for (int k = 0; k < 6; ++k)
        m.positions.emplace_back(std::cos(float(k) * 1.0471976f), std::sin(float(k) * 1.0471976f), 0.0f);
    m.positions.emplace_back(0.0f, 0.0f, -1.0f);
    m.positions.emplace_back(0.01f, 0.0f, 1.0f);
    m.positions.emplace_back(-0.01f, 0.0f, 1.0f);
    for (uint32_t k = 0; k < 6; ++k)
        m.indices.insert(m.indices.end(), {6, (k + 1) % 6, k});
    m.indices.insert(m.indices.end(), {7, 0, 1, 7, 1, 2, 7, 2, 3, 8, 3, 4, 8, 4, 5, 8, 5, 0, 0, 7, 8, 7, 3, 8});
    auto mesh = test::makeColouredMesh(m);
    const Collapsed result = collapse(*mesh);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.vertices, 8);
    EXPECT_EQ(result.triangles, 12);
    const Vec3 survivor = mesh->getVertexBuffer()->Position3(7);
    EXPECT_LT((survivor - Vec3(0, 0, 1)).Length(), 1e-6f) << "the smaller index survives at the midpoint";
    EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 7).B(), 1.0f);
    EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 0).R(), 1.0f);
}

TEST(ThinTriangleCollapse, EndsSharingAThirdNeighbourStay)
{
    // A closed mesh around the non-face cycle A-B-C: a cap of four
    // triangles around N and one around S close it above and below. The
    // short edge A-B has the opposite vertices N and S (valence 4 each), but
    // A and B also share C, so collapsing it would pinch the surface.
    MeshData m;
    m.positions = {Vec3(-0.005f, 0, 0), Vec3(0.005f, 0, 0),      Vec3(0, 1.2f, 0),
                   Vec3(0, 0.4f, 1),    Vec3(0.7f, 0.9f, 0.5f),  Vec3(-0.7f, 0.9f, 0.5f),
                   Vec3(0, 0.4f, -1),   Vec3(0.7f, 0.9f, -0.5f), Vec3(-0.7f, 0.9f, -0.5f)};
    enum : uint32_t { A, B, C, N, M1, M2, S, Q1, Q2 };
    m.indices = {N, A, B, N, B,  M1, N, M1, M2, N, M2, A,  M1, B, C, M1, C,  M2, M2, C, A,
                 S, B, A, S, Q1, B,  S, Q2, Q1, S, A,  Q2, Q1, C, B, Q1, Q2, C,  Q2, A, C};
    auto mesh = test::makeColouredMesh(m);
    const Collapsed result = collapse(*mesh);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.vertices, 9);
    EXPECT_EQ(result.triangles, 14);
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, v).B(), 0.2f) << "vertex " << v << " collapsed";
}

TEST(ThinTriangleCollapse, ValenceThreeAndOpenEdgesAreLeft)
{
    // A thin tetrahedron: every vertex has valence 3.
    MeshData tetrahedron;
    tetrahedron.positions = {Vec3(0, 0, 0), Vec3(0.01f, 0, 0), Vec3(0.5f, 1, 0), Vec3(0.5f, 0.3f, 1)};
    tetrahedron.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto closed = test::makeColouredMesh(tetrahedron);
    EXPECT_EQ(collapse(*closed).triangles, 4);

    // An open strip of slivers: its short edges lie on the boundary or lead
    // to it, and nothing may read a missing second triangle.
    MeshData strip = test::grid(6);
    for (Vec3& p : strip.positions)
        p = Vec3(p.X(), p.Y() * 0.02f, 0.0f);
    auto open = test::makeColouredMesh(strip);
    const Collapsed result = collapse(*open);
    EXPECT_LE(result.triangles, int(strip.indices.size() / 3));
    const oxIndexBuffer& indices = *open->getIndexBuffer();
    for (int i = 0; i < indices.GetIndexQuantity(); ++i)
        ASSERT_LT(indices[i], result.vertices);
}

} // namespace
} // namespace ox
