/*
 * Checks the box helpers: fitting an oriented box to a mesh, sorting its axes, validating it,
 * turning it into an axis-aligned box, transforming it and testing its radius. Fitting is tried on
 * rotated boxes with known sizes and on degenerate meshes, while one small hand-made box runs
 * through the remaining helpers in turn. Later checks depend on the order that sorting gave that
 * box.
 */
#include "scenegraph/bounds/oxBoxUtils.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using BuVec3 = Wm4::Vector3<float>;

} // namespace

class BoxUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(BoxUtilsTest, OrientedBoxesOfRotatedBoxesByEveryMethod)
{
    std::mt19937 rng(1406);
    for (int trial = 0; trial < 3; ++trial) {
        // Three different half sizes make the sorted order unique, so axis i of the result can be
        // matched with column i of the rotation.
        ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry(BuVec3(3, 2, 1));
        const Wm4::Matrix3<float> r = ox::test::randomRotation(rng);
        box->editWorldTransform(false).SetRotate(r);
        box->editWorldTransform(false).SetTranslate(BuVec3(-4, 1, 9));
        for (auto method : {ox::oxBoxUtils::PCA, ox::oxBoxUtils::AUTO_ROTATION, ox::oxBoxUtils::SMALLEST}) {
            Wm4::Box3<float> obb;
            ASSERT_TRUE(ox::oxBoxUtils::ComputeOBB(box.get(), obb, false, method)) << method;
            // A fit may return its axes in any order, so they are sorted by falling extent before
            // being compared with 3, 2, 1.
            ox::oxBoxUtils::SortOBBAxis(obb);
            EXPECT_NEAR((obb.Center - BuVec3(-4, 1, 9)).Length(), 0.0f, 2e-2f) << method;
            const float want[3] = {3, 2, 1};
            // The best frame is only as fine as its direction table (about 0.2 degrees).
            const float tolerance = method == ox::oxBoxUtils::PCA ? 1e-3f : 1.5e-2f;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(obb.Extent[i], want[i], tolerance * (1.0f + want[i])) << method << " axis " << i;
                // An axis may point either way and still describe the same box, hence the absolute
                // value.
                EXPECT_NEAR(std::fabs(obb.Axis[i].Dot(r.GetColumn(i))), 1.0f, 1e-3f) << method << " axis " << i;
            }
        }
        Wm4::Box3<float> model;
        // With true the box is fitted in model space, so the rotation and translation set above
        // must not show and the centre stays at the origin.
        ASSERT_TRUE(ox::oxBoxUtils::ComputeOBB(box.get(), model, true, ox::oxBoxUtils::AUTO_ROTATION));
        EXPECT_NEAR(model.Center.Length(), 0.0f, 1e-4f);
    }
}

TEST_F(BoxUtilsTest, FallbacksChecksAndConversions)
{
    Wm4::Box3<float> box;
    // A recognisable centre is set first, to show that a refused call leaves the output alone.
    box.Center = BuVec3(7, 7, 7);
    EXPECT_FALSE(ox::oxBoxUtils::ComputeOBB(nullptr, 0, box, true, ox::oxBoxUtils::PCA));
    EXPECT_EQ(box.Center, BuVec3(7, 7, 7));

    // No area: the principal axes fail, the axis-aligned box stands in.
    ox::oxPointer<ox::oxGeometry> line =
        ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {0, 1, 2});
    {
        ox::test::oxTestLogCapture log;
        // The points lie on the line y = x, so the call still succeeds, but with the axis-aligned
        // box from (0, 0, 0) to (2, 2, 0) and exactly one warning.
        ASSERT_TRUE(ox::oxBoxUtils::ComputeOBB(line.get(), box, true, ox::oxBoxUtils::PCA));
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].type, ox::oxLogType::WARNING);
        EXPECT_EQ(log.records()[0].text, "Fail to compute OBB, default to an AABB");
    }
    EXPECT_EQ(box.Center, BuVec3(1, 1, 0));
    EXPECT_EQ(box.Extent[2], 0.0f);
    // An unknown method is refused outright, without the fallback used for a failed fit.
    EXPECT_FALSE(ox::oxBoxUtils::ComputeOBB(line.get(), box, true, ox::oxBoxUtils::AxesComputeMethod(5)));

    // A flat mesh keeps a zero extent along its normal and is valid.
    ox::oxPointer<ox::oxGeometry> flat =
        ox::test::makeTriangleGeometry({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(ox::oxBoxUtils::ComputeOBB(flat.get(), box, true, ox::oxBoxUtils::SMALLEST));
    // Sorting moves the zero extent to the last place, whichever axis the fit gave it.
    ox::oxBoxUtils::SortOBBAxis(box);
    EXPECT_NEAR(box.Extent[2], 0.0f, 1e-6f);

    Wm4::Box3<float> sorted;
    sorted.Axis[0] = BuVec3::UNIT_X, sorted.Axis[1] = BuVec3::UNIT_Y, sorted.Axis[2] = BuVec3::UNIT_Z;
    sorted.Extent[0] = 1, sorted.Extent[1] = 3, sorted.Extent[2] = 2;
    // Axes travel with their extents: 1, 3, 2 along X, Y, Z becomes 3, 2, 1 along Y, Z, X.
    ox::oxBoxUtils::SortOBBAxis(sorted);
    EXPECT_EQ(sorted.Extent[0], 3.0f);
    EXPECT_EQ(sorted.Extent[2], 1.0f);
    EXPECT_EQ(sorted.Axis[0], BuVec3::UNIT_Y);
    EXPECT_EQ(sorted.Axis[1], BuVec3::UNIT_Z);
    EXPECT_TRUE(ox::oxBoxUtils::IsBoxValid(sorted));
    for (int defect = 0; defect < 3; ++defect) {
        // Each pass starts from a fresh copy of the valid box, so just one defect is present: a
        // zero axis, a negative extent or a NaN in the centre.
        Wm4::Box3<float> bad = sorted;
        if (defect == 0)
            bad.Axis[1] = BuVec3::ZERO;
        else if (defect == 1)
            bad.Extent[2] = -1.0f;
        else
            bad.Center[0] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(ox::oxBoxUtils::IsBoxValid(bad)) << defect;
    }

    BuVec3 lo, hi;
    // The extents are carried back to the world axes: 3 along Y, 2 along Z and 1 along X give half
    // sizes of (1, 3, 2).
    ox::oxBoxUtils::ConvertOBBToAABB(sorted, lo, hi);
    EXPECT_EQ(lo, BuVec3(-1, -3, -2));
    EXPECT_EQ(hi, BuVec3(1, 3, 2));

    ox::oxGenericTransformation<float> scale;
    scale.SetScale(BuVec3(2, 1, 1));
    scale.SetTranslate(BuVec3(0, 0, 5));
    const Wm4::Box3<float> baked = ox::oxBoxUtils::BakeOBB(sorted, scale);
    EXPECT_EQ(baked.Center, BuVec3(0, 0, 5));
    EXPECT_FLOAT_EQ(baked.Extent[2], 2.0f); // the x axis, doubled

    float radius = 0;
    EXPECT_TRUE(ox::oxBoxUtils::CheckOBBRadius(sorted, 0.0f, radius));
    EXPECT_FLOAT_EQ(radius, std::sqrt(14.0f));
    // The box radius is sqrt(9 + 4 + 1), about 3.74, so a limit of 3 refuses it. A limit of 0
    // doesn't, so zero is not taken as a real maximum, and infinity is accepted too.
    EXPECT_FALSE(ox::oxBoxUtils::CheckOBBRadius(sorted, 3.0f, radius));
    EXPECT_TRUE(ox::oxBoxUtils::CheckOBBRadius(sorted, std::numeric_limits<float>::infinity(), radius));
}
