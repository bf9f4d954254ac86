/*
 * Checks segment and triangle distance queries against independent measurements and against cases
 * with known answers. The random tests sample one shape densely and measure each sample to the
 * other, which gives an upper bound on the distance; checking that the reported closest points lie
 * on their shapes and are that far apart gives the matching lower bound. Nearly parallel segments
 * get a long double reference instead, because sampling is too coarse for them. The remaining
 * tests cover touching, crossing, zero-size and moving shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/wm4/Wm4DistSegment3Segment3.h"
#include "platform/wm4/Wm4DistSegment3Triangle3.h"
#include "platform/wm4/Wm4DistTriangle3Triangle3.h"
#include "platform/wm4/tests/QueryTestUtils.h"

using namespace Wm4;
using QueryTest::Random;
using QueryTest::ToDouble;

namespace {

// Builds the segment from its centre, a unit direction and a half-length, so the full length
// reaches twice maxExtent and may be close to zero.
Segment3f RandomSegment(Random& random, double range, double maxExtent)
{
    return Segment3f(random.Point<float>(range), random.UnitVector<float>(), float(random.Uniform(0.0, maxExtent)));
}

// Squared distance from p to segment a b, by clamped projection.
double PointSegmentSquared(const Vector3d& p, const Vector3d& a, const Vector3d& b)
{
    Vector3d ab = b - a;
    double len2 = ab.SquaredLength();
    // A zero-length segment takes t = 0, which avoids dividing by zero and measures to a.
    double t = len2 > 0 ? std::clamp((p - a).Dot(ab) / len2, 0.0, 1.0) : 0.0;
    return (a + ab * t - p).SquaredLength();
}

// Distance from p to the nearest point of the segment, zero when p lies on it. The clamp makes a
// point beyond an end count as off the segment; the projection relies on Direction having unit
// length.
double PointOnSegmentError(const Vector3f& p, const Segment3f& s)
{
    Vector3d d = ToDouble(p) - ToDouble(s.Origin), dir = ToDouble(s.Direction);
    double along = std::clamp(d.Dot(dir), -double(s.Extent), double(s.Extent));
    return (d - dir * along).Length();
}

} // namespace

TEST(DistSegment3Segment3, RandomCasesMatchSampledMinimum)
{
    Random random(41);
    for (int n = 0; n < 300; ++n) {
        Segment3f s0 = RandomSegment(random, 2.0, 2.0), s1 = RandomSegment(random, 2.0, 2.0);
        DistSegment3Segment3f dist(s0, s1);
        float sqr = dist.GetSquared();
        // Points sampled along the first segment, measured exactly to the second.
        double sampled = 1e300;
        Vector3d a1 = ToDouble(s1.GetNegEnd()), b1 = ToDouble(s1.GetPosEnd());
        for (int i = 0; i <= 2000; ++i) {
            // Steps from the negative end to the positive one, 2 * Extent away. With an extent of
            // at most 2 the samples are no more than 0.002 apart.
            Vector3d p = ToDouble(s0.GetNegEnd()) + ToDouble(s0.Direction) * (2.0 * s0.Extent * i / 2000.0);
            sampled = std::min(sampled, PointSegmentSquared(p, a1, b1));
        }
        // The sampled value is an upper bound; the closest points, on their
        // segments, make the result a lower bound too.
        EXPECT_LE(sqr, sampled + 1e-5) << n;
        EXPECT_LT(PointOnSegmentError(dist.GetClosestPoint0(), s0), 1e-5) << n;
        EXPECT_LT(PointOnSegmentError(dist.GetClosestPoint1(), s1), 1e-5) << n;
        EXPECT_NEAR(sqr, (dist.GetClosestPoint0() - dist.GetClosestPoint1()).SquaredLength(), 1e-5f) << n;
        EXPECT_NEAR(std::sqrt(sqr), dist.Get(), 1e-6f);
        // The parameter is a signed length from the segment's centre, so it runs from -Extent to
        // Extent rather than from 0 to 1.
        EXPECT_LE(std::fabs(dist.GetSegment0Parameter()), s0.Extent * (1 + 1e-6f));
        Vector3f fromParameter = s0.Origin + s0.Direction * dist.GetSegment0Parameter();
        EXPECT_LT((fromParameter - dist.GetClosestPoint0()).Length(), 1e-5f) << n;
    }
}

TEST(DistSegment3Segment3, ParallelNearParallelAndDegenerateSegments)
{
    // The two-point constructor used in this table takes end points, unlike the centre, direction
    // and half-length form. Equal ends give a segment that is a single point. In "point beyond an
    // end" the nearest point is (1, 0, 0), so the offset (3, 4, 0) gives 5.
    struct Case {
        const char* name;
        Segment3f s0, s1;
        float distance;
    } cases[] = {
        {"parallel overlapping", Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
         Segment3f(Vector3f(0.5f, 1, 0), Vector3f(2, 1, 0)), 1.0f},
        {"antiparallel", Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
         Segment3f(Vector3f(2, 0, 3), Vector3f(0.5f, 0, 3)), 3.0f},
        {"collinear apart", Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
         Segment3f(Vector3f(3, 0, 0), Vector3f(5, 0, 0)), 2.0f},
        {"collinear touching", Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
         Segment3f(Vector3f(1, 0, 0), Vector3f(5, 0, 0)), 0.0f},
        {"near parallel", Segment3f(Vector3f(0, 0, 0), Vector3f(10, 0, 0)),
         Segment3f(Vector3f(0, 1, 0), Vector3f(10, 1.00001f, 0)), 1.0f},
        {"crossing", Segment3f(Vector3f(-1, 0, 0), Vector3f(1, 0, 0)), Segment3f(Vector3f(0, -1, 0), Vector3f(0, 1, 0)),
         0.0f},
        {"skew", Segment3f(Vector3f(-1, 0, 0), Vector3f(1, 0, 0)), Segment3f(Vector3f(0, -1, 2), Vector3f(0, 1, 2)),
         2.0f},
        {"point and segment", Segment3f(Vector3f(0.5f, 3, 0), Vector3f(0.5f, 3, 0)),
         Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 3.0f},
        {"point beyond an end", Segment3f(Vector3f(4, 4, 0), Vector3f(4, 4, 0)),
         Segment3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 5.0f},
        {"two points", Segment3f(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), Segment3f(Vector3f(1, 2, 5), Vector3f(1, 2, 5)),
         2.0f},
    };
    for (const Case& c : cases) {
        // Each pair runs in both orders, since the distance must not depend on which segment comes
        // first. The swap also lets the check on the first closest point below cover both
        // segments.
        for (int swap = 0; swap < 2; ++swap) {
            DistSegment3Segment3f dist(swap ? c.s1 : c.s0, swap ? c.s0 : c.s1);
            EXPECT_NEAR(c.distance, dist.Get(), 1e-5f) << c.name;
            EXPECT_NEAR(c.distance, (dist.GetClosestPoint0() - dist.GetClosestPoint1()).Length(), 1e-5f) << c.name;
            EXPECT_LT(PointOnSegmentError(dist.GetClosestPoint0(), swap ? c.s1 : c.s0), 1e-6) << c.name;
        }
    }
}

namespace {

using Long3 = Vector3<long double>;

Long3 ToLong(const Vector3f& v)
{
    return Long3(v[0], v[1], v[2]);
}

Long3 ToLong(const Vector3d& v)
{
    return Long3(v[0], v[1], v[2]);
}

// Returns the distance itself, not its square as PointSegmentSquared does, so results can be
// compared directly with SegmentSegmentLong's other candidates.
long double PointSegmentLong(const Long3& p, const Long3& a, const Long3& b)
{
    Long3 ab = b - a;
    long double len2 = ab.SquaredLength();
    long double t = len2 > 0 ? std::clamp((p - a).Dot(ab) / len2, 0.0L, 1.0L) : 0.0L;
    return (a + ab * t - p).Length();
}

// Distance between segments p and q in extended precision: the free minimum
// when it lies inside both, else the best of the four ends against the other.
long double SegmentSegmentLong(const Long3& p0, const Long3& p1, const Long3& q0, const Long3& q1)
{
    // When the minimum is not inside both segments it involves at least one end, so these four
    // distances cover every such case, including parallel segments.
    long double best = std::min({PointSegmentLong(p0, q0, q1), PointSegmentLong(p1, q0, q1),
                                 PointSegmentLong(q0, p0, p1), PointSegmentLong(q1, p0, p1)});
    Long3 d0 = p1 - p0, d1 = q1 - q0, r = p0 - q0;
    // Setting the derivatives of |r + u * d0 - v * d1|^2 to zero gives two linear equations in u
    // and v. For p from (-1, 0, 0) to (1, 0, 0) and q from (0, -1, 2) to (0, 1, 2): a = c = 4, b =
    // 0, d = -2, e = 2, det = 16, so u = v = 0.5 and the distance is 2.
    long double a = d0.SquaredLength(), b = d0.Dot(d1), c = d1.SquaredLength(), d = d0.Dot(r), e = d1.Dot(r);
    long double det = a * c - b * b;
    // det is zero for parallel or zero-length segments; the ends already in best then decide the
    // result.
    if (det > 0) {
        long double u = (b * e - c * d) / det, v = (a * e - b * d) / det;
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1)
            best = std::min(best, (p0 + d0 * u - q0 - d1 * v).Length());
    }
    return best;
}

template <class Real>
void CheckNearParallelSegments()
{
    // Scaled by 20 below, because coordinates reach about 20 here and rounding grows with them:
    // the tolerance is 2e-5 for float and 2e-13 for double.
    const double precision = sizeof(Real) == sizeof(float) ? 1e-6 : 1e-14;
    Random random(sizeof(Real) == sizeof(float) ? 47 : 48);
    int sharedEnds = 0;
    for (int n = 0; n < 3000; ++n) {
        // Two segments from nearby starts, 1e-7 to 1e-2 rad apart.
        Vector3<Real> start = random.Point<Real>(10.0);
        Vector3<Real> axis = random.UnitVector<Real>();
        Vector3<Real> side = axis.Cross(random.UnitVector<Real>());
        // The cross product is at right angles to axis but shorter than 1 in general; unit length
        // makes side * angle tilt the direction by the intended angle.
        side.Normalize();
        // Drawing the exponent evenly gives tiny angles as many cases as larger ones.
        Real angle = Real(std::pow(10.0, random.Uniform(-7, -2)));
        Vector3<Real> direction0 = axis, direction1 = axis + side * angle;
        direction1.Normalize();
        Real extent0 = Real(random.Uniform(0.5, 5)), extent1 = Real(random.Uniform(0.5, 5));
        bool shared = random.Index(2) == 0;
        Vector3<Real> start1 = shared ? start : start + random.Point<Real>(0.01);
        // Placing the centre one half-length along the direction puts the negative end at start,
        // up to rounding.
        Segment3<Real> s0(start + direction0 * extent0, direction0, extent0);
        Segment3<Real> s1(start1 + direction1 * extent1, direction1, extent1);
        // Half the time the second segment is turned round. Its centre is recomputed from the same
        // start, so it covers the same stretch but the near end becomes its positive end.
        if (random.Index(2) == 0)
            s1.Direction = -s1.Direction, s1.Origin = start1 - s1.Direction * extent1;

        DistSegment3Segment3<Real> query(s0, s1);
        Real distance = query.Get();
        const Vector3<Real> ends[4] = {s0.GetNegEnd(), s0.GetPosEnd(), s1.GetNegEnd(), s1.GetPosEnd()};
        // Compares the ends as computed, not the shared flag: rounding in the centre can move an
        // end slightly off start, and an exact zero is only due when the ends really coincide.
        // Both ends of s1 are tried because it may have been turned round.
        if (ends[0] == ends[2] || ends[0] == ends[3]) {
            // Ends that coincide exactly measure exactly zero.
            ++sharedEnds;
            ASSERT_EQ(Real(0), distance) << "case " << n << ", angle " << angle;
            EXPECT_EQ(query.GetClosestPoint0(), query.GetClosestPoint1()) << "case " << n;
            continue;
        }
        // The reference starts from the rounded ends, so it measures the segments the query was
        // given rather than the ideal ones.
        long double reference = SegmentSegmentLong(ToLong(ends[0]), ToLong(ends[1]), ToLong(ends[2]), ToLong(ends[3]));
        ASSERT_NEAR(double(reference), double(distance), precision * 20.0) << "case " << n << ", angle " << angle;
        EXPECT_NEAR(double(distance), double((query.GetClosestPoint0() - query.GetClosestPoint1()).Length()),
                    precision * 20.0);
    }
    // Guards against the exact-zero branch going almost unused, which would let the test pass
    // without checking it.
    EXPECT_GT(sharedEnds, 200);
}

} // namespace

// Nearly parallel segments have no well-defined free minimum: the closest pair
// is at an end of one of them, found exactly, and shared ends give exactly 0.
TEST(DistSegment3Segment3, NearParallelSegmentsMeasureTheirClosestEnds)
{
    CheckNearParallelSegments<float>();
    CheckNearParallelSegments<double>();

    // Two edges from one corner, 5e-4 rad apart.
    Segment3f edge0(Vector3f(1, 0, 0), Vector3f(1, 0, 0), 1.0f);
    Vector3f turned(std::cos(5e-4f), std::sin(5e-4f), 0);
    Segment3f edge1(turned, turned, 1.0f);
    // Confirms the premise first: each edge has equal centre and direction and half-length 1, so
    // both negative ends are the origin.
    ASSERT_EQ(edge0.GetNegEnd(), edge1.GetNegEnd());
    EXPECT_EQ(0.0f, DistSegment3Segment3f(edge0, edge1).Get());
    EXPECT_EQ(0.0f, DistSegment3Segment3f(edge1, edge0).Get());
}

TEST(DistSegment3Segment3, TimedFormMovesBothSegments)
{
    Segment3f s0(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), s1(Vector3f(0, 5, 1), Vector3f(1, 5, 1));
    DistSegment3Segment3f dist(s0, s1);
    // After 2 units of time the first segment has moved from y = 0 to 2 and the second from y = 5
    // to 5 - 3 = 2, leaving only the gap of 1 in z. In place they are sqrt(25 + 1) apart.
    EXPECT_NEAR(1.0f, dist.Get(2.0f, Vector3f(0, 1, 0), Vector3f(0, -1.5f, 0)), 1e-6f);
    EXPECT_EQ(2.0f, dist.GetContactTime());
    EXPECT_NEAR(std::sqrt(26.0f), dist.Get(), 1e-5f) << "the timed form leaves the segments in place";
}

TEST(DistSegment3Triangle3, RandomCasesMatchSampledMinimum)
{
    Random random(43);
    int touching = 0;
    for (int n = 0; n < 1500; ++n) {
        Triangle3f tri = random.Triangle<float>(1.0, 2.0);
        Segment3f seg = RandomSegment(random, 2.0, 2.0);
        DistSegment3Triangle3f dist(seg, tri);
        float sqr = dist.GetSquared();
        Triangle3d ref = ToDouble(tri);
        double sampled = 1e300;
        for (int i = 0; i <= 1000; ++i) {
            Vector3d p = ToDouble(seg.GetNegEnd()) + ToDouble(seg.Direction) * (2.0 * seg.Extent * i / 1000.0);
            sampled = std::min(sampled, ref.DistanceTo(p));
        }
        // DistanceTo gives plain distances, so the minimum is squared once here to compare with
        // GetSquared.
        sampled *= sampled;
        EXPECT_LE(sqr, sampled + 1e-5) << n;
        EXPECT_LT(PointOnSegmentError(dist.GetClosestPoint0(), seg), 1e-5) << n;
        EXPECT_LT(ref.DistanceTo(ToDouble(dist.GetClosestPoint1())), 1e-5) << n;
        EXPECT_NEAR(sqr, (dist.GetClosestPoint0() - dist.GetClosestPoint1()).SquaredLength(), 1e-5f) << n;
        float baryTotal = dist.GetTriangleBary(0) + dist.GetTriangleBary(1) + dist.GetTriangleBary(2);
        EXPECT_NEAR(1.0f, baryTotal, 1e-5f);
        if (sqr == 0.0f)
            ++touching;
    }
    // Requires enough random cases to report exactly zero, so that crossings are tested and not
    // just separated pairs.
    EXPECT_GT(touching, 25);
}

TEST(DistSegment3Triangle3, CrossingIsExactlyZeroAndDegenerateTrianglesWork)
{
    Triangle3f tri(Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0));
    // The segment passes through the triangle's plane at (1, 1, 0), which is inside because 1 + 1
    // is less than 4.
    DistSegment3Triangle3f crossing(Segment3f(Vector3f(1, 1, -1), Vector3f(1, 1, 1)), tri);
    EXPECT_EQ(0.0f, crossing.GetSquared());
    EXPECT_LT((crossing.GetClosestPoint0() - Vector3f(1, 1, 0)).Length(), 1e-6f);
    EXPECT_LT((crossing.GetClosestPoint1() - Vector3f(1, 1, 0)).Length(), 1e-6f);

    // Above the face, parallel to it, and in its plane beside it.
    EXPECT_NEAR(2.0f, DistSegment3Triangle3f(Segment3f(Vector3f(1, 1, 2), Vector3f(2, 1, 2)), tri).Get(), 1e-6f);
    EXPECT_NEAR(1.0f, DistSegment3Triangle3f(Segment3f(Vector3f(-1, 1, 0), Vector3f(-1, 3, 0)), tri).Get(), 1e-6f);

    // A zero-area triangle is measured as its edges; a zero-length segment as a point.
    Triangle3f flat(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0));
    DistSegment3Triangle3f toFlat(Segment3f(Vector3f(1.5f, -1, 3), Vector3f(1.5f, 1, 3)), flat);
    EXPECT_NEAR(3.0f, toFlat.Get(), 1e-6f);
    // Dividing by the zero area would leave NaN or infinity in the closest point even if the
    // distance looked right.
    EXPECT_TRUE(std::isfinite(toFlat.GetClosestPoint1().X()));
    Triangle3f point(Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_NEAR(1.0f, DistSegment3Triangle3f(Segment3f(Vector3f(1, 1, 2), Vector3f(1, 1, 2)), point).Get(), 1e-6f);
}

TEST(DistTriangle3Triangle3, RandomCasesMatchSampledMinimum)
{
    Random random(47);
    int touching = 0;
    for (int n = 0; n < 300; ++n) {
        Triangle3f a = random.Triangle<float>(1.0, 1.5), b = random.Triangle<float>(1.0, 1.5);
        DistTriangle3Triangle3f dist(a, b);
        float sqr = dist.GetSquared();
        // Apart, the closest pair has a point on an edge of one of the triangles.
        Triangle3d da = ToDouble(a), db = ToDouble(b);
        double sampled = 1e300;
        // Each triangle in turn supplies the edges while the other is measured as a whole. One
        // pass alone would miss pairs where a corner of the other triangle faces the middle of
        // this one.
        for (int pass = 0; pass < 2; ++pass) {
            const Triangle3d& edges = pass ? db : da;
            const Triangle3d& other = pass ? da : db;
            for (int e = 0; e < 3; ++e) {
                for (int i = 0; i <= 500; ++i) {
                    Vector3d p = edges.V[e] + (edges.V[(e + 1) % 3] - edges.V[e]) * (i / 500.0);
                    sampled = std::min(sampled, other.DistanceTo(p));
                }
            }
        }
        sampled *= sampled;
        EXPECT_LE(sqr, sampled + 1e-5) << n;
        EXPECT_LT(da.DistanceTo(ToDouble(dist.GetClosestPoint0())), 1e-5) << n;
        EXPECT_LT(db.DistanceTo(ToDouble(dist.GetClosestPoint1())), 1e-5) << n;
        EXPECT_NEAR(sqr, (dist.GetClosestPoint0() - dist.GetClosestPoint1()).SquaredLength(), 1e-5f) << n;
        if (sqr == 0.0f)
            ++touching;
    }
    // The two limits together make sure that the 300 pairs include a fair number both touching and
    // apart.
    EXPECT_GT(touching, 30);
    EXPECT_LT(touching, 270);
}

TEST(DistTriangle3Triangle3, ParallelCrossingAndDegenerateTriangles)
{
    Triangle3f a(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    Triangle3f above(Vector3f(0.1f, 0.1f, 0.5f), Vector3f(0.3f, 0.1f, 0.5f), Vector3f(0.1f, 0.3f, 0.5f));
    EXPECT_NEAR(0.5f, DistTriangle3Triangle3f(a, above).Get(), 1e-6f);

    // Its two slanted edges cross z = 0 at (0.25, 0.375) and (0.375, 0.25), both inside the first
    // triangle, so the distance must be exactly zero.
    Triangle3f crossing(Vector3f(0.25f, 0.25f, -1), Vector3f(0.25f, 0.5f, 1), Vector3f(0.5f, 0.25f, 1));
    DistTriangle3Triangle3f cross(a, crossing);
    EXPECT_EQ(0.0f, cross.GetSquared());
    EXPECT_LT((cross.GetClosestPoint0() - cross.GetClosestPoint1()).Length(), 1e-6f);

    // Three points in a row give a triangle without area. Its nearest point to the first triangle
    // is its end (3, 0, 0), 2 away from the corner (1, 0, 0).
    Triangle3f line(Vector3f(3, 0, 0), Vector3f(3, 1, 0), Vector3f(3, 2, 0));
    DistTriangle3Triangle3f toLine(a, line);
    EXPECT_NEAR(2.0f, toLine.Get(), 1e-6f);
    EXPECT_LT((toLine.GetClosestPoint0() - Vector3f(1, 0, 0)).Length(), 1e-6f);

    DistTriangle3Triangle3f moved(a, above);
    // Only the first triangle moves, up by 0.25 in one unit of time, which halves the gap of 0.5.
    EXPECT_NEAR(0.25f, moved.Get(1.0f, Vector3f(0, 0, 0.25f), Vector3f::ZERO), 1e-6f);
}
