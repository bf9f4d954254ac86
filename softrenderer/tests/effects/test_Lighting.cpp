/*
 * Tests srLightingComputation, which shades the covered pixels of a draw buffer from their depth,
 * normal and surface words and a list of lights. fillPlanes() sizes the buffer, writes random
 * pixels and sets the camera, so it has to come before the lighting. The result is compared with
 * the same formulas in double precision: referenceLights() brings the lights into view space,
 * screenToView() gives the pixel mapping, and referencePixel() computes the colour. Further tests
 * look at the tone curve, the exposure and lists without a usable light, where the expected value
 * is short enough to compute in place.
 */
#include "softrenderer/effects/srLightingComputation.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/lights/oxDisplayTone.h"
#include "scenegraph/lights/oxLight.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

// Two tiles each way and no padding, so indices 0 to 255 cover exactly the screen; two tests fill
// a plane by plain index.
constexpr unsigned kLitSize = 16;
constexpr unsigned kLitTile = 8;
// Written to each pixel before lighting. Its top byte is 0x12 while lit pixels get 0xFF, so an
// empty pixel that was touched shows up.
constexpr std::uint32_t kUncoveredColor = 0x12345678u;

// A light prepared for referencePixel(): position and direction in view space, colour already
// multiplied by intensity. Type 0 is ambient, 1 directional, 2 point and 3 spot.
struct RefLight {
    int type = 0;
    double color[3] = {0, 0, 0};
    double position[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
    bool far = false;
    double range = 0;
    double inverseSpan = 0;
    double cosOuter = 0;
    double inverseCone = 0;
};

// Row vector times matrix, with the fourth component of the result dropped. An input w of 1 lets
// the translation in the matrix's last row act on a point; 0 keeps it off a direction.
void transformRow(const double in[4], const Wm4::Matrix4<float>& m, double out[3])
{
    for (int j = 0; j < 3; ++j) {
        out[j] = 0;
        for (int i = 0; i < 4; ++i)
            out[j] += in[i] * double(m[i][j]);
    }
}

std::vector<RefLight> referenceLights(const std::vector<ox::oxPointer<ox::oxLight>>& lights, const ox::oxCamera& camera)
{
    std::vector<RefLight> out;
    for (const auto& held : lights) {
        const ox::oxLight& light = *held;
        const int type = int(light.getType());
        // Lights that are off or of an unknown type are left out here, so referencePixel() sees
        // the four known types alone.
        if (!light.getOn() || type < 0 || type > 3)
            continue;
        RefLight r;
        r.type = type;
        const Wm4::ColorRGB& c = type == 0 ? light.getAmbient() : light.getDiffuse();
        for (int k = 0; k < 3; ++k)
            r.color[k] = double(c[k]) * light.getIntensity();
        const double p[4] = {light.getPosition()[0], light.getPosition()[1], light.getPosition()[2], 1.0};
        const double d[4] = {light.getDVector()[0], light.getDVector()[1], light.getDVector()[2], 0.0};
        transformRow(p, camera.getView(), r.position);
        transformRow(d, camera.getView(), r.direction);
        r.far = light.getFarOn() != 0.0f;
        // Without far attenuation the range is the largest float. Its square, about 1.2e77, still
        // fits a double, so the range test in referencePixel() passes at any ordinary distance.
        r.range = r.far ? light.getFarAttenuationEnd() : 3.4028234663852886e38;
        r.inverseSpan = r.far ? 1.0 / (double(light.getFarAttenuationEnd()) - light.getFarAttenuationStart()) : 0;
        // The cone angles are full openings in degrees: halved and turned into radians, a hot spot
        // of 10 gives the cosine of 5 degrees, 0.9962.
        const double inner = std::cos(double(light.getHotSpot()) * 0.5 * 0.017453292);
        r.cosOuter = std::cos(double(light.getFalloff()) * 0.5 * 0.017453292);
        // Equal cones would divide by 0. The largest float instead lifts a cosine just past the
        // edge to 1 after clamping, which makes a hard rim.
        r.inverseCone = inner == r.cosOuter ? 3.4028234663852886e38 : 1.0 / (inner - r.cosOuter);
        out.push_back(r);
    }
    return out;
}

double clamp01d(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The picture's tone: the factor that scales the three channels of a lit
// colour whose brightest channel is `peak` (full scale 1). Its levels are
// pinned by the curve's own test; here it stands for what the screen shows.
double displayToneFit(double peak)
{
    return ox::displayToneFactor(float(peak));
}

// Holds 1 to 16 once each. Divided by 17 they lie between 0.059 and 0.941, so the dither never
// adds 0 and never a whole step.
constexpr double kDitherTable[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 16, 8}, {2, 10, 14, 6}};

struct ScreenToView {
    double m00, m30, m11, m31, m22, m32;
};

// Combines the pixel-to-clip matrix S with the camera's inverse projection, in row-vector order.
// The offset moves the sample point within the pixel, and the lighting under test must be given
// the same one. The six entries returned are those that referencePixel() uses.
ScreenToView screenToView(const ox::oxCamera& camera, double W, double H, double ox, double oy)
{
    const double S[4][4] = {
        {2.0 / W, 0, 0, 0}, {0, 2.0 / H, 0, 0}, {0, 0, 1, 0}, {-(2.0 * ox / W + 1.0), -(2.0 * oy / H + 1.0), -1, 1}};
    const Wm4::Matrix4<float>& P = camera.getProjectionInverse();
    auto m = [&](int i, int j) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += S[i][k] * double(P[k][j]);
        return sum;
    };
    return {m(0, 0), m(3, 0), m(1, 1), m(3, 1), m(2, 2), m(3, 2)};
}

// The shading formulas in double precision, exact roots and reciprocals.
std::array<double, 3> referencePixel(unsigned X, unsigned Y, float depth, std::uint32_t normalWord,
                                     std::uint32_t surfaceWord, const std::vector<RefLight>& lights,
                                     const ScreenToView& m, bool perspective)
{
    double P[3];
    if (perspective) {
        const double w = 1.0 / depth;
        P[0] = w * (X * m.m00 + m.m30);
        P[1] = w * (Y * m.m11 + m.m31);
        P[2] = w;
    } else {
        P[0] = X * m.m00 + m.m30;
        P[1] = Y * m.m11 + m.m31;
        // For a parallel camera the stored depth is 1 / (z + 1), which keeps 0 free for empty
        // pixels. Its reciprocal is z + 1, and the -1 in the last row of S, contained in m32,
        // takes the 1 off again.
        P[2] = (1.0 / depth) * m.m22 + m.m32;
    }
    // Undoes the packing in fillPlanes(): the factor is 1 / 2047, and the sum of squares t gives z
    // as 2 * t - 1. The normals written there have a negative z, so t stays under about one half
    // and the root below is real.
    const double a = (double((normalWord >> 12) & 0xFFF) - 2047.0) * 0.000488519785;
    const double b = (double(normalWord & 0xFFF) - 2047.0) * 0.000488519785;
    const double t = a * a + b * b;
    const double f = 2.0 * std::sqrt(1.0 - t);
    double n[3] = {f * a, f * b, 2 * t - 1};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n)
        c /= length;
    // The exponent of the highlight is stored in steps of 4: fillPlanes() writes 1 to 30, hence 4
    // to 120.
    const double e = 4.0 * double(normalWord >> 24);
    const double surface[3] = {double((surfaceWord >> 16) & 0xFF), double((surfaceWord >> 8) & 0xFF),
                               double(surfaceWord & 0xFF)};
    // The highlight strength stays in 0 to 255 like the paint, so both terms share one scale when
    // summed.
    const double s = double(surfaceWord >> 24);
    // Parallel view rays share one direction. In perspective the eye sits at the origin of view
    // space, so the direction to it is -P normalised.
    double E[3] = {0, 0, -1};
    if (perspective) {
        const double len = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
        for (int c = 0; c < 3; ++c)
            E[c] = -P[c] / len;
    }
    double ambient[3] = {0, 0, 0}, diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
    for (const RefLight& light : lights) {
        double L[3];
        double att = 1.0;
        if (light.type == 0) {
            for (int c = 0; c < 3; ++c)
                ambient[c] += light.color[c];
            continue;
        }
        if (light.type == 1) {
            for (int c = 0; c < 3; ++c)
                L[c] = -light.direction[c];
        } else {
            double D[3];
            for (int c = 0; c < 3; ++c)
                D[c] = light.position[c] - P[c];
            const double distance = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            for (int c = 0; c < 3; ++c)
                L[c] = D[c] / distance;
            const bool inRange = distance * distance < light.range * light.range;
            // With attenuation from 4 to 9 the inverse span is 0.2: a distance of 6.5 gives 0.5,
            // and 4 or less clamps to 1.
            const double farFactor = light.far ? clamp01d((light.range - distance) * light.inverseSpan) : 1.0;
            if (light.type == 2) {
                att = inRange ? farFactor : 0.0;
            } else {
                // Negated because L runs towards the light while the spot's direction runs away
                // from it; on the axis the cosine is 1.
                const double cosine =
                    -(light.direction[0] * L[0] + light.direction[1] * L[1] + light.direction[2] * L[2]);
                const bool inside = cosine > light.cosOuter;
                // For a hot spot of 10 and a falloff of 30 degrees, a point 10 degrees off the
                // axis gets (0.9848 - 0.9659) / 0.0303, about 0.62.
                att = inRange && inside ? clamp01d((cosine - light.cosOuter) * light.inverseCone) * farFactor : 0.0;
            }
        }
        const double nDotL = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
        const double R = std::max(0.0, nDotL);
        for (int c = 0; c < 3; ++c)
            diffuse[c] += light.color[c] * R * att;
        const double Hv[3] = {L[0] + E[0], L[1] + E[1], L[2] + E[2]};
        const double h = n[0] * Hv[0] + n[1] * Hv[1] + n[2] * Hv[2];
        // These cases give no highlight; leaving early also keeps x above 0, where its root is a
        // divisor.
        if (s == 0 || h <= 0 || R == 0)
            continue;
        const double x = std::max(0.0, h / std::sqrt(Hv[0] * Hv[0] + Hv[1] * Hv[1] + Hv[2] * Hv[2]));
        // The 16th power stands in for an exponential, as (1 + u / 16)^16 comes near e^u. With e =
        // 40 and x = 0.9, y is 0.736 and its power 0.0075. Far from the highlight y would turn
        // negative and the even power would make it grow again, hence the outer max.
        const double y = std::max(0.0, 1.0 + 0.0625 * std::min(0.0, e * (x - 1.0) / std::sqrt(x)));
        // 2 * R - R * R is 0 where the diffuse light ends, 0.75 at R = 0.5 and 1 at R = 1, so the
        // highlight fades out with the diffuse light instead of being cut off.
        for (int c = 0; c < 3; ++c)
            specular[c] += light.color[c] * (2 * R - R * R) * att * std::pow(y, 16) * s;
    }
    const double dither = kDitherTable[Y % 4][X % 4] / 17.0;
    std::array<double, 3> out;
    for (int c = 0; c < 3; ++c)
        out[c] = (ambient[c] + diffuse[c]) * surface[c] + specular[c];
    // One factor, taken from the brightest channel, scales all three, so their ratios and with
    // them the hue are kept. The dither is added after it, and the cap at 255 comes last.
    const double fit = displayToneFit(std::max({out[0], out[1], out[2]}) / 255.0);
    for (int c = 0; c < 3; ++c)
        out[c] = std::min(out[c] * fit + dither, 255.0);
    return out;
}

// Sets the same colour as diffuse and ambient, because which of the two counts depends on the
// type. Far attenuation and cone angles are left to the caller.
ox::oxPointer<ox::oxLight> makeLight(ox::oxLight::LightType type, const V3& position, const V3& direction,
                                     const Wm4::ColorRGB& color, float intensity)
{
    ox::oxPointer<ox::oxLight> light(new ox::oxLight(type));
    light->setPosition(position);
    light->setDirection(direction);
    light->setDiffuse(color);
    light->setAmbient(color);
    light->setIntensity(intensity);
    light->setOn(true);
    return light;
}

// lights is a factory, called anew for each sub-pixel offset, so runs share no light objects.
struct LightingCase {
    std::string name;
    bool perspective;
    std::function<std::vector<ox::oxPointer<ox::oxLight>>()> lights;
};

class LightingComputation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        // Shut down in the reverse order of SetUp(), the scene graph before the system.
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // Random covered pixels facing the camera, some left empty; surfaces of
    // every colour, some without highlight.
    void fillPlanes(bool perspective, std::uint32_t seed)
    {
        mBuffer.setTilePixelSize(kLitTile);
        mBuffer.setScreenSize(kLitSize, kLitSize);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        srScreen& screen = mBuffer.editScreenBuffer();
        auto* colors = reinterpret_cast<std::uint32_t*>(mBuffer.editColorBuffer().editData());
        for (unsigned y = 0; y < kLitSize; ++y)
            for (unsigned x = 0; x < kLitSize; ++x) {
                const std::size_t i = mBuffer.pixelIndex(x, y);
                colors[i] = kUncoveredColor;
                const bool covered = unit(rng) > 0.15f;
                // Perspective: 1 / w for w in [2, 10]; parallel: 1 / (z + 1) for z in (-0.9, 0.9).
                screen.editDepth()[i] = !covered ? 0.0f
                                                 : (perspective ? 1.0f / (2.0f + 8.0f * unit(rng))
                                                                : 1.0f / (1.0f + (-0.9f + 1.8f * unit(rng))));
                // z is negative before normalising, so the normal turns towards the camera and f
                // cannot come near 0 in the divisions below.
                V3 n(unit(rng) * 2 - 1, unit(rng) * 2 - 1, -0.2f - unit(rng));
                n.Normalize();
                const float t = (1.0f + n[2]) * 0.5f;
                const float f = 2.0f * std::sqrt(1.0f - t);
                const auto field = [](float v) { return std::uint32_t(std::lround(v * 2047.0f + 2047.0f)); };
                const std::uint32_t shininess = 1 + std::uint32_t(unit(rng) * 30);
                screen.editPlane(3)[i] = shininess << 24 | field(n[0] / f) << 12 | field(n[1] / f);
                const std::uint32_t strength = unit(rng) < 0.3f ? 0 : std::uint32_t(unit(rng) * 255);
                screen.editPlane(2)[i] = strength << 24 | std::uint32_t(unit(rng) * 255) << 16 |
                                         std::uint32_t(unit(rng) * 255) << 8 | std::uint32_t(unit(rng) * 255);
            }
        mCamera.SetFrame(V3(1, 2, -8), V3(0, 0, 1), V3(0, 1, 0), V3(0, 0, 1).Cross(V3(0, 1, 0)));
        mCamera.setPerspective(perspective);
        if (perspective)
            mCamera.SetFrustum(50.0f, 1.0f, 1.0f, 30.0f);
        else
            mCamera.SetFrustum(-4, 4, -4, 4, 1.0f, 30.0f);
        // Comes last because the matrices depend on the frame, camera kind and frustum set above;
        // the reference reads them too.
        mCamera.updateMatrices();
    }

    // The colour buffer once the planes are lit by these lights, the pass
    // otherwise left as it comes.
    const std::uint32_t* litBy(const std::vector<const ox::oxLight*>& lights,
                               const std::vector<float>& exposures = {})
    {
        // A new object for each call, so no exposure carries over. The exposures are set in order,
        // which lets a test check which one is kept. The returned pointer leads into mBuffer, so
        // the next fill changes what it shows.
        sr::srLightingComputation lighting;
        for (float exposure : exposures)
            lighting.setExposure(exposure);
        lighting.setDrawBuffer(&mBuffer);
        lighting.setCamera(&mCamera);
        lighting.setLights(lights);
        lighting.computeLighting();
        return reinterpret_cast<const std::uint32_t*>(mBuffer.getColorBuffer().getData());
    }

    using srScreen = sr::srScreenBuffer;
    sr::srDrawBuffer mBuffer;
    ox::oxCamera mCamera;
};

TEST_F(LightingComputation, EveryLightTypeMatchesTheDoublePrecisionFormulasWithinOne)
{
    const V3 down(0.2f, -1.0f, 0.4f);
    const std::vector<LightingCase> cases = {
        {"ambient", true,
         [] {
             return std::vector{makeLight(ox::oxLight::LT_AMBIENT, V3(), V3(0, 0, 1), {0.3f, 0.2f, 0.1f}, 1.0f)};
         }},
        {"directional", true,
         [&] {
             return std::vector{makeLight(ox::oxLight::LT_DIRECTIONAL, V3(), down, {0.8f, 0.7f, 0.6f}, 1.0f)};
         }},
        {"directional overbright", true,
         [&] {
             // An intensity of 3 can drive channels past full scale, so the tone factor is checked
             // together with the shading.
             return std::vector{makeLight(ox::oxLight::LT_DIRECTIONAL, V3(), down, {1.0f, 0.9f, 0.8f}, 3.0f)};
         }},
        {"point without far attenuation", true,
         [] {
             return std::vector{makeLight(ox::oxLight::LT_POINT, V3(0, 3, -4), V3(0, 0, 1), {0.9f, 0.8f, 0.5f}, 1.0f)};
         }},
        {"point falling to zero", true,
         [] {
             auto light = makeLight(ox::oxLight::LT_POINT, V3(1, 2, -4), V3(0, 0, 1), {1.0f, 1.0f, 1.0f}, 1.0f);
             light->setFarOn(1.0f);
             light->setFarAttenuationStart(4.0f);
             light->setFarAttenuationEnd(9.0f);
             return std::vector{light};
         }},
        {"spot with soft cone", true,
         [] {
             auto light = makeLight(ox::oxLight::LT_SPOT, V3(1, 2, -6), V3(0, 0, 1), {0.9f, 0.9f, 0.7f}, 1.2f);
             light->setHotSpot(10.0f);
             light->setFalloff(30.0f);
             light->setFarOn(1.0f);
             light->setFarAttenuationStart(6.0f);
             light->setFarAttenuationEnd(14.0f);
             return std::vector{light};
         }},
        {"spot with hard cone", true,
         [] {
             auto light = makeLight(ox::oxLight::LT_SPOT, V3(1, 2, -6), V3(0.1f, 0, 1), {0.7f, 0.8f, 0.9f}, 1.0f);
             // Equal angles take the branch of referenceLights() that avoids dividing by zero.
             light->setHotSpot(25.0f);
             light->setFalloff(25.0f);
             return std::vector{light};
         }},
        {"all kinds, parallel camera", false,
         [&] {
             auto spot = makeLight(ox::oxLight::LT_SPOT, V3(1, 2, -6), V3(0, 0, 1), {0.4f, 0.4f, 0.4f}, 1.0f);
             spot->setHotSpot(20.0f);
             spot->setFalloff(50.0f);
             return std::vector{makeLight(ox::oxLight::LT_AMBIENT, V3(), V3(0, 0, 1), {0.1f, 0.1f, 0.2f}, 1.0f),
                                makeLight(ox::oxLight::LT_DIRECTIONAL, V3(), down, {0.5f, 0.4f, 0.3f}, 1.0f),
                                makeLight(ox::oxLight::LT_POINT, V3(-1, 3, -3), V3(0, 0, 1), {0.3f, 0.5f, 0.3f}, 1.0f),
                                spot};
         }},
    };
    for (const LightingCase& row : cases) {
        for (const Wm4::Vector2<float> offset : {Wm4::Vector2<float>(0.5f, 0.5f), Wm4::Vector2<float>(0.81f, 0.19f)}) {
            fillPlanes(row.perspective, 7);
            const auto lights = row.lights();
            std::vector<const ox::oxLight*> raw;
            for (const auto& light : lights)
                raw.push_back(light.get());
            // Set up by hand rather than through litBy(), since the thread count and the sub-pixel
            // offset have to be given.
            sr::srLightingComputation lighting;
            lighting.setNoThreads(3);
            lighting.setDrawBuffer(&mBuffer);
            lighting.setCamera(&mCamera);
            lighting.setSubPixelOffset(offset);
            lighting.setLights(raw);
            lighting.computeLighting();

            const auto references = referenceLights(lights, mCamera);
            const ScreenToView m = screenToView(mCamera, kLitSize, kLitSize, offset[0], offset[1]);
            const auto* colors = reinterpret_cast<const std::uint32_t*>(mBuffer.getColorBuffer().getData());
            const srScreen& screen = mBuffer.getScreenBuffer();
            int checked = 0;
            for (unsigned y = 0; y < kLitSize; ++y)
                for (unsigned x = 0; x < kLitSize; ++x) {
                    const std::size_t i = mBuffer.pixelIndex(x, y);
                    if (screen.getDepth()[i] == 0.0f) {
                        ASSERT_EQ(colors[i], kUncoveredColor) << row.name << " (" << x << ", " << y << ")";
                        continue;
                    }
                    const auto expected = referencePixel(x, y, screen.getDepth()[i], screen.getPlane(3)[i],
                                                         screen.getPlane(2)[i], references, m, row.perspective);
                    ASSERT_EQ(colors[i] >> 24, 0xFFu);
                    for (int c = 0; c < 3; ++c) {
                        const double got = double((colors[i] >> (16 - 8 * c)) & 0xFF);
                        // The stored channel is a whole number while the expected one keeps its
                        // fraction, so a small difference is normal.
                        ASSERT_NEAR(got, expected[c], 1.0)
                            << row.name << " pixel (" << x << ", " << y << ") channel " << c;
                    }
                    ++checked;
                }
            // About 85 percent of the 256 pixels are covered, roughly 218; the bound shows that
            // the loop really compared pixels.
            EXPECT_GT(checked, 150) << row.name;
        }
    }
}

// Light past full scale once came out as flat white: a white part showed no
// shading and a light texture lost its detail. Every level of light keeps
// its own shade, those up to the knee on the tone's gentle curve, and a
// paint keeps its hue.
TEST_F(LightingComputation, BrightLightRollsOffBelowWhiteAndEveryLevelKeepsItsShade)
{
    struct Row {
        const char* name;
        std::uint32_t paint;
        float level;
    };
    // Levels of light given by what they come to once exposed: below, at
    // and past the knee.
    const float exposed = 1.0f / ox::kDisplayToneExposure;
    const Row rows[] = {{"white exposed to 0.15", 0xFFFFFF, 0.15f * exposed},
                        {"white exposed to 0.45", 0xFFFFFF, 0.45f * exposed},
                        {"white exposed to 0.75", 0xFFFFFF, 0.75f * exposed},
                        {"white exposed to 0.89", 0xFFFFFF, 0.89f * exposed},
                        {"white exposed to 1.0", 0xFFFFFF, 1.0f * exposed},
                        {"white exposed to 1.2", 0xFFFFFF, 1.2f * exposed},
                        {"orange exposed to 1.5", 0xFF801F, 1.5f * exposed},
                        {"green exposed to 1.5", 0x57AD71, 1.5f * exposed}};
    double previousWhite = -1.0;
    for (const Row& row : rows) {
        fillPlanes(true, 5);
        srScreen& screen = mBuffer.editScreenBuffer();
        // The paint words have a top byte of 0, hence no highlight. With an ambient light alone
        // the result then depends on neither normal nor position.
        for (unsigned i = 0; i < kLitSize * kLitSize; ++i)
            screen.editPlane(2)[i] = row.paint;
        auto ambient = makeLight(ox::oxLight::LT_AMBIENT, V3(), V3(0, 0, 1), {1, 1, 1}, row.level);
        const std::uint32_t* colors = litBy({ambient.get()});
        const double paint[3] = {double(row.paint >> 16 & 0xFF), double(row.paint >> 8 & 0xFF),
                                 double(row.paint & 0xFF)};
        const double peak = std::max({paint[0], paint[1], paint[2]}) * row.level / 255.0;
        double brightest = 0.0;
        for (unsigned y = 0; y < kLitSize; ++y)
            for (unsigned x = 0; x < kLitSize; ++x) {
                const std::size_t i = mBuffer.pixelIndex(x, y);
                if (screen.getDepth()[i] == 0.0f)
                    continue;
                const double dither = kDitherTable[y % 4][x % 4] / 17.0;
                for (int c = 0; c < 3; ++c) {
                    const double expected = paint[c] * row.level * displayToneFit(peak) + dither;
                    ASSERT_NEAR(double(colors[i] >> (16 - 8 * c) & 0xFF), expected, 1.0)
                        << row.name << " (" << x << ", " << y << ") channel " << c;
                }
                brightest = std::max(brightest, double(colors[i] >> 16 & 0xFF));
            }
        // The white rows stand in rising order of level, and each must beat the one before by more
        // than 4, so reordering them breaks the test.
        if (row.paint == 0xFFFFFF) {
            const double white = brightest;
            EXPECT_LT(white, 254.0) << row.name << ": short of white";
            EXPECT_GT(white, previousWhite + 4.0) << row.name << ": brighter than the level before";
            previousWhite = white;
        }
    }
}

// Lights weaker than the view's (a thumbnail's) take a stronger exposure;
// one that is not a positive number would blacken or poison every pixel and
// is refused, the last one given kept.
TEST_F(LightingComputation, TheExposureGivenScalesTheLightBeforeTheToneAndABadOneIsRefused)
{
    struct Row {
        const char* name;
        std::vector<float> given;
        float used;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();
    // A refused value leaves the exposure as it was: 0 after 1.05 keeps 1.05, and a lone NaN keeps
    // the default.
    const Row rows[] = {{"none given", {}, ox::kDisplayToneExposure},
                        {"a stronger one", {1.05f}, 1.05f},
                        {"a weaker one", {0.3f}, 0.3f},
                        {"zero after one", {1.05f, 0.0f}, 1.05f},
                        {"negative", {-1.0f}, ox::kDisplayToneExposure},
                        {"not a number", {nan}, ox::kDisplayToneExposure},
                        {"infinite", {infinite}, ox::kDisplayToneExposure}};
    constexpr float kLevel = 1.2f;
    for (const Row& row : rows) {
        fillPlanes(true, 5);
        srScreen& screen = mBuffer.editScreenBuffer();
        for (unsigned i = 0; i < kLitSize * kLitSize; ++i)
            screen.editPlane(2)[i] = 0xFFFFFF;
        auto ambient = makeLight(ox::oxLight::LT_AMBIENT, V3(), V3(0, 0, 1), {1, 1, 1}, kLevel);
        const std::uint32_t* colors = litBy({ambient.get()}, row.given);
        // White paint makes the peak equal to the light level, 1.2, so one factor gives the value
        // before dithering. The channels are alike, and red stands for them below.
        const double shown = 255.0 * kLevel * ox::displayToneFactor(kLevel, 1.0f, row.used);
        for (unsigned y = 0; y < kLitSize; ++y)
            for (unsigned x = 0; x < kLitSize; ++x) {
                const std::size_t i = mBuffer.pixelIndex(x, y);
                if (screen.getDepth()[i] == 0.0f)
                    continue;
                const double dither = kDitherTable[y % 4][x % 4] / 17.0;
                ASSERT_NEAR(double(colors[i] >> 16 & 0xFF), shown + dither, 1.0)
                    << "case " << row.name << " (" << x << ", " << y << ")";
            }
    }
}

TEST_F(LightingComputation, WithoutUsableLightsCoveredPixelsShowOnlyTheDither)
{
    // Off, of an unknown type, or none at all: black with the ordered dither,
    // 1 where the threshold is above one half.
    auto off = makeLight(ox::oxLight::LT_DIRECTIONAL, V3(), V3(0, 0, 1), {1, 1, 1}, 1.0f);
    off->setOn(false);
    auto unknown = makeLight(ox::oxLight::LT_DIRECTIONAL, V3(), V3(0, 0, 1), {1, 1, 1}, 1.0f);
    // Type 7 is none of the four that the reference shades, 0 to 3.
    unknown->setType(ox::oxLight::LightType(7));
    for (const auto& lights :
         {std::vector<ox::oxPointer<ox::oxLight>>{}, std::vector<ox::oxPointer<ox::oxLight>>{off, unknown}}) {
        fillPlanes(true, 11);
        std::vector<const ox::oxLight*> raw;
        for (const auto& light : lights)
            raw.push_back(light.get());
        const std::uint32_t* colors = litBy(raw);
        for (unsigned y = 0; y < kLitSize; ++y)
            for (unsigned x = 0; x < kLitSize; ++x) {
                const std::size_t i = mBuffer.pixelIndex(x, y);
                if (mBuffer.getScreenBuffer().getDepth()[i] == 0.0f)
                    continue;
                // The dither is the table value over 17: 9 / 17 = 0.53 rounds to 1 and 8 / 17 =
                // 0.47 to 0. Alpha is full in both cases, as a covered pixel is written even
                // without light.
                const std::uint32_t expected = kDitherTable[y % 4][x % 4] > 8.5 ? 0xFF010101u : 0xFF000000u;
                ASSERT_EQ(colors[i], expected) << "(" << x << ", " << y << ") with " << lights.size() << " lights";
            }
    }
}

} // namespace
