/*
 * Checks the tables that oxMeshProperties derives from a mesh: edges, valency, normals and
 * curvature. Each test builds a geometry, wraps it in an oxMeshProperties and asks for a table,
 * which is computed when its accessor is called. The edge tables are compared with rows written by
 * hand, the others with known shapes such as a flat grid, a sphere and a cylinder.
 * RecomputeNormals, which writes into the vertex buffer, is checked against the table of a new
 * oxMeshProperties.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;
// Stands in t1 for an edge that has only one triangle.
constexpr uint32_t kNone = tEdge::kNoTriangle;

// One case of the edge test. An empty vertexEdges means that this table is not compared, not that
// it should be empty.
struct EdgeRow {
    const char* name;
    MeshData mesh;
    std::vector<tEdge> edges;
    std::vector<std::vector<uint32_t>> vertexEdges;
};

// Compares the fields in order, so an edge stored as (1, 0) differs from (0, 1), and swapped
// triangles differ too.
bool operator==(const tEdge& a, const tEdge& b)
{
    return a.v0 == b.v0 && a.v1 == b.v1 && a.t0 == b.t0 && a.t1 == b.t1;
}

// Makes a mesh from bare indices. The positions are only a fixed scatter, since the edge tables
// depend on the indices alone; vertices that no triangle uses are allowed.
MeshData soup(std::vector<uint32_t> indices, int vertices)
{
    MeshData m;
    for (int i = 0; i < vertices; ++i)
        m.positions.emplace_back(float(i), float(i * i % 7), float(i % 3));
    m.indices = std::move(indices);
    return m;
}

TEST(MeshProperties, EdgeTablesFollowTriangleOrder)
{
    // Triangles 4, 7 and 9 share edge (0, 1); the others are filler.
    std::vector<uint32_t> three;
    // The apexes are 6, 9 and 11, so the three triangles have no edge in common but (0, 1), and
    // the filler on 20 to 22 stays clear of them.
    for (int t = 0; t < 10; ++t) {
        if (t == 4 || t == 7 || t == 9)
            three.insert(three.end(), {0u, 1u, uint32_t(2 + t)});
        else
            three.insert(three.end(), {20u, 21u, 22u});
    }
    // Edges are numbered as the triangles' sides first meet them, with the lower vertex first. In
    // the second case triangle (2, 1, 3) finds side (1, 2) already there as edge 1 and enters
    // itself as t1, then adds (1, 3) and (2, 3). In the loop case triangle (0, 0, 1) meets edge
    // (0, 1) twice, so t0 and t1 are both 0.
    const std::vector<EdgeRow> rows = {
        {"single triangle", soup({0, 1, 2}, 3), {{0, 1, 0, kNone}, {1, 2, 0, kNone}, {0, 2, 0, kNone}},
         {{2, 0}, {1, 0}, {1, 2}}},
        {"shared edge", soup({0, 1, 2, 2, 1, 3}, 4),
         {{0, 1, 0, kNone}, {1, 2, 0, 1}, {0, 2, 0, kNone}, {1, 3, 1, kNone}, {2, 3, 1, kNone}},
         {}},
        {"loop edge", soup({0, 0, 1}, 2), {{0, 0, 0, kNone}, {0, 1, 0, 0}}, {{1, 0, 0}, {1}}},
        {"unused vertex", soup({0, 1, 2}, 4), {{0, 1, 0, kNone}, {1, 2, 0, kNone}, {0, 2, 0, kNone}},
         {{2, 0}, {1, 0}, {1, 2}, {}}},
    };
    for (const EdgeRow& row : rows) {
        auto geometry = test::makeGeometry(row.mesh);
        oxMeshProperties properties(geometry.get());
        const tEdgeProperty& table = properties.edges();
        ASSERT_TRUE(table.built) << row.name;
        ASSERT_EQ(table.edges.size(), row.edges.size()) << row.name;
        for (size_t e = 0; e < row.edges.size(); ++e)
            EXPECT_TRUE(table.edges[e] == row.edges[e]) << row.name << " edge " << e;
        if (!row.vertexEdges.empty()) {
            EXPECT_EQ(table.vertexEdges, row.vertexEdges) << row.name;
        }
    }
    auto many = test::makeGeometry(soup(three, 23));
    oxMeshProperties properties(many.get());
    // Goes through triangleEdges because the edge's number depends on the filler before it; side 0
    // of triangle 4 is (0, 1).
    const tEdge& shared = properties.edges().edges[properties.edges().triangleEdges[4][0]];
    EXPECT_EQ(shared.t0, 4u);
    EXPECT_EQ(shared.t1, 9u) << "the first triangle stays, the last one ends in t1";

    auto single = test::makeGeometry(soup({0, 1, 2}, 3));
    oxMeshProperties first(single.get());
    EXPECT_EQ(first.edges().triangleEdges[0], (std::array<uint32_t, 3>{0, 1, 2}));
}

TEST(MeshProperties, ValencyNormalsAndUntouchedTables)
{
    auto sphere = test::makeGeometry(test::icosphere(2));
    oxMeshProperties properties(sphere.get());
    // Has to come before a call to curvature(), which would fill the table; pCurvature() hands it
    // out as it stands.
    EXPECT_TRUE(properties.pCurvature()->values.empty()) << "never computed by a look";
    const auto& edges = properties.edges();
    // Sets count a neighbour once, however many edges lead to it, which gives a valency worked out
    // independently of the table.
    std::vector<std::set<uint32_t>> neighbours(sphere->getVertexBuffer()->GetVertexQuantity());
    for (const tEdge& e : edges.edges) {
        neighbours[e.v0].insert(e.v1);
        neighbours[e.v1].insert(e.v0);
    }
    const auto& valency = properties.vertexValency().values;
    for (size_t v = 0; v < neighbours.size(); ++v)
        EXPECT_EQ(valency[v], neighbours[v].size());

    auto flat = test::makeGeometry(test::grid(6));
    oxMeshProperties plane(flat.get());
    for (const Vec3& n : plane.vertexNormals().values)
        EXPECT_NEAR((n - Vec3(0, 0, 1)).Length(), 0.0f, 1e-5f);
    for (const Vec3& n : plane.triangleNormals().values)
        EXPECT_NEAR((n - Vec3(0, 0, 1)).Length(), 0.0f, 1e-5f);

    MeshData lonely = test::grid(1);
    // The extra vertex is appended last, so back() in the tables below is its entry. With no
    // triangle around it there is nothing to average, and the results must be exact zeros rather
    // than NaN.
    lonely.positions.emplace_back(5.0f, 5.0f, 5.0f);
    auto withLonely = test::makeGeometry(lonely);
    oxMeshProperties lonelyProperties(withLonely.get());
    EXPECT_EQ(lonelyProperties.vertexNormals().values.back(), Vec3(0, 0, 0));
    EXPECT_EQ(lonelyProperties.curvature().values.back().curvature1, 0.0f);
    EXPECT_EQ(lonelyProperties.curvature().values.back().curvature2, 0.0f);
}

TEST(MeshProperties, RecomputedNormalsReplaceTheOldOnes)
{
    auto geometry = test::makeGeometry(test::noisy(test::icosphere(2), 0.01f, 3));
    oxVertexBuffer& buffer = *geometry->getVertexBuffer();
    // Long, wrong normals are put in first: if the old value were added to or averaged in, (7, -3,
    // 1) would bend the result visibly.
    for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
        buffer.Normal3(v) = Vec3(7.0f, -3.0f, 1.0f);
    oxMeshProcessing::RecomputeNormals(*geometry);
    std::vector<Vec3> once;
    for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
        once.push_back(buffer.Normal3(v));
    oxMeshProcessing::RecomputeNormals(*geometry);
    oxMeshProperties fresh(geometry.get());
    for (int v = 0; v < buffer.GetVertexQuantity(); ++v) {
        EXPECT_EQ(buffer.Normal3(v), once[size_t(v)]) << "a second call recomputes, it does not add";
        EXPECT_NEAR((buffer.Normal3(v) - fresh.vertexNormals().values[size_t(v)]).Length(), 0.0f, 1e-6f);
        // On a near-unit sphere about the origin, position and outward normal almost coincide, so
        // the product is close to 1; an inward normal would make it negative.
        EXPECT_GT(buffer.Normal3(v).Dot(buffer.Position3(v)), 0.9f);
    }
}

// The sampled fit reads each face's slope as if it held over the whole
// disk of the shortest edge, while a face's slope holds at its circumcentre:
// on regular meshes the magnitudes come out about a quarter low, so they are
// checked within 35 %, and the structure (umbilic sphere, flat axis of the
// cylinder) tightly.
TEST(MeshProperties, CurvaturesOfASphereAndACylinder)
{
    const float r = 2.0f;
    auto sphere = test::makeGeometry(test::icosphere(3, r));
    oxMeshProperties onSphere(sphere.get());
    const auto& sphereCurvatures = onSphere.curvature().values;
    for (size_t v = 0; v < sphereCurvatures.size(); ++v) {
        const tCurvature& c = sphereCurvatures[v];
        SCOPED_TRACE(testing::Message() << "vertex " << v << " normal " << onSphere.vertexNormals().values[v].X());
        // With r = 2 the expected magnitude is 0.5 and the band 0.175, so 0.325 to 0.675 passes.
        // The absolute value leaves the sign convention open.
        EXPECT_NEAR(std::fabs(c.curvature1), 1.0f / r, 0.35f / r);
        EXPECT_NEAR(std::fabs(c.curvature2), 1.0f / r, 0.35f / r);
        EXPECT_NEAR(c.curvature1, c.curvature2, 0.25f / r) << "every direction bends alike, within the sampling noise";
        // curvature1 is the one of smaller magnitude, which is why the cylinder below has its zero
        // there and 1 / r in curvature2.
        EXPECT_LE(std::fabs(c.curvature1), std::fabs(c.curvature2));
    }
    auto tube = test::makeGeometry(test::cylinder(64, 16, r, 4.0f));
    oxMeshProperties onTube(tube.get());
    const auto& tubeCurvatures = onTube.curvature().values;
    // Away from the open rims.
    for (size_t v = 64 * 4; v < 64 * 12; ++v) {
        EXPECT_NEAR(tubeCurvatures[v].curvature1, 0.0f, 0.1f / r) << v;
        EXPECT_NEAR(std::fabs(tubeCurvatures[v].curvature2), 1.0f / r, 0.35f / r) << v;
        // A principal direction has no sense of its own, so +z and -z are both accepted.
        EXPECT_NEAR(std::fabs(tubeCurvatures[v].direction1.Z()), 1.0f, 0.05f) << "straight along the axis";
    }
}

} // namespace
} // namespace ox
