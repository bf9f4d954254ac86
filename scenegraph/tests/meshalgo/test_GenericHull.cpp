/*
 * Tests the hull that oxGenericHull builds from six depth images, its simplification and its
 * projection back onto the same depths. Scenes are plain functions that answer a ray with a
 * distance, so the depth images are computed analytically and the expected geometry follows by
 * arithmetic. ghRenderCubeMap turns such a scene into cameras, depth faces and matching
 * world-space samples; the tests feed the faces to the hull code and measure the result against
 * the samples. Face order, row order and vertex numbering are shared by the renderer and the
 * assertions, so a change to one must be carried to the other.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxGenericHull.h"
#include "scenegraph/testsupport/oxTestHullChecks.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

using ox::oxCamera;
using ox::oxGenericHull;
using ox::oxPointer;
using ox::oxTriMesh;
using GhVec3 = Wm4::Vector3<float>;
using GhVec3d = Wm4::Vector3<double>;

// Shared by the camera frustum and the depth encoding in ghRenderCubeMap. If the two used
// different values, decoded depths would no longer match the samples.
constexpr double kGhNear = 0.1;
constexpr double kGhFar = 100.0;

// gtest makes a new fixture for each test, so the scene graph is started and ended around each
// body. Smart pointers local to a body are released before TearDown runs; an oxPointer kept as a
// fixture member would outlive the scene graph.
class GenericHullTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Distance along a ray (unit-free: the ray's parameter) to the scene, or
// infinity when it hits nothing.
using GhScene = std::function<double(const GhVec3d& origin, const GhVec3d& direction)>;

// Six square 90-degree cameras at the centre, depths rendered analytically:
// the ray through a pixel centre is R x + U y + D in view units, so its
// parameter is the view depth.
struct GhCubeMap {
    // These references keep the cameras alive. The faces are filled from the raw pointers of the
    // same objects, so hold on to the whole map while its faces are in use.
    std::array<oxPointer<oxCamera>, 6> cameras;
    std::array<oxGenericHull::tDepthFace, 6> faces;
    // Ordered by face, row and column: the sample of pixel (x, y) sits at (face * res + y) * res +
    // x.
    std::vector<GhVec3d> samples; // every depth point, far ones included
};

// Direction and up are perpendicular unit axes, so their cross product is a unit right vector. A
// frustum whose half-width equals its near distance opens 90 degrees, and six of them cover the
// whole sphere around the centre.
GhCubeMap ghRenderCubeMap(const GhVec3& centre, int res, const GhScene& scene)
{
    // Faces run -X, +X, -Z, +Z, -Y, +Y, and the tests find vertices by this order. The two faces
    // that look along Y take an up vector along Z, since an up vector parallel to the view would
    // make the cross product zero.
    const GhVec3 d[6] = {GhVec3(-1, 0, 0), GhVec3(1, 0, 0),  GhVec3(0, 0, -1),
                         GhVec3(0, 0, 1),  GhVec3(0, -1, 0), GhVec3(0, 1, 0)};
    const GhVec3 u[6] = {GhVec3(0, 1, 0), GhVec3(0, 1, 0),  GhVec3(0, 1, 0),
                         GhVec3(0, 1, 0), GhVec3(0, 0, -1), GhVec3(0, 0, 1)};
    GhCubeMap map;
    const double n = kGhNear, f = kGhFar;
    for (int face = 0; face < 6; ++face) {
        const GhVec3 r = d[face].Cross(u[face]);
        map.cameras[size_t(face)] = new oxCamera();
        map.cameras[size_t(face)]->SetFrame(centre, d[face], u[face], r);
        map.cameras[size_t(face)]->SetFrustum(-float(n), float(n), -float(n), float(n), float(n), float(f));
        std::vector<double> depth(size_t(res * res));
        for (int y = 0; y < res; ++y)
            for (int x = 0; x < res; ++x) {
                // Pixel centres mapped into -1..1, without touching the borders: with res 16, x =
                // 0 gives 1/16 - 1 = -0.9375 and x = 15 gives 0.9375. Row 0 is the bottom of the
                // image, as yn runs along the up vector.
                const double xn = (2.0 * x + 1.0) / res - 1.0, yn = (2.0 * y + 1.0) / res - 1.0;
                const GhVec3d ray = GhVec3d(r.X(), r.Y(), r.Z()) * xn +
                                    GhVec3d(u[face].X(), u[face].Y(), u[face].Z()) * yn +
                                    GhVec3d(d[face].X(), d[face].Y(), d[face].Z());
                const GhVec3d origin(centre.X(), centre.Y(), centre.Z());
                // Stops the ray at the far plane. An infinite parameter would turn a zero ray
                // component into NaN in the sample, and would encode as 100.1 / 99.9 = 1.002,
                // outside the depth range.
                const double s = std::min(scene(origin, ray), f);
                // Perspective depth in -1..1: s = 0.1 gives -1, s = 100 gives 1, and a wall at
                // view depth 5 gives 1.00200 - 0.04004 = 0.96196. The curve is flat far from the
                // camera, so a small error in the stored value is a large one in distance.
                depth[size_t(y * res + x)] = (f + n) / (f - n) - 2.0 * f * n / ((f - n) * s);
                map.samples.push_back(origin + ray * s);
            }
        map.faces[size_t(face)] = {map.cameras[size_t(face)].get(), depth};
    }
    return map;
}

// Inside an axis-aligned room: the first wall the ray leaves through.
GhScene ghRoom(const GhVec3d& low, const GhVec3d& high)
{
    // The origin must lie inside the room. Then the wall the ray heads for on each axis gives a
    // positive parameter, and the smallest is the exit. A zero component is skipped, which also
    // avoids a division by zero. From (0.5, 0.2, -0.3) along +X in the off-centre room the result
    // is (5 - 0.5) / 1 = 4.5.
    return [=](const GhVec3d& o, const GhVec3d& dir) {
        double s = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            if (dir[k] > 0.0)
                s = std::min(s, (high[k] - o[k]) / dir[k]);
            else if (dir[k] < 0.0)
                s = std::min(s, (low[k] - o[k]) / dir[k]);
        }
        return s;
    };
}

// The room with a ball in it.
GhScene ghRoomWithBall(const GhVec3d& low, const GhVec3d& high, const GhVec3d& ball, double radius)
{
    const GhScene room = ghRoom(low, high);
    // Captures by value, so the returned scene stays usable after the arguments are gone.
    return [=](const GhVec3d& o, const GhVec3d& dir) {
        const GhVec3d oc = o - ball;
        const double a = dir.Dot(dir), b = oc.Dot(dir), c = oc.Dot(oc) - radius * radius;
        // Discriminant of a t^2 + 2 b t + c = 0. The direction is not unit length, so a stays in
        // the formula and t is in the same units as the room's parameter. From the origin along
        // +X, a ball at (2, 0.5, 0) of radius 1 gives b = -2, c = 3.25, disc = 0.75 and t = 1.134.
        const double disc = b * b - a * c;
        double s = room(o, dir);
        if (disc >= 0.0) {
            const double t = (-b - std::sqrt(disc)) / a;
            // Only the nearer root is used, and only ahead of the origin; a ball behind the ray or
            // around its origin leaves the room's distance in place.
            if (t > 0.0)
                s = std::min(s, t);
        }
        return s;
    };
}

// Largest distance from the centre at which the ray towards p leaves the
// mesh; the mesh is star-shaped around the centre.
double ghHullReach(const std::vector<GhVec3d>& v, const std::vector<int>& t, const GhVec3d& centre, const GhVec3d& p)
{
    // With a unit direction the ray parameter found below is a distance. p must differ from the
    // centre.
    GhVec3d dir = p - centre;
    dir.Normalize();
    // The result stays negative when no triangle lies ahead, so a hole in the mesh fails the
    // caller's comparison with the sample's distance.
    double reach = -1.0;
    for (size_t i = 0; i < t.size(); i += 3) {
        const GhVec3d &a = v[size_t(t[i])], &b = v[size_t(t[i + 1])], &c = v[size_t(t[i + 2])];
        // Moller-Trumbore intersection. The sign of det is not tested, so a triangle counts
        // whichever way it is wound, and the maximum below keeps the outermost crossing.
        const GhVec3d e1 = b - a, e2 = c - a, h = dir.Cross(e2);
        const double det = e1.Dot(h);
        // A ray parallel to the triangle's plane, or a triangle without area, has a det near 0
        // that must not be divided by.
        if (std::abs(det) < 1e-14)
            continue;
        const GhVec3d s = centre - a;
        const double bu = s.Dot(h) / det;
        const GhVec3d q = s.Cross(e1);
        const double bv = dir.Dot(q) / det;
        // Enlarges the triangle slightly, so that rounding cannot lose a ray between two
        // neighbours when it runs through their shared edge.
        const double tol = 1e-7;
        if (bu < -tol || bv < -tol || bu + bv > 1.0 + tol)
            continue;
        reach = std::max(reach, e2.Dot(q) / det);
    }
    return reach;
}

// Triangles wound counter-clockwise seen from outside, as seen from the centre.
int ghTurnedOver(const oxTriMesh& mesh, const GhVec3d& centre)
{
    const std::vector<GhVec3d> v = ox::test::hullPositions(mesh);
    const std::vector<int> t = ox::test::hullIndices(mesh);
    int turned = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
        const GhVec3d a = v[size_t(t[i])] - centre, b = v[size_t(t[i + 1])] - centre, c = v[size_t(t[i + 2])] - centre;
        // The triple product is positive for an outward triangle: (1,0,0), (0,1,0), (0,0,1) around
        // the origin gives 1, and swapping two corners gives -1. Edge-on and degenerate triangles
        // give 0 and are counted as turned too.
        turned += a.Dot(b.Cross(c)) <= 0.0;
    }
    return turned;
}

// The angle is in radians, measured from the axis to the cone's surface: 3.14159265 admits any
// direction, 0.3 only those within about 17 degrees.
oxGenericHull::tConeHull ghCone(const GhVec3& direction, float radius, float angle)
{
    return oxGenericHull::tConeHull{direction, radius, angle};
}

TEST_F(GenericHullTest, EverythingFarGivesTheSphereOfTheRadius)
{
    const GhVec3 centre(1, 2, 3);
    // g counts the grid cells along one side of a face: 16 pixels in blocks of 2 give 8 vertices
    // and 7 cells.
    const int res = 16, step = 2, g = res / step - 1;
    GhCubeMap map = ghRenderCubeMap(centre, res, [](const GhVec3d&, const GhVec3d&) { return INFINITY; });
    GhVec3 boxMin, boxMax;
    const float radius = 10.0f, margin = 0.5f;
    oxPointer<oxTriMesh> hull = oxGenericHull::ComputeHullFromDepthCubeMap(
        map.faces.data(), step, ghCone(GhVec3(1, 0, 0), radius, 3.14159265f), margin, boxMin, boxMax);
    ASSERT_TRUE(hull);
    // Two triangles for each of the 6 * g * g cells on the faces, two for each of the g cells
    // along the 12 cube edges, and one at each of the 8 cube corners: 588 + 168 + 8 = 764.
    EXPECT_EQ(hull->GetTriangleQuantity(), 12 * g * g + 24 * g + 8);
    EXPECT_TRUE(ox::test::hullIsClosed(*hull));
    EXPECT_EQ(ghTurnedOver(*hull, GhVec3d(1, 2, 3)), 0);
    // The apex is stored after the 6 * 64 grid vertices, at index 384. This cone covers every
    // direction, so nothing collapses onto the apex and no triangle may use it.
    const int apex = hull->getVertexBuffer()->GetVertexQuantity() - 1;
    EXPECT_EQ(apex, 6 * (g + 1) * (g + 1));
    const std::vector<int> t = ox::test::hullIndices(*hull);
    EXPECT_EQ(std::count(t.begin(), t.end(), apex), 0);
    for (int v = 0; v < apex; ++v)
        EXPECT_NEAR((hull->getVertexBuffer()->Position3(v) - centre).Length(), radius + margin, 1e-3f);
    // Every pixel of a block ties at the radius: the first one visited, the
    // block's lowest column and row, gives the vertex (face 1 looks along +X
    // with right +Z and up +Y).
    for (int j = 0; j <= g; ++j)
        for (int i = 0; i <= g; ++i) {
            const double xn = (2.0 * i * step + 1.0) / res - 1.0, yn = (2.0 * j * step + 1.0) / res - 1.0;
            GhVec3d expected(1.0, yn, xn);
            expected.Normalize();
            // Skips the 64 vertices of face 0, then counts rows and columns within face 1. Only
            // the direction is compared here, as the distance was checked above.
            const GhVec3 p = hull->getVertexBuffer()->Position3((g + 1) * (g + 1) + j * (g + 1) + i) - centre;
            GhVec3d got(p.X(), p.Y(), p.Z());
            got.Normalize();
            EXPECT_NEAR((got - expected).Length(), 0.0, 1e-5) << i << " " << j;
        }
    // No vertex lies exactly on an axis. The nearest has both offsets at 17/16 - 1 = 0.0625 and
    // reaches 10.5 / sqrt(1.0078) = 10.46 along it, so the box may fall a little short of radius +
    // margin but must not exceed it.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(boxMin[k], centre[k] - radius - margin, 0.3f);
        EXPECT_NEAR(boxMax[k], centre[k] + radius + margin, 0.3f);
        EXPECT_LE(boxMax[k], centre[k] + radius + margin + 1e-4f);
    }
    // Face interiors grey, grid borders blue, cube corners red.
    const int n = g + 1;
    int red = 0, blue = 0, grey = 0;
    for (int v = 0; v < apex; ++v) {
        const Wm4::ColorRGB c = hull->getVertexBuffer()->Color3(0, v);
        // Vertex number back to grid position: v = 75 is column 75 % 8 = 3 and row 9 % 8 = 1, on
        // face 1.
        const int i = v % n, j = (v / n) % n;
        const bool corner = (i == 0 || i == g) && (j == 0 || j == g);
        const bool border = i == 0 || i == g || j == 0 || j == g;
        const Wm4::ColorRGB expected = corner   ? Wm4::ColorRGB(1, 0, 0)
                                       : border ? Wm4::ColorRGB(0, 0, 1)
                                                : Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
        EXPECT_EQ(c, expected) << v;
        red += corner;
        blue += border && !corner;
        grey += !border;
    }
    // A cube corner is stored once for each of the three faces that meet there: 8 * 3 = 24.
    EXPECT_EQ(red, 24);
    EXPECT_EQ(hull->getVertexBuffer()->Color3(0, apex), Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
}

TEST_F(GenericHullTest, HullOfARoomIsClosedAndRestsOnTheFarthestSamples)
{
    struct Case {
        const char* name;
        GhScene scene;
        GhVec3 centre;
    };
    const Case cases[] = {
        {"off-centre room", ghRoom(GhVec3d(-3, -1, -2), GhVec3d(5, 2, 4)), GhVec3(0.5f, 0.2f, -0.3f)},
        {"room with a ball", ghRoomWithBall(GhVec3d(-4, -4, -4), GhVec3d(4, 4, 4), GhVec3d(2, 0.5, 0), 1.0),
         GhVec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        GhCubeMap map = ghRenderCubeMap(c.centre, 24, c.scene);
        GhVec3 boxMin, boxMax;
        // A radius of 50 lies beyond the farthest corner of either room, so it shortens no
        // distance and the vertices depend on the depths and the margin alone.
        oxPointer<oxTriMesh> hull = oxGenericHull::ComputeHullFromDepthCubeMap(
            map.faces.data(), 3, ghCone(GhVec3(0, 1, 0), 50.0f, 3.14159265f), 0.2f, boxMin, boxMax);
        ASSERT_TRUE(hull) << c.name;
        EXPECT_TRUE(ox::test::hullIsClosed(*hull)) << c.name;
        const GhVec3d centre(c.centre.X(), c.centre.Y(), c.centre.Z());
        EXPECT_EQ(ghTurnedOver(*hull, centre), 0) << c.name;
        // Each grid vertex lies on the ray of its block's farthest sample,
        // margin beyond it.
        const int res = 24, step = 3, n = res / step;
        for (int f = 0; f < 6; ++f)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    double farthest = 0.0;
                    // Rebuilds the block's maximum by straight distance from the centre, not by
                    // view depth. For face 1, row 2, column 3 the sample index is (24 + 2) * 24 +
                    // 3 = 627.
                    for (int y = j * step; y < (j + 1) * step; ++y)
                        for (int x = i * step; x < (i + 1) * step; ++x)
                            farthest =
                                std::max(farthest, (map.samples[size_t((f * res + y) * res + x)] - centre).Length());
                    const GhVec3 p = hull->getVertexBuffer()->Position3(f * n * n + j * n + i);
                    EXPECT_NEAR((GhVec3d(p.X(), p.Y(), p.Z()) - centre).Length(), farthest + 0.2, 1e-4)
                        << c.name << " face " << f << " block " << i << " " << j;
                }
        for (const GhVec3d& s : map.samples)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(float(s[k]), boxMin[k]) << c.name;
                EXPECT_LE(float(s[k]), boxMax[k]) << c.name;
            }
    }
}

TEST_F(GenericHullTest, NarrowConeCollapsesTheRestOntoTheApex)
{
    const GhVec3 centre(0, 0, 0);
    GhCubeMap map = ghRenderCubeMap(centre, 16, ghRoom(GhVec3d(-5, -5, -5), GhVec3d(5, 5, 5)));
    GhVec3 boxMin, boxMax;
    const float angle = 0.3f;
    oxPointer<oxTriMesh> hull = oxGenericHull::ComputeHullFromDepthCubeMap(
        map.faces.data(), 2, ghCone(GhVec3(1, 0, 0), 20.0f, angle), 0.0f, boxMin, boxMax);
    ASSERT_TRUE(hull);
    EXPECT_TRUE(ox::test::hullIsClosed(*hull));
    const std::vector<int> t = ox::test::hullIndices(*hull);
    const int apex = hull->getVertexBuffer()->GetVertexQuantity() - 1;
    // Triangles joining the cone to the collapsed region must use the apex, while those that
    // collapse completely must be gone. That is why the count has to fall below the 764 of a full
    // grid.
    EXPECT_GT(std::count(t.begin(), t.end(), apex), 0);
    EXPECT_LT(hull->GetTriangleQuantity(), 12 * 7 * 7 + 24 * 7 + 8);
    // Every referenced vertex is the apex, inside the cone, or on its surface.
    const std::set<int> used(t.begin(), t.end());
    for (int v : used) {
        if (v == apex)
            continue;
        // With the centre at the origin and the axis along +X, x / length is the cosine of the
        // vertex's angle to the axis, which must not fall below cos(0.3) = 0.955 beyond rounding.
        const GhVec3 p = hull->getVertexBuffer()->Position3(v);
        EXPECT_GE(p.X() / p.Length(), std::cos(angle) - 1e-4f) << v;
    }
}

TEST_F(GenericHullTest, UnreadableCubeMapsAreRefused)
{
    GhCubeMap map = ghRenderCubeMap(GhVec3(0, 0, 0), 8, ghRoom(GhVec3d(-1, -1, -1), GhVec3d(1, 1, 1)));
    GhVec3 boxMin, boxMax;
    const oxGenericHull::tConeHull cone = ghCone(GhVec3(1, 0, 0), 5.0f, 3.14159265f);
    EXPECT_FALSE(oxGenericHull::ComputeHullFromDepthCubeMap(nullptr, 2, cone, 0.0f, boxMin, boxMax));
    EXPECT_FALSE(oxGenericHull::ComputeHullFromDepthCubeMap(map.faces.data(), 0, cone, 0.0f, boxMin, boxMax));
    // Blocks of 3 do not divide 8 pixels evenly.
    EXPECT_FALSE(oxGenericHull::ComputeHullFromDepthCubeMap(map.faces.data(), 3, cone, 0.0f, boxMin, boxMax));
    // One block of 8 leaves a single vertex per face, so g is 0 and there is no cell to build
    // triangles from.
    EXPECT_FALSE(oxGenericHull::ComputeHullFromDepthCubeMap(map.faces.data(), 8, cone, 0.0f, boxMin, boxMax));
    // Leaves 10 depths where 64 belong, and on a later face, so a check of face 0 alone would miss
    // it. The map stays damaged from here on, so new cases belong above this line.
    map.faces[4].second.resize(10);
    EXPECT_FALSE(oxGenericHull::ComputeHullFromDepthCubeMap(map.faces.data(), 2, cone, 0.0f, boxMin, boxMax));
}

TEST_F(GenericHullTest, SimplifiedHullStaysOutwardAndCoversTheSamplesAgain)
{
    struct Case {
        const char* name;
        GhScene scene;
        // False where the limit of 1500 triangles is not required; such a hull only has to lose
        // more than half of its triangles.
        bool reachesTarget;
    };
    const Case cases[] = {
        {"room with a ball", ghRoomWithBall(GhVec3d(-3, -2, -2), GhVec3d(5, 2, 4), GhVec3d(2, 0, 1), 0.8), true},
        {"sphere", [](const GhVec3d&, const GhVec3d&) { return INFINITY; }, false},
    };
    for (const Case& cs : cases) {
        const GhVec3 centre(0.5f, 0.2f, -0.3f);
        GhCubeMap map = ghRenderCubeMap(centre, 64, cs.scene);
        GhVec3 boxMin, boxMax;
        const oxGenericHull::tConeHull cone = ghCone(GhVec3(0, 1, 0), 6.0f, 3.14159265f);
        oxPointer<oxTriMesh> hull =
            oxGenericHull::ComputeHullFromDepthCubeMap(map.faces.data(), 2, cone, 0.05f, boxMin, boxMax);
        ASSERT_TRUE(hull) << cs.name;
        // Count, turned triangles and volume have to be read before SimplifyHull, which changes
        // the mesh in place.
        const int initial = hull->GetTriangleQuantity();
        // 64 pixels in blocks of 2 give g = 31, so a full grid has 11532 + 744 + 8 = 12284
        // triangles.
        ASSERT_GT(initial, 10000) << cs.name;
        const GhVec3d c(centre.X(), centre.Y(), centre.Z());
        // Block vertices sit on their farthest pixel's ray, so a few needles
        // at depth edges may start edge-on or turned; no collapse adds one.
        const int turnedBefore = ghTurnedOver(*hull, c);
        const double before = ox::test::hullSignedVolume(*hull);
        oxGenericHull::SimplifyHull(hull.get(), centre);
        if (cs.reachesTarget) {
            EXPECT_LE(hull->GetTriangleQuantity(), 1500) << cs.name;
        }
        EXPECT_LT(hull->GetTriangleQuantity(), initial / 2) << cs.name;
        EXPECT_TRUE(ox::test::hullIsClosed(*hull)) << cs.name;
        EXPECT_LE(ghTurnedOver(*hull, c), turnedBefore) << cs.name;
        // Collapses keep the volume under the surviving triangles; only the
        // two triangles dropped with each edge may take a sliver with them.
        EXPECT_GE(ox::test::hullSignedVolume(*hull), before * 0.99) << cs.name;
        // Every vertex is used and the layout (colours) survives.
        const std::vector<int> t = ox::test::hullIndices(*hull);
        EXPECT_EQ(std::set<int>(t.begin(), t.end()).size(), size_t(hull->getVertexBuffer()->GetVertexQuantity()))
            << cs.name;
        EXPECT_EQ(hull->getVertexBuffer()->GetAttributes().GetColorChannels(0), 3) << cs.name;

        // Projection pushes the simplified hull back over every sample, inside the box.
        std::srand(7);
        // The box is the one computed with the full hull, so the coarser mesh may bulge no farther
        // than that hull did.
        oxGenericHull::ProjectMeshOntoDepthMap(map.faces.data(), cone, hull.get(), boxMin, boxMax, 0.05f);
        EXPECT_TRUE(ox::test::hullIsClosed(*hull)) << cs.name;
        // Positions are read again, but t dates from before the projection. The reach test below
        // therefore relies on the projection moving vertices without renumbering triangles.
        const std::vector<GhVec3d> v = ox::test::hullPositions(*hull);
        for (const GhVec3d& p : v)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(float(p[k]), boxMin[k]) << cs.name;
                EXPECT_LE(float(p[k]), boxMax[k]) << cs.name;
            }
        int outside = 0;
        // Tests one sample in five, 4916 of the 24576.
        for (size_t s = 0; s < map.samples.size(); s += 5) {
            GhVec3d sample = map.samples[s];
            // The hull extends only to the cone's radius of 6, so a farther sample is drawn in
            // along its own ray. In the sphere case this happens to every sample, as they lie at
            // view depth 100.
            if ((sample - c).Length() > 6.0)
                sample = c + (sample - c) * (6.0 / (sample - c).Length());
            outside += ghHullReach(v, t, c, sample) < (sample - c).Length() - 1e-3;
        }
        EXPECT_EQ(outside, 0) << cs.name;
    }
}

TEST_F(GenericHullTest, SmallMeshesAreOnlyRebuilt)
{
    // An octahedron with a degenerate triangle and an unused vertex.
    const std::vector<GhVec3> positions{GhVec3(1, 0, 0), GhVec3(-1, 0, 0), GhVec3(0, 1, 0), GhVec3(0, -1, 0),
                                        GhVec3(0, 0, 1), GhVec3(0, 0, -1), GhVec3(9, 9, 9)};
    const std::vector<int> indices{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5, 0, 0, 1};
    oxPointer<oxTriMesh> mesh = new oxTriMesh(ox::test::makeTestVertices(positions, {}).get(),
                                              ox::test::makeTestIndices(indices).get(), false, -2);
    oxGenericHull::SimplifyHull(mesh.get(), GhVec3(0, 0, 0));
    // The mesh has no faces to spare: the rebuild drops only the triangle (0, 0, 1), which has no
    // area, and vertex 6, which no triangle names.
    EXPECT_EQ(mesh->GetTriangleQuantity(), 8);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 6);
    EXPECT_TRUE(ox::test::hullIsClosed(*mesh));
    // Eight tetrahedra of volume 1/6 around the origin make 4/3, so a lost or turned face would
    // show here.
    EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), 4.0 / 3.0, 1e-6);
}

TEST_F(GenericHullTest, ProjectionCasesLeaveTheHullFinite)
{
    GhCubeMap map = ghRenderCubeMap(GhVec3(0, 0, 0), 16, ghRoom(GhVec3d(-2, -2, -2), GhVec3d(2, 2, 2)));
    // The room's farthest corner is 3.46 from the centre, so neither this radius nor this angle
    // limits the depths.
    const oxGenericHull::tConeHull everywhere = ghCone(GhVec3(1, 0, 0), 50.0f, 3.14159265f);
    struct Case {
        const char* name;
        std::vector<GhVec3> positions;
        oxGenericHull::tConeHull cone;
        std::vector<GhVec3> expected;
    };
    // In the last case (1, 0.1, 0) is scaled by 2 and meets the wall x = 2 at (2, 0.2, 0), well
    // inside the walls on the other axes. The case with a vertex at the centre expects its whole
    // triangle to hold still, including the two vertices that do have rays.
    const Case cases[] = {
        // Its three rays straddle every axis: no box plane is met by all of
        // them, so the triangle asks for nothing.
        {"no plane reachable",
         {GhVec3(1, -1, 0.5f), GhVec3(-1, 1, 0.5f), GhVec3(0, 0, -1)},
         everywhere,
         {GhVec3(1, -1, 0.5f), GhVec3(-1, 1, 0.5f), GhVec3(0, 0, -1)}},
        // Outside a narrow cone: no vertex moves (margin 0, box wide).
        {"outside the cone",
         {GhVec3(-1, 0.1f, 0), GhVec3(-1, 0, 0.1f), GhVec3(-1, -0.1f, -0.1f)},
         ghCone(GhVec3(1, 0, 0), 50.0f, 0.2f),
         {GhVec3(-1, 0.1f, 0), GhVec3(-1, 0, 0.1f), GhVec3(-1, -0.1f, -0.1f)}},
        // A vertex at the centre has no ray: it stays where it is.
        {"vertex at the centre",
         {GhVec3(0, 0, 0), GhVec3(1, 0.1f, 0), GhVec3(1, 0, 0.1f)},
         everywhere,
         {GhVec3(0, 0, 0), GhVec3(1, 0.1f, 0), GhVec3(1, 0, 0.1f)}},
        // A small triangle inside the room is pushed out onto its wall.
        {"pushed onto the wall",
         {GhVec3(1, 0.1f, 0), GhVec3(1, 0, 0.1f), GhVec3(1, -0.1f, -0.1f)},
         everywhere,
         {GhVec3(2, 0.2f, 0), GhVec3(2, 0, 0.2f), GhVec3(2, -0.2f, -0.2f)}},
    };
    for (const Case& c : cases) {
        oxPointer<oxTriMesh> mesh = new oxTriMesh(ox::test::makeTestVertices(c.positions, {}).get(),
                                                  ox::test::makeTestIndices({0, 1, 2}).get(), false, -2);
        // A box far wider than the room, with margin 0, so a vertex that moves does so because of
        // the depths.
        const GhVec3 low(-100, -100, -100), high(100, 100, 100);
        // Restarts std::rand for each case, so draws made during the projection do not depend on
        // the cases run before it.
        std::srand(3);
        oxGenericHull::ProjectMeshOntoDepthMap(map.faces.data(), c.cone, mesh.get(), low, high, 0.0f);
        for (int i = 0; i < 3; ++i) {
            const GhVec3 p = mesh->getVertexBuffer()->Position3(i);
            // ASSERT leaves the test at the first infinite or NaN coordinate, so the remaining
            // cases do not run.
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(std::isfinite(p[k])) << c.name;
            EXPECT_NEAR((p - c.expected[size_t(i)]).Length(), 0.0f, 1e-4f) << c.name << " vertex " << i;
        }
    }
}

} // namespace
