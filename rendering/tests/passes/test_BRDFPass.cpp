/*
 * Renders a flat wall through a small deferred pipeline and compares each 8-bit pixel with a
 * colour computed on the CPU from the same lighting model. The fixture builds the scene, the
 * camera and the pipeline; a test adds lights, draws a frame, reads it back and hands it to a
 * comparison together with a function that gives the expected colour at a pixel. Expected and
 * drawn values meet in view space, where the wall lies at positive depth and its normal points
 * back at the camera. Lights have to be in place before the frame that should show them, and the
 * frame has to be read back before another one replaces it. Further tests look at pass state
 * instead of colours: environment map fallback, shader names, framebuffer descriptors and stencil
 * layers.
 */
#include "rendering/lighting/oxEnvironmentMapLoader.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxVisibleLight.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestBRDFPass.h"
#include "rendering/testsupport/oxTestDeferredPipeline.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestEnvironmentMap.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using BRDFVec3 = Wm4::Vector3<float>;

// What the G-buffer holds for the test wall.
struct BRDFSurface {
    // The fixture builds the wall's material from this colour and from the shininess below, so
    // changing either one changes the drawn and the expected image together.
    BRDFVec3 colour{0.6f, 0.4f, 0.2f};
    // Not read by the fixture: it has to equal the material's specular colour times its level, 0.2
    // * 0.5 = 0.1, and must be edited along with those two values.
    BRDFVec3 specular{0.1f, 0.1f, 0.1f}; // specular colour times level
    // Gives a gloss of 40 * 0.01 = 0.4 in the ambient step and an exponent of 2^(40 * 0.1 + 1) =
    // 32 in the light step.
    float shininess = 40.0f;
    // At 0 the ambient step keeps its full weight and adds no glow of its own. The light step does
    // not read this field.
    float selfIllumination = 0.0f;
};

// A frame with 8 bits per channel saturates, so an expected value above 1 has to be cut to 1
// before it is compared; 1.3 becomes 1 and then 255.
BRDFVec3 brdfClamp(const BRDFVec3& v)
{
    return BRDFVec3(std::clamp(v.X(), 0.0f, 1.0f), std::clamp(v.Y(), 0.0f, 1.0f), std::clamp(v.Z(), 0.0f, 1.0f));
}

// Component by component, unlike the dot product, so each colour channel filters only itself.
BRDFVec3 brdfMultiply(const BRDFVec3& a, const BRDFVec3& b)
{
    return BRDFVec3(a.X() * b.X(), a.Y() * b.Y(), a.Z() * b.Z());
}

// The ambient step and one light of the physically based model at a
// view-space point of the wall, whose view-space normal is (0, 0, -1).
BRDFVec3 brdfAmbient(const BRDFVec3& P, const BRDFSurface& s, const BRDFVec3& ambient, const BRDFVec3& environment)
{
    // The wall faces the camera, and view space counts depth as positive, so its normal has z =
    // -1. The result holds for this orientation only.
    const BRDFVec3 N(0.0f, 0.0f, -1.0f);
    // The camera is the origin of view space, so the direction to it is the negated point. P must
    // not be the origin, or the division is by zero; wall points have z = 5.
    const BRDFVec3 v = -P / P.Length();
    const float gloss = s.shininess * 0.01f;
    // 0 where the wall is seen head-on and growing toward grazing angles. The clamp keeps a dot
    // product rounded slightly above 1 from giving a negative base.
    const float schlick = std::pow(1.0f - std::clamp(N.Dot(v), 0.0f, 1.0f), 5.0f);
    BRDFVec3 specular;
    // Moves the specular colour toward the gloss, but never below where it started: with 0.1 and a
    // gloss of 0.4 it runs from 0.1 head-on up to 0.4 at a grazing angle. The max matters for a
    // surface whose specular colour already exceeds its gloss.
    for (int c = 0; c < 3; ++c)
        specular[c] = s.specular[c] + (std::max(gloss, s.specular[c]) - s.specular[c]) * schlick;
    // Near the centre of the wall the red channel gets 0.1 * 200/255 = 0.078 from a map with red
    // 200. Added to the ambient part 0.2 * 0.6 = 0.12 this gives 0.198, about 51 of 255.
    const BRDFVec3 cube = brdfMultiply(specular, environment);
    return s.colour * s.selfIllumination +
           (brdfMultiply(ambient, s.colour) + cube) * (1.0f - s.selfIllumination);
}

// Diffuse plus specular light from one source. The position only supplies a direction, because the
// vector to it is normalized; fading over distance or angle, and the intensity, must arrive
// through visibility. The caller adds the result to the ambient step.
BRDFVec3 brdfLight(const BRDFVec3& P, const BRDFSurface& s, const BRDFVec3& lightView, const BRDFVec3& diffuse, float visibility)
{
    const float pi = 3.1415926535f;
    const BRDFVec3 N(0.0f, 0.0f, -1.0f);
    // A light placed exactly on P has no direction, so callers keep their lights off the wall.
    BRDFVec3 l = lightView - P;
    l.Normalize();
    const BRDFVec3 v = -P / P.Length();
    BRDFVec3 h = l + v;
    h.Normalize();
    // Needs no clamp at 0: h is the normalized sum of two unit vectors, and (l + v) dot v = l dot
    // v + 1 cannot be negative.
    const float hv = h.Dot(v);
    const float nh = std::clamp(N.Dot(h), 0.0f, 1.0f);
    // A light behind the wall gives 0 here, which removes the diffuse and the specular part alike,
    // since both are multiplied by it.
    const float nl = std::clamp(l.Dot(N), 0.0f, 1.0f);
    const float nv = std::clamp(N.Dot(v), 0.0f, 1.0f);
    // Exponential in the shininess: 40 gives 2^5 = 32, and each 10 more doubles it.
    const float g = std::exp2(s.shininess * 0.1f + 1.0f);
    // The factor in front grows with the exponent, so a tighter highlight is also a brighter one.
    // For g = 32 the peak, where nh is 1, is 34 / 8 = 4.25.
    const float D = (g + 2.0f) / 8.0f * std::pow(nh, g);
    // For g = 32 this is 1 / sqrt(25.13 + 1.57), about 0.19. It keeps both factors of V's
    // denominator above 0 even when nl or nv is 0, so the division holds at grazing angles.
    const float alpha = 1.0f / std::sqrt(pi / 4.0f * g + pi / 2.0f);
    const float V = 1.0f / ((nl * (1.0f - alpha) + alpha) * (nv * (1.0f - alpha) + alpha));
    // What the surface mirrors is taken from the diffuse part. The average of the three channels
    // is used, so the reduction is grey: a specular of 0.1 leaves 0.9.
    const float k = 1.0f - (s.specular.X() + s.specular.Y() + s.specular.Z()) * 0.33333f;
    BRDFVec3 colour;
    for (int c = 0; c < 3; ++c) {
        // Uses the angle between the half vector and the eye, and rises toward 1. The ambient step
        // differs on both counts: it uses the normal and rises toward the gloss.
        const float F = s.specular[c] + (1.0f - s.specular[c]) * std::pow(1.0f - hv, 5.0f);
        colour[c] = nl * diffuse[c] * k * s.colour[c] + nl * D * V * F;
    }
    // Scales both parts equally. A sun of intensity 0.8 passes 0.8; a lamp of intensity 1 passes
    // its attenuation.
    return colour * visibility;
}

// Shared stage for the tests: a wall filling the view, a camera at its default place and a list of
// lights. A test adds lights, calls buildPipeline, then drawFrame, then readFrame. The constants
// given to the camera, the wall and the context are used again by the expected-colour helpers, so
// the two sides have to change together.
class GLBRDFPass : public ox::test::oxTestGLRendererFixture {
protected:
    // The frame's side in pixels. compareFrame and wallPoint are tied to it, so a frame of another
    // size cannot be passed to them.
    static constexpr int32_t kSize = 16;
    static constexpr float kWallDepth = 5.0f;

    void SetUp() override
    {
        // The system and the scene graph start before the base fixture, and TearDown ends them
        // after it in reverse order. The shader programs come after the base SetUp because they
        // need mRenderer.
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        ox::registerGPURequestBuilders();
        oxTestGLRendererFixture::SetUp();
        mPrograms = std::make_unique<ox::test::oxTestShippedPrograms>(*mRenderer->getShaderManager());
        mJpeg = std::make_unique<ox::test::oxTestJpegDriverScope>();
        setSize(kSize);
        mCamera = new ox::oxCamera();
        mCamera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        mCamera->updateMatrices();
        mContext.setCamera(mCamera.get());
        // The tests repeat these three numbers as the ambient argument of brdfAmbient; a change
        // here has to be made there too.
        mContext.mAmbientColor = Wm4::ColorRGB(0.2f, 0.3f, 0.4f);

        mScene = new ox::oxScene();
        mContext.mScene = mScene.get();
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
        material->setDiffuse(Wm4::ColorRGB(mSurface.colour.X(), mSurface.colour.Y(), mSurface.colour.Z()));
        // 0.2 times the level 0.5 is the 0.1 held in BRDFSurface::specular.
        material->setSpecular(Wm4::ColorRGB(0.2f, 0.2f, 0.2f));
        material->setSpecularLevel(0.5f);
        material->setShininess(mSurface.shininess);
        material->setAlpha(1.0f);
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxGenericTransformation<float> place;
        place.SetTranslate(BRDFVec3(0.0f, 0.0f, -kWallDepth));
        ox::oxStandardMesh builder(layout, false, &place);
        // An extent of 20 at depth 5, where a 60-degree view is only about 5.8 units across. Every
        // pixel therefore shows the wall, and compareFrame can go over the whole frame with no
        // background case.
        ox::oxGeometry* wall = builder.Rectangle(2, 2, 4.0f * kWallDepth, 4.0f * kWallDepth);
        wall->setMaterialState(material.get(), false);
        mScene->attachChild(wall);
        // Brings the transforms and bounds up to date after attaching; a test that attaches more
        // nodes has to call it again before drawing.
        mScene->UpdateGS(true);
    }
    void TearDown() override
    {
        // The pipeline was given the address of mLights and its passes use the renderer, so it
        // goes before both. The scene and the camera are released before the scene graph itself is
        // shut down.
        mPipeline.reset();
        mLights.clear();
        mJpeg.reset();
        mPrograms.reset();
        oxTestGLRendererFixture::TearDown();
        mScene = nullptr;
        mCamera = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    void setSize(int32_t size)
    {
        // The viewport and the context size have to agree; a resize test calls this and then tells
        // the texture manager about the change.
        mContext.setViewport({size, size}, true, {0, 0});
        mContext.setContextSize({size, size});
    }

    // G-buffer creation, fill, lighting and conversion, compiled with the
    // frame's lights declared as "VisibleLights".
    void buildPipeline(const std::string& environmentDirectory, bool privatePositions = false)
    {
        mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
        // Passes the address, not a copy: lights cleared or added later are seen through the same
        // variable, and mLights has to outlive the pipeline.
        mPipeline->declareGlobalVariable("VisibleLights", "oxVisibleLights", &mLights,
                                         &mPipeline->editGlobalCompileContext());
        // Builds the same chain by hand so that the lighting pass can be constructed with private
        // positions. This branch leaves mFill as it was; only the shared configuration sets it.
        if (privatePositions) {
            auto* create = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
            create->setFormat(ox::test::gbufferFormat());
            create->setClear(true);
            mCreate = create;
            mBRDF = new ox::test::oxTestBRDFPass(environmentDirectory, true);
            ox::oxGenericPassPipeline::Configuration configuration("deferred");
            configuration.pushPass(create);
            configuration.pushPass(new ox::test::oxTestGBufferFillPass());
            configuration.pushPass(mBRDF);
            configuration.pushPass(new ox::test::oxTestOutTextureConversionPass());
            mPipeline->addConfiguration(configuration, false);
        } else {
            const ox::test::oxTestDeferredPasses passes =
                ox::test::addDeferredTestConfiguration(*mPipeline, "deferred", environmentDirectory, false);
            mCreate = passes.gbuffer;
            mBRDF = passes.lighting;
            mFill = passes.fill;
        }
        ASSERT_TRUE(mPipeline->activateConfiguration("deferred", true));
    }

    // One frame, as the engine runs it: the pooled textures of the last
    // frame go back first.
    void drawFrame()
    {
        // Since this also concerns the last frame's output, a test that compares two frames reads
        // the first into its own bytes before drawing the second.
        mRenderer->getTextureManager()->releaseAllDynamicTextures();
        mPipeline->draw(&mContext, false);
    }

    std::vector<uint8_t> readFrame(int32_t size)
    {
        // The lookup is by name and descriptor, so asking with a size other than the drawn one
        // does not describe the published texture. An empty result means there was no frame, and
        // callers assert on it before indexing.
        ox::TextureReference frame = mRenderer->getTextureManager()->tryRequestNamedTexture(
            ox::kOutTextureName, ox::outTextureDescriptor(size, size));
        std::vector<uint8_t> bytes;
        if (!frame.isValid())
            return bytes;
        // Four bytes per pixel: 16 * 16 * 4 = 1024. Rows of RGBA bytes are multiples of 4 long, so
        // OpenGL's default pack alignment adds no padding.
        bytes.resize(std::size_t(size * size * 4));
        glBindTexture(GL_TEXTURE_2D, frame.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    // View-space point of the wall under the centre of pixel (x, y).
    BRDFVec3 wallPoint(int x, int y) const
    {
        const Wm4::Matrix4<float>& projection = mCamera->getProjection();
        // The half picks the pixel centre: column 0 of 16 gives 0.5 / 16 * 2 - 1 = -0.9375. Row 0
        // gives the same for y without a flip, because OpenGL returns the bottom row first.
        const float nx = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
        const float ny = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
        // Undoes the projection: a point at depth d lands at x * projection(0, 0) / d, so x is nx
        // * d / projection(0, 0).
        return BRDFVec3(nx * kWallDepth / projection(0, 0), ny * kWallDepth / projection(1, 1), kWallDepth);
    }

    BRDFVec3 toView(const BRDFVec3& world) const
    {
        const Wm4::Matrix4<float>& view = mCamera->getView();
        BRDFVec3 out;
        // Row vector times matrix, with the translation in the fourth row. To turn a direction
        // rather than a point, subtract the transformed origin so that the translation cancels, as
        // the sun's callers do.
        for (int c = 0; c < 3; ++c)
            out[c] = world.X() * view(0, c) + world.Y() * view(1, c) + world.Z() * view(2, c) + view(3, c);
        return out;
    }

    // Appends a light that is already marked visible. Both the diffuse and the specular use are
    // switched on, since brdfLight adds both parts. The returned pointer is for further settings
    // and is not to be kept beyond mLights.clear().
    ox::oxLight* addLight(ox::oxLight::LightType type, const BRDFVec3& position, const BRDFVec3& diffuse, float intensity)
    {
        ox::oxPointer<ox::oxLight> light = new ox::oxLight(type);
        light->setPosition(position);
        light->setDiffuse(Wm4::ColorRGB(diffuse.X(), diffuse.Y(), diffuse.Z()));
        light->setIntensity(intensity);
        light->setDiffuseUsed(true);
        light->setSpecularUsed(true);
        mLights.push_back({light, true});
        return light.get();
    }

    // Pixels off the expected image by more than the tolerance, as text.
    template <typename Expected>
    std::string compareFrame(const std::vector<uint8_t>& frame, Expected expected, int tolerance) const
    {
        // An empty string means that the images match, so tests compare with "" and a failure
        // prints the pixels. The function calls expected exactly once per pixel, which the
        // counters inside the tests' lambdas rely on.
        std::ostringstream out;
        int shown = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const BRDFVec3 want = brdfClamp(expected(x, y));
                const std::size_t at = std::size_t((y * kSize + x) * 4);
                for (int c = 0; c < 3; ++c) {
                    const int value = int(std::lround(want[c] * 255.0f));
                    // The counter rises only for a real mismatch, because && stops early, and it
                    // limits the report to ten entries shared by colour and alpha.
                    if (std::abs(int(frame[at + std::size_t(c)]) - value) > tolerance && shown++ < 10)
                        out << x << "," << y << " channel " << c << ": got " << int(frame[at + std::size_t(c)])
                            << ", expected " << value << "\n";
                }
                // The lit frame is expected to be opaque everywhere, with no tolerance.
                if (frame[at + 3] != 255 && shown++ < 10)
                    out << x << "," << y << ": alpha " << int(frame[at + 3]) << "\n";
            }
        return out.str();
    }

    // Pixels off the wall lit by the ambient light and by a sun at the given
    // point shining toward the origin, as text.
    std::string compareSunLitWall(const std::vector<uint8_t>& frame, const BRDFVec3& sun) const
    {
        // The difference drops the camera's translation and leaves the pure direction to the sun.
        const BRDFVec3 towardSun = toView(sun) - toView(BRDFVec3(0.0f, 0.0f, 0.0f));
        return compareFrame(
            frame,
            [&](int x, int y) {
                const BRDFVec3 P = wallPoint(x, y);
                // Placing the light at P plus a fixed offset gives every pixel the same direction,
                // which is what makes it parallel. Colour and intensity are written out here, so
                // callers have to set up their sun with 0.5, 0.5, 0.4 and 0.8. The sun (-3, 4, 2)
                // meets the wall at nl = 2 / sqrt(29), about 0.37.
                return brdfAmbient(P, mSurface, BRDFVec3(0.2f, 0.3f, 0.4f), BRDFVec3(0.0f, 0.0f, 0.0f)) +
                       brdfLight(P, mSurface, P + towardSun * 10.0f, BRDFVec3(0.5f, 0.5f, 0.4f), 0.8f);
            },
            2);
    }

    std::unique_ptr<ox::test::oxTestShippedPrograms> mPrograms;
    std::unique_ptr<ox::test::oxTestJpegDriverScope> mJpeg;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxScene> mScene;
    // Declared before mPipeline, so it is also destroyed after it; the pipeline holds its address.
    ox::oxVisibleLights mLights;
    std::unique_ptr<ox::oxGenericPassPipeline> mPipeline;
    // These three point at passes of the current pipeline. buildPipeline replaces them, and they
    // are not to be used once mPipeline has been reset.
    ox::test::oxTestBRDFPass* mBRDF = nullptr;
    ox::oxOpenGLPassCreateGBuffer* mCreate = nullptr;
    ox::test::oxTestGBufferFillPass* mFill = nullptr;
    BRDFSurface mSurface;
    // Nothing is written into this directory, so pipelines built on it fall back to the black cube
    // and the expected environment colour is 0.
    ox::test::oxTestTempDir mNoMaps{"brdfnomaps"};
};

} // namespace

// Sums the ambient step and both lights per pixel and allows 2 steps of 255 for rounding. The
// assertion on the frame's size comes before the comparison, which indexes the bytes without
// checking.
TEST_F(GLBRDFPass, ATinyGBufferIsLitAsTheFormulasSay)
{
    // Directional (whole screen) and point light with far attenuation (its
    // volume marked in the stencil against the scene depth). The directional
    // light shines along its direction.
    const BRDFVec3 sun(-3.0f, 4.0f, 2.0f);
    ox::oxLight* sunLight = addLight(ox::oxLight::LT_DIRECTIONAL, sun, BRDFVec3(0.5f, 0.5f, 0.4f), 0.8f);
    sunLight->setDirection(-sun);
    sunLight->setHotSpot(100.0f);
    sunLight->setFalloff(200.0f);
    // 1.5 units in front of the wall. With an end distance of 3 it reaches a disc of radius sqrt(9
    // - 2.25), about 2.6, so part of the view stays outside.
    const BRDFVec3 lamp(1.0f, -0.5f, -3.5f);
    ox::oxLight* point = addLight(ox::oxLight::LT_POINT, lamp, BRDFVec3(1.0f, 0.8f, 0.6f), 1.0f);
    point->setFarOn(1.0f);
    point->setFarAttenuationStart(1.0f);
    point->setFarAttenuationEnd(3.0f);
    buildPipeline(mNoMaps.path());
    ox::test::oxTestLogCapture log(ox::InitType::SystemFull);
    drawFrame();
    for (const auto& record : log.records())
        EXPECT_NE(record.type, ox::oxLogType::CRITICAL) << record.text;
    EXPECT_TRUE(mRenderer->getTextureManager()
                    ->tryRequestNamedTexture(ox::kGBufferDepthName, ox::test::gbufferDepthDescription(kSize, kSize))
                    .isValid())
        << "rebuilding the positions leaves the scene depth published";
    const std::vector<uint8_t> frame = readFrame(kSize);
    ASSERT_EQ(frame.size(), std::size_t(kSize * kSize * 4)) << "no 8-bit frame was published";

    const BRDFVec3 ambient(0.2f, 0.3f, 0.4f);
    // Lit along the direction: as from a light far back along it.
    const BRDFVec3 towardSun = toView(sun) - toView(BRDFVec3(0.0f, 0.0f, 0.0f));
    const BRDFVec3 lampView = toView(lamp);
    int lampPixels = 0;
    const std::string mismatches = compareFrame(
        frame,
        [&](int x, int y) {
            const BRDFVec3 P = wallPoint(x, y);
            BRDFVec3 colour = brdfAmbient(P, mSurface, ambient, BRDFVec3(0.0f, 0.0f, 0.0f));
            colour += brdfLight(P, mSurface, P + towardSun * 10.0f, BRDFVec3(0.5f, 0.5f, 0.4f), 0.8f);
            const float distance = (lampView - P).Length();
            // Repeats the start 1 and the end 3 set on the lamp. At the nearest wall point, 1.5
            // away, it gives 1 - 0.5 / 2 = 0.75.
            const float attenuation = std::clamp(1.0f - (distance - 1.0f) / (3.0f - 1.0f), 0.0f, 1.0f);
            // Skipping the call at 0 does not alter the colour; the branch is there to count the
            // pixels reached, which the two checks below use.
            if (attenuation > 0.0f) {
                ++lampPixels;
                colour += brdfLight(P, mSurface, lampView, BRDFVec3(1.0f, 0.8f, 0.6f), attenuation);
            }
            return colour;
        },
        2);
    EXPECT_EQ(mismatches, "");
    // Without these bounds the comparison could pass with a lamp that lights nothing or has no
    // visible edge.
    EXPECT_GT(lampPixels, 4) << "the point light must reach part of the wall";
    EXPECT_LT(lampPixels, kSize * kSize) << "and leave part of it";
    EXPECT_TRUE(mBRDF->isUsingFallbackEnvironmentMap());
    EXPECT_EQ(mBRDF->getStats(), "Send 0 spots, 1 omni and 1 directional lights");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// No lights are added, so the frame is the ambient step alone.
TEST_F(GLBRDFPass, AFlatEnvironmentMapAddsItsColourTimesTheFresnelSpecular)
{
    ox::test::oxTestTempDir maps("brdfmaps");
    ox::test::oxTestFaceColours colours{};
    // The same colour on each face and level makes the lookup independent of reflection direction
    // and blur, so the expected value needs neither.
    for (auto& level : colours)
        for (auto& face : level)
            face = {200, 100, 50};
    ASSERT_TRUE(ox::test::writeEnvironmentMap(maps.path(), colours));
    buildPipeline(maps.path());
    drawFrame();
    ASSERT_TRUE(mContext.mEnvironmentMap) << "the map belongs to the context once loaded";
    EXPECT_FALSE(mBRDF->isUsingFallbackEnvironmentMap());
    const std::vector<uint8_t> frame = readFrame(kSize);
    ASSERT_FALSE(frame.empty());
    const BRDFVec3 environment(200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f);
    EXPECT_EQ(compareFrame(
                  frame,
                  [&](int x, int y) {
                      return brdfAmbient(wallPoint(x, y), mSurface, BRDFVec3(0.2f, 0.3f, 0.4f), environment);
                  },
                  2),
              "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The log capture starts before the pipeline is built. Two frames without files must leave one
// message, and the third, drawn after the files are written, must switch from the black cube to
// the real map within the same pipeline.
TEST_F(GLBRDFPass, WithoutEnvironmentMapABlackCubeIsBoundAndLoggedOnceUntilTheFilesAppear)
{
    ox::test::oxTestLogCapture log(ox::InitType::SystemFull);
    ox::test::oxTestTempDir maps("brdflate");
    buildPipeline(maps.path());
    drawFrame();
    drawFrame();
    EXPECT_TRUE(mBRDF->isUsingFallbackEnvironmentMap());
    EXPECT_FALSE(mContext.mEnvironmentMap);
    EXPECT_EQ(log.count("a black one stands in"), 1);
    for (const auto& record : log.records())
        EXPECT_NE(record.type, ox::oxLogType::CRITICAL) << record.text;

    ASSERT_TRUE(ox::test::writeEnvironmentMap(maps.path(), ox::test::defaultFaceColours()));
    drawFrame();
    EXPECT_FALSE(mBRDF->isUsingFallbackEnvironmentMap()) << "loading is tried again every frame";
    EXPECT_TRUE(mContext.mEnvironmentMap);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Installed faces that no image reader takes (a program that registers none)
// are not reported as a missing map.
TEST_F(GLBRDFPass, FacesThatNoReaderTakesAreReportedAsUnreadableNotAsMissing)
{
    ox::test::oxTestTempDir maps("brdfunread");
    ASSERT_TRUE(ox::test::writeEnvironmentMap(maps.path(), ox::test::defaultFaceColours()));
    // Takes the JPEG reader away before the pipeline first looks for the faces. The reset in
    // TearDown then finds an empty pointer and does nothing.
    mJpeg.reset();
    ox::test::oxTestLogCapture log(ox::InitType::SystemFull);
    buildPipeline(maps.path());
    drawFrame();
    EXPECT_TRUE(mBRDF->isUsingFallbackEnvironmentMap());
    EXPECT_EQ(log.count("cannot be read"), 1);
    EXPECT_EQ(log.count("No environment map under"), 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Lighting data is set up once, its description becomes the suffix of the shader name, and a new
// size must change nothing in either framebuffer except width and height.
TEST_F(GLBRDFPass, LightingDataIsDeclaredOnceAndAResizeOnlyResizesBothFrameBuffers)
{
    buildPipeline(mNoMaps.path());
    drawFrame();
    ASSERT_TRUE(mBRDF->getAmbiantShader());
    EXPECT_EQ(mBRDF->getAmbiantShader()->getShaderName(),
              "brdfAmbiantPass" + mBRDF->getLightingData().getLightDataDescription());
    EXPECT_EQ(mBRDF->getLightingData().getLightDataDescription(), "NormalrgbShininessaSpecularrgbFlagsaColorrgbSIa");
    // Copies, not references: they keep the 16-pixel state that the descriptors are compared with
    // after the resize.
    const ox::FBODescriptor accumulation = mBRDF->getAccumLightingFBO()->getDescriptor();
    const ox::FBODescriptor positions = mBRDF->getConvertedPositionsFBO()->getDescriptor();
    ASSERT_EQ(accumulation.getColorDescriptors().size(), 1u);
    EXPECT_EQ(accumulation.getColorDescriptors()[0].internalFormat, GLenum(GL_RGBA16F));
    EXPECT_EQ(accumulation.getColorDescriptors()[0].lockName, "OUT_TEXTURE");
    ASSERT_TRUE(accumulation.getDepthDescriptor());
    EXPECT_EQ(accumulation.getDepthDescriptor()->textureName, ox::kGBufferDepthName);
    EXPECT_EQ(positions.getColorDescriptors()[0].textureName, ox::kReconstructedDepthName);

    setSize(24);
    mRenderer->getTextureManager()->clearTexturesOnContextResize();
    drawFrame();
    EXPECT_EQ(mBRDF->getInitLightingDataCalls(), 1);
    // Starting from the old descriptor and changing only its size makes the equality below cover
    // the formats, names and attachments as well.
    ox::FBODescriptor resized = accumulation;
    resized.setSize(24, 24);
    EXPECT_EQ(mBRDF->getAccumLightingFBO()->getDescriptor(), resized);
    resized = positions;
    resized.setSize(24, 24);
    EXPECT_EQ(mBRDF->getConvertedPositionsFBO()->getDescriptor(), resized);
    EXPECT_EQ(readFrame(24).size(), std::size_t(24 * 24 * 4));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLBRDFPass, PrivatePositionsArePooledButStillPublishedUnderTheirName)
{
    // Both ways of holding the positions have to publish the same kind of texture. Only the name
    // in the framebuffer's descriptor differs: it is empty when they are private.
    for (const bool privatePositions : {false, true}) {
        buildPipeline(mNoMaps.path(), privatePositions);
        drawFrame();
        const ox::TextureDescriptor stat(ox::TM_STATIC, kSize, kSize, true, GL_TEXTURE_2D, GL_RGB32F, GL_RGB,
                                         GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
        ox::TextureReference published =
            mRenderer->getTextureManager()->tryRequestNamedTexture(ox::kReconstructedDepthName, stat);
        ASSERT_TRUE(published.isValid()) << "private " << privatePositions;
        // Equal IDs show that the published name leads to the very texture the position
        // framebuffer writes, not to another with the same description.
        EXPECT_EQ(published.getTextureId(), mBRDF->getConvertedPositionsFBO()->getBoundTexture(0).getTextureId());
        EXPECT_EQ(mBRDF->getConvertedPositionsFBO()->getDescriptor().getColorDescriptors()[0].textureName,
                  privatePositions ? "" : ox::kReconstructedDepthName);
        // The pipeline goes before the textures are cleared, so the next round starts with
        // neither.
        mPipeline.reset();
        mRenderer->getTextureManager()->clearTexturesOnConfChange();
    }
}

// The G-buffer layout is part of the shader names. Dropping an attachment shortens the
// description, so the ambient shader and the light's variant both have to be found under new
// names.
TEST_F(GLBRDFPass, ATextChangeDropsTheLightVariantsAndFetchesANewAmbientShader)
{
    addLight(ox::oxLight::LT_DIRECTIONAL, BRDFVec3(0.0f, 0.0f, 1.0f), BRDFVec3(1.0f, 1.0f, 1.0f), 1.0f);
    buildPipeline(mNoMaps.path());
    drawFrame();
    // Used only as an address to compare, and only before the format changes; the change may end
    // the shader's life.
    ox::oxShader* first = mBRDF->getAmbiantShader();
    ASSERT_TRUE(first);
    drawFrame();
    EXPECT_EQ(mBRDF->getAmbiantShader(), first) << "an unchanged frame keeps it";
    // Directional lights are cascaded unless told otherwise.
    const std::string variant = "directionalcascaded_DiffuseUsed_SpecularUsedBRDF";
    EXPECT_TRUE(mRenderer->getShaderManager()->get(variant + "NormalrgbShininessaSpecularrgbFlagsaColorrgbSIa"));

    // The colour attachment goes: its source has no texture from now on.
    ox::GBufferFormat format = ox::test::gbufferFormat();
    // The last attachment carries the colour and self-illumination, so exactly "ColorrgbSIa"
    // disappears from the end of the description.
    format.colorAttachments.pop_back();
    mCreate->setFormat(format);
    drawFrame();
    const std::string text = "NormalrgbShininessaSpecularrgbFlagsa";
    EXPECT_EQ(mBRDF->getLightingData().getLightDataDescription(), text);
    ASSERT_TRUE(mBRDF->getAmbiantShader());
    EXPECT_EQ(mBRDF->getAmbiantShader()->getShaderName(), "brdfAmbiantPass" + text);
    EXPECT_TRUE(mRenderer->getShaderManager()->get(variant + text)) << "the light's variant was built again";
}

// Compares pixel by pixel rather than through compareFrame, because the step case has to leave out
// some pixels and compareFrame has no way to skip one.
TEST_F(GLBRDFPass, PointLightsFadeLinearlyOverTheDistanceAndStepWhenTheirEndsMeet)
{
    struct Row {
        const char* name;
        float start;
        float end;
    };
    const Row rows[] = {{"linear from 1 to 3", 1.0f, 3.0f}, {"ends meet at 2", 2.0f, 2.0f}};
    // 1.5 units in front of the wall: the linear row starts at 0.75 at the nearest point, and the
    // step at distance 2 draws a disc of radius sqrt(4 - 2.25), about 1.3.
    const BRDFVec3 lamp(0.5f, 0.5f, -3.5f);
    for (const Row& row : rows) {
        mLights.clear();
        ox::oxLight* point = addLight(ox::oxLight::LT_POINT, lamp, BRDFVec3(1.0f, 1.0f, 1.0f), 1.0f);
        point->setFarOn(1.0f);
        point->setFarAttenuationStart(row.start);
        point->setFarAttenuationEnd(row.end);
        buildPipeline(mNoMaps.path());
        drawFrame();
        const std::vector<uint8_t> frame = readFrame(kSize);
        ASSERT_FALSE(frame.empty()) << row.name;
        const BRDFVec3 lampView = toView(lamp);
        int lit = 0;
        int dark = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const BRDFVec3 P = wallPoint(x, y);
                const float distance = (lampView - P).Length();
                // The reconstructed depth is 24-bit: a step's edge may fall either way.
                if (row.start == row.end && std::abs(distance - row.start) < 0.02f)
                    continue;
                // Equal ends are handled apart because the linear formula would divide by 0. For 1
                // and 3, a distance of 2 gives 0.5.
                const float attenuation =
                    row.start == row.end ? (distance <= row.start ? 1.0f : 0.0f)
                                         : std::clamp(1.0f - (distance - row.start) / (row.end - row.start), 0.0f, 1.0f);
                (attenuation > 0.0f ? lit : dark)++;
                BRDFVec3 expected = brdfAmbient(P, mSurface, BRDFVec3(0.2f, 0.3f, 0.4f), BRDFVec3(0.0f, 0.0f, 0.0f));
                if (attenuation > 0.0f)
                    expected += brdfLight(P, mSurface, lampView, BRDFVec3(1.0f, 1.0f, 1.0f), attenuation);
                expected = brdfClamp(expected);
                const std::size_t at = std::size_t((y * kSize + x) * 4);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(int(frame[at + std::size_t(c)]), int(std::lround(expected[c] * 255.0f)), 2)
                        << row.name << " at " << x << "," << y << " channel " << c;
            }
        // Each row has to show both sides of its edge, or the fade would not be tested.
        EXPECT_GT(lit, 0) << row.name;
        EXPECT_GT(dark, 0) << row.name;
        // Drops this round's passes before the next round clears the lights they were drawn with.
        mPipeline.reset();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A layer marked in the stencil is lit on its own pixels exactly as the
// whole G-buffer is: positions, ambient step, a light over the screen and
// one through its volume.
TEST_F(GLBRDFPass, AMarkedLayerIsLitOnItsPixelsAsTheWholeGBuffer)
{
    addLight(ox::oxLight::LT_DIRECTIONAL, BRDFVec3(1.0f, 2.0f, 3.0f), BRDFVec3(0.3f, 0.3f, 0.2f), 0.8f);
    ox::oxLight* point = addLight(ox::oxLight::LT_POINT, BRDFVec3(0.5f, 0.5f, -3.5f), BRDFVec3(1.0f, 1.0f, 1.0f), 1.0f);
    point->setFarOn(1.0f);
    point->setFarAttenuationStart(1.0f);
    point->setFarAttenuationEnd(3.0f);
    buildPipeline(mNoMaps.path());
    // mFill is set only by the shared configuration, which this test uses.
    ASSERT_NE(mFill, nullptr);
    drawFrame();
    const std::vector<uint8_t> whole = readFrame(kSize);
    // 8 + 3 = 11 of the 16 columns belong to the layer, leaving 5 outside it.
    const int columns = kSize / 2 + 3;
    mFill->setLayerMark(0x80, columns);
    mBRDF->setLayerStencilBit(0x80);
    drawFrame();
    const std::vector<uint8_t> layer = readFrame(kSize);
    ASSERT_EQ(whole.size(), layer.size());
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < columns; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::size_t at = std::size_t((y * kSize + x) * 4 + c);
                // Exact equality, alpha included: both frames come from the same surface and
                // lights, so no tolerance is needed.
                differing += whole[at] != layer[at];
            }
    EXPECT_EQ(differing, 0);
    int unlit = 0;
    // Counts whole pixels that differ from the fully lit frame. All (16 - 11) * 16 = 80 must,
    // since lighting may not touch them.
    for (int y = 0; y < kSize; ++y)
        for (int x = columns; x < kSize; ++x)
            unlit += std::memcmp(&whole[std::size_t((y * kSize + x) * 4)], &layer[std::size_t((y * kSize + x) * 4)], 4) != 0;
    EXPECT_EQ(unlit, (kSize - columns) * kSize) << "the pixels off the layer are left alone";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The light comes from a node in the scene instead of mLights. The test builds its configuration
// without buildPipeline, so "VisibleLights" is not declared here and the passes are reached
// through the returned struct, not through mBRDF.
TEST_F(GLBRDFPass, WithTheVisibilityPassTheScenesOwnLightsAreComposed)
{
    auto* sun = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
    sun->setPosition(BRDFVec3(-3.0f, 4.0f, 2.0f));
    // Shining along its direction.
    sun->setDirection(BRDFVec3(3.0f, -4.0f, -2.0f));
    sun->setHotSpot(100.0f);
    sun->setFalloff(200.0f);
    sun->setDiffuse(Wm4::ColorRGB(0.5f, 0.5f, 0.4f));
    sun->setIntensity(0.8f);
    sun->setDiffuseUsed(true);
    sun->setSpecularUsed(true);
    mScene->attachChild(new ox::oxLightNode(sun));
    // The light node was attached after SetUp's update, so the scene needs another one before it
    // is drawn.
    mScene->UpdateGS(true);
    mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
    const ox::test::oxTestDeferredPasses passes =
        ox::test::addDeferredTestConfiguration(*mPipeline, "withLights", mNoMaps.path(), true);
    ASSERT_TRUE(mPipeline->activateConfiguration("withLights", true));
    drawFrame();
    EXPECT_EQ(passes.lighting->getStats(), "Send 0 spots, 0 omni and 1 directional lights");
    const std::vector<uint8_t> frame = readFrame(kSize);
    ASSERT_FALSE(frame.empty());
    // The position, colour and intensity above have to match what this comparison has built in.
    EXPECT_EQ(compareSunLitWall(frame, BRDFVec3(-3.0f, 4.0f, 2.0f)), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A directional light is parallel light: it reaches every pixel of the wall
// with its default hot spot and fall-off of 0, with a fall-off far narrower
// than the wall, and with far attenuation whose start lies beyond the wall.
TEST_F(GLBRDFPass, DirectionalLightsReachTheWholeWallWhateverTheirFalloff)
{
    struct Row {
        const char* name;
        float hotSpot;
        float falloff;
        bool far;
    };
    const Row rows[] = {
        {"default hot spot and fall-off", 0.0f, 0.0f, false},
        {"fall-off narrower than the wall", 0.2f, 0.5f, false},
        {"far attenuation with the default fall-off", 0.0f, 0.0f, true},
    };
    const BRDFVec3 sun(-3.0f, 4.0f, 2.0f);
    // Every row expects the same image: the sun at full strength on the whole wall, whatever the
    // row changes.
    for (const Row& row : rows) {
        mLights.clear();
        ox::oxLight* light = addLight(ox::oxLight::LT_DIRECTIONAL, sun, BRDFVec3(0.5f, 0.5f, 0.4f), 0.8f);
        light->setDirection(-sun);
        light->setHotSpot(row.hotSpot);
        light->setFalloff(row.falloff);
        if (row.far) {
            light->setFarOn(1.0f);
            // The visible wall is at most about 11.4 units from the sun's position, well short of
            // 50, so the light has not begun to fade there.
            light->setFarAttenuationStart(50.0f);
            light->setFarAttenuationEnd(60.0f);
        }
        buildPipeline(mNoMaps.path());
        drawFrame();
        const std::vector<uint8_t> frame = readFrame(kSize);
        ASSERT_FALSE(frame.empty()) << row.name;
        EXPECT_EQ(compareSunLitWall(frame, sun), "") << row.name;
        mPipeline.reset();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A spot 4 units before the wall, shining onto it: full within its 20-degree
// hot spot, fading linearly with the angle to 0 at its 60-degree fall-off,
// which its cut-off matches. Drawn over the whole screen and, with far
// attenuation that ends behind the wall, through its stencil cone.
TEST_F(GLBRDFPass, SpotLightsFadeFromTheHotSpotToNothingAtTheFalloff)
{
    const float degree = 3.14159265f / 180.0f;
    const float hotSpot = 20.0f * degree;
    // Hot spot and fall-off are full opening angles. The setters below take them in degrees, while
    // setAngle takes the half angle in radians.
    const float falloff = 60.0f * degree;
    const BRDFVec3 lamp(0.0f, 0.0f, -1.0f);
    for (const bool far : {false, true}) {
        mLights.clear();
        ox::oxLight* spot = addLight(ox::oxLight::LT_SPOT, lamp, BRDFVec3(1.0f, 1.0f, 1.0f), 1.0f);
        spot->setDirection(BRDFVec3(0.0f, 0.0f, -1.0f));
        spot->setHotSpot(20.0f);
        spot->setFalloff(60.0f);
        spot->setAngle(falloff / 2.0f);
        // No exponent: the angle alone dims the light.
        spot->setExponent(0.0f);
        if (far) {
            spot->setFarOn(1.0f);
            // No visible wall point is farther than about 5.7 from the lamp, so far attenuation
            // dims nothing and both rounds share one expected image.
            spot->setFarAttenuationStart(9.0f);
            spot->setFarAttenuationEnd(10.0f);
        }
        buildPipeline(mNoMaps.path());
        drawFrame();
        const std::vector<uint8_t> frame = readFrame(kSize);
        ASSERT_FALSE(frame.empty()) << "far " << far;
        const BRDFVec3 lampView = toView(lamp);
        // Unit length, because it is the difference of two points one unit apart; the dot product
        // with the normalized direction is therefore a cosine.
        const BRDFVec3 axis = toView(lamp + BRDFVec3(0.0f, 0.0f, -1.0f)) - lampView;
        int fading = 0;
        EXPECT_EQ(compareFrame(
                      frame,
                      [&](int x, int y) {
                          const BRDFVec3 P = wallPoint(x, y);
                          BRDFVec3 toWall = P - lampView;
                          toWall.Normalize();
                          // Doubled to compare with full opening angles. A point 20 degrees off
                          // the axis has an aperture of 40, so it gets 1 - (40 - 20) / (60 - 20) =
                          // 0.5. The clamp keeps rounding from pushing the cosine past 1, where
                          // acos gives NaN.
                          const float aperture = 2.0f * std::acos(std::clamp(toWall.Dot(axis), -1.0f, 1.0f));
                          const float attenuation =
                              std::clamp(1.0f - (aperture - hotSpot) / (falloff - hotSpot), 0.0f, 1.0f);
                          if (attenuation > 0.0f && attenuation < 1.0f)
                              ++fading;
                          BRDFVec3 colour =
                              brdfAmbient(P, mSurface, BRDFVec3(0.2f, 0.3f, 0.4f), BRDFVec3(0.0f, 0.0f, 0.0f));
                          if (attenuation > 0.0f)
                              colour += brdfLight(P, mSurface, lampView, BRDFVec3(1.0f, 1.0f, 1.0f), attenuation);
                          return colour;
                      },
                      2),
                  "")
            << "far " << far;
        // Must follow the comparison, whose lambda fills the counter. The band lies between 10 and
        // 30 degrees off the axis, radii of about 0.7 and 2.3 on the wall, and has to cover more
        // than 64 of the 256 pixels.
        EXPECT_GT(fading, kSize * kSize / 4) << "the fading band covers much of the wall";
        EXPECT_EQ(mBRDF->getStats(), "Send 1 spots, 0 omni and 0 directional lights");
        mPipeline.reset();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
