/*
 * Checks the faces that close a solid where clip planes cut it open, mostly by comparing their
 * total area with a value worked out independently. Fixed cases use areas known by hand, random
 * cuts of ellipsoids use the convex hull of the mesh's edge crossings, and a perforated plate
 * covers many holes in one section. Area alone would not notice a face turned the wrong way, so
 * the fixed cases also pass through a shared check of normals and winding.
 */
#include "kernel/clip/clipData.h"
#include "kernel/clip/clipSectionFaces.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace clip::test {
namespace {

using Vec = Wm4::Vector3<float>;
using kyd::test::ClipTestMesh;
using kyd::test::makeBox;
using kyd::test::makeTube;

using ClipSet = kyd::test::ClipTestSet;

// Puts several solids into one mesh, so that a single cut yields several separate or nested
// outlines.
ClipTestMesh joined(std::initializer_list<ClipTestMesh> parts)
{
    ClipTestMesh mesh;
    for (const ClipTestMesh& part : parts)
        mesh.append(part);
    return mesh;
}

double regularPolygonArea(float radius, int sides)
{
    // Sums one triangle per side, each r * r * sin(2 pi / sides) / 2. A true circle's area would
    // not do: for radius 1 and 32 sides this gives about 3.121 instead of 3.142, a gap far above
    // the test's tolerance.
    return 0.5 * sides * double(radius) * double(radius) * std::sin(2.0 * M_PI / sides);
}

// Every vertex normal is -n/|n| of one of the planes, and every triangle
// faces the way of its vertices' normal.
void expectFacesTowardsTheRemovedSide(const ox::oxGeometry& faces, const std::vector<Plane>& planes,
                                      const char* name)
{
    const ox::oxVertexBuffer* vertices = faces.getVertexBuffer();
    EXPECT_EQ(vertices->GetAttributes().GetNormalChannels(), 3) << "case " << name;
    EXPECT_EQ(vertices->GetAttributes().GetTCoordChannels(0), 0) << "case " << name;
    EXPECT_EQ(faces.getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_32) << "case " << name;
    for (int k = 0; k < vertices->GetVertexQuantity(); ++k) {
        const Vec n = vertices->Normal3(k);
        // With several planes the vertex does not tell which one it came from, so a match with any
        // of them is enough.
        const bool fromAPlane = std::any_of(planes.begin(), planes.end(), [&](const Plane& p) {
            Vec expected(-p[0], -p[1], -p[2]);
            expected.Normalize();
            return (n - expected).Length() < 1e-6f;
        });
        EXPECT_TRUE(fromAPlane) << "case " << name << " vertex " << k;
    }
    for (int t = 0; t < faces.GetTriangleQuantity(); ++t) {
        int a = 0, b = 0, c = 0;
        ASSERT_TRUE(faces.GetTriangle(t, a, b, c));
        const Vec pa = vertices->Position3(a);
        // The cross product points to the side from which the triangle runs counter-clockwise, so
        // a negative dot product means winding and normal disagree.
        const Vec geometric = (vertices->Position3(b) - pa).Cross(vertices->Position3(c) - pa);
        // Points of one wall of a tube lie on one line: their ears have no area.
        EXPECT_GE(geometric.Dot(vertices->Normal3(a)), -1e-6f) << "case " << name << " triangle " << t;
    }
}

TEST(SectionFaces, ClosesTheCutWhereMaterialIsRemoved)
{
    const ClipTestMesh unitBox = makeBox(Vec(0, 0, 0), Vec(1, 1, 1));
    // Stands one unit away from the unit box in y, so the two solids' outlines in the plane x =
    // 0.5 cannot touch.
    ClipTestMesh cracked = makeBox(Vec(0, 2, 0), Vec(1, 3, 1));
    // Drop one triangle of the face y = 2, which the plane x = 0.5 crosses.
    cracked.indices.erase(cracked.indices.begin() + 12, cracked.indices.begin() + 15);
    const double ring = regularPolygonArea(1.0f, 32) - regularPolygonArea(0.5f, 32);
    const Plane midX(1, 0, 0, -0.5f), midY(0, 1, 0, -0.5f), midZ(0, 0, 1, -0.5f);

    struct Case {
        const char* name;
        ClipTestMesh mesh;
        std::vector<uint32_t> sizes;
        std::vector<Plane> planes;
        double area; // 0: no face
        // Used only for a section that is one outline without holes, since just there n points
        // give n - 2 triangles. The box mid-plane crosses four box edges and the diagonals of four
        // faces: 8 points, 6 triangles.
        int points = 0;  // vertices of the single polygon, 0: not checked
        Vec translate = Vec::ZERO;
    };
    // The quarter case keeps x > 0.5 or y > 0.5, so each plane's face survives only where the
    // other plane removes: 0.5 + 0.5 = 1. With two groups both must keep, which leaves the
    // opposite halves and again 1. Three groups leave a quarter of each face, 3 * 0.25 = 0.75. In
    // the crack case the open outline contributes nothing, and the intact box still gives its full
    // 1.
    const Case cases[] = {
        {"box mid-plane", unitBox, {1}, {midX}, 1.0, 8},
        {"box mid-plane, mesh facing inward", unitBox.flipped(), {1}, {midX}, 1.0, 8},
        {"box moved in the world", unitBox, {1}, {Plane(1, 0, 0, -10.5f)}, 1.0, 8, Vec(10, 0, 0)},
        {"plane missing the mesh", unitBox, {1}, {Plane(1, 0, 0, -5)}, 0.0},
        {"touching from the removed side", unitBox, {1}, {Plane(-1, 0, 0, 0)}, 0.0},
        {"tube ring", makeTube(1.0f, 0.5f, 0.0f, 1.0f, 32), {1}, {midZ}, ring},
        {"two solids", joined({unitBox, makeBox(Vec(2, 0, 0), Vec(3, 1, 1))}), {1}, {Plane(0, 0, 1, -0.5f)}, 2.0},
        {"island in a hole",
         joined({makeTube(1.0f, 0.5f, 0.0f, 1.0f, 32), makeTube(0.25f, 0.0f, 0.0f, 1.0f, 32)}),
         {1},
         {midZ},
         ring + regularPolygonArea(0.25f, 32)},
        {"quarter: each plane only outside the other", unitBox, {2}, {midX, midY}, 1.0},
        {"two groups: each plane only where the other keeps", unitBox, {1, 1}, {midX, midY}, 1.0},
        {"three groups", unitBox, {1, 1, 1}, {midX, midY, midZ}, 0.75},
        {"crack drops only its own loop", joined({unitBox, cracked}), {1}, {midX}, 1.0},
    };
    for (const Case& c : cases) {
        ox::oxPointer<ox::oxGeometry> geometry = c.mesh.geometry();
        geometry->editWorldTransform(false).SetTranslate(c.translate);
        ClipSet set(c.sizes, c.planes);
        const ox::oxPointer<ox::oxGeometry> faces = BuildClipFaces(geometry.get(), set, nullptr, nullptr);
        // Zero stands for "no geometry at all": a result with no triangles would fail here too.
        if (c.area == 0.0) {
            EXPECT_EQ(faces, nullptr) << "case " << c.name;
            continue;
        }
        ASSERT_NE(faces, nullptr) << "case " << c.name;
        EXPECT_NEAR(kyd::test::geometryArea(*faces), c.area, 1e-5) << "case " << c.name;
        if (c.points) {
            EXPECT_EQ(faces->getVertexBuffer()->GetVertexQuantity(), c.points) << "case " << c.name;
            EXPECT_EQ(faces->GetTriangleQuantity(), c.points - 2) << "case " << c.name;
        }
        std::vector<Plane> local = c.planes;
        // Shifts the world planes into the mesh's space. A translation leaves the normal alone and
        // changes only the constant: -10.5 + 1 * 10 = -0.5, the middle of the unmoved box.
        for (Plane& p : local)
            p[3] += p[0] * c.translate[0] + p[1] * c.translate[1] + p[2] * c.translate[2];
        expectFacesTowardsTheRemovedSide(*faces, local, c.name);
    }
    EXPECT_EQ(BuildClipFaces(nullptr, midX), nullptr);
    // A set without groups removes nothing, so there is no cut to close.
    ClipSet none({}, {});
    EXPECT_EQ(BuildClipFaces(unitBox.geometry().get(), none, nullptr, nullptr), nullptr);
}

// Area of the convex hull of 2D points (monotone chain).
double hullArea(std::vector<std::pair<double, double>> points)
{
    // The chain needs points ordered by x, then y. Neighbouring triangles report their shared edge
    // twice, and equal points end up side by side here, where they can be dropped.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return 0.0;
    // Positive when the path o, a, b turns left; zero when the three lie on one line.
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Drops the last point while it makes a right turn or lies on a straight line, so only
        // true corners of the lower chain stay.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // Walks back for the upper chain, starting at the second-last point because the last one
    // already ends the lower chain. The bound k + 1 keeps that end point from being popped.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The second chain ends on the starting point, so the first point is stored twice and the sum
    // needs no wrap-around. A unit square leaves k = 5 and four terms, 0 + 1 + 1 + 0, half of
    // which is 1.
    double area = 0.0;
    for (size_t i = 0; i + 1 < k; ++i)
        area += hull[i].first * hull[i + 1].second - hull[i + 1].first * hull[i].second;
    return 0.5 * std::fabs(area);
}

// A plane cuts a convex solid in a convex polygon whose corners lie on mesh edges, so the hull of
// all crossings is the exact section, found without chaining segments or triangulating.
TEST(SectionFaces, ConvexSolidsCutAtRandomGiveTheHullOfTheirEdgeCrossings)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.3f, 2.0f);
    for (int round = 0; round < 30; ++round) {
        const Vec centre(3 * unit(random), 3 * unit(random), 3 * unit(random));
        const Vec radii(size(random), size(random), size(random));
        const ClipTestMesh mesh = kyd::test::makeEllipsoid(centre, radii, 12, 20);
        Vec n(unit(random), unit(random), unit(random));
        n.Normalize();
        const Vec through = centre + Vec(unit(random), unit(random), unit(random)) * 0.25f;
        // The constant makes the plane's value zero at the chosen point, which lies within 0.25 of
        // the centre on each axis.
        const Plane plane(n[0], n[1], n[2], -n.Dot(through));

        // The crossings of the mesh's edges, on the plane's own 2D basis.
        Vec e0 = std::fabs(n[0]) < 0.9f ? Vec::UNIT_X : Vec::UNIT_Y;
        // Removing the part along n and normalizing gives a unit vector in the plane. The axis
        // chosen above is never close to parallel with n, so the remainder cannot vanish. Together
        // with e1 it forms an orthonormal basis, in which 2D areas equal areas in space.
        e0 = (e0 - n * n.Dot(e0));
        e0.Normalize();
        const Vec e1 = n.Cross(e0);
        std::vector<std::pair<double, double>> crossings;
        for (size_t t = 0; t < mesh.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const Vec a = mesh.positions[mesh.indices[t + e]], b = mesh.positions[mesh.indices[t + (e + 1) % 3]];
                const double sa = double(n.Dot(a)) + plane[3], sb = double(n.Dot(b)) + plane[3];
                // A point exactly on the plane counts as not above it. An edge that gets past this
                // test has one value above zero and one not, so sa - sb below cannot be zero.
                if ((sa > 0) == (sb > 0))
                    continue;
                // Interpolates to the point of value zero: sa = 1 and sb = -3 give a quarter of
                // the way from a to b.
                const Vec x = a + (b - a) * float(sa / (sa - sb));
                crossings.emplace_back(double(x.Dot(e0)), double(x.Dot(e1)));
            }
        const double expected = hullArea(crossings);

        const ox::oxPointer<ox::oxGeometry> faces = BuildClipFaces(mesh.geometry().get(), plane);
        ASSERT_NE(faces, nullptr) << "round " << round;
        EXPECT_NEAR(kyd::test::geometryArea(*faces), expected, 1e-4 * std::max(1.0, expected)) << "round " << round;
    }
}

TEST(SectionFaces, PlateHolesAreBridgedAndStayOpen)
{
    const ClipTestMesh plate = kyd::test::makePlateWithHoles(3.0f, 0.2f, 3);
    const ox::oxPointer<ox::oxGeometry> faces = BuildClipFaces(plate.geometry().get(), Plane(0, 0, 1, -0.1f));
    ASSERT_NE(faces, nullptr);
    // Nine holes of one ninth of a 1 x 1 cell each.
    EXPECT_NEAR(kyd::test::geometryArea(*faces), 9.0 - 9.0 / 9.0, 1e-4);
}

} // namespace
} // namespace clip::test
