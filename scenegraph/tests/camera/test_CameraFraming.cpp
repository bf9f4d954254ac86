/*
 * Checks oxFrameBox, which works out how far back a camera must stand, and how wide an
 * orthographic view must be, for a box to fit with a margin. The tests place a camera from the
 * result, project the eight corners themselves and measure how much of the view they fill. Refused
 * input must leave the result structure unchanged.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using Wm4::Vector3;

namespace {

// Extents are half-lengths: the box reaches from centre - extent to centre + extent along the
// world axes.
Wm4::Box3<float> boxOf(const Vector3<float>& centre, const Vector3<float>& extent)
{
    Wm4::Box3<float> box;
    box.Center = centre;
    box.Axis[0] = Vector3<float>::UNIT_X;
    box.Axis[1] = Vector3<float>::UNIT_Y;
    box.Axis[2] = Vector3<float>::UNIT_Z;
    for (int i = 0; i < 3; ++i)
        box.Extent[i] = extent[i];
    return box;
}

// Every corner of the box seen by a camera placed at the framing's distance:
// the largest |x| or |y| in units of the half-view.
float widestCorner(ox::oxCamera camera, const Wm4::Box3<float>& box, const ox::oxCameraFraming& framing)
{
    // The camera is a by-value copy, so the caller's frustum stays as it was. An orthographic view
    // takes its size from the framing, since moving it back would not change what fits.
    if (!camera.isPerspective())
        camera.SetFrustum(-framing.halfWidth, framing.halfWidth, -framing.halfHeight, framing.halfHeight,
                          camera.GetDMin(), camera.GetDMax());
    const Vector3<float> eye = box.Center - camera.GetDVector() * framing.distance;
    float widest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        Vector3<float> p = box.Center;
        // Each bit of the corner number picks a sign: corner 5, binary 101, is +X, -Y, +Z.
        for (int axis = 0; axis < 3; ++axis)
            p += box.Axis[axis] * (((corner >> axis) & 1) ? box.Extent[axis] : -box.Extent[axis]);
        const Vector3<float> v = p - eye;
        const float depth = v.Dot(camera.GetDVector());
        // A corner level with or behind the eye has no usable projection; the huge value makes the
        // caller's comparison fail. The negated test also catches NaN.
        if (!(depth > 0.0f))
            return 1e9f;
        // Projects onto the near plane: with near distance 1, an offset of 5 at depth 10 counts as
        // 0.5. Dividing by RMax and UMax alone relies on symmetric bounds.
        const float scale = camera.isPerspective() ? camera.GetDMin() / depth : 1.0f;
        widest = std::max({widest, std::fabs(v.Dot(camera.GetRVector())) * scale / camera.GetRMax(),
                           std::fabs(v.Dot(camera.GetUVector())) * scale / camera.GetUMax()});
    }
    return widest;
}

TEST(CameraFraming, EveryCornerFitsWithTheMarginInEveryViewShapeAndProjection)
{
    struct View {
        const char* name;
        Vector3<float> d, u;
    };
    // Looks down a cube diagonal. Its up vector is Z minus the part along D; that remainder has
    // squared length 1 - 1/3, hence the division by the root of 2/3.
    const Vector3<float> oblique = Vector3<float>(1.0f, 1.0f, -1.0f) / std::sqrt(3.0f);
    const View views[] = {
        {"front", Vector3<float>::UNIT_Y, Vector3<float>::UNIT_Z},
        {"side", -Vector3<float>::UNIT_X, Vector3<float>::UNIT_Z},
        {"top", -Vector3<float>::UNIT_Z, Vector3<float>::UNIT_Y},
        {"oblique", oblique,
         (Vector3<float>::UNIT_Z - oblique * oblique.Dot(Vector3<float>::UNIT_Z)) / std::sqrt(2.0f / 3.0f)},
    };
    const float aspects[] = {16.0f / 9.0f, 4.0f / 3.0f, 9.0f / 16.0f};
    // Three different extents and a centre away from the origin expose mixed-up axes or a distance
    // not measured from the box centre.
    const Wm4::Box3<float> plate = boxOf(Vector3<float>(5.0f, -3.0f, 16.0f), Vector3<float>(100.0f, 60.0f, 30.0f));
    for (const bool perspective : {true, false})
        for (const float aspect : aspects)
            for (const View& view : views) {
                const std::string name = std::string(perspective ? "perspective " : "orthographic ") + view.name +
                                         " " + std::to_string(aspect);
                ox::oxCamera camera;
                camera.setPerspective(perspective);
                if (perspective)
                    camera.SetFrustum(27.0f, aspect, 1.0f, 1000.0f);
                else
                    camera.SetFrustum(-aspect, aspect, -1.0f, 1.0f, 1.0f, 1000.0f);
                camera.SetFrame(Vector3<float>::ZERO, view.d, view.u, view.d.Cross(view.u));
                ox::oxCameraFraming framing;
                ASSERT_TRUE(ox::oxFrameBox(camera, plate, ox::kFramingMargin, framing)) << name;
                // In orthographic mode the framing picks both half-sizes, so it must keep the
                // aspect the camera already had.
                if (!perspective)
                    EXPECT_NEAR(framing.halfWidth / framing.halfHeight, aspect, 1e-4f) << name << ": the view's shape";
                const float widest = widestCorner(camera, plate, framing);
                // The tighter side of the view holds the outline with the
                // margin exactly; the other has more room.
                EXPECT_NEAR(widest, 1.0f / (1.0f + ox::kFramingMargin), 1e-3f) << name;
            }
}

TEST(CameraFraming, AnEmptyBoxOrAFlatFrustumIsRefused)
{
    ox::oxCamera camera;
    camera.SetFrustum(27.0f, 1.5f, 1.0f, 100.0f);
    ox::oxCameraFraming framing;
    // A marker value that shows whether a refused call wrote to the result.
    framing.distance = 7.0f;
    EXPECT_FALSE(ox::oxFrameBox(camera, boxOf(Vector3<float>::ZERO, Vector3<float>(-1.0f, -1.0f, -1.0f)), 0.15f,
                                framing));
    // RMin and RMax are both 0, so the view has no width and no distance could make the box fit.
    camera.SetFrustum(0.0f, 0.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_FALSE(ox::oxFrameBox(camera, boxOf(Vector3<float>::ZERO, Vector3<float>(1.0f, 1.0f, 1.0f)), 0.15f,
                                framing));
    EXPECT_EQ(framing.distance, 7.0f) << "untouched";
}

} // namespace
