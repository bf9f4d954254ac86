/*
 * Checks the Wm4 constants and the small geometric types: frustum, colours, plane, segment,
 * triangle and box. Many cases compare exactly, with inputs picked so that the arithmetic comes
 * out even. The triangle distance gets two independent checks, a sampled grid in double and an
 * extended-precision reference for float slivers. The random generators have fixed seeds, so a
 * failing trial number can be reproduced with the same standard library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "platform/wm4/Wm4Box2.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4Triangle3.h"

using namespace Wm4;

TEST(Wm4ValueTypes, MathConstants)
{
    EXPECT_EQ(Math<float>::MAX_REAL, FLT_MAX);
    EXPECT_EQ(Math<double>::MAX_REAL, DBL_MAX);
    EXPECT_EQ(Math<float>::ZERO_TOLERANCE, 1e-6f);
    EXPECT_EQ(Math<double>::ZERO_TOLERANCE, 1e-8);
    EXPECT_EQ(Math<float>::PI, 3.14159265f);
    EXPECT_EQ(Math<float>::DEG_TO_RAD * 180.0f, Math<float>::PI);
    EXPECT_DOUBLE_EQ(WM4_RAD_TO_DEG * WM4_PI, 180.0);
    // ACos clamps arguments outside [-1, 1] to 0 or pi, where std::acos would return not-a-number.
    // Rounding can push the dot product of two unit vectors just past 1, so callers may depend on
    // this.
    EXPECT_EQ(Math<double>::ACos(1.5), 0.0);
    EXPECT_EQ(Math<double>::ACos(-1.5), Math<double>::PI);
}

TEST(Wm4ValueTypes, FrustumDefaultsAndDerivedValues)
{
    Frustum3f f;
    EXPECT_EQ(f.DVector, Vector3f(0, 0, -1));
    EXPECT_EQ(f.GetDRatio(), 2.0f);
    EXPECT_EQ(f.GetMTwoUF(), -4.0f);
    EXPECT_EQ(f.GetMTwoRF(), -4.0f);
    // The 19 floats the camera stores.
    EXPECT_EQ(sizeof(Frustum3f), 19 * sizeof(float));
    // The bounds are plain fields, and the derived values are read after Update. The ratio is 100
    // / 0.5 = 200, and the other two are -2 * 0.25 * 100 = -50 and -2 * 0.4 * 100 = -80.
    f.DMin = 0.5f;
    f.DMax = 100.0f;
    f.UBound = 0.25f;
    f.RBound = 0.4f;
    f.Update();
    EXPECT_EQ(f.GetDRatio(), 200.0f);
    EXPECT_EQ(f.GetMTwoUF(), -50.0f);
    EXPECT_EQ(f.GetMTwoRF(), -80.0f);
    Vector3f corners[8];
    f.ComputeVertices(corners);
    // Corner 0 lies on the near plane at the lower left, with the left and bottom bounds mirroring
    // the right and upper ones. Corner 6 is the opposite one on the far plane, scaled by the
    // ratio: 0.4 * 200 = 80 and 0.25 * 200 = 50.
    EXPECT_EQ(corners[0], Vector3f(-0.4f, -0.25f, -0.5f));
    EXPECT_EQ(corners[6], Vector3f(80.0f, 50.0f, -100.0f));
}

TEST(Wm4ValueTypes, Colours)
{
    EXPECT_EQ(ColorRGB::WHITE, ColorRGB(1, 1, 1));
    EXPECT_EQ(ColorRGB::BLACK, ColorRGB(0, 0, 0));
    EXPECT_EQ(ColorRGBA::BLACK, ColorRGBA(0, 0, 0, 1));
    // A channel difference of 5e-7 still counts as equal and one of 1e-5 does not; for ColorRGBA
    // the alpha is compared as well.
    EXPECT_TRUE(ColorRGB(0.5f, 0.5f, 0.5f).Equals(ColorRGB(0.5f, 0.5000005f, 0.5f)));
    EXPECT_FALSE(ColorRGB(0.5f, 0.5f, 0.5f).Equals(ColorRGB(0.5f, 0.50001f, 0.5f)));
    EXPECT_FALSE(ColorRGBA(0, 0, 0, 1).Equals(ColorRGBA(0, 0, 0, 0.9f)));
    EXPECT_EQ(ColorRGB::WHITE * 0.25f + ColorRGB(0, 0.5f, 0), ColorRGB(0.25f, 0.75f, 0.25f));
    ColorRGB c(2, -1, 0.5f);
    // The largest channel, 2, is brought down to 1 and 0.5 follows to 0.25, while the negative
    // channel ends at 0.
    c.ScaleByMax();
    EXPECT_EQ(c, ColorRGB(1, 0, 0.25f));
}

TEST(Wm4ValueTypes, PlaneFromPointsAndSides)
{
    // The order of the points fixes the normal: (1,0,0) cross (0,1,0) is +Z. The constant is the
    // normal's dot product with a point of the plane, here 2, so distances are signed: 5 - 2 = 3
    // above, negative below.
    Plane3f p(Vector3f(0, 0, 2), Vector3f(1, 0, 2), Vector3f(0, 1, 2));
    EXPECT_EQ(p.Normal, Vector3f::UNIT_Z);
    EXPECT_EQ(p.Constant, 2.0f);
    EXPECT_EQ(p.DistanceTo(Vector3f(5, 5, 5)), 3.0f);
    EXPECT_EQ(p.WhichSide(Vector3f(0, 0, 1)), -1);
    EXPECT_EQ(p.WhichSide(Vector3f(7, 7, 2)), 0);
}

TEST(Wm4ValueTypes, SegmentIsCentreDirectionExtent)
{
    // Extent is half the length: the ends are 4 apart, so the segment reaches 2 either way from
    // its midpoint.
    Segment3d s(Vector3d(1, 0, 0), Vector3d(1, 0, 4));
    EXPECT_EQ(s.Origin, Vector3d(1, 0, 2));
    EXPECT_EQ(s.Direction, Vector3d::UNIT_Z);
    EXPECT_EQ(s.Extent, 2.0);
    EXPECT_EQ(s.GetNegEnd(), Vector3d(1, 0, 0));
    EXPECT_EQ(s.GetPosEnd(), Vector3d(1, 0, 4));
}

TEST(Wm4ValueTypes, TriangleDistanceAgainstSampling)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 100; ++trial) {
        Triangle3d tri(Vector3d(u(rng), u(rng), u(rng)), Vector3d(u(rng), u(rng), u(rng)),
                       Vector3d(u(rng), u(rng), u(rng)));
        Vector3d p(u(rng), u(rng), u(rng));
        // Brute force over a fine barycentric grid: never below the exact distance, close to it.
        double best = 1e300;
        // Coordinates within 2 of zero limit an edge to 4 * sqrt(3), about 6.93, so a grid cell's
        // side is at most about 0.035. The nearest sample cannot be further off than that, which
        // fits the 0.05 tolerance below.
        const int n = 200;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j) {
                double a = double(i) / n, b = double(j) / n;
                Vector3d q = tri.V[0] * (1 - a - b) + tri.V[1] * a + tri.V[2] * b;
                best = std::min(best, (q - p).Length());
            }
        double exact = tri.DistanceTo(p);
        EXPECT_LE(exact, best + 1e-12);
        EXPECT_NEAR(exact, best, 0.05);
    }
    // Degenerate triangle (all points equal).
    Triangle3d point(Vector3d::ONE, Vector3d::ONE, Vector3d::ONE);
    EXPECT_DOUBLE_EQ(point.DistanceTo(Vector3d(1, 1, 3)), 2.0);
}

namespace {

// Point/triangle distance in extended precision: the projection when it falls
// inside, else the nearest edge.
long double ReferencePointTriangle(const Vector3f& point, const Triangle3f& tri)
{
    using L = Vector3<long double>;
    // Widening comes before any subtraction, so edges and cross products carry no float rounding.
    auto wide = [](const Vector3f& v) { return L(v[0], v[1], v[2]); };
    const L p = wide(point), v[3] = {wide(tri.V[0]), wide(tri.V[1]), wide(tri.V[2])};
    const L n = (v[1] - v[0]).Cross(v[2] - v[0]);
    // A triangle without area has no usable normal; it skips the plane case and is measured by its
    // edges.
    bool inside = n.SquaredLength() > 0;
    for (int i = 0; i < 3 && inside; ++i)
        inside = (v[(i + 1) % 3] - v[i]).Cross(p - v[i]).Dot(n) >= 0;
    // The normal is not unit length, so the dot product is divided by its length to give a
    // distance.
    if (inside)
        return std::fabs((p - v[0]).Dot(n)) / n.Length();
    long double best = 1e300L;
    for (int i = 0; i < 3; ++i) {
        const L a = v[i], ab = v[(i + 1) % 3] - a;
        const long double len2 = ab.SquaredLength();
        // Clamping keeps the nearest point on the edge; an edge of zero length falls back to its
        // start point instead of dividing by zero.
        const long double t = len2 > 0 ? std::clamp((p - a).Dot(ab) / len2, 0.0L, 1.0L) : 0.0L;
        best = std::min(best, (a + ab * t - p).Length());
    }
    return best;
}

} // namespace

// Slivers (one corner within a hair of the opposite edge) are common in
// tessellated CAD surfaces; the distance must stay exact to float rounding.
TEST(Wm4ValueTypes, TriangleDistanceOfSlivers)
{
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), e(-7.0f, -2.0f);
    double worst = 0.0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Vector3f a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        const Vector3f side = (b - a).Cross(Vector3f(u(rng), u(rng), u(rng)));
        const float t = 0.5f * (u(rng) + 1.0f);
        // The foot of c lies between a and b, since t is in [0, 1], and c leaves the edge sideways
        // by 1e-7 to 1e-2 of the length of side.
        const Vector3f c = a + (b - a) * t + side * std::pow(10.0f, e(rng));
        const Triangle3f sliver(a, b, c);
        const Vector3f point = a + (b - a) * (0.5f * (u(rng) + 1.0f)) + Vector3f(u(rng), u(rng), u(rng)) * 0.1f;
        const long double reference = ReferencePointTriangle(point, sliver);
        const double error = std::fabs(double(sliver.DistanceTo(point)) - double(reference));
        worst = std::max(worst, error / (1e-3 + double(reference)));
        // The bound has an absolute part for points almost touching the triangle and a relative
        // part for the others.
        ASSERT_LT(error, 1e-6 + 1e-5 * double(reference)) << "trial " << trial;
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(Wm4ValueTypes, Box2Corners)
{
    // The extents are half sizes: x runs from 1 - 2 to 1 + 2 and y from 1 - 1 to 1 + 1. Vertices 0
    // and 2 are opposite corners.
    Box2f box(Vector2f(1, 1), Vector2f::UNIT_X, Vector2f::UNIT_Y, 2, 1);
    Vector2f v[4];
    box.ComputeVertices(v);
    EXPECT_EQ(v[0], Vector2f(-1, 0));
    EXPECT_EQ(v[2], Vector2f(3, 2));
}
