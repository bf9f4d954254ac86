#include "integration/testsupport/oxTestDeferredReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ox::test::oxRefLight;
using ox::test::oxRefLightType;
using ox::test::oxRefModel;
using ox::test::oxRefSurface;
using Vec3 = Wm4::Vector3<float>;

// A grey surface at the origin facing +z, seen from above.
oxRefSurface referenceFloorPoint()
{
    oxRefSurface surface;
    surface.normal = Vec3(0.0f, 0.0f, 1.0f);
    surface.colour = Vec3(0.5f, 0.5f, 0.5f);
    surface.specular = Vec3(0.2f, 0.2f, 0.2f);
    return surface;
}

const Vec3 kReferenceEye(0.0f, 0.0f, 2.0f);

// The far attenuation of a point light falls linearly with the distance, 1 at
// its start and 0 at its end, whatever the depth difference.
TEST(DeferredReference, PointLightFallsOffWithTheDistance)
{
    oxRefLight light;
    light.type = oxRefLightType::Point;
    light.farAttenuation = true;
    light.farStart = 2.0f;
    light.farEnd = 6.0f;
    const oxRefSurface surface = referenceFloorPoint();
    struct Row {
        const char* name;
        Vec3 position;
        float expected;
    };
    const Row rows[] = {
        {"at the start", Vec3(0.0f, 0.0f, 2.0f), 1.0f},
        {"halfway", Vec3(0.0f, 0.0f, 4.0f), 0.5f},
        {"at the end", Vec3(0.0f, 0.0f, 6.0f), 0.0f},
        // Level with the surface: the depth-difference form divides by zero.
        {"level, halfway", Vec3(4.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const Row& row : rows) {
        light.position = row.position;
        const Vec3 lit = ox::test::referenceLight(light, surface, kReferenceEye, oxRefModel::Phong);
        const Vec3 toLight = row.position / row.position.Length();
        const float expected = row.expected * std::max(toLight.Dot(surface.normal), 0.0f);
        EXPECT_NEAR(lit[0], expected, 1e-5f) << "case " << row.name;
    }
    light.position = Vec3(4.0f, 0.0f, 0.1f);
    EXPECT_GT(ox::test::referenceLight(light, surface, kReferenceEye, oxRefModel::Phong)[0], 0.0f)
        << "a light beside the surface still lights it by its distance";
}

// Light, eye and normal in a line: every angle term is 1 and the BRDF reduces
// to n.l x colour x (1 - mean specular) plus D(1) x F = (g + 2) / 8 x specular.
TEST(DeferredReference, BrdfAlongTheNormal)
{
    oxRefLight light;
    light.type = oxRefLightType::Point;
    light.position = Vec3(0.0f, 0.0f, 3.0f);
    struct Row {
        float shininess;
        float gloss;
    };
    for (const Row& row : {Row{0.0f, 2.0f}, Row{10.0f, 4.0f}}) {
        oxRefSurface surface = referenceFloorPoint();
        surface.shininess = row.shininess;
        const Vec3 lit = ox::test::referenceLight(light, surface, kReferenceEye, oxRefModel::BRDF);
        const float expected = 0.5f * (1.0f - 0.6f * 0.33333f) + (row.gloss + 2.0f) / 8.0f * 0.2f;
        EXPECT_NEAR(lit[1], expected, 1e-5f) << "shininess " << row.shininess;
    }
}

TEST(DeferredReference, SpotConeCutsAndFallsOffBeyondTheHotSpot)
{
    oxRefLight light;
    light.type = oxRefLightType::Spot;
    light.position = Vec3(0.0f, 0.0f, 4.0f);
    light.direction = Vec3(0.0f, 0.0f, -1.0f);
    light.cosCutoff = std::cos(0.5f);
    light.exponentInv = 0.5f;
    light.hotSpot = 0.4f;
    light.fallOff = 1.0f;
    oxRefSurface surface = referenceFloorPoint();
    const auto at = [&](float x) {
        surface.position = Vec3(x, 0.0f, 0.0f);
        return ox::test::referenceLight(light, surface, kReferenceEye, oxRefModel::Phong)[0];
    };
    EXPECT_FLOAT_EQ(at(0.0f), 1.0f) << "on the axis";
    const float inside = 4.0f * std::tan(0.15f); // aperture 0.3: inside the hot spot
    const float cosine = std::cos(0.15f);
    EXPECT_NEAR(at(inside), std::sqrt(cosine) * cosine, 1e-5f);
    const float beyond = 4.0f * std::tan(0.3f); // aperture 0.6: 0.2 beyond the hot spot
    EXPECT_NEAR(at(beyond), 0.8f * std::sqrt(std::cos(0.3f)) * std::cos(0.3f), 1e-5f);
    EXPECT_EQ(at(4.0f * std::tan(0.55f)), 0.0f) << "outside the cut-off";
}

// The ambient step: self-illumination weighs the unlit colour against ambient
// and environment; the environment is seen through the Schlick-raised
// specular colour.
TEST(DeferredReference, AmbientStepWeighsSelfIlluminationAndEnvironment)
{
    oxRefSurface surface = referenceFloorPoint();
    surface.selfIllumination = 0.25f;
    surface.shininess = 50.0f;
    const Vec3 ambient(0.2f, 0.2f, 0.2f);
    const Vec3 environment(1.0f, 1.0f, 1.0f);
    const Vec3 facing = ox::test::referenceAmbient(surface, kReferenceEye, ambient, environment);
    EXPECT_NEAR(facing[0], 0.25f * 0.5f + 0.75f * (0.1f + 0.2f), 1e-5f) << "head on: no Schlick raise";
    const Vec3 grazing = ox::test::referenceAmbient(surface, Vec3(2.0f, 0.0f, 0.0f), ambient, environment);
    EXPECT_NEAR(grazing[0], 0.25f * 0.5f + 0.75f * (0.1f + 0.5f), 1e-5f) << "grazing: raised to the gloss";
}

TEST(DeferredReference, FrameSeesTheNearestBoxThroughPixelCentres)
{
    ox::test::oxRefScene scene;
    scene.camera.eye = Vec3(0.0f, 0.0f, 10.0f);
    // 6 units across at the floor, 10 away.
    scene.camera.rMin = scene.camera.uMin = -0.3f;
    scene.camera.rMax = scene.camera.uMax = 0.3f;
    ox::test::oxRefBox floor;
    floor.minimum = Vec3(-2.0f, -2.0f, 0.0f);
    floor.maximum = Vec3(2.0f, 2.0f, 0.0f);
    floor.material.colour = Vec3(0.4f, 0.4f, 0.4f);
    ox::test::oxRefBox box;
    box.minimum = Vec3(-0.5f, -0.5f, 0.0f);
    box.maximum = Vec3(0.5f, 0.5f, 1.0f);
    box.material.colour = Vec3(1.0f, 0.0f, 0.0f);
    scene.boxes = {floor, box};
    scene.ambient = Vec3(1.0f, 1.0f, 1.0f);
    scene.backgroundAlpha = 0.5f;

    oxRefSurface surface;
    ASSERT_TRUE(ox::test::referenceSurfaceAt(scene, 4, 4, 8, 8, surface));
    EXPECT_FLOAT_EQ(surface.position[2], 1.0f) << "the box top, not the floor";
    EXPECT_FLOAT_EQ(surface.normal[2], 1.0f);

    const std::vector<uint8_t> frame = ox::test::referenceFrame(scene, 8, 8);
    const auto pixel = [&](int x, int y) { return &frame[size_t(y * 8 + x) * 4]; };
    EXPECT_EQ(pixel(4, 4)[0], 255);
    EXPECT_EQ(pixel(4, 4)[1], 0);
    // The corner pixel's centre looks 2.625 units beside the axis: past the floor.
    EXPECT_EQ(pixel(0, 0)[0], 0);
    EXPECT_EQ(pixel(0, 0)[3], 128);
    EXPECT_EQ(pixel(4, 4)[3], 255);
}

} // namespace

namespace {

// A directional light shines along its direction everywhere: its hot spot and
// fall-off do not narrow it; far attenuation fades it along its direction.
TEST(DeferredReference, DirectionalLightShinesEverywhereAlongItsDirection)
{
    oxRefLight light;
    light.type = oxRefLightType::Directional;
    light.position = Vec3(0.0f, 0.0f, 10.0f);
    light.direction = Vec3(0.0f, 0.0f, -1.0f);
    oxRefSurface surface = referenceFloorPoint();
    const auto at = [&](float x) {
        surface.position = Vec3(x, 0.0f, 0.0f);
        return ox::test::referenceLight(light, surface, kReferenceEye, oxRefModel::Phong)[0];
    };
    EXPECT_FLOAT_EQ(at(1.0f), 1.0f) << "lit along the direction with the default fall-off of 0";
    light.hotSpot = 2.0f;
    light.fallOff = 4.0f;
    EXPECT_FLOAT_EQ(at(3.0f), 1.0f) << "between hot spot and fall-off";
    EXPECT_FLOAT_EQ(at(40.0f), 1.0f) << "far beyond the fall-off";
    light.farAttenuation = true;
    light.farStart = 6.0f;
    light.farEnd = 14.0f;
    EXPECT_FLOAT_EQ(at(20.0f), 0.5f) << "10 along the axis: halfway through the far attenuation";
    light.position = Vec3(0.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(at(0.0f), 1.0f) << "before the far start";
}

} // namespace
