/*
 * Tests box and sphere intersection queries against independent references on random
 * configurations, then pins edge cases that can be worked out by hand. For lines, rays and
 * segments, RandomLinear makes a component, RunLinear picks the query for its kind and calls Test
 * and then Find, and small helpers map the reported points back to parameters for range checks.
 * Sampling along a component can prove contact but not disprove it, so it is used in one direction
 * only. Box pairs are compared with edge clipping, which decides both ways.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/wm4/Wm4IntrBox3Box3.h"
#include "platform/wm4/Wm4IntrBox3Sphere3.h"
#include "platform/wm4/Wm4IntrLine3Box3.h"
#include "platform/wm4/Wm4IntrLine3Sphere3.h"
#include "platform/wm4/Wm4IntrRay3Box3.h"
#include "platform/wm4/Wm4IntrRay3Sphere3.h"
#include "platform/wm4/Wm4IntrSegment3Box3.h"
#include "platform/wm4/Wm4IntrSegment3Sphere3.h"
#include "platform/wm4/Wm4IntrSphere3Sphere3.h"
#include "platform/wm4/tests/QueryTestUtils.h"

using namespace Wm4;
using QueryTest::Random;

namespace {

// One linear component as the scene graph's bound tests build it: a line,
// a ray, or a segment from origin to origin + tmax * direction.
struct Linear {
    Vector3d origin, direction;
    // Counted in multiples of direction, which need not be unit length: tmax = 1.5 with direction
    // (2, 0, 0) reaches 3 units from origin. Plus or minus 1e30 stands for unbounded.
    double tmin, tmax;
    int kind; // 0 line, 1 ray, 2 segment
};

Linear RandomLinear(Random& random)
{
    Linear l;
    l.origin = random.Point<double>(4.0);
    Vector3d target = random.Point<double>(1.5);
    // Aims at target, then adds jitter so that some components miss. Without jitter, scale 1 puts
    // the target at t = 1; at scale 0.1 it lies at t = 10, beyond a segment's largest tmax of 1.5.
    l.direction = (target - l.origin) * random.Uniform(0.1, 2.0) + random.Point<double>(0.5);
    l.kind = random.Index(3);
    l.tmin = l.kind == 0 ? -1e30 : 0.0;
    l.tmax = l.kind == 2 ? random.Uniform(0.0, 1.5) : 1e30;
    return l;
}

// Runs Test and Find of the query matching the component's kind; points as found.
template <class Object, class LineQ, class RayQ, class SegmentQ>
bool RunLinear(const Linear& l, const Object& object, int& quantity, Vector3d points[2], bool& tested)
{
    auto finish = [&](auto& query) {
        tested = query.Test();
        bool found = query.Find();
        quantity = query.GetQuantity();
        // points has room for two entries, so quantity must not exceed 2; entries past quantity
        // are left as they were.
        for (int i = 0; i < quantity; ++i)
            points[i] = query.GetPoint(i);
        return found;
    };
    if (l.kind == 0) {
        LineQ query(Line3d(l.origin, l.direction), object);
        return finish(query);
    }
    if (l.kind == 1) {
        RayQ query(Ray3d(l.origin, l.direction), object);
        return finish(query);
    }
    // A segment is given by centre and extent, both in terms of direction: tmax = 1.5 gives a
    // centre at t = 0.75 and extent 0.75, covering t from 0 to 1.5.
    Segment3d segment(l.origin + l.direction * (l.tmax * 0.5), l.direction, l.tmax * 0.5);
    // The discarded branch is not instantiated, so one template serves segment queries with and
    // without a solid flag. Passing true makes a segment wholly inside a box count as a hit, as
    // the sampling check expects.
    if constexpr (std::is_constructible_v<SegmentQ, Segment3d, Object, bool>) {
        SegmentQ query(segment, object, true);
        return finish(query);
    } else {
        SegmentQ query(segment, object);
        return finish(query);
    }
}

// Parameter range of the component, clamped to something samplable.
void SampleRange(const Linear& l, double& t0, double& t1)
{
    // Samples spread over 1e30 would step across the object; with 30, a thousand steps are 0.06
    // apart in t on a line and 0.03 on a ray.
    t0 = l.kind == 0 ? -30.0 : 0.0;
    t1 = l.kind == 2 ? l.tmax : 30.0;
}

double ParameterOf(const Linear& l, const Vector3d& p)
{
    // Dividing by the squared length gives t for a direction that is not unit: offset (3, 0, 0)
    // along (2, 0, 0) is 6 / 4 = 1.5.
    return (p - l.origin).Dot(l.direction) / l.direction.SquaredLength();
}

double DistanceToComponent(const Linear& l, const Vector3d& p)
{
    // t is not clamped, so this is the distance to the infinite line; callers check the range
    // against tmin and tmax separately.
    double t = ParameterOf(l, p);
    return (l.origin + l.direction * t - p).Length();
}

} // namespace

TEST(IntrLinear3Box3, LineRayAndSolidSegmentAgreeWithSampling)
{
    Random random(51);
    int hits = 0;
    for (int n = 0; n < 4000; ++n) {
        Box3d box = random.OrientedBox<double>(1.0, 0.1, 1.5);
        Linear l = RandomLinear(random);
        int quantity = 0;
        Vector3d points[2];
        bool tested;
        bool found =
            RunLinear<Box3d, IntrLine3Box3d, IntrRay3Box3d, IntrSegment3Box3d>(l, box, quantity, points, tested);

        // A sample strictly inside the box proves contact.
        double t0, t1;
        SampleRange(l, t0, t1);
        bool sampledInside = false;
        for (int i = 0; i <= 1000 && !sampledInside; ++i) {
            double t = t0 + (t1 - t0) * i / 1000.0;
            // The negative margin shrinks the box, so that samples on the surface, where rounding
            // could decide either way, prove nothing.
            sampledInside = QueryTest::InsideBox(box, l.origin + l.direction * t, -1e-6);
        }
        // There is no opposite check: a component clipping a corner can pass between two samples,
        // so finding none inside says nothing about the queries.
        if (sampledInside) {
            ASSERT_TRUE(tested) << n;
            ASSERT_TRUE(found) << n;
        }
        EXPECT_EQ(found, tested) << n;
        if (found) {
            ++hits;
            ASSERT_GE(quantity, 1);
            for (int i = 0; i < quantity; ++i) {
                EXPECT_TRUE(QueryTest::InsideBox(box, points[i], 1e-9)) << n;
                EXPECT_LT(DistanceToComponent(l, points[i]), 1e-9) << n;
                double t = ParameterOf(l, points[i]);
                EXPECT_GE(t, l.tmin - 1e-9) << n;
                EXPECT_LE(t, l.tmax + 1e-9) << n;
            }
        }
    }
    // Between a quarter and three quarters of the 4000 cases must hit, so both outcomes get
    // exercised.
    EXPECT_GT(hits, 1000);
    EXPECT_LT(hits, 3000);
}

TEST(IntrLinear3Box3, SolidFlagAndEdgeCases)
{
    Box3f box(Vector3f(0, 0, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 2, 3);
    // Wholly inside: only a solid box is met.
    Segment3f inside(Vector3f(0, 0, 0), Vector3f::UNIT_X, 0.5f);
    EXPECT_TRUE((IntrSegment3Box3f(inside, box, true).Test()));
    EXPECT_TRUE((IntrSegment3Box3f(inside, box, true).Find()));
    EXPECT_FALSE((IntrSegment3Box3f(inside, box, false).Test()));
    EXPECT_FALSE((IntrSegment3Box3f(inside, box, false).Find()));
    // Leaving through a face: the piece inside, up to the surface.
    IntrSegment3Box3f leaving(Segment3f(Vector3f(1, 0, 0), Vector3f::UNIT_X, 0.5f), box, false);
    // The segment spans x from 0.5 to 1.5 and the face lies at x = 1, so even a hollow box is met,
    // and the clipped piece runs from 0.5 to 1.
    EXPECT_TRUE(leaving.Test());
    ASSERT_TRUE(leaving.Find());
    ASSERT_EQ(2, leaving.GetQuantity());
    EXPECT_TRUE(leaving.GetPoint(0) == Vector3f(0.5f, 0, 0));
    EXPECT_TRUE(leaving.GetPoint(1) == Vector3f(1, 0, 0));
    // The scene graph's segment: centre origin + (tmax / 2) D, extent tmax / 2, D not unit.
    Vector3f origin(-5, 0, 0), direction(2, 0, 0);
    // The end lies at x = -5 + 1.8 * 2 = -1.4, short of the face at x = -1; with 1.1 it lies at
    // -0.6, inside.
    EXPECT_FALSE((IntrSegment3Box3f(Segment3f(origin + direction * 0.9f, direction, 0.9f), box, true).Test()));
    EXPECT_TRUE((IntrSegment3Box3f(Segment3f(origin + direction * 1.1f, direction, 1.1f), box, true).Test()));
    // Ray starting inside the box, and one pointing away.
    IntrRay3Box3f fromInside(Ray3f(Vector3f(0, 0, 0), Vector3f(0, 0, 2)), box);
    EXPECT_TRUE(fromInside.Test());
    ASSERT_TRUE(fromInside.Find());
    EXPECT_EQ(2, fromInside.GetQuantity());
    EXPECT_TRUE(fromInside.GetPoint(0) == Vector3f(0, 0, 0));
    EXPECT_TRUE(fromInside.GetPoint(1) == Vector3f(0, 0, 3));
    EXPECT_FALSE((IntrRay3Box3f(Ray3f(Vector3f(0, 0, 5), Vector3f(0, 1, 1)), box).Test()));
    // Followed backwards, the same line reaches (0, -2, 3) at t = -2, a point on a box edge that
    // the ray may not use.
    EXPECT_TRUE((IntrLine3Box3f(Line3f(Vector3f(0, 0, 5), Vector3f(0, 1, 1)), box).Test()));
    // Grazing an edge counts.
    IntrLine3Box3f graze(Line3f(Vector3f(1, 2, 0), Vector3f(1, -1, 0)), box);
    // x = 1 + t allows t <= 0 and y = 2 - t allows t >= 0, leaving the single point at t = 0.
    EXPECT_TRUE(graze.Test());
    ASSERT_TRUE(graze.Find());
    EXPECT_EQ(1, graze.GetQuantity());
    // A line running along a face.
    EXPECT_TRUE((IntrLine3Box3f(Line3f(Vector3f(1, 0, 0), Vector3f::UNIT_Y), box).Test()));
    EXPECT_FALSE((IntrLine3Box3f(Line3f(Vector3f(1.001f, 0, 0), Vector3f::UNIT_Y), box).Test()));
}

TEST(IntrLinear3Sphere3, LineRayAndSegmentAgreeWithClosestApproach)
{
    Random random(53);
    int hits = 0;
    for (int n = 0; n < 4000; ++n) {
        Sphere3d sphere(random.Point<double>(1.0), random.Uniform(0.1, 1.5));
        Linear l = RandomLinear(random);
        int quantity = 0;
        Vector3d points[2];
        bool tested;
        bool found = RunLinear<Sphere3d, IntrLine3Sphere3d, IntrRay3Sphere3d, IntrSegment3Sphere3d>(l, sphere, quantity,
                                                                                                    points, tested);

        // Reference: the component's point nearest the centre, by sampling.
        double t0, t1;
        SampleRange(l, t0, t1);
        double nearest = 1e300;
        for (int i = 0; i <= 1000; ++i) {
            double t = t0 + (t1 - t0) * i / 1000.0;
            // A sampled distance cannot be below the true minimum, so a value under the radius
            // proves contact, while a larger one proves nothing.
            nearest = std::min(nearest, (l.origin + l.direction * t - sphere.Center).Length());
        }
        if (nearest < sphere.Radius - 1e-6) {
            ASSERT_TRUE(tested) << n;
        }
        // Find reports crossings of the surface only.
        for (int i = 0; i < quantity; ++i) {
            EXPECT_NEAR(sphere.Radius, (points[i] - sphere.Center).Length(), 1e-9) << n;
            EXPECT_LT(DistanceToComponent(l, points[i]), 1e-9) << n;
            double t = ParameterOf(l, points[i]);
            EXPECT_GE(t, l.tmin - 1e-9) << n;
            EXPECT_LE(t, l.tmax + 1e-9) << n;
        }
        if (found) {
            EXPECT_TRUE(tested) << n;
        }
        if (tested)
            ++hits;
        // A ball is met without a surface crossing only when the component lies inside.
        if (tested && !found && l.kind == 0) {
            ADD_FAILURE() << "a line always crosses the sphere it meets " << n;
        }
    }
    EXPECT_GT(hits, 500);
    EXPECT_LT(hits, 3500);
}

TEST(IntrLinear3Sphere3, ParametersAndDegenerateInputs)
{
    Sphere3f sphere(Vector3f(0, 0, 0), 2);
    IntrLine3Sphere3f line(Line3f(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), sphere);
    ASSERT_TRUE(line.Find());
    ASSERT_EQ(2, line.GetQuantity());
    EXPECT_FLOAT_EQ(1.5f, line.GetLineT(0));
    EXPECT_FLOAT_EQ(3.5f, line.GetLineT(1));

    IntrRay3Sphere3f inside(Ray3f(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), sphere);
    EXPECT_TRUE(inside.Test());
    ASSERT_TRUE(inside.Find());
    EXPECT_EQ(1, inside.GetQuantity());
    EXPECT_FLOAT_EQ(2.0f, inside.GetRayT(0));

    // A segment wholly inside meets the ball but crosses no surface.
    IntrSegment3Sphere3f within(Segment3f(Vector3f(0, 0, 0), Vector3f::UNIT_X, 1), sphere);
    EXPECT_TRUE(within.Test());
    EXPECT_FALSE(within.Find());

    // Tangent line: one point.
    IntrLine3Sphere3f tangent(Line3f(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), sphere);
    EXPECT_TRUE(tangent.Test());
    ASSERT_TRUE(tangent.Find());
    EXPECT_EQ(1, tangent.GetQuantity());

    // A zero direction is its origin.
    EXPECT_TRUE((IntrRay3Sphere3f(Ray3f(Vector3f(1, 0, 0), Vector3f::ZERO), sphere).Test()));
    EXPECT_FALSE((IntrRay3Sphere3f(Ray3f(Vector3f(3, 0, 0), Vector3f::ZERO), sphere).Test()));
    EXPECT_FALSE((IntrLine3Sphere3f(Line3f(Vector3f(3, 0, 0), Vector3f::ZERO), sphere).Find()));
}

TEST(IntrBox3Box3, AgreesWithEdgeReferenceOnRandomBoxes)
{
    Random random(57);
    int meet = 0;
    for (int n = 0; n < 4000; ++n) {
        Box3d a = random.OrientedBox<double>(2.0, 0.05, 1.2);
        Box3d b = random.OrientedBox<double>(2.0, 0.05, 1.2);
        if (random.Index(5) == 0) {
            // Some with shared axes, where the edge axes degenerate.
            for (int i = 0; i < 3; ++i)
                b.Axis[i] = a.Axis[i];
        }
        // Two convex solids meet exactly when an edge of one meets the other solid.
        bool reference = false;
        // Both passes are needed: when b lies wholly inside a, none of a's edges reach b, and only
        // b's edges reveal the contact.
        for (int pass = 0; pass < 2 && !reference; ++pass) {
            const Box3d& edges = pass ? b : a;
            const Box3d& other = pass ? a : b;
            Vector3d corner[8];
            // The pairs below rely on the vertex order: 0 to 3 run round one face, 4 to 7 round
            // the opposite one, and i joins i + 4.
            edges.ComputeVertices(corner);
            static const int pairs[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            for (const auto& e : pairs) {
                Segment3d edge((corner[e[0]] + corner[e[1]]) * 0.5, corner[e[1]] - corner[e[0]], 0.5);
                int q, type;
                Vector3d pts[2];
                // The range of 0.5 either way fits a direction equal to the full edge. The solid
                // flag must be true, or an edge wholly inside the other box would be missed.
                if (IntrLine3Box3d::DoClipping(-0.5, 0.5, edge.Origin, edge.Direction, other, true, q, pts, type)) {
                    reference = true;
                    break;
                }
            }
        }
        EXPECT_EQ(reference, IntrBox3Box3d(a, b).Test()) << n;
        EXPECT_EQ(reference, IntrBox3Box3d(b, a).Test()) << n;
        if (reference)
            ++meet;
    }
    EXPECT_GT(meet, 400);
    EXPECT_LT(meet, 3600);
}

TEST(IntrBox3Box3, ContactCountsAndRotatedBoxes)
{
    Box3f unit(Vector3f(0, 0, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);
    Box3f faceToFace(Vector3f(2, 0, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);
    EXPECT_TRUE(IntrBox3Box3f(unit, faceToFace).Test());
    faceToFace.Center = Vector3f(2.001f, 0, 0);
    EXPECT_FALSE(IntrBox3Box3f(unit, faceToFace).Test());
    // A box turned 45 degrees about z and about x: only the edge axes separate it.
    const float h = std::sqrt(0.5f);
    Box3f turned(Vector3f(2.2f, 2.2f, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0) * 1.0f, Vector3f::UNIT_Z, 1, 1, 1);
    // Along (h, h, 0) the centres are 3.11 apart, more than the combined reach of 1.414 + 1 =
    // 2.414, though on x alone 2.2 would still overlap. With the centre at 1.6 the distance drops
    // to 2.26 and the boxes meet.
    EXPECT_FALSE(IntrBox3Box3f(unit, turned).Test());
    turned.Center = Vector3f(1.6f, 1.6f, 0);
    EXPECT_TRUE(IntrBox3Box3f(unit, turned).Test());
}

TEST(IntrSpheres, BoxSphereAndSphereSphere)
{
    Box3f box(Vector3f(0, 0, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);
    const float corner = std::sqrt(3.0f); // from (2, 2, 2) to the corner (1, 1, 1)
    // The box spans -1 to 1 on each axis, so the nearest face is 2 away from (3, 0, 0). The corner
    // radii sit 0.01 percent either side of the exact distance.
    struct Case {
        Vector3f centre;
        float radius;
        bool meets;
    } cases[] = {
        {{0, 0, 0}, 0.1f, true}, // inside
        {{3, 0, 0}, 2.0f, true}, // touching a face
        {{3, 0, 0}, 1.999f, false},
        {{2, 2, 2}, corner * 1.0001f, true}, // reaching the corner
        {{2, 2, 2}, corner * 0.9999f, false},
        {{0, 0, 0}, 10.0f, true}, // box inside the sphere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.meets, IntrBox3Sphere3f(box, Sphere3f(c.centre, c.radius)).Test()) << c.centre.X();
    }

    Sphere3f s0(Vector3f(0, 0, 0), 1);
    EXPECT_TRUE(IntrSphere3Sphere3f(s0, Sphere3f(Vector3f(0, 3, 0), 2)).Test()); // touching
    EXPECT_FALSE(IntrSphere3Sphere3f(s0, Sphere3f(Vector3f(0, 3.01f, 0), 2)).Test());
    // Solid balls are compared, not surfaces: the small one reaches only x = 0.2, well short of
    // the unit sphere's surface.
    EXPECT_TRUE(IntrSphere3Sphere3f(s0, Sphere3f(Vector3f(0.1f, 0, 0), 0.1f)).Test()); // one inside the other
}
