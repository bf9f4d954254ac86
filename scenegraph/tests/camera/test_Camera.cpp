/*
 * Checks oxCamera against values worked out by hand: its view and projection matrices, pick rays,
 * field-of-view rules, axis repair, streaming, cloning and MaxScript output. Points are row
 * vectors multiplied from the left, so view comes before projection in a product. In eye space x
 * runs along R, y along U and z along D, and clip depth runs from -1 at the near plane to 1 at the
 * far plane. Where a test changes the frame or projection and then reads matrices, it calls
 * updateMatrices in between.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Vector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ox;
using namespace ox::test;
using Wm4::Matrix4;
using Wm4::Vector3;
using Wm4::Vector4;

namespace {

void expectNearCamera(const Vector3<float>& a, const Vector3<float>& b, const std::string& what, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}

void expectNearCamera(const Vector4<float>& a, const Vector4<float>& b, const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << what << " component " << i;
}

// Used on a matrix times its stored inverse, so a stale or wrongly derived inverse shows up
// without spelling out its entries.
void expectIdentity(const Matrix4<float>& m, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << what << " (" << r << "," << c << ")";
}

// p * M, p a row vector.
Vector4<float> apply(const Vector3<float>& p, const Matrix4<float>& m)
{
    // The w of 1 lets the translation, held in row 3 of the matrix, take effect.
    return Vector4<float>(p[0], p[1], p[2], 1.0f) * m;
}

} // namespace

// The default camera sits at the origin and looks along -Z, with near plane 1, far plane 2 and
// side bounds of 0.5. A world point at z = -1 is therefore 1 unit ahead and gets eye depth +1.
TEST(CameraMatrices, DefaultCameraMapsNearAndFarToMinusOneAndOne)
{
    oxPointer<oxCamera> camera = new oxCamera;
    camera->updateMatrices();
    expectNearCamera(apply(Vector3<float>(0, 0, -1), camera->getView()), Vector4<float>(0, 0, 1, 1), "eye of (0,0,-1)");
    // These points are already in eye space, so the view matrix is left out. Dividing by w is
    // needed before comparing, since a perspective projection changes w with depth.
    const Vector4<float> nearClip = Vector4<float>(0, 0, 1, 1) * camera->getProjection();
    const Vector4<float> farClip = Vector4<float>(0, 0, 2, 1) * camera->getProjection();
    EXPECT_NEAR(nearClip[2] / nearClip[3], -1.0f, 1e-6f);
    EXPECT_NEAR(farClip[2] / farClip[3], 1.0f, 1e-6f);
    // The near-plane corner (RMax, UMax) lands on (1, 1).
    const Vector4<float> corner = Vector4<float>(0.5f, 0.5f, 1, 1) * camera->getProjection();
    EXPECT_NEAR(corner[0] / corner[3], 1.0f, 1e-6f);
    EXPECT_NEAR(corner[1] / corner[3], 1.0f, 1e-6f);
}

TEST(CameraMatrices, MovedFrameAndAsymmetricFrustaAgainstHandValues)
{
    oxPointer<oxCamera> camera = new oxCamera;
    // Looks along +X with Z up: a right-handed frame has R = (0, -1, 0).
    camera->SetFrame(Vector3<float>(1, 2, 3), Vector3<float>(1, 0, 0), Vector3<float>(0, 0, 1),
                     Vector3<float>(0, -1, 0));
    // Bounds come in the order RMin, RMax, UMin, UMax, DMin, DMax. Unequal sides make the
    // off-centre terms of the projection nonzero, which a symmetric frustum would not exercise.
    camera->SetFrustum(-1.0f, 3.0f, -0.5f, 1.5f, 2.0f, 10.0f);
    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        camera->setPerspective(perspective);
        camera->updateMatrices();
        // Relative to the eye the point is (3, 0, 0), which lies wholly along D: eye space (0, 0,
        // 3).
        expectNearCamera(apply(Vector3<float>(4, 2, 3), camera->getView()), Vector4<float>(0, 0, 3, 1), "on the axis");
        // Relative to the eye the point is (0, -1, 2): 1 along R = (0, -1, 0), 2 along U and 0
        // along D.
        expectNearCamera(apply(Vector3<float>(1, 1, 5), camera->getView()), Vector4<float>(1, 2, 0, 1), "beside the eye");
        expectIdentity(camera->getView() * camera->getViewInverse(), "view x inverse");
        expectIdentity(camera->getProjection() * camera->getProjectionInverse(), "projection x inverse");
        const Matrix4<float> product = camera->getView() * camera->getProjection();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(camera->getViewProjection()[i / 4][i % 4], product[i / 4][i % 4], 1e-5f);
        // Corner (RMin, UMin) of the near plane in eye space goes to (-1, -1, -1).
        // (The bounds are near-plane values for the one and eye extents for the other.)
        const Vector4<float> eye(-1.0f, -0.5f, 2.0f, 1.0f);
        // Depth 2 is the near distance, where perspective and orthographic bounds describe the
        // same rectangle, so one corner serves both passes.
        const Vector4<float> clip = eye * camera->getProjection();
        EXPECT_NEAR(clip[0] / clip[3], -1.0f, 1e-5f);
        EXPECT_NEAR(clip[1] / clip[3], -1.0f, 1e-5f);
        EXPECT_NEAR(clip[2] / clip[3], -1.0f, 1e-5f);
    }

    // multiplyProjMatrix applies on top; updateMatrices starts again without it.
    camera->setPerspective(true);
    camera->updateMatrices();
    const Matrix4<float> base = camera->getProjection();
    Matrix4<float> scale(false);
    scale.MakeIdentity();
    scale(0, 0) = 2.0f;
    camera->multiplyProjMatrix(scale);
    // The diagonal entry doubles whichever side the scale is multiplied on, so this check does not
    // fix the order of the product.
    EXPECT_NEAR(camera->getProjection()(0, 0), 2.0f * base(0, 0), 1e-6f);
    // The stored inverse has to follow the multiplied projection, not the one updateMatrices
    // built.
    expectIdentity(camera->getProjection() * camera->getProjectionInverse(), "inverse after multiply");
    camera->updateMatrices();
    EXPECT_NEAR(camera->getProjection()(0, 0), base(0, 0), 1e-6f);
}

// Covers rays from normalised coordinates, where (0, 0) is the bottom-left and (1, 1) the
// top-right, and from pixels, which count from the top-left.
TEST(CameraPickRays, RaysPassThroughTheNearPlanePointTheyProject)
{
    oxPointer<oxCamera> camera = new oxCamera;
    Vector3<float> origin, direction;
    ASSERT_TRUE(camera->getPickRay(0.5f, 0.5f, origin, direction));
    expectNearCamera(origin, {0, 0, -1}, "centre origin");
    expectNearCamera(direction, {0, 0, -1}, "centre direction");

    const Vector3<float> keptOrigin = origin;
    // A coordinate beyond 1 is outside the view: the call returns false and must leave the origin
    // from the previous ray in place.
    EXPECT_FALSE(camera->getPickRay(1.5f, 0.5f, origin, direction));
    expectNearCamera(origin, keptOrigin, "refused ray leaves the outputs");

    ASSERT_TRUE(camera->getPickRay(0, 0, 100, 100, origin, direction));
    // The ray goes through the pixel's centre: 0.5 / 100 = 0.005 of a view 1 unit wide, giving x =
    // -0.5 + 0.005. The y axis is flipped, giving 0.5 - 0.005.
    expectNearCamera(origin, {-0.495f, 0.495f, -1.0f}, "pixel (0,0) is the top-left");
    Vector3<float> unit(-0.495f, 0.495f, -1.0f);
    unit.Normalize();
    // With the eye at the world origin, the direction is simply the near-plane point scaled to
    // unit length.
    expectNearCamera(direction, unit, "perspective direction");

    // Through the matrices the ray's origin is back at its normalised coordinates.
    camera->SetFrame(Vector3<float>(5, 0, 0), Vector3<float>(0, 0, 1), Vector3<float>(0, 1, 0),
                     Vector3<float>(-1, 0, 0));
    camera->updateMatrices();
    ASSERT_TRUE(camera->getPickRay(0.2f, 0.9f, origin, direction));
    const Vector4<float> clip = apply(origin, camera->getViewProjection());
    // Normalised 0..1 maps to clip -1..1: 0.2 becomes -0.6 and 0.9 becomes 0.8. Depth -1 confirms
    // that the ray starts on the near plane.
    EXPECT_NEAR(clip[0] / clip[3], 2 * 0.2f - 1, 1e-5f);
    EXPECT_NEAR(clip[1] / clip[3], 2 * 0.9f - 1, 1e-5f);
    EXPECT_NEAR(clip[2] / clip[3], -1.0f, 1e-5f);

    camera->setPerspective(false);
    ASSERT_TRUE(camera->getPickRay(0.2f, 0.9f, origin, direction));
    // Parallel rays share the direction D wherever they start, even for a point this far off
    // centre.
    expectNearCamera(direction, {0, 0, 1}, "orthographic rays follow D");
}

// The angle passed to SetFrustum is the vertical one, in degrees. At 90 degrees and near distance
// 1, UMax is tan 45 = 1, aspect 2 makes RMax 2, and the horizontal angle is 2 * atan 2 = 126.87.
TEST(CameraFrustum, FieldOfViewRulesAndTheirAsymmetricFallbacks)
{
    oxPointer<oxCamera> camera = new oxCamera;
    camera->SetFrustum(90.0f, 2.0f, 1.0f, 100.0f);
    EXPECT_NEAR(camera->GetUMax(), 1.0f, 1e-6f);
    EXPECT_NEAR(camera->GetRMax(), 2.0f, 1e-6f);
    EXPECT_NEAR(camera->GetHorizontalFov(), 126.87f, 0.01f);

    const float horizontal = camera->GetHorizontalFov();
    // With the horizontal angle held and the aspect set to 1, the vertical angle has to open up to
    // match it.
    camera->SetAspectRatio(1.0f, oxCamera::KEEP_HORIZONTAL_FOV);
    EXPECT_NEAR(camera->GetHorizontalFov(), horizontal, 1e-3f);
    EXPECT_NEAR(camera->GetRMax() / camera->GetUMax(), 1.0f, 1e-5f);
    const float vertical = camera->GetVerticalFov();
    camera->SetAspectRatio(2.0f, oxCamera::KEEP_VERTICAL_FOV);
    EXPECT_NEAR(camera->GetVerticalFov(), vertical, 1e-3f);

    // R runs from -1 to 2, so no single angle and aspect describe the frustum and GetFrustum
    // returns false.
    camera->SetFrustum(-1.0f, 2.0f, -0.5f, 0.5f, 1.0f, 2.0f);
    float fov = 0, aspect = 0, dMin = 0, dMax = 0;
    EXPECT_FALSE(camera->GetFrustum(fov, aspect, dMin, dMax));
    // A fixed fallback, not a measurement: the U bounds alone are symmetric and would give 2 *
    // atan 0.5, about 53 degrees.
    EXPECT_EQ(camera->GetVerticalFov(), 25.0f);
    EXPECT_EQ(camera->GetHorizontalFov(), 60.0f);
    camera->SetVerticalFov(40.0f);
    // SetVerticalFov has no effect on an asymmetric frustum, so the bound set above remains.
    EXPECT_EQ(camera->GetUMax(), 0.5f);

    oxPointer<oxCamera> ortho = new oxCamera;
    ortho->setPerspective(false);
    ortho->SetFrustum(-2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 2.0f);
    ortho->SetAspectRatio(1.0f, oxCamera::KEEP_VERTICAL_FOV);
    // Without perspective, keeping the vertical angle means keeping the U extents: height 2 at
    // aspect 1 narrows R from -2..2 to -1..1.
    EXPECT_FLOAT_EQ(ortho->GetRMin(), -1.0f);
    EXPECT_FLOAT_EQ(ortho->GetRMax(), 1.0f);
}

TEST(CameraFrame, AxesAreReorthonormalisedOnlyWhenSkewed)
{
    oxPointer<oxCamera> camera = new oxCamera;
    // D x U is (1, 0, 0) here, so the given R makes the frame left-handed. The axes are still unit
    // length and perpendicular, and that alone decides whether they are kept.
    camera->SetAxes(Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0), Vector3<float>(-1, 0, 0));
    expectNearCamera(camera->GetRVector(), {-1, 0, 0}, "left-handed frame kept");

    // D has length 2, and U and R both lean along Z. Removing their parts along D leaves the Y and
    // X axes.
    camera->SetAxes(Vector3<float>(0, 0, -2), Vector3<float>(0, 1, 0.5f), Vector3<float>(1, 0, 0.2f));
    expectNearCamera(camera->GetDVector(), {0, 0, -1}, "D normalised");
    expectNearCamera(camera->GetUVector(), {0, 1, 0}, "U rebuilt");
    expectNearCamera(camera->GetRVector(), {1, 0, 0}, "R rebuilt");
}

TEST(CameraStream, VersionsAndCloneCarryWhatTheyShould)
{
    // Has to come before loading, which creates objects from the type names in the stream.
    ensureSceneTestFactories();
    // 6.01: six reserved floats and no perspective flag.
    oxTestRecordWriter w(0x60001);
    w.header("VEB 6.01");
    w.topLevel();
    w.record("oxCore.oxCamera", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("cam", {});
        // Location, D, U and R, three floats each.
        for (float v : {1.f, 2.f, 3.f, 0.f, 0.f, -1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f})
            r.f32(v);
        // Near and far distance come first, then the four side bounds.
        for (float v : {1.f, 50.f, -0.5f, 0.5f, -0.5f, 0.5f})
            r.f32(v);
        // The reserved floats have to be consumed without ending up in the camera; 7 matches none
        // of the values checked below.
        for (int i = 0; i < 6; ++i)
            r.f32(7.0f);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(w.bytes(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxCamera* old = oxStaticCast<oxCamera>(loaded[0].get());
    ASSERT_NE(old, nullptr);
    // The record holds no flag, so the camera has to come up as perspective.
    EXPECT_TRUE(old->isPerspective());
    EXPECT_EQ(old->GetName(), "cam");
    EXPECT_EQ(old->GetDMax(), 50.0f);
    // PostLink refreshed the matrices.
    EXPECT_NEAR(old->getView()(3, 0), -1.0f, 1e-6f);

    oxPointer<oxCamera> ortho = new oxCamera;
    ortho->setPerspective(false);
    ortho->SetFrustum(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 9.0f);
    // Drops the list's reference to the first camera, so the raw pointer old must not be used from
    // here on.
    loaded.clear();
    // Version 6.02 does store the projection flag, which an orthographic camera makes visible
    // because it differs from the default.
    ASSERT_TRUE(loadStream(saveStream({ortho.get()}, 0x60002), loaded));
    oxCamera* back = oxStaticCast<oxCamera>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isPerspective());
    EXPECT_TRUE(back->Equals(ortho.get()));
    EXPECT_TRUE(back->isCameraFrustumStrictlyEqual(*ortho));

    oxRttiInterface* clone = nullptr;
    ASSERT_TRUE(ortho->Clone(clone));
    oxPointer<oxCamera> cloned = oxStaticCast<oxCamera>(clone);
    // The clone takes over the bounds but not the orthographic flag, which is why the strict
    // comparison with its source fails.
    EXPECT_TRUE(cloned->isPerspective());
    EXPECT_EQ(cloned->GetRMin(), -2.0f);
    EXPECT_FALSE(cloned->isCameraFrustumStrictlyEqual(*ortho));
}

// The object name "cam" gets one underscore as the script variable and two as the node name.
TEST(CameraScript, MaxScriptLinesForBothProjections)
{
    oxPointer<oxCamera> camera = new oxCamera;
    camera->SetName("cam");
    camera->SetLocation(Vector3<float>(1, 2, 3));
    std::string script;
    camera->getMaxScriptParameters(script, 2.0f);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. It
    // stops before the field-of-view number, whose printed digits are not pinned down.
    EXPECT_EQ(script.rfind("_cam = undefined \nif $__cam == undefined then \n(\n\t_cam = freecamera() \n)\nelse\n(\n"
                           "\t_cam = $__cam\n)\n_cam.name = \"__cam\"\n_cam.clipManually = true\n"
                           "_cam.orthoProjection = false\n_cam.fov = ",
                           0),
              0u);
    // The factor 2 scales the position from (1, 2, 3) to (2, 4, 6), while the clip distances stay
    // at 1 and 2.
    EXPECT_NE(script.find("_cam.nearclip = 1\n_cam.farclip = 2\n_cam.position = [2 , 4 , 6 ] \n"), std::string::npos);
    // Columns R, U, -D of the default frame are the identity: quaternion (0, 0, 0, 1).
    const size_t at = script.find("_cam.rotation = quat ");
    ASSERT_NE(at, std::string::npos);
    // Filled with 9 so that a value sscanf did not reach cannot pass for a parsed one.
    float q[4] = {9, 9, 9, 9};
    ASSERT_EQ(std::sscanf(script.c_str() + at, "_cam.rotation = quat %f %f %f %f", &q[0], &q[1], &q[2], &q[3]), 4);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 18);

    camera->setPerspective(false);
    camera->getMaxScriptParameters(script, 1.0f);
    EXPECT_NE(script.find("_cam.orthoProjection = true\n_cam.nearclip"), std::string::npos);
    // One line fewer, as an orthographic camera writes no field of view. The string still held the
    // first script, so this count also shows that the call replaces the text and does not append
    // to it.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 17);
}
