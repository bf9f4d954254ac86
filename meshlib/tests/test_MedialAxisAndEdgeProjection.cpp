#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ox {
namespace {

using dftest::Vec3;

// A grid of n x n quads of side `size` at height z, centred at (cx, 0),
// facing +z or (flipped) -z.
void maAppendSheet(test::MeshData& m, int n, float size, float cx, float z, bool flipped)
{
    const uint32_t base = uint32_t(m.positions.size());
    const test::MeshData g = test::grid(n, size);
    for (const Vec3& p : g.positions)
        m.positions.emplace_back(p.X() - size * 0.5f + cx, p.Y() - size * 0.5f, z);
    for (size_t i = 0; i < g.indices.size(); i += 3) {
        if (flipped)
            m.indices.insert(m.indices.end(), {base + g.indices[i], base + g.indices[i + 2], base + g.indices[i + 1]});
        else
            m.indices.insert(m.indices.end(), {base + g.indices[i], base + g.indices[i + 1], base + g.indices[i + 2]});
    }
}

// Two facing sheets 0.1 apart (a thin slab seen from inside) and a lone
// sheet far to the side whose rays find nothing.
test::MeshData maSlabAndLoneSheet()
{
    test::MeshData m;
    maAppendSheet(m, 4, 2.0f, 0.0f, 0.1f, false);
    maAppendSheet(m, 4, 2.0f, 0.0f, 0.0f, true);
    maAppendSheet(m, 2, 1.0f, 10.0f, 0.0f, false);
    return m;
}

TEST(MedialAxis, ASlabsFacesMeetAtTheMiddlePlane)
{
    auto mesh = test::makeColouredMesh(maSlabAndLoneSheet());
    oxMeshProcessing::ComputeMedialAxis(*mesh, 1.0f, nullptr);
    const oxVertexBuffer& vb = *mesh->getVertexBuffer();
    for (int v = 0; v < 50; ++v) {
        EXPECT_NEAR(vb.Position3(v).Z(), 0.05f, 1e-5f) << "vertex " << v;
        EXPECT_EQ(vb.Color3(0, v), Wm4::ColorRGB(0.2f, 1.0f, 0.2f)) << "vertex " << v;
    }
    // The lone sheet never meets a wall: it takes a quarter step each time.
    float travelled = 0.0f, step = 1.0f;
    for (int k = 0; k < 10; ++k, step *= 0.95f)
        travelled += step * 0.25f;
    for (int v = 50; v < vb.GetVertexQuantity(); ++v) {
        EXPECT_NEAR(vb.Position3(v).Z(), -travelled, 1e-4f) << "vertex " << v;
        EXPECT_EQ(vb.Color3(0, v), Wm4::ColorRGB(0.2f, 0.2f, 1.0f)) << "vertex " << v;
    }
}

TEST(MedialAxis, ADistantReferenceGluesNothing)
{
    auto alone = test::makeColouredMesh(maSlabAndLoneSheet());
    auto referenced = test::makeColouredMesh(maSlabAndLoneSheet());
    auto far = dftest::plainMesh(dftest::boxMesh(Vec3(100, 100, 100), Vec3(101, 101, 101)));
    const oxSurfacicDistanceField reference(far.get());
    oxMeshProcessing::ComputeMedialAxis(*alone, 1.0f, nullptr);
    oxMeshProcessing::ComputeMedialAxis(*referenced, 1.0f, &reference);
    for (int v = 0; v < alone->getVertexBuffer()->GetVertexQuantity(); ++v) {
        EXPECT_EQ(referenced->getVertexBuffer()->Position3(v), alone->getVertexBuffer()->Position3(v)) << v;
        EXPECT_EQ(referenced->getVertexBuffer()->Color3(0, v), alone->getVertexBuffer()->Color3(0, v)) << v;
    }
}

TEST(MedialAxis, ALayoutWithoutColoursOnlyMoves)
{
    auto mesh = dftest::plainMesh(maSlabAndLoneSheet());
    oxMeshProcessing::ComputeMedialAxis(*mesh, 1.0f, nullptr);
    EXPECT_FALSE(mesh->getVertexBuffer()->GetAttributes().HasColor(0));
    EXPECT_NEAR(mesh->getVertexBuffer()->Position3(0).Z(), 0.05f, 1e-5f);
}

// --- edge projection --------------------------------------------------------

// A roof z = -0.5 |x| over [-2, 2]^2 with its crease along the y axis.
oxPointer<oxTriMesh> epRoof(float slope)
{
    test::MeshData m;
    m.positions = {Vec3(-2, -2, -2 * slope), Vec3(0, -2, 0), Vec3(2, -2, -2 * slope),
                   Vec3(-2, 2, -2 * slope),  Vec3(0, 2, 0),  Vec3(2, 2, -2 * slope)};
    m.indices = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    return dftest::plainMesh(m);
}

// A flat quad at z = 0.5 whose diagonal (0, 2) crosses the crease; its
// boundary edges (0, 1) and (3, 2) cross it too.
oxPointer<oxTriMesh> epQuad(float half)
{
    test::MeshData m;
    m.positions = {Vec3(-half, -half, 0.5f), Vec3(half, -half, 0.5f), Vec3(half, half, 0.5f), Vec3(-half, half, 0.5f)};
    m.indices = {0, 1, 2, 0, 2, 3};
    return test::makeColouredMesh(m);
}

TEST(EdgeProjection, AnEdgeAcrossACreaseSplitsOnceOntoTheCrease)
{
    auto roof = epRoof(0.5f);
    oxSurfacicDistanceField field(roof.get());
    field.setSurfaceOffset(0.5f);
    auto quad = epQuad(1.0f);
    ASSERT_TRUE(oxSurfacicDistanceFieldTestAccess::projectOnEdges(field, *quad));
    // Only the shared diagonal: the boundary edges are left whole.
    ASSERT_EQ(quad->GetTriangleQuantity(), 4);
    ASSERT_EQ(quad->getVertexBuffer()->GetVertexQuantity(), 5);
    const Vec3 added = quad->getVertexBuffer()->Position3(4);
    EXPECT_NEAR(added.X(), 0.0f, 0.01f);
    EXPECT_NEAR(added.Y(), 0.0f, 0.01f);
    // On the surface, within the hundredth of the offset by which a ray may
    // take the plane of the neighbouring face near the crease.
    EXPECT_NEAR(added.Z(), -0.5f * std::fabs(added.X()), 0.005f) << "on the surface";
    EXPECT_EQ(quad->getVertexBuffer()->Color3(0, 4), Wm4::ColorRGB(0, 1, 1));
    EXPECT_EQ(quad->getVertexBuffer()->Color3(0, 0), Wm4::ColorRGB(1, 0.2f, 0));
}

TEST(EdgeProjection, FlatAndShortEdgesStayWhole)
{
    struct Row {
        const char* name;
        float slope, half;
    };
    const Row rows[] = {{"flat surface", 0.0f, 1.0f}, {"short edge", 0.5f, 0.001f}};
    for (const Row& row : rows) {
        auto roof = epRoof(row.slope);
        oxSurfacicDistanceField field(roof.get());
        field.setSurfaceOffset(0.5f);
        auto quad = epQuad(row.half);
        ASSERT_TRUE(oxSurfacicDistanceFieldTestAccess::projectOnEdges(field, *quad)) << row.name;
        EXPECT_EQ(quad->GetTriangleQuantity(), 2) << "case " << row.name;
        EXPECT_EQ(quad->getVertexBuffer()->GetVertexQuantity(), 4) << "case " << row.name;
    }
}

TEST(EdgeProjection, RefusesAZeroOffset)
{
    auto roof = epRoof(0.5f);
    oxSurfacicDistanceField field(roof.get());
    field.setSurfaceOffset(0.0f);
    auto quad = epQuad(1.0f);
    const oxIndexBuffer* before = quad->getIndexBuffer();
    EXPECT_FALSE(oxSurfacicDistanceFieldTestAccess::projectOnEdges(field, *quad));
    EXPECT_EQ(quad->getIndexBuffer(), before);
}

} // namespace
} // namespace ox
