/*
 * Fits boxes, spheres and lines to point sets, merges boxes and spheres, and checks that the
 * results hold their inputs and stay reasonably tight. Random clouds test containment across
 * sizes, strides and distances from the origin, while small hand-made inputs pin down exact
 * centres, extents and radii. Each test seeds its own generator, so tests do not depend on the
 * order they run in. Some checks allow a small margin and others none, and that difference is part
 * of what they test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/wm4/Wm4ApprGaussPointsFit3.h"
#include "platform/wm4/Wm4ApprLineFit3.h"
#include "platform/wm4/Wm4ContBox3.h"
#include "platform/wm4/Wm4ContSphere3.h"
#include "platform/wm4/Wm4Matrix3.h"

using namespace Wm4;

namespace {

// Positions interleaved with other vertex data, as in a vertex buffer.
struct Vertex {
    // The position comes first and the tests pass its address with sizeof(Vertex) as the stride in
    // bytes. A packed position takes 12 bytes, so a fit that ignored the stride would run into the
    // normal and uv values.
    Vector3f position;
    float normal[3];
    float uv[2];
};

std::vector<Vertex> RandomCloud(std::mt19937& rng, int count)
{
    std::normal_distribution<float> n;
    // A rotation by 0.8 radians about the unit vector along (-3, 0, 1). It turns the cloud's long
    // direction away from the coordinate axes, so an aligned box fits it loosely; the unequal
    // spread itself comes from the factors 5, 1.5 and 0.3 below.
    Matrix3f stretch(Vector3f(1, 2, 3).UnitCross(Vector3f(0, 1, 0)), 0.8f);
    std::vector<Vertex> out(count);
    for (Vertex& v : out) {
        v.position = stretch * Vector3f(5.0f * n(rng), 1.5f * n(rng), 0.3f * n(rng)) + Vector3f(10, -4, 2);
        v.normal[0] = v.normal[1] = v.normal[2] = 999.0f; // must never be read as a position
        v.uv[0] = v.uv[1] = -999.0f;
    }
    return out;
}

} // namespace

TEST(Wm4Containment, FitsOverStridedPointsContainEveryPoint)
{
    std::mt19937 rng(42);
    // One point gives a volume of no size and two points a flat one, so the small counts cover
    // degenerate fits.
    for (int count : {1, 2, 7, 500}) {
        std::vector<Vertex> cloud = RandomCloud(rng, count);
        const int stride = sizeof(Vertex);
        Box3f aligned = ContAlignedBox(count, &cloud[0].position, stride);
        Box3f oriented = ContOrientedBox(count, &cloud[0].position, stride);
        Sphere3f ofBox = ContSphereOfAABB(count, &cloud[0].position, stride);
        Sphere3f average = ContSphereAverage(count, &cloud[0].position, stride);
        for (const Vertex& v : cloud) {
            EXPECT_TRUE(InBox(v.position, aligned, 1e-4f));
            EXPECT_TRUE(InBox(v.position, oriented, 1e-4f));
            EXPECT_LE((v.position - ofBox.Center).Length(), ofBox.Radius + 1e-4f);
            EXPECT_LE((v.position - average.Center).Length(), average.Radius + 1e-4f);
        }
        EXPECT_EQ(aligned.Axis[0], Vector3f::UNIT_X);
        EXPECT_LT(aligned.Extent[0], 999.0f);
        if (count == 500) {
            // The Gaussian fit of an elongated cloud is much tighter than the aligned box.
            EXPECT_LT(oriented.Extent[0] * oriented.Extent[1] * oriented.Extent[2],
                      0.5f * aligned.Extent[0] * aligned.Extent[1] * aligned.Extent[2]);
            // Axes sorted by increasing spread; orthonormal.
            EXPECT_LT(oriented.Extent[0], oriented.Extent[2]);
            EXPECT_NEAR(oriented.Axis[0].Dot(oriented.Axis[1]), 0.0f, 1e-5f);
            // A triple product of +1 also fixes the handedness: a left-handed set of axes would
            // give -1.
            EXPECT_NEAR(oriented.Axis[0].Cross(oriented.Axis[1]).Dot(oriented.Axis[2]), 1.0f, 1e-5f);
        }
    }
}

// A part placed hundreds of metres from the origin: the mean of its points
// must not drift by the rounding of a float running sum.
TEST(Wm4Containment, FitsFarFromTheOriginSumInDouble)
{
    // At 3e5 neighbouring floats are 1/32 apart. A float sum of 20000 such values nears 6e9, where
    // the spacing is 512, so the unit-sized spread of the points would be lost in it.
    const Vector3f centre(3e5f, -3e5f, 1e5f);
    std::mt19937 rng(18);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<Vector3f> cube(20000);
    for (Vector3f& p : cube)
        p = centre + Vector3f(u(rng), u(rng), u(rng));
    // The reference mean is summed in long double and narrowed to float only at the end, so its
    // own error stays at the rounding of one float.
    long double mean[3] = {0, 0, 0};
    for (const Vector3f& p : cube)
        for (int k = 0; k < 3; ++k)
            mean[k] += p[k];
    const Vector3f exactMean(float(mean[0] / cube.size()), float(mean[1] / cube.size()), float(mean[2] / cube.size()));

    // A float keeps 1/32 at these coordinates: the centre may be off by that rounding, not more.
    Box3f gauss = GaussPointsFit3(int(cube.size()), cube.data());
    EXPECT_LT((gauss.Center - exactMean).Length(), 0.05f);
    // The extents of this fit are variances, not half-lengths: a uniform spread over a side of
    // length 1 has variance 1/12, about 0.083.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(gauss.Extent[i], 1.0f / 12.0f, 0.01f) << "variance along axis " << i;
    Sphere3f average = ContSphereAverage(int(cube.size()), cube.data());
    EXPECT_LT((average.Center - exactMean).Length(), 0.05f);
    // The farthest a point can be from the middle of a unit cube is half its diagonal, about
    // 0.866. With 20000 points some lie near a corner, so the radius must also exceed 0.8.
    EXPECT_LT(average.Radius, 0.87f + 0.05f);
    EXPECT_GT(average.Radius, 0.8f);

    // Points along a line through the same place.
    Vector3f direction(1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
    std::uniform_real_distribution<float> along(-50.0f, 50.0f), noise(-0.01f, 0.01f);
    std::vector<Vector3f> rod(20000);
    for (Vector3f& p : rod)
        p = centre + direction * along(rng) + Vector3f(noise(rng), noise(rng), noise(rng));
    Line3f line = OrthogonalLineFit3(int(rod.size()), rod.data());
    // A line has no preferred sense, so the fitted direction may be the opposite of the one used
    // to build the points.
    EXPECT_NEAR(std::fabs(line.Direction.Dot(direction)), 1.0f, 1e-5f);
    Vector3f off = line.Origin - centre;
    // The fitted origin may lie anywhere along the line. Taking away the part along direction
    // leaves the sideways error; this needs direction to have unit length, and (1/3, 2/3, 2/3)
    // does.
    EXPECT_LT((off - direction * off.Dot(direction)).Length(), 0.05f);
}

// Every fit holds every point it was built from by the layer's own tests, with
// no extra margin: culling and picking trust these volumes exactly.
template <class Real>
void CheckFitsHoldTheirOwnPoints(unsigned seed)
{
    std::mt19937 rng(seed);
    // The exponent is drawn evenly, so cloud sizes from a thousandth to a hundred thousand are
    // equally represented instead of the large ones dominating.
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-3.0, 5.0);
    std::uniform_int_distribution<int> sizes(1, 40);
    int outside[4] = {0, 0, 0, 0};
    for (int cloud = 0; cloud < 1500; ++cloud) {
        const double scale = std::pow(10.0, exponent(rng));
        // Offsets reach 100 times the cloud's size in x and y, so the rounding of the coordinates
        // is noticeable next to the extents being fitted.
        const Vector3<Real> offset(Real(unit(rng) * scale * 100), Real(unit(rng) * scale * 100),
                                   Real(unit(rng) * scale));
        const Vector3<Real> stretch(Real(unit(rng)), Real(unit(rng) * 0.1), Real(unit(rng) * 0.01));
        std::vector<Vector3<Real>> points(size_t(sizes(rng)));
        for (Vector3<Real>& p : points) {
            // The three coordinates share t, which ties them together and slants the cloud across
            // the axes.
            const double t = unit(rng);
            p = offset + Vector3<Real>(Real((t + stretch[0] * unit(rng)) * scale), Real((t * 0.5 + unit(rng)) * scale),
                                       Real((stretch[2] * unit(rng) - t) * scale));
        }
        const int count = int(points.size());
        const Box3<Real> oriented = ContOrientedBox(count, points.data());
        const Box3<Real> aligned = ContAlignedBox(count, points.data());
        const Sphere3<Real> ofBox = ContSphereOfAABB(count, points.data());
        const Sphere3<Real> average = ContSphereAverage(count, points.data());
        for (const Vector3<Real>& p : points) {
            // Misses are counted rather than asserted one by one, so a failing fit reports a
            // single total under its name.
            outside[0] += InBox(p, oriented) ? 0 : 1;
            outside[1] += InBox(p, aligned) ? 0 : 1;
            outside[2] += InSphere(p, ofBox) ? 0 : 1;
            outside[3] += InSphere(p, average) ? 0 : 1;
        }
    }
    EXPECT_EQ(0, outside[0]) << "ContOrientedBox";
    EXPECT_EQ(0, outside[1]) << "ContAlignedBox";
    EXPECT_EQ(0, outside[2]) << "ContSphereOfAABB";
    EXPECT_EQ(0, outside[3]) << "ContSphereAverage";
}

TEST(Wm4Containment, FitsHoldTheirOwnPoints)
{
    CheckFitsHoldTheirOwnPoints<float>(19);
    CheckFitsHoldTheirOwnPoints<double>(20);
}

TEST(Wm4Containment, PackedAndStridedGiveTheSameResult)
{
    std::mt19937 rng(1);
    std::vector<Vertex> cloud = RandomCloud(rng, 64);
    std::vector<Vector3f> packed;
    for (const Vertex& v : cloud)
        packed.push_back(v.position);
    Box3f a = ContOrientedBox(64, packed.data());
    Box3f b = ContOrientedBox(64, &cloud[0].position, int(sizeof(Vertex)));
    // Exact equality is fair here: both calls get the same values in the same order, and only the
    // spacing in memory differs.
    EXPECT_EQ(a.Center, b.Center);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.Extent[i], b.Extent[i]);
    Sphere3f s = ContSphereAverage(64, packed.data(), 12);
    EXPECT_EQ(s.Center, ContSphereAverage(64, &cloud[0].position, int(sizeof(Vertex))).Center);
}

TEST(Wm4Containment, ExactValuesOnSmallInputs)
{
    const Vector3d pts[4] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 6}};
    Box3d box = ContAlignedBox(4, pts);
    // The points span 0 to 2, 0 to 4 and 0 to 6, so the centre is (1, 2, 3) and the half-lengths
    // are 1, 2 and 3. The sphere around that box reaches its corners: sqrt(1 + 4 + 9) = sqrt(14).
    EXPECT_EQ(box.Center, Vector3d(1, 2, 3));
    EXPECT_EQ(box.Extent[0], 1.0);
    EXPECT_EQ(box.Extent[2], 3.0);
    Sphere3d s = ContSphereOfAABB(4, pts);
    EXPECT_EQ(s.Center, Vector3d(1, 2, 3));
    EXPECT_DOUBLE_EQ(s.Radius, std::sqrt(14.0));
    Sphere3d avg = ContSphereAverage(4, pts);
    // The average weighs each point, unlike the box centre: z is (0 + 0 + 0 + 6) / 4 = 1.5. The
    // radius then reaches the farthest point, (0, 4, 6).
    EXPECT_EQ(avg.Center, Vector3d(1, 2, 1.5));
    EXPECT_DOUBLE_EQ(avg.Radius, (pts[3] - avg.Center).Length());
    // Empty input: defaults, nothing read.
    EXPECT_EQ(ContAlignedBox<double>(0, nullptr).Extent[0], 0.0);
    EXPECT_EQ(ContSphereAverage<float>(0, nullptr).Radius, 0.0f);
}

TEST(Wm4Containment, InBoxAndInSphereIncludeBoundary)
{
    Box3f box(Vector3f(1, 1, 1), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 2, 3);
    // A corner of the box, on its limit along all three axes at once.
    EXPECT_TRUE(InBox(Vector3f(2, 3, 4), box));
    EXPECT_FALSE(InBox(Vector3f(2.001f, 1, 1), box));
    Sphere3f sphere(Vector3f(0, 0, 0), 2);
    EXPECT_TRUE(InSphere(Vector3f(0, 2, 0), sphere));
    EXPECT_FALSE(InSphere(Vector3f(0, 2.001f, 0), sphere));
}

TEST(Wm4Containment, MergeBoxesContainsBothAndStaysTightWhenAligned)
{
    Box3f a(Vector3f(0, 0, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);
    Box3f b(Vector3f(3, 1, 0), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 2, 0.5f);
    Box3f m = MergeBoxes(a, b);
    EXPECT_EQ(m.Axis[0], Vector3f::UNIT_X);
    EXPECT_EQ(m.Axis[2], Vector3f::UNIT_Z);
    // Along x the boxes cover -1 to 1 and 2 to 4, together -1 to 4: centre 1.5, half-length 2.5.
    // Along y they cover -1 to 1 and -1 to 3, giving centre 1 and half-length 2.
    EXPECT_EQ(m.Center, Vector3f(1.5f, 1, 0));
    EXPECT_EQ(m.Extent[0], 2.5f);
    EXPECT_EQ(m.Extent[1], 2.0f);
    EXPECT_EQ(m.Extent[2], 1.0f);

    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i) {
        // Adding 2 keeps that component at 1 or more, so the cross product cannot vanish and the
        // rotation axis is well defined.
        Matrix3f r0(Vector3f(u(rng), u(rng), u(rng) + 2.0f).UnitCross(Vector3f::UNIT_Y), 3.0f * u(rng));
        Matrix3f r1(Vector3f(u(rng) + 2.0f, u(rng), u(rng)).UnitCross(Vector3f::UNIT_Z), 3.0f * u(rng));
        Box3f b0(Vector3f(u(rng), u(rng), u(rng)) * 5.0f, r0.GetColumn(0), r0.GetColumn(1), r0.GetColumn(2), 1 + u(rng),
                 1.5f + u(rng), 1.2f + u(rng));
        Box3f b1(Vector3f(u(rng), u(rng), u(rng)) * 5.0f, r1.GetColumn(0), r1.GetColumn(1), r1.GetColumn(2), 1 + u(rng),
                 1.5f + u(rng), 1.2f + u(rng));
        Box3f merged = MergeBoxes(b0, b1);
        Vector3f corners[8];
        // Boxes are convex, so holding the eight corners of each input means holding the whole of
        // it.
        for (const Box3f* box : {&b0, &b1}) {
            box->ComputeVertices(corners);
            for (const Vector3f& c : corners)
                EXPECT_TRUE(InBox(c, merged, 1e-4f));
        }
    }
}

TEST(Wm4Containment, MergeSpheres)
{
    Sphere3d inner(Vector3d(0.5, 0, 0), 1), outer(Vector3d(0, 0, 0), 3);
    // The inner sphere reaches 0.5 + 1 = 1.5 from the outer centre, within 3, so the outer sphere
    // comes back unchanged whichever way round they are passed.
    EXPECT_EQ(MergeSpheres(inner, outer).Radius, 3.0);
    EXPECT_EQ(MergeSpheres(outer, inner).Center, Vector3d::ZERO);
    Sphere3d left(Vector3d(-2, 0, 0), 1), right(Vector3d(4, 0, 0), 2);
    Sphere3d merged = MergeSpheres(left, right);
    // Along x the spheres cover -3 to -1 and 2 to 6, together -3 to 6: radius 4.5, centre 1.5.
    EXPECT_DOUBLE_EQ(merged.Radius, 4.5);
    EXPECT_DOUBLE_EQ(merged.Center[0], 1.5);
    // Same centre: the larger radius.
    EXPECT_EQ(MergeSpheres(Sphere3d(Vector3d::ONE, 2), Sphere3d(Vector3d::ONE, 1)).Radius, 2.0);
    // Millimetre spheres half a micron apart: the merge holds both.
    Sphere3f a(Vector3f(0, 0, 0), 1e-3f), b(Vector3f(5e-7f, 0, 0), 1.0002e-3f);
    // The radii differ by 2e-7 but the centres by 5e-7, so neither sphere holds the other and the
    // result must be larger than both: (5e-7 + 1e-3 + 1.0002e-3) / 2 = 1.00035e-3.
    Sphere3f both = MergeSpheres(a, b);
    EXPECT_LE((b.Center - both.Center).Length() + b.Radius, both.Radius * (1 + 1e-6f));
    EXPECT_LE((a.Center - both.Center).Length() + a.Radius, both.Radius * (1 + 1e-6f));
}

TEST(Wm4Containment, OrthogonalLineFitFindsTheLine)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> t(-10.0, 10.0), noise(-1e-3, 1e-3);
    Vector3d origin(1, 2, 3), direction(2, -1, 0.5);
    direction.Normalize();
    std::vector<Vector3d> pts;
    for (int i = 0; i < 200; ++i)
        pts.push_back(origin + direction * t(rng) + Vector3d(noise(rng), noise(rng), noise(rng)));
    Line3d line = OrthogonalLineFit3(int(pts.size()), pts.data());
    EXPECT_NEAR(std::fabs(line.Direction.Dot(direction)), 1.0, 1e-6);
    EXPECT_NEAR(line.Direction.Length(), 1.0, 1e-12);
    // The origin lies on the true line.
    Vector3d off = line.Origin - origin;
    EXPECT_NEAR((off - direction * off.Dot(direction)).Length(), 0.0, 1e-3);
}
