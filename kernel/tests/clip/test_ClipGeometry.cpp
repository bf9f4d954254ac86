#include "kernel/clip/clipData.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace clip::test {
namespace {

using Vec = Wm4::Vector3<float>;
using kyd::test::ClipTestMesh;

using ClipSet = kyd::test::ClipTestSet;

ox::oxPointer<ox::oxGeometry> clipped(const ox::oxGeometry* geometry, const PEqCNF& planes)
{
    return ClipGeometry(geometry, planes, nullptr, nullptr);
}

// Every point of every triangle is kept by the set (within a tolerance).
bool allKept(const ox::oxGeometry& geometry, const PEqCNF& planes)
{
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    for (int t = 0; t < geometry.GetTriangleQuantity(); ++t) {
        int v[3];
        if (!geometry.GetTriangle(t, v[0], v[1], v[2]))
            return false;
        const Vec centroid = (vertices->Position3(v[0]) + vertices->Position3(v[1]) + vertices->Position3(v[2])) / 3.0f;
        const Plane* plane = planes.planes;
        for (uint32_t g = 0; g < planes.groupCount; ++g) {
            bool kept = false;
            for (uint32_t k = 0; k < planes.groupSizes[g]; ++k) {
                const Plane& p = plane[k];
                kept = kept || p[0] * centroid[0] + p[1] * centroid[1] + p[2] * centroid[2] + p[3] > -1e-6f;
            }
            if (!kept)
                return false;
            plane += planes.groupSizes[g];
        }
    }
    return true;
}

TEST(ClipGeometry, UnitCubeKeepsTheAnalyticArea)
{
    const ClipTestMesh cube = kyd::test::makeBox(Vec(0, 0, 0), Vec(1, 1, 1));
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        std::vector<Plane> planes;
        double area;
    };
    const Case cases[] = {
        {"half by one plane", {1}, {Plane(1, 0, 0, -0.5f)}, 3.0},
        {"quarter removed by a group of two", {2}, {Plane(1, 0, 0, -0.5f), Plane(0, 1, 0, -0.5f)}, 4.5},
        {"six-plane box",
         {1, 1, 1, 1, 1, 1},
         {Plane(1, 0, 0, -0.25f), Plane(-1, 0, 0, 0.75f), Plane(0, 1, 0, -0.25f), Plane(0, -1, 0, 2),
          Plane(0, 0, 1, 1), Plane(0, 0, -1, 0.5f)},
         0.625},
    };
    for (const bool shortIndices : {false, true}) {
        const ox::oxPointer<ox::oxGeometry> source = cube.geometry(shortIndices);
        for (const Case& c : cases) {
            ClipSet set(c.sizes, c.planes);
            const ox::oxPointer<ox::oxGeometry> result = clipped(source.get(), set);
            ASSERT_NE(result, nullptr) << "case " << c.name;
            // Whatever the source's index type, the result has 32-bit indices.
            EXPECT_EQ(result->getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_32) << "case " << c.name;
            EXPECT_NEAR(kyd::test::geometryArea(*result), c.area, 1e-5) << "case " << c.name << " short "
                                                                         << shortIndices;
            EXPECT_TRUE(allKept(*result, set)) << "case " << c.name;
            const ox::oxVertexBuffer* vertices = result->getVertexBuffer();
            for (int k = 0; k < vertices->GetVertexQuantity(); ++k)
                EXPECT_NEAR(vertices->Normal3(k).Length(), 1.0f, 1e-5f) << "case " << c.name << " vertex " << k;
            EXPECT_TRUE(CheckTriangles(source.get(), set, nullptr, nullptr)) << "case " << c.name;
        }
    }
}

TEST(ClipGeometry, KeptWholeSharesTheBuffersAndRemovedGivesNull)
{
    const ox::oxPointer<ox::oxGeometry> cube = kyd::test::makeBox(Vec(0, 0, 0), Vec(1, 1, 1)).geometry();
    ClipSet keepAll({1}, {Plane(1, 0, 0, 1)});
    const ox::oxPointer<ox::oxGeometry> whole = clipped(cube.get(), keepAll);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getVertexBuffer(), cube->getVertexBuffer());
    EXPECT_EQ(whole->getIndexBuffer(), cube->getIndexBuffer());

    // The cube's face x = 0 lies on the plane: points on a plane are removed.
    ClipSet removeAll({1}, {Plane(-1, 0, 0, 0)});
    EXPECT_EQ(clipped(cube.get(), removeAll), nullptr);
    EXPECT_FALSE(CheckTriangles(cube.get(), removeAll, nullptr, nullptr));

    ClipSet none({}, {});
    EXPECT_TRUE(CheckTriangles(cube.get(), none, nullptr, nullptr));
    EXPECT_EQ(clipped(nullptr, keepAll), nullptr);
    EXPECT_FALSE(CheckTriangles(nullptr, keepAll, nullptr, nullptr));
    EXPECT_EQ(CheckSpatial(cube.get(), none), 1);
}

// One triangle with three different normals, cut by planes in several ways.
TEST(ClipGeometry, PiecesOfACutTriangleCarryInterpolatedNormals)
{
    ClipTestMesh triangle;
    triangle.positions = {Vec(0, 0, 0), Vec(2, 0, 0), Vec(0, 2, 0)};
    Vec n0(0, 0, 1), n1(1, 0, 1), n2(0, 1, 1);
    n1.Normalize();
    n2.Normalize();
    triangle.normals = {n0, n1, n2};
    triangle.indices = {0, 1, 2};
    const ox::oxPointer<ox::oxGeometry> source = triangle.geometry();

    // x > 1 keeps the corner at P1: one piece of three points, the midpoint
    // of P0 P1 among them.
    ClipSet corner({1}, {Plane(1, 0, 0, -1)});
    ox::oxPointer<ox::oxGeometry> result = clipped(source.get(), corner);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetTriangleQuantity(), 1);
    const ox::oxVertexBuffer* vertices = result->getVertexBuffer();
    bool sawMidpoint = false;
    for (int k = 0; k < vertices->GetVertexQuantity(); ++k) {
        if (vertices->Position3(k) == Vec(1, 0, 0)) {
            Vec expected = (n0 + n1) * 0.5f;
            expected.Normalize();
            EXPECT_NEAR((vertices->Normal3(k) - expected).Length(), 0.0f, 1e-5f);
            sawMidpoint = true;
        }
    }
    EXPECT_TRUE(sawMidpoint);

    // A vertex on the only plane counts as removed: with the others kept the
    // triangle comes out cut, as four points two of which lie at that vertex.
    ClipSet throughP0({1}, {Plane(1, 1, 0, 0)});
    result = clipped(source.get(), throughP0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getVertexBuffer()->GetVertexQuantity(), 4);
    EXPECT_EQ(result->GetTriangleQuantity(), 2);
    EXPECT_NEAR(kyd::test::geometryArea(*result), 2.0, 1e-6);
    // ... and with the others removed it is removed whole.
    ClipSet awayFromP0({1}, {Plane(-1, -1, 0, 0)});
    EXPECT_EQ(clipped(source.get(), awayFromP0), nullptr);
}

TEST(ClipGeometry, PiecesOfATriangleWithoutAreaTakeTheNearestCornerNormal)
{
    ClipTestMesh sliver;
    sliver.positions = {Vec(0, 0, 0), Vec(2, 0, 0), Vec(4, 0, 0)};
    sliver.normals = {Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 0, 0)};
    sliver.indices = {0, 1, 2};
    const ox::oxPointer<ox::oxGeometry> source = sliver.geometry();
    ClipSet set({1}, {Plane(1, 0, 0, -1.5f)});
    const ox::oxPointer<ox::oxGeometry> result = clipped(source.get(), set);
    ASSERT_NE(result, nullptr);
    const ox::oxVertexBuffer* vertices = result->getVertexBuffer();
    for (int k = 0; k < vertices->GetVertexQuantity(); ++k) {
        const Vec p = vertices->Position3(k), n = vertices->Normal3(k);
        EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << "vertex " << k;
        const Vec expected = p[0] < 3.0f ? Vec(0, 1, 0) : Vec(1, 0, 0);
        EXPECT_EQ(n, expected) << "vertex at x = " << p[0];
    }
}

// A triangle across the corner of a removed quarter: its pieces on both
// sides of the first plane meet vertex to vertex, the group's later plane
// dividing their shared edge for both.
TEST(ClipGeometry, QuarterCutPiecesShareTheirDivisionPoints)
{
    ClipTestMesh triangle;
    triangle.positions = {Vec(-1, -1, 0), Vec(3, -1, 0), Vec(-1, 3, 0)};
    triangle.normals = {Vec(0, 0, 1), Vec(0, 0, 1), Vec(0, 0, 1)};
    triangle.indices = {0, 1, 2};
    const ox::oxPointer<ox::oxGeometry> source = triangle.geometry();
    ClipSet quarter({2}, {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0)});
    const ox::oxPointer<ox::oxGeometry> result = clipped(source.get(), quarter);
    ASSERT_NE(result, nullptr);
    // The whole triangle has area 8, the removed quarter (x <= 0, y <= 0) 1.
    EXPECT_NEAR(kyd::test::geometryArea(*result), 7.0, 1e-5);
    // The kept pieces both hold the corner (0, 0): on the x > 0 side the
    // division point of the edge x = 0 was inserted.
    const ox::oxVertexBuffer* vertices = result->getVertexBuffer();
    int atCorner = 0;
    for (int k = 0; k < vertices->GetVertexQuantity(); ++k)
        atCorner += vertices->Position3(k) == Vec(0, 0, 0);
    EXPECT_EQ(atCorner, 2);
}

} // namespace
} // namespace clip::test
