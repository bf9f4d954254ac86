/*
 * Checks local plane and sphere fits and a 5 by 5 factorisation on input whose answer is known in
 * advance. A scene takes its own copy of the points, builds the hierarchy, then fills its boxes,
 * in that order because the boxes belong to built nodes. Fits return their results through caller
 * arrays, and the test without weighted points presets those to show that they are written even
 * when there is nothing to fit.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ox {
namespace {

using Processing = oxPointSetProcessing;

// A sorted cloud with its hierarchy and point boxes (zero radii).
struct FitScene {
    test::PointCloud cloud;
    Processing::oxMiniBVH bvh;

    // Taken by value: the build reorders the scene's copy, while the caller's cloud keeps its
    // order and can be extended for a second scene.
    explicit FitScene(test::PointCloud points) : cloud(std::move(points))
    {
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        const std::vector<float> radii(cloud.size(), 0.0f);
        bvh.computeBBoxes(radii.data(), 1);
    }

    bool plane(const double* q, double radius, double* plane, double* centroid, bool robust)
    {
        return Processing::FitPlane(float(q[0]), float(q[1]), float(q[2]), cloud.size(), cloud.data.data(), 3, nullptr,
                                    0, bvh, radius, plane, centroid, robust);
    }
    bool sphere(const double* q, double radius, double* u, double& residual)
    {
        // Preset to 7 so that the zeros below prove FitSphere wrote this array, whether or not the
        // fit succeeded.
        double second[3] = {7, 7, 7};
        const bool ok = Processing::FitSphere(float(q[0]), float(q[1]), float(q[2]), cloud.size(), cloud.data.data(), 3,
                                              nullptr, 0, bvh, radius, u, second, residual);
        EXPECT_EQ(std::vector<double>(second, second + 3), std::vector<double>(3, 0.0));
        return ok;
    }
};

// Gives (2 * half + 1) squared points centred on the z axis; step 0.05 and half 20 make 1681
// points over -1..1.
test::PointCloud fitGrid(double z, double step, int half)
{
    test::PointCloud cloud;
    for (int i = -half; i <= half; ++i)
        for (int j = -half; j <= half; ++j)
            cloud.add(i * step, j * step, z);
    return cloud;
}

TEST(PointSetFits, DirectPlaneOfAFlatPatchIsZAndPointsOnTheRadiusWeighNothing)
{
    test::PointCloud cloud = fitGrid(0.0, 0.05, 20);
    FitScene flat(cloud);
    const double q[3] = {0.1, 0.2, 0.0};
    double plane[4], centroid[3];
    EXPECT_TRUE(flat.plane(q, 0.5, plane, centroid, false));
    EXPECT_NEAR(std::fabs(plane[2]), 1.0, 1e-12);
    EXPECT_NEAR(plane[0], 0.0, 1e-12);
    EXPECT_NEAR(plane[1], 0.0, 1e-12);
    EXPECT_EQ(plane[3], 0.0);
    EXPECT_NEAR(centroid[2], 0.0, 1e-12);

    // A point at exactly the radius changes nothing.
    cloud.add(0.0, 0.0, 0.5);
    // 0.5 is exact in float, so the added point lies at the radius itself, where the weight has to
    // be 0. flat holds its own copy and does not see it.
    FitScene withEdgePoint(cloud);
    const double origin[3] = {0.0, 0.0, 0.0};
    double p1[4], c1[3], p2[4], c2[3];
    flat.plane(origin, 0.5, p1, c1, false);
    withEdgePoint.plane(origin, 0.5, p2, c2, false);
    for (int a = 0; a < 3; ++a)
        EXPECT_DOUBLE_EQ(c1[a], c2[a]);
    EXPECT_DOUBLE_EQ(std::fabs(p1[2]), std::fabs(p2[2]));
}

TEST(PointSetFits, NoWeightedPointGivesTheZeroPlaneAndNoSphere)
{
    FitScene scene(fitGrid(0.0, 0.1, 5));
    const double far[3] = {10.0, 10.0, 10.0};
    for (bool robust : {false, true}) {
        double plane[4] = {9, 9, 9, 9}, centroid[3];
        // A plane with no support still returns true, with zero coefficients and the location as
        // centroid; the sphere fit returns false instead. A caller of the plane has to look at the
        // coefficients.
        EXPECT_TRUE(scene.plane(far, 1.0, plane, centroid, robust));
        EXPECT_EQ(std::vector<double>(plane, plane + 4), std::vector<double>(4, 0.0)) << robust;
        EXPECT_EQ(std::vector<double>(centroid, centroid + 3), std::vector<double>(3, 10.0)) << robust;
    }
    double u[5] = {1, 1, 1, 1, 1}, residual = 3.0;
    EXPECT_FALSE(scene.sphere(far, 1.0, u, residual));
    EXPECT_EQ(std::vector<double>(u, u + 5), std::vector<double>(5, 0.0));
    // A zero radius weighs nothing either, even on a point.
    const double onPoint[3] = {0.0, 0.0, 0.0};
    EXPECT_FALSE(scene.sphere(onPoint, 0.0, u, residual));
    double plane[4], centroid[3];
    scene.plane(onPoint, 0.0, plane, centroid, false);
    EXPECT_EQ(std::vector<double>(plane, plane + 4), std::vector<double>(4, 0.0));
}

TEST(PointSetFits, SphereFitRecoversExactSpheres)
{
    struct Row {
        std::string name;
        double radius;
        double cap; // largest polar angle sampled, radians
    };
    std::vector<Row> rows;
    for (double r : {0.01, 0.1, 1.0, 10.0, 100.0}) {
        rows.push_back({"full, radius " + std::to_string(r), r, test::kPi});
        rows.push_back({"cap of 60 degrees, radius " + std::to_string(r), r, test::kPi / 3});
        rows.push_back({"cap of 25 degrees, radius " + std::to_string(r), r, 25.0 * test::kPi / 180});
    }
    for (const Row& row : rows) {
        const double centre[3] = {0.3 * row.radius + 0.7, -0.2 * row.radius, 0.5 * row.radius - 1.1};
        test::PointCloud cloud;
        std::mt19937 random(17);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double cosCap = std::cos(row.cap);
        for (int i = 0; i < 2000; ++i) {
            // Uniform z spreads the points evenly over the sphere's area. The 60 degree cap has a
            // cosine of 0.5 and so takes z from 0.5 to 1.
            const double z = 1.0 - u(random) * (1.0 - cosCap);
            const double a = 2.0 * test::kPi * u(random);
            const double s = std::sqrt(1.0 - z * z);
            cloud.add(centre[0] + row.radius * s * std::cos(a), centre[1] + row.radius * s * std::sin(a),
                      centre[2] + row.radius * z);
        }
        FitScene scene(cloud);
        // At the cap's pole, reaching the whole cap.
        const double q[3] = {centre[0], centre[1], centre[2] + row.radius};
        // The farthest cap point is 2 * radius * sin(cap / 2) from the pole. At 60 degrees that is
        // 1 radius against a reach of 1.2; the full sphere needs 2 and gets 2.5. The margin
        // matters because points at the radius weigh nothing.
        const double reach = row.radius * (row.cap > 3 ? 2.5 : 2.2 * std::sin(row.cap / 2) + 0.1);
        double sphere[5], residual = -1.0;
        ASSERT_TRUE(scene.sphere(q, reach, sphere, residual)) << row.name;
        const double a = sphere[0];
        // The sphere is a * |x|^2 + b . x + c = 0, with b in entries 1 to 3 and c in entry 4,
        // scaled so that |b|^2 - 4ac = 1. Completing the square gives the centre and a radius of 1
        // / (2|a|): 10 means |a| = 0.05.
        const double normalised =
            sphere[1] * sphere[1] + sphere[2] * sphere[2] + sphere[3] * sphere[3] - 4 * a * sphere[4];
        EXPECT_NEAR(normalised, 1.0, 1e-9) << row.name;
        double fitted[3], squared = 0.0;
        for (int k = 0; k < 3; ++k) {
            fitted[k] = -sphere[1 + k] / (2 * a);
            squared += fitted[k] * fitted[k];
        }
        const double radius = std::sqrt(squared - sphere[4] / a);
        EXPECT_NEAR(radius, row.radius, 1e-4 * row.radius) << row.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(fitted[k], centre[k], 1e-4 * row.radius) << row.name << " axis " << k;
        EXPECT_GE(residual, 0.0) << row.name;
        EXPECT_LT(residual, 1e-8) << row.name;
    }
}

TEST(PointSetFits, RobustPlaneKeepsToTheLocationsOwnSheet)
{
    // Two parallel sheets 0.3 apart within a fit radius of 1.
    test::PointCloud cloud = fitGrid(0.0, 0.04, 30);
    const test::PointCloud other = fitGrid(0.3, 0.04, 30);
    cloud.data.insert(cloud.data.end(), other.data.begin(), other.data.end());
    FitScene scene(cloud);
    const double q[3] = {0.02, -0.02, 0.0};
    double direct[4], directCentroid[3], robust[4], robustCentroid[3];
    scene.plane(q, 1.0, direct, directCentroid, false);
    scene.plane(q, 1.0, robust, robustCentroid, true);
    EXPECT_NEAR(std::fabs(direct[2]), 1.0, 1e-9);
    const double length = std::sqrt(robust[0] * robust[0] + robust[1] * robust[1] + robust[2] * robust[2]);
    EXPECT_NEAR(std::fabs(robust[2]) / length, 1.0, 1e-9);
    // The sheet z = 0 against each plane's height at the location.
    const double directHeight = std::fabs(directCentroid[2]);
    // The robust normal need not have unit length, but the ratio does not depend on scale: with x
    // and y parts near 0 the plane stands at z = -d / c.
    const double robustHeight = std::fabs(robust[3] / robust[2]);
    EXPECT_GT(directHeight, 0.05);
    EXPECT_LT(robustHeight, directHeight);
    EXPECT_LT(std::fabs(robustCentroid[2]), directHeight);
}

TEST(PointSetFits, CholeskyMat5FactorsTheShiftedMatrixAndWhitensQ)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double B[25], M[25] = {};
    for (double& b : B)
        b = u(random);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            for (int k = 0; k < 5; ++k)
                M[5 * r + c] += B[5 * k + r] * B[5 * k + c];
    // Adding 1 to the diagonal puts the eigenvalues of M at 1 or more. Q below has none under -2,
    // so a shift of 0.1 takes off at most 0.2 and the factorisation must succeed.
    for (int i = 0; i < 5; ++i)
        M[6 * i] += 1.0;
    const double shift = 0.1;
    double R[25], S[25];
    ASSERT_TRUE(Processing::CholeskyMat5(M, R, S, shift));
    double Q[25] = {};
    // Q is the quadratic form |b|^2 - 4ac that the sphere test checks for 1, with the entries in
    // the same order.
    Q[4] = Q[20] = -2.0;
    Q[6] = Q[12] = Q[18] = 1.0;
    // R comes back mirrored into a full matrix, so the lower half is masked to get the triangular
    // factor.
    auto upper = [&](int r, int c) { return c >= r ? R[5 * r + c] : 0.0; };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(R[5 * r + c], R[5 * c + r]) << "mirrored";
            double rtr = 0.0, rtsr = 0.0;
            for (int k = 0; k < 5; ++k) {
                rtr += upper(k, r) * upper(k, c);
                for (int l = 0; l < 5; ++l)
                    rtsr += upper(k, r) * S[5 * k + l] * upper(l, c);
            }
            EXPECT_NEAR(rtr, M[5 * r + c] + shift * Q[5 * r + c], 1e-12) << r << "," << c;
            EXPECT_NEAR(rtsr, Q[5 * r + c], 1e-12) << r << "," << c;
        }
    // The shift does not help a zero matrix: Q has 0 at its first diagonal entry, so the first
    // pivot is 0.
    const double zero[25] = {};
    EXPECT_FALSE(Processing::CholeskyMat5(zero, R, S, shift)) << "a pivot of 0";
}

} // namespace
} // namespace ox
