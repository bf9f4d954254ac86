/*
 * Checks the ray and axis-aligned box intersector in two ways: hand-worked rays with exact
 * expected parameters, and seeded random rays compared with a double-precision slab test. A ray
 * hits when the overlap of its three per-axis intervals is not empty and does not end before
 * parameter 0. Find reports both ends of that overlap, FindFirst the near end and Intersect only
 * the verdict, so the fixed cases run each ray through all three and expect them to agree.
 * Parameters count multiples of the direction vector, which need not have unit length.
 */
#include "scenegraph/math/oxRayAABBIntersector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using ox::oxRayAABBIntersector;
using Wm4::Box3;
using Wm4::Ray3;
using Wm4::Vector3;

namespace {

// Spans -1 to 1 on each axis, since the last three arguments are half sizes.
Box3<float> unitBox()
{
    return Box3<float>(Vector3<float>::ZERO, Vector3<float>::UNIT_X, Vector3<float>::UNIT_Y, Vector3<float>::UNIT_Z, 1,
                       1, 1);
}

TEST(RayAABBIntersector, Constants)
{
    EXPECT_TRUE(std::isinf(oxRayAABBIntersector::flt_plus_inf));
    EXPECT_GT(oxRayAABBIntersector::flt_plus_inf, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(oxRayAABBIntersector::ps_cst_plus_inf[i], std::numeric_limits<float>::infinity());
        EXPECT_EQ(oxRayAABBIntersector::ps_cst_minus_inf[i], -std::numeric_limits<float>::infinity());
    }
}

TEST(RayAABBIntersector, EntryAndExitParameters)
{
    struct Case {
        const char* name;
        Vector3<float> origin;
        Vector3<float> direction;
        bool hit;
        float tNear;
        // The ends are compared on misses too, so callers may rely on both being written whatever
        // the verdict.
        float tFar;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A zero direction component divides by zero. For "passing above", the y slab gives (-1 - 2) /
    // 0 and (1 - 2) / 0, both -inf, which pulls tFar from 6 to -inf while tNear stays 4. For the
    // grazing ray (1 - 1) / 0 is NaN, and it must not narrow the interval. "backwards" starts at z
    // = 3 with step -2, so it meets z = 1 at 1 and z = -1 at 2.
    const Case cases[] = {
        {"from outside", {-5, 0, 0}, {1, 0, 0}, true, 4, 6},
        {"from inside", {0, 0, 0}, {1, 0, 0}, true, -1, 1},
        {"grazing the face y = 1", {-5, 1, 0}, {1, 0, 0}, true, 4, 6},
        {"passing above", {-5, 2, 0}, {1, 0, 0}, false, 4, -inf},
        {"box behind", {5, 0, 0}, {1, 0, 0}, false, -6, -4},
        {"diagonal", {-3, -3, 0}, {1, 1, 0}, true, 2, 4},
        {"backwards", {0, 0, 3}, {0, 0, -2}, true, 1, 2},
    };
    for (const Case& c : cases) {
        const Ray3<float> ray(c.origin, c.direction);
        // 99 occurs in no expected result, so an output left unwritten shows up.
        float tNear = 99, tFar = 99, first = 99;
        EXPECT_EQ(oxRayAABBIntersector::Find(ray, unitBox(), tNear, tFar), c.hit) << c.name;
        EXPECT_EQ(tNear, c.tNear) << c.name;
        EXPECT_EQ(tFar, c.tFar) << c.name;
        EXPECT_EQ(oxRayAABBIntersector::Intersect(ray, unitBox()), c.hit) << c.name;
        EXPECT_EQ(oxRayAABBIntersector::FindFirst(ray, unitBox(), first), c.hit) << c.name;
        // The near end is not clamped: from inside the box it is -1, behind the origin.
        EXPECT_EQ(first, c.tNear) << c.name;
    }
}

TEST(RayAABBIntersector, BoxAxesAreNotRead)
{
    // Turned by 45 degrees, the box reaches only |x| + |y| <= 1.414, and 0.9 + 0.9 = 1.8 lies
    // beyond that.
    const float s = std::sqrt(0.5f);
    Box3<float> rotated(Vector3<float>(0, 0, 0), Vector3<float>(s, s, 0), Vector3<float>(-s, s, 0),
                        Vector3<float>::UNIT_Z, 1, 1, 1);
    float tNear, tFar;
    // The corner region (0.9, 0.9) lies in the axis-aligned box, outside the rotated one.
    EXPECT_TRUE(oxRayAABBIntersector::Find(Ray3<float>(Vector3<float>(0.9f, 0.9f, -5), Vector3<float>::UNIT_Z), rotated,
                                           tNear, tFar));
    EXPECT_EQ(tNear, 4.0f);
    EXPECT_EQ(tFar, 6.0f);
}

TEST(RayAABBIntersector, PointerFormScalesTheExtents)
{
    const float origin[3] = {-5, 0.5f, 0};
    const float direction[3] = {1, 0, 0};
    const float center[3] = {1, 0, 0};
    const float extents[3] = {1, 0.25f, 1};
    float tNear = 0;
    // At scale 1 the box ends at y = 0.25, below the ray at y = 0.5. Scale 2 puts the face exactly
    // on the ray, which counts as a hit, and moves the near x face from 0 to 1 - 2 = -1, hence
    // tNear = -1 + 5 = 4.
    EXPECT_FALSE(oxRayAABBIntersector::FindFirst(origin, direction, center, extents, 1.0f, tNear));
    EXPECT_TRUE(oxRayAABBIntersector::FindFirst(origin, direction, center, extents, 2.0f, tNear));
    EXPECT_EQ(tNear, 4.0f);
}

// Slab test in double precision with zero direction components handled
// explicitly, as the reference.
bool referenceFind(const Vector3<float>& o, const Vector3<float>& d, const Vector3<float>& lo, const Vector3<float>& hi,
                   double& tNear, double& tFar)
{
    tNear = -std::numeric_limits<double>::infinity();
    tFar = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0f) {
            // Leaves tNear and tFar as narrowed by the earlier axes, so after this return they are
            // not the full overlap.
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        const double t1 = (double(lo[i]) - o[i]) / d[i];
        const double t2 = (double(hi[i]) - o[i]) / d[i];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    return tFar >= tNear && tFar >= 0.0;
}

// A positive margin grows the box and a negative one shrinks it.
bool inside(const Vector3<float>& p, const Vector3<float>& lo, const Vector3<float>& hi, float margin)
{
    for (int i = 0; i < 3; ++i) {
        if (p[i] < lo[i] - margin || p[i] > hi[i] + margin)
            return false;
    }
    return true;
}

TEST(RayAABBIntersector, AgreesWithBruteForce)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-4, 4);
    std::uniform_real_distribution<float> extent(0.1f, 2);
    std::uniform_int_distribution<int> choice(0, 5);

    int hits = 0, checked = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        // The axes stay unassigned because the intersector does not read them.
        Box3<float> box;
        box.Center = Vector3<float>(coordinate(random), coordinate(random), coordinate(random));
        for (int i = 0; i < 3; ++i)
            box.Extent[i] = extent(random);
        const Vector3<float> lo = box.Center - Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]);
        const Vector3<float> hi = box.Center + Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]);

        Ray3<float> ray;
        ray.Origin = Vector3<float>(coordinate(random), coordinate(random), coordinate(random));
        ray.Direction = Vector3<float>(coordinate(random), coordinate(random), coordinate(random));
        // Axis-parallel rays, some with the origin exactly on a slab plane.
        for (int i = 0; i < 3; ++i) {
            // Each axis has a one in six chance of a zero component and another of a zero
            // component with the origin exactly on lo or hi.
            const int c = choice(random);
            if (c == 0)
                ray.Direction[i] = 0;
            if (c == 1) {
                ray.Direction[i] = 0;
                ray.Origin[i] = choice(random) < 3 ? lo[i] : hi[i];
            }
        }
        // A zero direction describes no ray. About 1 in 27 draws ends here, which is why fewer
        // than 4000 are checked.
        if (ray.Direction == Vector3<float>::ZERO)
            continue;

        double refNear, refFar;
        const bool expected = referenceFind(ray.Origin, ray.Direction, lo, hi, refNear, refFar);
        float tNear, tFar;
        const bool hit = oxRayAABBIntersector::Find(ray, box, tNear, tFar);
        // Near-ties can go either way in single precision.
        const bool tie = std::fabs(refFar - refNear) < 1e-3 || std::fabs(refFar) < 1e-3;
        if (!tie) {
            ASSERT_EQ(hit, expected) << "iteration " << iteration;
            ++checked;
        }
        if (hit && expected) {
            EXPECT_NEAR(tNear, refNear, 1e-3 * std::max(1.0, std::fabs(refNear))) << iteration;
            EXPECT_NEAR(tFar, refFar, 1e-3 * std::max(1.0, std::fabs(refFar))) << iteration;
            // Halfway along the part in front of the origin: for near -1 and far 1, t is 0.5.
            if (!tie) {
                // A point of the reported segment lies in the box.
                const float t = 0.5f * (std::max(tNear, 0.0f) + tFar);
                EXPECT_TRUE(inside(ray.Origin + ray.Direction * t, lo, hi, 1e-3f)) << iteration;
            }
            ++hits;
        }
        // Does not depend on the reference, so an error shared by both slab tests would still
        // show.
        if (!hit && !tie) {
            // Marching along the ray finds no point well inside the box.
            for (float t = 0; t < 40; t += 0.02f)
                ASSERT_FALSE(inside(ray.Origin + ray.Direction * t, lo, hi, -1e-2f)) << iteration;
        }
    }
    // Keeps the test from passing because nearly every draw missed or was skipped.
    EXPECT_GT(hits, 100);
    EXPECT_GT(checked, 3000);
}

} // namespace
