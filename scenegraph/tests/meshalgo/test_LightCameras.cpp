/*
 * Checks how lights are turned into cameras and bounds: which lights can reach the view frustum,
 * what shadow camera a light type gets, and which lights have a bounding box. LcView supplies one
 * fixed view and lcLight one set of light defaults, and the tests change only the values they are
 * about. Expected numbers are worked out from those defaults, so changing one shifts results in
 * several tests.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Frustum3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace ox;
using LcV3 = Wm4::Vector3<float>;

namespace {

// A camera at the origin looking down -z, 60 degrees wide, 0.1 to 100.
struct LcView {
    oxCamera camera;
    // Taken from the camera once, in the constructor; a later change to the camera would not reach
    // it.
    Wm4::Frustum3<float> frustum;
    LcView()
    {
        camera.SetLocation(LcV3(0, 0, 0));
        // The order is direction, up, right, and right equals direction cross up: (0, 0, -1) x (0,
        // 1, 0) = (1, 0, 0).
        camera.SetAxes(LcV3(0, 0, -1), LcV3(0, 1, 0), LcV3(1, 0, 0));
        camera.SetFrustum(60.0f, 1.0f, 0.1f, 100.0f);
        frustum = camera.GetFrustumEx();
    }
};

oxPointer<oxLight> lcLight(oxLight::LightType type, const LcV3& position, const LcV3& direction, float farEnd)
{
    oxPointer<oxLight> light = new oxLight(type);
    light->setPosition(position);
    light->setDirection(direction);
    light->setFarAttenuationEnd(farEnd);
    // 1 makes the far end a real limit; 0 makes the light unbounded, whatever far end is set.
    light->setFarOn(1.0f);
    // In radians from axis to cone surface, and used by the bounding box. The falloff below is a
    // full opening in degrees, of which the shadow camera takes half.
    light->setAngle(0.3f);
    light->setFalloff(20.0f);
    return light;
}

} // namespace

TEST(LightCameraVisibility, RangesAgainstTheViewFrustum)
{
    LcView view;
    struct Row {
        const char* name;
        oxLight::LightType type;
        LcV3 position;
        LcV3 direction;
        float farEnd;
        float farOn;
        // When set, a point light without a range limit counts as reaching nowhere instead of
        // everywhere. The ambient row shows that ambient light stays visible all the same.
        bool clamp;
        bool visible;
    };
    // A point light acts as a sphere: from z = 10 a range of 15 reaches z = -5, past the near
    // plane at -0.1, while a range of 1 stops at 9. The spot at z = 5 with range 20 gets to z =
    // -15 only when turned towards -z. The directional light is visible although it stands at z =
    // 500 and points away.
    const Row rows[] = {
        {"point in front", oxLight::LT_POINT, {0, 0, -10}, {0, 0, -1}, 1, 1, false, true},
        {"point behind, out of reach", oxLight::LT_POINT, {0, 0, 10}, {0, 0, -1}, 1, 1, false, false},
        {"point behind, reaching in", oxLight::LT_POINT, {0, 0, 10}, {0, 0, -1}, 15, 1, false, true},
        {"unbounded point anywhere", oxLight::LT_POINT, {0, 0, 500}, {0, 0, -1}, 1, 0, false, true},
        {"unbounded point, clamped to no depth", oxLight::LT_POINT, {0, 0, 500}, {0, 0, -1}, 1, 0, true, false},
        {"spot behind, turned away", oxLight::LT_SPOT, {0, 0, 5}, {0, 0, 1}, 20, 1, false, false},
        {"spot behind, turned towards the camera", oxLight::LT_SPOT, {0, 0, 5}, {0, 0, -1}, 20, 1, false, true},
        {"spot inside the view cone", oxLight::LT_SPOT, {0, 0, -5}, {0, 1, 0}, 0.5f, 1, false, true},
        {"spot beside, too short", oxLight::LT_SPOT, {50, 0, 5}, {-1, 0, 0}, 2, 1, false, false},
        {"directional", oxLight::LT_DIRECTIONAL, {0, 0, 500}, {0, 0, 1}, 1, 1, false, true},
        {"ambient", oxLight::LT_AMBIENT, {0, 0, 500}, {0, 0, 1}, 1, 1, true, true},
    };
    for (const Row& row : rows) {
        oxPointer<oxLight> light = lcLight(row.type, row.position, row.direction, row.farEnd);
        light->setFarOn(row.farOn);
        EXPECT_EQ(oxMeshUtils::intersectionLightCamera(light.get(), view.frustum, view.camera, 1.0f, row.clamp),
                  row.visible)
            << "case " << row.name;
    }
    // The scale widens the range.
    oxPointer<oxLight> near = lcLight(oxLight::LT_POINT, {0, 0, 10}, {0, 0, -1}, 5);
    // A range of 5 from z = 10 ends at z = 5, behind the camera; tripled to 15 it ends at z = -5,
    // in view.
    EXPECT_FALSE(oxMeshUtils::intersectionLightCamera(near.get(), view.frustum, view.camera, 1.0f, false));
    EXPECT_TRUE(oxMeshUtils::intersectionLightCamera(near.get(), view.frustum, view.camera, 3.0f, false));
}

TEST(LightCameraSetUp, ShadowCamerasPerLightType)
{
    LcView view;
    oxPointer<oxLight> directional = lcLight(oxLight::LT_DIRECTIONAL, {1, 2, 3}, {0, -1, 0}, 40);
    oxCamera shadow;
    // The last two arguments are the aspect ratio and the range scale. A directional light ignores
    // the aspect of 2.5: half of its range of 40 gives 20 to each side.
    oxMeshUtils::setToLightCamera(directional.get(), &shadow, &view.camera, 2.5f, 1.0f);
    EXPECT_FALSE(shadow.isPerspective()) << "orthographic";
    EXPECT_FLOAT_EQ(shadow.GetRMin(), -20.0f) << "square whatever the aspect";
    EXPECT_FLOAT_EQ(shadow.GetRMax(), 20.0f);
    EXPECT_FLOAT_EQ(shadow.GetUMin(), -20.0f);
    EXPECT_FLOAT_EQ(shadow.GetUMax(), 20.0f);
    EXPECT_FLOAT_EQ(shadow.GetDMin(), 0.1f) << "a forced near of 0 leaves the view's";
    EXPECT_FLOAT_EQ(shadow.GetDMax(), 40.0f);
    EXPECT_EQ(shadow.GetLocation(), LcV3(1, 2, 3));
    EXPECT_EQ(shadow.GetDVector(), directional->getDVector());

    // A near distance of 50 lies beyond the light's range of 40, so the far distance has to be
    // raised to 50 or the depth range would be inverted.
    directional->setForcedShadowNear(50.0f);
    oxMeshUtils::setToLightCamera(directional.get(), &shadow, &view.camera, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(shadow.GetDMin(), 50.0f) << "forced near";
    EXPECT_FLOAT_EQ(shadow.GetDMax(), 50.0f) << "far never below near";
    directional->setFarOn(0.0f);
    oxMeshUtils::setToLightCamera(directional.get(), &shadow, &view.camera, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(shadow.GetDMax(), 100.0f) << "unbounded: the view's far";

    oxPointer<oxLight> spot = lcLight(oxLight::LT_SPOT, {0, 5, 0}, {0, -1, 0}, 30);
    spot->setForcedShadowNear(2.0f);
    oxCamera spotShadow;
    oxMeshUtils::setToLightCamera(spot.get(), &spotShadow, &view.camera, 2.0f, 2.0f);
    // Half the falloff of 20 degrees, measured on the near plane: tan(10 degrees) * 0.1 = 0.01763.
    // The aspect of 2 widens it to 0.03527 sideways.
    const float h = std::tan(10.0f * float(M_PI) / 180.0f) * 0.1f;
    EXPECT_TRUE(spotShadow.isPerspective());
    EXPECT_FLOAT_EQ(spotShadow.GetUMax(), h);
    EXPECT_FLOAT_EQ(spotShadow.GetRMin(), -2.0f * h);
    EXPECT_FLOAT_EQ(spotShadow.GetDMin(), 0.1f) << "a spot ignores the forced near";
    EXPECT_FLOAT_EQ(spotShadow.GetDMax(), 60.0f) << "scaled range";
    EXPECT_EQ(spotShadow.GetLocation(), LcV3(0, 5, 0));

    oxPointer<oxLight> point = lcLight(oxLight::LT_POINT, {7, 0, 0}, {0, 0, -1}, 10);
    oxCamera pointShadow;
    // Read before the call, to show that a point light moves the camera without turning it.
    const LcV3 d = pointShadow.GetDVector();
    oxMeshUtils::setToLightCamera(point.get(), &pointShadow, &view.camera, 1.5f, 1.0f);
    EXPECT_NEAR(pointShadow.GetUMax(), 0.1f, 1e-6f) << "45 degrees";
    EXPECT_NEAR(pointShadow.GetRMax(), 0.15f, 1e-6f);
    EXPECT_FLOAT_EQ(pointShadow.GetDMax(), 10.0f);
    EXPECT_EQ(pointShadow.GetLocation(), LcV3(7, 0, 0));
    EXPECT_EQ(pointShadow.GetDVector(), d) << "axes left alone";

    oxCamera untouched;
    // Values unlike the view's or the light's, so that any write by the ambient light would show.
    untouched.SetFrustum(-1, 1, -1, 1, 1, 2);
    oxPointer<oxLight> ambient = lcLight(oxLight::LT_AMBIENT, {9, 9, 9}, {0, 0, -1}, 10);
    oxMeshUtils::setToLightCamera(ambient.get(), &untouched, &view.camera, 1.0f, 1.0f);
    EXPECT_EQ(untouched.GetDMax(), 2.0f);
    EXPECT_NE(untouched.GetLocation(), LcV3(9, 9, 9));

    // A null light is reported on standard output, so the capture must begin before the call;
    // GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    oxMeshUtils::setToLightCamera(nullptr, &untouched, &view.camera, 1.0f, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No valid light was set\n");
}

TEST(LightCameraBounds, BoxesAroundBoundedLights)
{
    Wm4::Box3<float> box;
    oxPointer<oxLight> point = lcLight(oxLight::LT_POINT, {1, 2, 3}, {0, 0, -1}, 4);
    ASSERT_TRUE(oxMeshUtils::computeoxLightOBB(point.get(), box));
    EXPECT_EQ(box.Center, LcV3(1, 2, 3));
    EXPECT_EQ(box.Axis[1], LcV3(0, 1, 0));
    EXPECT_EQ(box.Extent[2], 4.0f);

    oxPointer<oxLight> spot = lcLight(oxLight::LT_SPOT, {0, 0, 0}, {1, 0, 0}, 10);
    ASSERT_TRUE(oxMeshUtils::computeoxLightOBB(spot.get(), box));
    // The box runs from the spot's position to the end of its range: centre and half-length are 10
    // / 2 = 5 along the direction, and the half-width is that of the cone's far end, tan(0.3) * 10
    // = 3.09.
    EXPECT_NEAR(box.Center[0], 5.0f, 1e-6f);
    EXPECT_EQ(box.Axis[0], spot->getDVector());
    EXPECT_FLOAT_EQ(box.Extent[0], 5.0f);
    EXPECT_FLOAT_EQ(box.Extent[1], std::tan(0.3f) * 10.0f);

    // Copied while the box still holds the spot's values, to compare after two calls that must
    // return false.
    const Wm4::Box3<float> before = box;
    oxPointer<oxLight> directional = lcLight(oxLight::LT_DIRECTIONAL, {0, 0, 0}, {1, 0, 0}, 10);
    EXPECT_FALSE(oxMeshUtils::computeoxLightOBB(directional.get(), box));
    spot->setFarOn(0.0f);
    EXPECT_FALSE(oxMeshUtils::computeoxLightOBB(spot.get(), box)) << "an unbounded spot";
    EXPECT_EQ(box.Center, before.Center) << "the box is left as it was";
}
