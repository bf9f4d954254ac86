/*
 * Runs normal estimation on sampled shapes whose true normals are known, and on sets of zero to
 * three points. Each cloud passes through the same chain: the hierarchy is built, the neighbours
 * are computed from it, its boxes are computed with a zero per point, and ComputeNormals takes
 * both results. Direction and sign are judged apart, since an estimated normal may point to either
 * side of the surface as long as its whole connected part agrees.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/pointset/detail/oxPointMark.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ox {
namespace {

using Processing = oxPointSetProcessing;

// One row of the table: a cloud, the kind of fit to use, and how far in degrees a normal may lean
// from the analytic one. The analytic direction fixes the line of the normal, not its sign.
struct NormalCase {
    std::string name;
    test::PointCloud cloud;
    bool usePlaneFit;
    double toleranceDegrees;
    // The analytic unit normal at a point, or false where the point is left
    // out (near the cube's edges).
    std::function<bool(const float*, double*)> analytic;
    // Connected part of a point (the disjoint spheres).
    std::function<int(const float*)> part;
};

// Unit direction from the centre (cx, 0, 0) to the point. No point is left out, so the result is
// always true; the point must not be the centre itself, where the length is zero.
bool normalsSphereAt(const float* p, double* n, double cx)
{
    const double d[3] = {p[0] - cx, p[1], p[2]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int a = 0; a < 3; ++a)
        n[a] = d[a] / l;
    return true;
}

// The coordinate of largest magnitude picks the face and its sign the side: (1, 0.3, -0.2) gives
// (1, 0, 0). When another coordinate exceeds 0.8 in magnitude, as in (1, 0.9, 0), the point is too
// near an edge and is left out, with n possibly half written.
bool normalsCubeAt(const float* p, double* n)
{
    int face = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(p[a]) > std::fabs(p[face]))
            face = a;
    for (int a = 0; a < 3; ++a) {
        if (a != face && std::fabs(p[a]) > 0.8)
            return false;
        n[a] = a == face ? (p[a] > 0 ? 1.0 : -1.0) : 0.0;
    }
    return true;
}

TEST(PointSetNormals, NormalsFollowTheSurfaceWithOneSignPerConnectedPart)
{
    std::vector<NormalCase> cases;
    const auto one = [](const float*) { return 0; };
    cases.push_back({"sphere, sphere fits", test::sphereSurface(4000, 31), false, 5.0,
                     [](const float* p, double* n) { return normalsSphereAt(p, n, 0.0); }, one});
    cases.push_back({"sphere, plane fits", test::sphereSurface(4000, 32), true, 5.0,
                     [](const float* p, double* n) { return normalsSphereAt(p, n, 0.0); }, one});
    cases.push_back({"torus", test::torus(12000u, 33u, 1.0, 0.45), false, 5.0,
                     [](const float* p, double* n) {
                         // The normal points away from the nearest point c of the unit circle in
                         // the plane z = 0. For (1.45, 0, 0), ring is 1.45, c is (1, 0, 0) and d
                         // is (0.45, 0, 0), giving (1, 0, 0).
                         const double ring = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1]);
                         const double c[3] = {p[0] / ring, p[1] / ring, 0.0};
                         const double d[3] = {p[0] - c[0], p[1] - c[1], double(p[2])};
                         const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                         for (int a = 0; a < 3; ++a)
                             n[a] = d[a] / l;
                         return true;
                     },
                     one});
    test::PointCloud two = test::sphereSurface(2500, 34, 1.0, -2.0);
    const test::PointCloud right = test::sphereSurface(2500, 35, 1.0, 2.0);
    two.data.insert(two.data.end(), right.data.begin(), right.data.end());
    // The sign of x tells the two spheres apart, both for the centre to measure from and for the
    // part whose sign is tracked.
    cases.push_back({"two disjoint spheres", two, false, 5.0,
                     [](const float* p, double* n) { return normalsSphereAt(p, n, p[0] < 0 ? -2.0 : 2.0); },
                     [](const float* p) { return p[0] < 0 ? 0 : 1; }});
    cases.push_back({"cube", test::cubeSurface(12000, 36, 0.0), true, 5.0, normalsCubeAt, one});
    cases.push_back({"noisy cube", test::cubeSurface(12000, 37, 0.003), true, 10.0, normalsCubeAt, one});
    // The tolerance is all but exact: the cosine of 0.001 degrees is about 1 - 1.5e-10, while the
    // float just below 1 is about 1 - 6e-8, so a z component even one step short of 1 fails.
    cases.push_back({"plane", test::cubeSurface(6000, 38, 0.0), true, 1e-3,
                     [](const float* p, double* n) {
                         n[0] = n[1] = 0.0;
                         n[2] = 1.0;
                         return p[2] == 1.0f;
                     },
                     one});
    // The plane row keeps only the top face.
    {
        test::PointCloud top;
        for (std::uint32_t i = 0; i < cases.back().cloud.size(); ++i)
            if (cases.back().cloud.point(i)[2] == 1.0f)
                top.add(cases.back().cloud.point(i)[0], cases.back().cloud.point(i)[1], 1.0);
        cases.back().cloud = top;
    }

    for (NormalCase& c : cases) {
        test::PointCloud& cloud = c.cloud;
        const std::uint32_t count = cloud.size();
        Processing::oxMiniBVH bvh;
        bvh.build(cloud.data.data(), count, 3, 21, 16);
        Processing::KNN knn;
        Processing::ComputeKNN(cloud.data.data(), count, 3, bvh, 16, knn, nullptr);
        const std::vector<float> zero(count, 0.0f);
        bvh.computeBBoxes(zero.data(), 1);
        // The fill values expose what the call writes: the fourth float of each normal must still
        // be 5, and a radius left at -1 fails the check for being positive.
        std::vector<float> normals(4 * std::size_t(count), 5.0f);
        std::vector<float> radii(count, -1.0f);

        testing::internal::CaptureStdout();
        Processing::ComputeNormals(count, cloud.data.data(), 3, normals.data(), 4, radii.data(), 1, bvh, knn,
                                   c.usePlaneFit, nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "Merging clusters\n") << c.name;

        const double cosTolerance = std::cos(c.toleranceDegrees * test::kPi / 180.0);
        int sign[2] = {0, 0};
        std::uint32_t off = 0, flipped = 0, checked = 0;
        double worst = 1.0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const float* p = cloud.point(i);
            ASSERT_FALSE(detail::isMarked(p)) << c.name;
            const float* n = &normals[4 * std::size_t(i)];
            ASSERT_EQ(normals[4 * std::size_t(i) + 3], 5.0f) << c.name << ": written within the stride";
            ASSERT_GT(radii[i], 0.0f) << c.name;
            ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f) << c.name;
            double expected[3];
            // A point left out has no usable expected normal, so it must not reach the comparisons
            // below.
            if (!c.analytic(p, expected))
                continue;
            ++checked;
            const double dot = n[0] * expected[0] + n[1] * expected[1] + n[2] * expected[2];
            off += std::fabs(dot) < cosTolerance;
            worst = std::min(worst, std::fabs(dot));
            int& partSign = sign[c.part(p)];
            // The first point checked in a part sets the sign that the rest must match, so a part
            // facing wholly inward passes as well. The array has two entries, hence part may
            // return only 0 or 1.
            if (partSign == 0)
                partSign = dot > 0 ? 1 : -1;
            flipped += (dot > 0 ? 1 : -1) != partSign;
        }
        // Keeps a row from passing on too few comparisons when the analytic function leaves points
        // out.
        EXPECT_GT(checked, count / 3) << c.name;
        // Starting at 1 and only ever lowered, worst stays in the range of acos even when rounding
        // lifts a dot product slightly above 1.
        EXPECT_EQ(off, 0u) << c.name << ": normals off the analytic direction, the worst by "
                           << std::acos(worst) * 180.0 / test::kPi << " degrees";
        EXPECT_EQ(flipped, 0u) << c.name << ": normals against their part's orientation";
    }
}

// With so few points the call must still overwrite the whole output, turning the 9s into zeros for
// both kinds of fit. For a count of zero the vectors are empty, and only the printed line is
// checked.
TEST(PointSetNormals, DegenerateSetsGiveFiniteNormals)
{
    for (std::uint32_t count : {0u, 1u, 2u, 3u}) {
        test::PointCloud cloud = test::uniformCube(count, 4);
        Processing::oxMiniBVH bvh;
        bvh.build(cloud.data.data(), count, 3, 21, 16);
        Processing::KNN knn;
        Processing::ComputeKNN(cloud.data.data(), count, 3, bvh, 16, knn, nullptr);
        const std::vector<float> zero(count, 0.0f);
        bvh.computeBBoxes(zero.data(), 1);
        for (bool plane : {false, true}) {
            std::vector<float> normals(3 * count, 9.0f), radii(count, 9.0f);
            testing::internal::CaptureStdout();
            Processing::ComputeNormals(count, cloud.data.data(), 3, normals.data(), 3, radii.data(), 1, bvh, knn, plane,
                                       nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Merging clusters\n");
            for (float v : normals)
                EXPECT_EQ(v, 0.0f) << count << " points: no neighbours, no direction";
            for (float r : radii)
                EXPECT_EQ(r, 0.0f);
        }
    }
}

} // namespace
} // namespace ox
