#include <gtest/gtest.h>

#include <cmath>

#include "platform/wm4/Wm4DistTriangle3Triangle3.h"
#include "platform/wm4/Wm4IntrLine3Triangle3.h"
#include "platform/wm4/Wm4IntrRay3Triangle3.h"
#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"
#include "platform/wm4/tests/QueryTestUtils.h"

using namespace Wm4;
using QueryTest::Random;
using QueryTest::ToDouble;
using QueryTest::ToFloat;

namespace {

// Reference hit of origin + t D with the triangle's plane, in double, by
// Cramer's rule on [E1 E2 -D] (b1, b2, t) = origin - V0. False when parallel.
bool ReferenceHit(const Vector3f& origin, const Vector3f& direction, const Triangle3f& tri, double& t, double& b1,
                  double& b2)
{
    Vector3d o(origin[0], origin[1], origin[2]), d(direction[0], direction[1], direction[2]);
    Vector3d v0(tri.V[0][0], tri.V[0][1], tri.V[0][2]);
    Vector3d e1 = Vector3d(tri.V[1][0], tri.V[1][1], tri.V[1][2]) - v0;
    Vector3d e2 = Vector3d(tri.V[2][0], tri.V[2][1], tri.V[2][2]) - v0;
    Vector3d rhs = o - v0, nd = -d;
    double det = e1.Dot(e2.Cross(nd));
    if (std::fabs(det) < 1e-9)
        return false;
    b1 = rhs.Dot(e2.Cross(nd)) / det;
    b2 = e1.Dot(rhs.Cross(nd)) / det;
    t = e1.Dot(e2.Cross(rhs)) / det;
    return true;
}

// Whether segment p0 p1 crosses the triangle, in double, and how far from
// the border of the crossing the answer is (small margins are ambiguous).
bool ReferenceSegmentCrosses(const Vector3d& p0, const Vector3d& p1, const Triangle3d& tri, double& margin)
{
    Vector3d n = (tri.V[1] - tri.V[0]).Cross(tri.V[2] - tri.V[0]);
    double nl = n.Length();
    double s0 = n.Dot(p0 - tri.V[0]) / nl, s1 = n.Dot(p1 - tri.V[0]) / nl;
    if ((s0 > 0) == (s1 > 0)) {
        margin = std::min(std::fabs(s0), std::fabs(s1));
        return false;
    }
    Vector3d x = p0 + (p1 - p0) * (s0 / (s0 - s1));
    margin = std::min(std::fabs(s0), std::fabs(s1));
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        Vector3d edge = tri.V[(i + 1) % 3] - tri.V[i];
        double side = n.Cross(edge).Dot(x - tri.V[i]) / (nl * edge.Length());
        margin = std::min(margin, std::fabs(side));
        if (side < 0)
            inside = false;
    }
    return inside;
}

bool ReferenceTrianglesMeet(const Triangle3d& a, const Triangle3d& b, double& margin)
{
    bool meet = false;
    margin = 1e300;
    for (int pass = 0; pass < 2; ++pass) {
        const Triangle3d& edges = pass == 0 ? a : b;
        const Triangle3d& other = pass == 0 ? b : a;
        for (int i = 0; i < 3; ++i) {
            double m;
            if (ReferenceSegmentCrosses(edges.V[i], edges.V[(i + 1) % 3], other, m))
                meet = true;
            margin = std::min(margin, m);
        }
    }
    return meet;
}

Triangle3f Moved(const Triangle3f& t, const Vector3f& shift)
{
    return Triangle3f(t.V[0] + shift, t.V[1] + shift, t.V[2] + shift);
}

// The picker's kind of subclass: rejects everything in Find.
class RejectingRayTriangle : public IntrRay3Triangle3f {
public:
    using IntrRay3Triangle3f::Find;
    using IntrRay3Triangle3f::IntrRay3Triangle3f;
    bool Find() override
    {
        m_fRayT = -1.0f;
        return false;
    }
};

} // namespace

TEST(IntrRay3Triangle3, MatchesCramerReferenceOnRandomCases)
{
    Random random(11);
    int hits = 0, checked = 0;
    for (int n = 0; n < 20000; ++n) {
        Triangle3f tri = random.Triangle<float>(2.0, 1.5);
        Vector3f origin = random.Point<float>(4.0);
        // Aim near the triangle so that about half of the rays hit.
        Vector3f target = QueryTest::At(tri, 0.33f, 0.33f, 0.34f) + random.Point<float>(1.0);
        Vector3f direction = (target - origin) * float(random.Uniform(0.2, 3.0));
        if (random.Index(4) == 0)
            direction = -direction;

        double t, b1, b2;
        if (!ReferenceHit(origin, direction, tri, t, b1, b2))
            continue;
        double margin = std::min({b1, b2, 1.0 - b1 - b2, t});
        if (std::fabs(margin) < 1e-4)
            continue;
        bool expectRay = b1 >= 0 && b2 >= 0 && b1 + b2 <= 1 && t >= 0;
        bool expectLine = b1 >= 0 && b2 >= 0 && b1 + b2 <= 1;
        ++checked;

        IntrRay3Triangle3f ray(Ray3f(origin, direction), tri);
        ASSERT_EQ(expectRay, ray.Test()) << n;
        ASSERT_EQ(expectRay, ray.Find()) << n;
        IntrLine3Triangle3f line(Line3f(origin, direction), tri);
        ASSERT_EQ(expectLine, line.Test()) << n;
        ASSERT_EQ(expectLine, line.Find()) << n;
        if (expectLine) {
            EXPECT_NEAR(t, line.GetLineT(), 1e-3 * (1.0 + std::fabs(t))) << n;
            EXPECT_NEAR(b1, line.GetTriB1(), 1e-3) << n;
            EXPECT_NEAR(b2, line.GetTriB2(), 1e-3) << n;
            EXPECT_FLOAT_EQ(1.0f, line.GetTriB0() + line.GetTriB1() + line.GetTriB2());
        }
        if (expectRay) {
            ++hits;
            EXPECT_EQ(ray.GetRayT(), line.GetLineT());
            EXPECT_EQ(ray.GetTriB0(), line.GetTriB0());
            Vector3f onRay = origin + direction * ray.GetRayT();
            Vector3f onTri = QueryTest::At(tri, ray.GetTriB0(), ray.GetTriB1(), ray.GetTriB2());
            EXPECT_LT((onRay - onTri).Length(), 1e-3f * (1.0f + onRay.Length())) << n;
        }
    }
    EXPECT_GT(checked, 15000);
    EXPECT_GT(hits, 2000);
}

TEST(IntrRay3Triangle3, HitsBothFacesAndNotBehindOrAlongThePlane)
{
    Triangle3f tri(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    struct Case {
        Vector3f origin, direction;
        bool ray, line;
        float t;
    } cases[] = {
        {{0.25f, 0.25f, 1}, {0, 0, -1}, true, true, 1.0f},     // onto the front face
        {{0.25f, 0.25f, -2}, {0, 0, 0.5f}, true, true, 4.0f},  // onto the back face, unnormalised direction
        {{0.25f, 0.25f, 1}, {0, 0, 1}, false, true, -1.0f},    // triangle behind the ray origin
        {{0.25f, 0.25f, 0}, {1, 0, 0}, false, false, 0.0f},    // in the plane: parallel, no hit
        {{0.25f, 0.25f, 1}, {0, 0, -1e-9f}, true, true, 1e9f}, // a short direction is a direction
        {{0.25f, 0.25f, 1}, {1, 0, -1e-7f}, false, false, 0},  // 1e-7 rad off the plane: parallel
        {{0.0f, 0.0f, 1}, {0, 0, -1}, true, true, 1.0f},       // a corner counts
        {{0.8f, 0.8f, 1}, {0, 0, -1}, false, false, 0.0f},     // beyond the hypotenuse
    };
    for (const Case& c : cases) {
        IntrRay3Triangle3f ray(Ray3f(c.origin, c.direction), tri);
        IntrLine3Triangle3f line(Line3f(c.origin, c.direction), tri);
        EXPECT_EQ(c.ray, ray.Find());
        EXPECT_EQ(c.line, line.Find());
        if (c.line) {
            EXPECT_FLOAT_EQ(c.t, line.GetLineT());
        }
    }
}

// Parallel is a matter of the angle between the direction and the plane, not
// of the lengths of the direction or of the triangle's normal.
TEST(IntrRay3Triangle3, ParallelIsAnAngleNotALength)
{
    // A unit ray through a triangle with legs of half a millimetre.
    Triangle3f small(Vector3f(0, 0, 0), Vector3f(5e-4f, 0, 0), Vector3f(0, 5e-4f, 0));
    IntrRay3Triangle3f through(Ray3f(Vector3f(1e-4f, 1e-4f, 1), Vector3f(0, 0, -1)), small);
    ASSERT_TRUE(through.Find());
    EXPECT_FLOAT_EQ(1.0f, through.GetRayT());
    EXPECT_NEAR(0.2f, through.GetTriB1(), 1e-5f);
    EXPECT_TRUE(IntrLine3Triangle3f(Line3f(Vector3f(1e-4f, 1e-4f, 1), Vector3f(0, 0, 1)), small).Test());
    // Slanted, in millimetres throughout.
    IntrRay3Triangle3f slanted(Ray3f(Vector3f(0, 0, 1e-3f), Vector3f(1e-4f, 1e-4f, -1e-3f)), small);
    ASSERT_TRUE(slanted.Find());
    EXPECT_FLOAT_EQ(1.0f, slanted.GetRayT());

    // Lines in the plane of a large triangle, a fifth of its size beside it: the
    // determinant and the weights are all rounding, and must not make a hit.
    Random random(41);
    int hits = 0;
    for (double size : {10.0, 1000.0}) {
        for (int n = 0; n < 1000; ++n) {
            Triangle3f tri = random.Triangle<float>(0.0, size);
            Triangle3d exact = ToDouble(tri);
            Vector3d edge = exact.V[1] - exact.V[0];
            Vector3d normal = edge.Cross(exact.V[2] - exact.V[0]);
            Vector3d outward = normal.Cross(edge);
            if (outward.Dot(exact.V[2] - exact.V[0]) > 0)
                outward = -outward;
            outward.Normalize();
            Vector3d origin = exact.V[0] + outward * (0.19 * edge.Length()) + edge * random.Uniform(-1, 1);
            const Line3f line(ToFloat(origin), ToFloat(edge));
            IntrLine3Triangle3f query(line, tri);
            hits += query.Find() ? 1 : 0;
            hits += query.Test() ? 1 : 0;
            hits += IntrRay3Triangle3f(Ray3f(line.Origin, line.Direction), tri).Find() ? 1 : 0;
        }
    }
    // Collinear corners: a ray through the segment they span does not hit.
    Triangle3f flat(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(3, 3, 3));
    for (const Vector3f& direction : {Vector3f(0.1f, -0.7f, 0.3f), Vector3f(-0.3f, 0.11f, 0.9f)})
        hits += IntrRay3Triangle3f(Ray3f(Vector3f(2, 2, 2) - direction, direction), flat).Find() ? 1 : 0;
    EXPECT_EQ(0, hits);
}

TEST(IntrRay3Triangle3, BaseTestIgnoresADerivedFind)
{
    Triangle3f tri(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    RejectingRayTriangle query(Ray3f(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1)), tri);
    IntrRay3Triangle3f& base = query;
    EXPECT_FALSE(base.Find());
    EXPECT_EQ(-1.0f, query.GetRayT());
    EXPECT_TRUE(base.Test());
    EXPECT_EQ(-1.0f, query.GetRayT()) << "Test must leave the results alone";
    // The timed forms are not offered.
    EXPECT_FALSE(base.Test(1.0f, Vector3f::ZERO, Vector3f::ZERO));
}

TEST(IntrTriangle3Triangle3, StaticTestAndFindMatchEdgeCrossingReference)
{
    Random random(23);
    int meet = 0, checked = 0;
    for (int n = 0; n < 20000; ++n) {
        Triangle3f a = random.Triangle<float>(1.0, 1.5);
        Triangle3f b = random.Triangle<float>(1.0, 1.5);
        double margin;
        bool expected = ReferenceTrianglesMeet(ToDouble(a), ToDouble(b), margin);
        if (margin < 1e-4)
            continue;
        ++checked;
        IntrTriangle3Triangle3f query(a, b);
        ASSERT_EQ(expected, query.Test()) << n;
        IntrTriangle3Triangle3f swapped(b, a);
        ASSERT_EQ(expected, swapped.Test()) << n;
        ASSERT_EQ(expected, query.Find()) << n;
        if (expected) {
            ++meet;
            ASSERT_GE(query.GetQuantity(), 1);
            ASSERT_LE(query.GetQuantity(), 2);
            for (int i = 0; i < query.GetQuantity(); ++i) {
                EXPECT_LT(a.DistanceTo(query.GetPoint(i)), 1e-4f) << n;
                EXPECT_LT(b.DistanceTo(query.GetPoint(i)), 1e-4f) << n;
            }
        }
    }
    EXPECT_GT(checked, 15000);
    EXPECT_GT(meet, 2000);
    EXPECT_LT(meet, checked - 2000);
}

// The answer must not depend on the units: the same random configurations
// scaled from tenths of a millimetre to kilometres meet exactly as often.
TEST(IntrTriangle3Triangle3, StaticTestDoesNotDependOnTheScale)
{
    for (double scale : {1e-4, 1e-3, 1.0, 1e3}) {
        Random random(29);
        int meet = 0, checked = 0;
        for (int n = 0; n < 3000; ++n) {
            Triangle3f a = random.Triangle<float>(1.0 * scale, 1.5 * scale);
            Triangle3f b = random.Triangle<float>(1.0 * scale, 1.5 * scale);
            double margin;
            bool expected = ReferenceTrianglesMeet(ToDouble(a), ToDouble(b), margin);
            if (margin < 1e-4 * scale)
                continue;
            ++checked;
            IntrTriangle3Triangle3f query(a, b);
            ASSERT_EQ(expected, query.Test()) << "scale " << scale << " case " << n;
            ASSERT_EQ(expected, query.Find()) << "scale " << scale << " case " << n;
            ASSERT_EQ(expected, IntrTriangle3Triangle3f(b, a).Test()) << "scale " << scale << " case " << n;
            meet += expected ? 1 : 0;
            for (int i = 0; i < query.GetQuantity(); ++i) {
                EXPECT_LT(a.DistanceTo(query.GetPoint(i)), 1e-4f * float(scale)) << n;
                EXPECT_LT(b.DistanceTo(query.GetPoint(i)), 1e-4f * float(scale)) << n;
            }
        }
        EXPECT_GT(meet, 200) << "scale " << scale;
        EXPECT_LT(meet, checked - 200) << "scale " << scale;
    }

    // A millimetre triangle far from a metre one does not meet it, however
    // short its normal; and two parallel ones a micron apart do not either.
    Triangle3f big(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    Triangle3f tiny(Vector3f(5, 5, 5), Vector3f(5.001f, 5, 5), Vector3f(5, 5.001f, 5.0005f));
    IntrTriangle3Triangle3f apart(tiny, big);
    EXPECT_FALSE(apart.Test());
    EXPECT_FALSE(apart.Find());
    EXPECT_FALSE(IntrTriangle3Triangle3f(big, tiny).Find());
    Triangle3f mm(Vector3f(0, 0, 0), Vector3f(1e-3f, 0, 0), Vector3f(0, 1e-3f, 0));
    IntrTriangle3Triangle3f stacked(mm, Moved(mm, Vector3f(1e-4f, 1e-4f, 1e-6f)));
    EXPECT_FALSE(stacked.Test());
    EXPECT_FALSE(stacked.Find());
    IntrTriangle3Triangle3f overlapping(mm, Moved(mm, Vector3f(1e-4f, 1e-4f, 0)));
    EXPECT_TRUE(overlapping.Find());
    EXPECT_GE(overlapping.GetQuantity(), 3);
}

TEST(IntrTriangle3Triangle3, CrossingTrianglesGiveTheIntersectionSegment)
{
    // b lies in the plane x = 0.25 and cuts a from y = 0 to its hypotenuse at y = 0.75.
    Triangle3f a(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    Triangle3f b(Vector3f(0.25f, -1, -1), Vector3f(0.25f, 3, -1), Vector3f(0.25f, -1, 3));
    IntrTriangle3Triangle3f query(a, b);
    ASSERT_TRUE(query.Find());
    ASSERT_EQ(2, query.GetQuantity());
    EXPECT_EQ(IntrTriangle3Triangle3f::IT_SEGMENT, query.GetIntersectionType());
    Vector3f p = query.GetPoint(0), q = query.GetPoint(1);
    if (p.Y() > q.Y())
        std::swap(p, q);
    EXPECT_NEAR(0.25f, p.X(), 1e-6f);
    EXPECT_NEAR(0.0f, p.Y(), 1e-6f);
    EXPECT_NEAR(0.75f, q.Y(), 1e-6f);
    EXPECT_NEAR(0.0f, q.Z(), 1e-6f);
}

TEST(IntrTriangle3Triangle3, TouchingAndCoplanarCases)
{
    Triangle3f a(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    // Only a shared corner, the other triangle standing up: contact counts.
    Triangle3f corner(Vector3f(1, 0, 0), Vector3f(2, 0, 1), Vector3f(2, 1, 1));
    IntrTriangle3Triangle3f touching(a, corner);
    EXPECT_TRUE(touching.Test());
    ASSERT_TRUE(touching.Find());
    EXPECT_EQ(1, touching.GetQuantity());
    EXPECT_LT((touching.GetPoint(0) - Vector3f(1, 0, 0)).Length(), 1e-6f);

    // Star of David: coplanar overlap is a hexagon.
    const float s = std::sqrt(3.0f);
    Triangle3f up(Vector3f(0, 2, 0), Vector3f(-s, -1, 0), Vector3f(s, -1, 0));
    Triangle3f down(Vector3f(0, -2, 0), Vector3f(s, 1, 0), Vector3f(-s, 1, 0));
    IntrTriangle3Triangle3f star(up, down);
    EXPECT_TRUE(star.Test());
    ASSERT_TRUE(star.Find());
    EXPECT_EQ(6, star.GetQuantity());
    EXPECT_EQ(IntrTriangle3Triangle3f::IT_POLYGON, star.GetIntersectionType());
    for (int i = 0; i < star.GetQuantity(); ++i) {
        EXPECT_LT(up.DistanceTo(star.GetPoint(i)), 1e-5f);
        EXPECT_LT(down.DistanceTo(star.GetPoint(i)), 1e-5f);
        EXPECT_NEAR(2.0f / s, star.GetPoint(i).Length(), 1e-5f);
    }
    star.ReportCoplanarIntersections = false;
    EXPECT_FALSE(star.Find());

    // Coplanar and apart, at large coordinates where rounding exceeds the absolute tolerance.
    Vector3f far(5000, -3000, 0);
    IntrTriangle3Triangle3f apart(Moved(a, far), Moved(a, far + Vector3f(1.5f, 0, 0)));
    EXPECT_FALSE(apart.Test());
    EXPECT_FALSE(apart.Find());
    IntrTriangle3Triangle3f overlapping(Moved(a, far), Moved(a, far + Vector3f(0.25f, 0.25f, 0)));
    EXPECT_TRUE(overlapping.Test());
    EXPECT_TRUE(overlapping.Find());
    EXPECT_GE(overlapping.GetQuantity(), 3);

    // Parallel planes a little apart never meet.
    IntrTriangle3Triangle3f parallel(a, Moved(a, Vector3f(0, 0, 1e-3f)));
    EXPECT_FALSE(parallel.Test());
    EXPECT_FALSE(parallel.Find());

    // A degenerate (zero-area) triangle through the other meets it in a point.
    Triangle3f needle(Vector3f(0.2f, 0.2f, -1), Vector3f(0.2f, 0.2f, 1), Vector3f(0.2f, 0.2f, 0.5f));
    IntrTriangle3Triangle3f pierced(a, needle);
    EXPECT_TRUE(pierced.Test());
    ASSERT_TRUE(pierced.Find());
    EXPECT_LT((pierced.GetPoint(0) - Vector3f(0.2f, 0.2f, 0)).Length(), 1e-6f);
}

TEST(IntrTriangle3Triangle3, MovingTrianglesMeetAtTheAnalyticTime)
{
    Triangle3f floor(Vector3f(-1, -1, 0), Vector3f(2, -1, 0), Vector3f(-1, 2, 0));
    // A standing triangle with its lowest corner 3 above the floor, falling at speed 2.
    Triangle3f standing(Vector3f(0, 0, 3), Vector3f(0.5f, 0, 4), Vector3f(0, 0.5f, 4));
    Vector3f fall(0, 0, -2), still = Vector3f::ZERO;

    IntrTriangle3Triangle3f query(floor, standing);
    EXPECT_TRUE(query.Test(2.0f, still, fall));
    EXPECT_NEAR(1.5f, query.GetContactTime(), 1e-5f);
    EXPECT_FALSE(query.Test(1.4f, still, fall));
    // Only the relative velocity counts.
    EXPECT_TRUE(query.Test(2.0f, -fall, still));
    EXPECT_NEAR(1.5f, query.GetContactTime(), 1e-5f);
    // Moving apart, or sideways past the floor's edge.
    EXPECT_FALSE(query.Test(10.0f, still, -fall));
    EXPECT_FALSE(query.Test(10.0f, still, Vector3f(10, 0, -2)));

    ASSERT_TRUE(query.Find(2.0f, still, fall));
    EXPECT_NEAR(1.5f, query.GetContactTime(), 1e-5f);
    ASSERT_GE(query.GetQuantity(), 1);
    EXPECT_LT((query.GetPoint(0) - Vector3f(0, 0, 0)).Length(), 1e-4f);

    // Already meeting: contact at time 0.
    IntrTriangle3Triangle3f now(floor, Moved(standing, Vector3f(0, 0, -3.5f)));
    EXPECT_TRUE(now.Test(1.0f, still, fall));
    EXPECT_EQ(0.0f, now.GetContactTime());

    // Parallel triangles coming together face to face.
    IntrTriangle3Triangle3f stacked(floor, Moved(floor, Vector3f(0.2f, 0.2f, 5)));
    EXPECT_TRUE(stacked.Find(10.0f, still, Vector3f(0, 0, -1)));
    EXPECT_NEAR(5.0f, stacked.GetContactTime(), 1e-4f);
    EXPECT_GE(stacked.GetQuantity(), 3);
}

TEST(IntrTriangle3Triangle3, MovingTestAgreesWithSampledTimes)
{
    Random random(31);
    int contacts = 0;
    for (int n = 0; n < 3000; ++n) {
        Triangle3f a = random.Triangle<float>(1.5, 1.0);
        Triangle3f b = random.Triangle<float>(1.5, 1.0);
        // Mostly towards each other, so that many pairs make contact.
        Vector3f approach = QueryTest::At(a, 0.3f, 0.3f, 0.4f) - QueryTest::At(b, 0.3f, 0.3f, 0.4f);
        Vector3f va = random.Point<float>(0.5);
        Vector3f vb = approach * float(random.Uniform(-0.2, 1.0)) + random.Point<float>(0.5);
        const float tmax = 2.0f;
        IntrTriangle3Triangle3f query(a, b);
        bool moving = query.Test(tmax, va, vb);
        float contact = query.GetContactTime();

        // The first sampled time at which the moved triangles clearly meet.
        const int steps = 64;
        for (int k = 0; k <= steps; ++k) {
            float t = tmax * float(k) / steps;
            Triangle3f ma = Moved(a, va * t), mb = Moved(b, vb * t);
            double margin;
            if (ReferenceTrianglesMeet(ToDouble(ma), ToDouble(mb), margin) && margin > 1e-4) {
                ASSERT_TRUE(moving) << n;
                EXPECT_LE(contact, t + 1e-4f) << n;
                break;
            }
        }
        if (moving) {
            ++contacts;
            EXPECT_GE(contact, 0.0f);
            EXPECT_LE(contact, tmax);
            // At the contact time the moved triangles touch.
            DistTriangle3Triangle3d dist(ToDouble(Moved(a, va * contact)), ToDouble(Moved(b, vb * contact)));
            EXPECT_LT(dist.Get(), 1e-4) << n;
            // Shortly before it they are apart.
            if (contact > 0.01f) {
                double before = DistTriangle3Triangle3d(ToDouble(Moved(a, va * (contact - 0.01f))),
                                                        ToDouble(Moved(b, vb * (contact - 0.01f))))
                                    .Get();
                EXPECT_GT(before, 0.0) << n;
            }
        }
    }
    EXPECT_GT(contacts, 600);
}
