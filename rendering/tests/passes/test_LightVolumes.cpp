/*
 * Checks the static geometry helpers that decide where a light is drawn: which volume stands for
 * it and how large, how the volume is turned onto the light's direction, and which screen
 * rectangle encloses a sphere. computeMatrix joins them: it takes the angle and axis that
 * ComputeVolumeRotation yields, and its result is what ComputeScreenBounds reads. The expected
 * values come from closed formulas and, for the bounds, also from a sphere sampled point by point
 * and projected with the camera's own matrices.
 */
#include "rendering/passes/oxOpenGLPassLightingComposer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/lights/oxLight.h"

#include "platform/wm4/Wm4Vector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Composer = ox::oxOpenGLPassLightingComposer;
using Wm4::Vector3;

// At the origin looking down +z, depth 1 to 100.
void lookDownZ(ox::oxCamera& camera)
{
    camera.SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 1), Vector3<float>(0, 1, 0),
                    Vector3<float>(-1, 0, 0));
    // Extents of 1 at a near depth of 1 give 90 degrees each way, so the size of a screen
    // coordinate is simply offset divided by depth. The expected bounds below rely on that.
    camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    camera.updateMatrices();
}

// One light and the volume expected for it. setup runs after the loop's common settings, so a row
// can overrule them, as the one that switches far attenuation off does.
struct VolumeRow {
    const char* name;
    ox::oxLight::LightType type;
    std::function<void(ox::oxLight&)> setup;
    Composer::VolumeShape shape;
    Vector3<float> scale;
    bool alongDirection;
};

} // namespace

TEST(LightingComposerVolumes, SizeAndShapeFollowTheLightAndTheFarBound)
{
    // Widened so that the 20-sided cone's flat sides, not only its corners,
    // enclose the light's cone.
    const float cone = std::tan(0.3f) * 10.1f * 1.01f / std::cos(3.14159265f / 20.0f);
    // The far end is 10 in each row. A point light's sphere gets 5 % on top, 10.5, and a spot's
    // length 1 %, 10.1. The cone's base radius is tan(0.3) * 10.1 = 3.12, widened to about 3.19.
    // At an angle of 1.56 the same product passes 900, far over the camera's depth of 100, so a
    // sphere of radius 10.1 is expected instead of a cone.
    const VolumeRow rows[] = {
        {"point",
         ox::oxLight::LT_POINT,
         [](ox::oxLight&) {},
         Composer::VolumeShape::Sphere,
         {10.5f, 10.5f, 10.5f},
         false},
        {"spot",
         ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) { l.setAngle(0.3f); },
         Composer::VolumeShape::Cone,
         {cone, cone, 10.1f},
         true},
        {"spot whose base reaches the far bound",
         ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) { l.setAngle(1.56f); },
         Composer::VolumeShape::Sphere,
         {10.1f, 10.1f, 10.1f},
         false},
        {"directional: the whole screen, whatever its fall-off",
         ox::oxLight::LT_DIRECTIONAL,
         [](ox::oxLight& l) { l.setFalloff(2.0f); },
         Composer::VolumeShape::None,
         {1.0f, 1.0f, 1.0f},
         false},
        {"no far attenuation",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) { l.setFarOn(0.0f); },
         Composer::VolumeShape::None,
         {1.0f, 1.0f, 1.0f},
         false},
    };
    ox::oxCamera camera;
    lookDownZ(camera);
    for (const VolumeRow& row : rows) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(row.type));
        light->setFarOn(1.0f);
        light->setFarAttenuationEnd(10.0f);
        row.setup(*light);
        const Composer::LightVolume volume = Composer::ComputeLightVolume(*light, camera);
        EXPECT_EQ(volume.shape, row.shape) << "case " << row.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(volume.scale[i], row.scale[i], 1e-4f) << "case " << row.name << ", axis " << i;
        EXPECT_EQ(volume.alongDirection, row.alongDirection) << "case " << row.name;
    }
}

TEST(LightingComposerVolumes, RotationCarriesZOntoTheLightDirection)
{
    // Unit vectors, among them both directions along z, where the cross product with +z vanishes
    // and yields no axis to turn about.
    const Vector3<float> directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0.0f, -0.8f}};
    for (const Vector3<float>& d : directions) {
        float angle = 0.0f;
        Vector3<float> axis;
        Composer::ComputeVolumeRotation(d, angle, axis);
        Wm4::Matrix4<float> m;
        // The identity stands in the place of the view matrix, so m holds only the scale by 2, the
        // turn and the move to (1, 2, 3).
        Composer::computeMatrix(Wm4::Matrix4<float>::IDENTITY, Vector3<float>(1, 2, 3), angle, axis, m,
                                Vector3<float>(2, 2, 2));
        // A row vector times the matrix, with w = 1 so that the translation counts. The unit
        // volume's tip must land two units along d: for d = (0, -1, 0) at (1, 0, 3).
        const Wm4::Vector4<float> tip = Wm4::Vector4<float>(0, 0, 1, 1) * m;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(tip[i], (Vector3<float>(1, 2, 3) + 2.0f * d)[i], 1e-5f)
                << "direction " << d[0] << " " << d[1] << " " << d[2] << ", axis " << i;
    }
    // For the opposite direction a half turn about any axis at right angles to z would pass the
    // check above, so the choice of the x axis is pinned here.
    float angle = 0.0f;
    Vector3<float> axis;
    Composer::ComputeVolumeRotation(Vector3<float>(0, 0, -1), angle, axis);
    EXPECT_FLOAT_EQ(angle, Wm4::Math<float>::PI);
    EXPECT_EQ(axis, Vector3<float>(1, 0, 0));
}

TEST(LightingComposerVolumes, PointBoundsAreProjectedAndClamped)
{
    ox::oxCamera camera;
    lookDownZ(camera);
    // Angle 0 makes the axis irrelevant: a sphere needs no turn, only its radius as the scale on
    // all three axes.
    auto bounds = [&](const Vector3<float>& position, float radius) {
        Wm4::Matrix4<float> scaleTranslateView;
        Composer::computeMatrix(camera.getView(), position, 0.0f, Vector3<float>(1, 0, 0), scaleTranslateView,
                                Vector3<float>(radius, radius, radius));
        Wm4::Vector2<float> low;
        Wm4::Vector2<float> high;
        Composer::ComputeScreenBounds(scaleTranslateView, camera, low, high);
        return std::make_pair(low, high);
    };
    // The sphere reaches from depth -8.5 to 12.5 and holds the eye, so no tangent to it exists and
    // the bounds must fall back to the full range.
    const auto [coverLow, coverHigh] = bounds(Vector3<float>(0, 0, 2), 10.5f);
    EXPECT_EQ(coverLow, Wm4::Vector2<float>(-1, -1)) << "a volume round the camera covers the screen";
    EXPECT_EQ(coverHigh, Wm4::Vector2<float>(1, 1));
    // The tangents to the sphere, not the cube's nearest corners at 1 / 49.
    const auto [farLow, farHigh] = bounds(Vector3<float>(0, 0, 50), 1.0f);
    // A line of sight touches a sphere of radius r at distance d with slope r / sqrt(d * d - r *
    // r), here 0.02000. The cube's 1 / 49 is 0.02041, so a tolerance of 1e-5 tells the two apart.
    const float tangent = 1.0f / std::sqrt(2499.0f);
    EXPECT_NEAR(farLow.X(), -tangent, 1e-5f);
    EXPECT_NEAR(farLow.Y(), -tangent, 1e-5f);
    EXPECT_NEAR(farHigh.X(), tangent, 1e-5f);
    EXPECT_NEAR(farHigh.Y(), tangent, 1e-5f);
}

// The rectangle holds every point of the sphere on screen and, for a sphere
// wholly beyond the near plane, is no wider than the sphere's own extent:
// the cube round it reaches a third further on each side at these distances.
TEST(LightingComposerVolumes, PointBoundsHoldTheSphereAndNoMore)
{
    struct Row {
        const char* name;
        float left, right;
        Vector3<float> position;
        float radius;
        // Whether the rectangle must also match the sampled extent, not just contain it.
        bool tight;
    };
    // The nearest depth is the centre's depth less the radius: 20, 31 and 18 for the tight rows,
    // but 0.5 for the last, which the near plane at 1 cuts.
    const Row rows[] = {
        {"ahead", -1.0f, 1.0f, Vector3<float>(0, 0, 30), 10.0f, true},
        {"aside and above", -1.0f, 1.0f, Vector3<float>(12, -8, 40), 9.0f, true},
        {"under an off-centre frustum", -0.5f, 1.5f, Vector3<float>(-6, 4, 25), 7.0f, true},
        {"across the near plane", -1.0f, 1.0f, Vector3<float>(3, 0, 6), 5.5f, false},
    };
    for (const Row& row : rows) {
        ox::oxCamera camera;
        camera.SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 1), Vector3<float>(0, 1, 0),
                        Vector3<float>(-1, 0, 0));
        camera.SetFrustum(row.left, row.right, -1.0f, 1.0f, 1.0f, 100.0f);
        camera.updateMatrices();
        Wm4::Matrix4<float> scaleTranslateView;
        Composer::computeMatrix(camera.getView(), row.position, 0.0f, Vector3<float>(1, 0, 0), scaleTranslateView,
                                Vector3<float>(row.radius, row.radius, row.radius));
        Wm4::Vector2<float> low;
        Wm4::Vector2<float> high;
        Composer::ComputeScreenBounds(scaleTranslateView, camera, low, high);
        // Starting outside the clamped range of -1 to 1 lets the first sample replace both limits.
        float seenLow[2] = {2.0f, 2.0f};
        float seenHigh[2] = {-2.0f, -2.0f};
        // theta includes both poles, while phi stops short of the full turn, which would repeat
        // its first column.
        for (int i = 0; i <= 200; ++i)
            for (int j = 0; j < 400; ++j) {
                const float theta = Wm4::Math<float>::PI * float(i) / 200.0f;
                const float phi = 2.0f * Wm4::Math<float>::PI * float(j) / 400.0f;
                const Vector3<float> point =
                    row.position + Vector3<float>(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                                  std::cos(theta)) *
                                       row.radius;
                const Wm4::Vector4<float> view = Wm4::Vector4<float>(point.X(), point.Y(), point.Z(), 1.0f) *
                                                 camera.getView();
                // Points before the near plane are not on screen, and dividing by their small or
                // negative w would throw the extent far off.
                if (view.Z() < camera.GetDMin())
                    continue;
                const Wm4::Vector4<float> clip = view * camera.getProjection();
                const float screen[2] = {std::clamp(clip.X() / clip.W(), -1.0f, 1.0f),
                                         std::clamp(clip.Y() / clip.W(), -1.0f, 1.0f)};
                for (int a = 0; a < 2; ++a) {
                    seenLow[a] = std::min(seenLow[a], screen[a]);
                    seenHigh[a] = std::max(seenHigh[a], screen[a]);
                }
            }
        for (int a = 0; a < 2; ++a) {
            EXPECT_LE(low[a], seenLow[a] + 1e-6f) << "case " << row.name << ", axis " << a;
            EXPECT_GE(high[a], seenHigh[a] - 1e-6f) << "case " << row.name << ", axis " << a;
            if (row.tight) {
                // Samples lie 0.9 degrees apart and can miss the exact tangent point, so their
                // extent falls slightly short of the true one; hence the wider tolerance than for
                // containment.
                EXPECT_NEAR(low[a], seenLow[a], 2e-3f) << "case " << row.name << ", axis " << a;
                EXPECT_NEAR(high[a], seenHigh[a], 2e-3f) << "case " << row.name << ", axis " << a;
            }
        }
    }
}
