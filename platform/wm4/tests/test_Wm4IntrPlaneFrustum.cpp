#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/wm4/Wm4IntrLine2Box2.h"
#include "platform/wm4/Wm4IntrLine3Plane3.h"
#include "platform/wm4/Wm4IntrRay3Plane3.h"
#include "platform/wm4/Wm4IntrSphere3Frustum3.h"
#include "platform/wm4/tests/QueryTestUtils.h"

using namespace Wm4;
using QueryTest::Random;

TEST(IntrLine3Plane3, RandomHitsLieOnThePlane)
{
    Random random(61);
    int behind = 0;
    for (int n = 0; n < 2000; ++n) {
        Plane3d plane(random.UnitVector<double>(), random.Uniform(-3, 3));
        Line3d line(random.Point<double>(5.0), random.Point<double>(2.0));
        IntrLine3Plane3d query(line, plane);
        bool parallel = std::fabs(line.Direction.Dot(plane.Normal)) <= Mathd::ZERO_TOLERANCE;
        ASSERT_EQ(!parallel, query.Test());
        ASSERT_EQ(!parallel, query.Find());
        double t = query.GetLineT();
        EXPECT_NEAR(0.0, plane.DistanceTo(line.Origin + line.Direction * t), 1e-9);

        IntrRay3Plane3d ray(Ray3d(line.Origin, line.Direction), plane);
        EXPECT_EQ(t >= 0, ray.Test());
        EXPECT_EQ(t >= 0, ray.Find());
        if (t >= 0) {
            EXPECT_EQ(t, ray.GetRayT());
        } else {
            ++behind;
        }
    }
    EXPECT_GT(behind, 200);
}

TEST(IntrLine3Plane3, ParallelLinesAndTheVertexSideRule)
{
    Plane3f plane(Vector3f::UNIT_Z, 2.0f);
    // Along the plane: only a line in it meets it (at parameter 0).
    IntrLine3Plane3f inPlane(Line3f(Vector3f(5, 5, 2), Vector3f(1, 1, 0)), plane);
    ASSERT_TRUE(inPlane.Find());
    EXPECT_EQ(IntrLine3Plane3f::IT_LINE, inPlane.GetIntersectionType());
    EXPECT_EQ(0.0f, inPlane.GetLineT());
    IntrLine3Plane3f offPlane(Line3f(Vector3f(5, 5, 2.5f), Vector3f(1, 1, 0)), plane);
    EXPECT_FALSE(offPlane.Test());
    EXPECT_FALSE(offPlane.Find());
    EXPECT_EQ(IntrLine3Plane3f::IT_EMPTY, offPlane.GetIntersectionType());
    IntrRay3Plane3f rayInPlane(Ray3f(Vector3f(5, 5, 2), Vector3f(1, 1, 0)), plane);
    ASSERT_TRUE(rayInPlane.Find());
    EXPECT_EQ(IntrRay3Plane3f::IT_RAY, rayInPlane.GetIntersectionType());

    // A vertex on the positive side, the line along the normal: negative parameter.
    IntrLine3Plane3f along(Line3f(Vector3f(1, 2, 7), Vector3f::UNIT_Z), plane);
    ASSERT_TRUE(along.Find());
    EXPECT_FLOAT_EQ(-5.0f, along.GetLineT());
    EXPECT_FALSE((IntrRay3Plane3f(Ray3f(Vector3f(1, 2, 7), Vector3f::UNIT_Z), plane).Find()));
    IntrRay3Plane3f down(Ray3f(Vector3f(1, 2, 7), -Vector3f::UNIT_Z * 2.0f), plane);
    ASSERT_TRUE(down.Find());
    EXPECT_FLOAT_EQ(2.5f, down.GetRayT());
}

// Whether a line runs along the plane is a matter of angle and of rounding,
// never of the length of its direction or of the units of the scene.
TEST(IntrLine3Plane3, ParallelIsAnAngleNotALength)
{
    // A short direction that crosses the plane steeply.
    Plane3f plane(Vector3f::UNIT_Z, 2.0f);
    IntrLine3Plane3f shortStep(Line3f(Vector3f(0, 0, 3), Vector3f(0, 1e-7f, -1e-7f)), plane);
    ASSERT_TRUE(shortStep.Find());
    EXPECT_EQ(IntrLine3Plane3f::IT_POINT, shortStep.GetIntersectionType());
    EXPECT_NEAR(1e7f, shortStep.GetLineT(), 1.0f);
    EXPECT_TRUE(shortStep.Test());

    // A millimetre scene: a line parallel to the plane half a micron above it is apart.
    Plane3f floor(Vector3f::UNIT_Z, 0.0f);
    IntrLine3Plane3f above(Line3f(Vector3f(1e-3f, 2e-3f, 5e-7f), Vector3f(1e-3f, 0, 0)), floor);
    EXPECT_FALSE(above.Test());
    EXPECT_FALSE(above.Find());
    IntrLine3Plane3f on(Line3f(Vector3f(1e-3f, 2e-3f, 0), Vector3f(1e-3f, 0, 0)), floor);
    ASSERT_TRUE(on.Find());
    EXPECT_EQ(IntrLine3Plane3f::IT_LINE, on.GetIntersectionType());

    // Far from the origin, a line in the plane stays in it although rounding moves it off by an ulp.
    Vector3f normal(0.6f, 0.0f, 0.8f);
    Vector3f point(1e5f, 3e5f, -2e5f);
    Plane3f tilted(normal, point);
    IntrLine3Plane3f along(Line3f(point, Vector3f(0.8f, 0.0f, -0.6f)), tilted);
    ASSERT_TRUE(along.Find());
    EXPECT_EQ(IntrLine3Plane3f::IT_LINE, along.GetIntersectionType());
}

namespace {

Frustum3d RandomFrustum(Random& random)
{
    Vector3d axis[3];
    random.Frame(axis);
    double dMin = random.Uniform(0.5, 2.0);
    return Frustum3d(random.Point<double>(2.0), axis[2], axis[1], axis[0], dMin, dMin + random.Uniform(0.5, 6.0),
                     random.Uniform(0.2, 1.5), random.Uniform(0.2, 1.5));
}

// Distance from p to the frustum's surface, by sampling its six faces.
double SampledSurfaceDistance(const Frustum3d& f, const Vector3d& p, int steps, double& spacing)
{
    Vector3d v[8];
    f.ComputeVertices(v);
    static const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    double best = 1e300;
    spacing = 0.0;
    for (const auto& face : faces) {
        const Vector3d &a = v[face[0]], &b = v[face[1]], &c = v[face[2]], &d = v[face[3]];
        spacing = std::max({spacing, (b - a).Length() / steps, (d - a).Length() / steps, (c - d).Length() / steps,
                            (c - b).Length() / steps});
        for (int i = 0; i <= steps; ++i) {
            double s = double(i) / steps;
            Vector3d lo = a + (b - a) * s, hi = d + (c - d) * s;
            for (int j = 0; j <= steps; ++j) {
                best = std::min(best, (lo + (hi - lo) * (double(j) / steps) - p).Length());
            }
        }
    }
    return best;
}

bool InsideFrustum(const Frustum3d& f, const Vector3d& p)
{
    Vector3d d = p - f.Origin;
    double depth = d.Dot(f.DVector);
    return depth >= f.DMin && depth <= f.DMax && std::fabs(d.Dot(f.UVector)) * f.DMin <= depth * f.UBound &&
           std::fabs(d.Dot(f.RVector)) * f.DMin <= depth * f.RBound;
}

} // namespace

TEST(IntrSphere3Frustum3, AgreesWithSampledSurfaceDistance)
{
    Random random(67);
    int meet = 0, meetOutside = 0;
    for (int n = 0; n < 600; ++n) {
        Frustum3d frustum = RandomFrustum(random);
        Sphere3d sphere(frustum.Origin + frustum.DVector * random.Uniform(-2.0, 10.0) + random.Point<double>(4.0),
                        random.Uniform(0.05, 2.0));
        bool result = IntrSphere3Frustum3d(sphere, frustum).Test();
        if (InsideFrustum(frustum, sphere.Center)) {
            EXPECT_TRUE(result) << n;
        } else {
            double spacing;
            double sampled = SampledSurfaceDistance(frustum, sphere.Center, 40, spacing);
            if (result) {
                EXPECT_LE(sampled, sphere.Radius + spacing) << n;
                ++meetOutside;
            } else {
                EXPECT_GT(sampled, sphere.Radius) << n;
            }
        }
        if (result)
            ++meet;
    }
    EXPECT_GT(meetOutside, 60);
    EXPECT_LT(meet, 540);
}

TEST(IntrSphere3Frustum3, CornersPlanesAndBadFrusta)
{
    // Looking down -z from the origin; near 1, far 2, bounds 1: far corners at (+-2, +-2, -2).
    Frustum3f frustum;
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(Vector3f(0, 0, -1.5f), 0.01f), frustum).Test());
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(Vector3f(0, 0, 0), 1.0f), frustum).Test()); // touches the near face
    EXPECT_FALSE(IntrSphere3Frustum3f(Sphere3f(Vector3f(0, 0, 0), 0.99f), frustum).Test());
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(Vector3f(0, 0, -3), 1.0f), frustum).Test()); // the far face
    EXPECT_FALSE(IntrSphere3Frustum3f(Sphere3f(Vector3f(0, 0, -3), 0.99f), frustum).Test());
    // Beyond a far corner along the diagonal: distance is to the corner itself.
    Vector3f corner(2, 2, -2), outward = Vector3f(1, 1, -1) / std::sqrt(3.0f);
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(corner + outward * 0.5f, 0.5001f), frustum).Test());
    EXPECT_FALSE(IntrSphere3Frustum3f(Sphere3f(corner + outward * 0.5f, 0.4999f), frustum).Test());
    // Beside a slanted side plane (x = -z): distance (x + z) / sqrt 2.
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(Vector3f(2.5f, 0, -1.5f), 0.7072f), frustum).Test());
    EXPECT_FALSE(IntrSphere3Frustum3f(Sphere3f(Vector3f(2.5f, 0, -1.5f), 0.7070f), frustum).Test());
    // A frustum without a positive near distance culls nothing.
    Frustum3f flat(Vector3f::ZERO, -Vector3f::UNIT_Z, Vector3f::UNIT_Y, Vector3f::UNIT_X, 0, 2, 1, 1);
    EXPECT_TRUE(IntrSphere3Frustum3f(Sphere3f(Vector3f(100, 0, 0), 1), flat).Test());
}

TEST(IntrLine2Box2, ClipsScreenGuideLinesToTheBox)
{
    const float W = 800, H = 600;
    Box2f screen(Vector2f(W / 2, H / 2), Vector2f::UNIT_X, Vector2f::UNIT_Y, W, H);
    // Horizontal line through the middle: leaves at x = -W/2 and x = 3W/2.
    IntrLine2Box2f horizontal(Line2f(Vector2f(100, 300), Vector2f(1, 0)), screen);
    EXPECT_TRUE(horizontal.Test());
    ASSERT_TRUE(horizontal.Find());
    ASSERT_EQ(2, horizontal.GetQuantity());
    EXPECT_FLOAT_EQ(-W / 2, horizontal.GetPoint(0).X());
    EXPECT_FLOAT_EQ(3 * W / 2, horizontal.GetPoint(1).X());
    EXPECT_FLOAT_EQ(300, horizontal.GetPoint(1).Y());
    // Missing the box, and touching a corner.
    EXPECT_FALSE((IntrLine2Box2f(Line2f(Vector2f(0, 1000), Vector2f(1, 0)), screen).Test()));
    EXPECT_FALSE((IntrLine2Box2f(Line2f(Vector2f(0, 1000), Vector2f(1, 0)), screen).Find()));
    IntrLine2Box2f corner(Line2f(Vector2f(3 * W / 2, H + 300), Vector2f(1, -1)), screen);
    EXPECT_TRUE(corner.Test());
    ASSERT_TRUE(corner.Find());
    EXPECT_EQ(1, corner.GetQuantity());

    Random random(71);
    for (int n = 0; n < 2000; ++n) {
        Vector2d axis(random.Uniform(-1, 1), random.Uniform(-1, 1));
        if (axis.Normalize() == 0.0)
            continue;
        Box2d box(Vector2d(random.Uniform(-1, 1), random.Uniform(-1, 1)), axis, axis.Perp(), random.Uniform(0.1, 1.0),
                  random.Uniform(0.1, 1.0));
        Line2d line(Vector2d(random.Uniform(-3, 3), random.Uniform(-3, 3)),
                    Vector2d(random.Uniform(-2, 2), random.Uniform(-2, 2)));
        IntrLine2Box2d query(line, box);
        bool tested = query.Test();
        EXPECT_EQ(tested, query.Find()) << n;
        for (int i = 0; i < query.GetQuantity(); ++i) {
            Vector2d d = query.GetPoint(i) - box.Center;
            double u = std::fabs(d.Dot(box.Axis[0])) - box.Extent[0], v = std::fabs(d.Dot(box.Axis[1])) - box.Extent[1];
            EXPECT_NEAR(0.0, std::max(u, v), 1e-9) << n; // on the border
            EXPECT_NEAR(0.0, line.Direction.DotPerp(query.GetPoint(i) - line.Origin), 1e-9) << n;
        }
    }
}
