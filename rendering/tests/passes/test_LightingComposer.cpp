#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassLightingComposer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"

#include "system/testsupport/oxTestLogCapture.h"

#include "platform/wm4/Wm4Vector4.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Wm4::Vector3;

// Even, so that the layer covers exactly half the columns. The screen shows 10 units at the
// plane's depth, which makes a pixel 0.3125 units wide there.
constexpr int kComposerSize = 32;

// Draws the pipeline's visible lights over a scene that is one plane facing
// the camera: its depth fills the accumulation buffer's depth, its view-space
// position (0, 0, 5) the positions buffer, and one 4 x 4 texture carries its
// colour as lighting data.
class oxTestComposerPass : public ox::oxOpenGLPassLightingComposer {
public:
    oxTestComposerPass() : ox::oxOpenGLPassLightingComposer("TestComposer")
    {
        // As fractions this is (1, 0.502, 0.251). Halved by a light of intensity 0.5 it prints as
        // 0.50, 0.25 and 0.13, the last from 0.1255. All 16 texels are alike, so the place sampled
        // does not matter.
        const unsigned char texel[4] = {255, 128, 64, 255};
        std::vector<unsigned char> texels;
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), texel, texel + 4);
        glGenTextures(1, &mColorTexture);
        glBindTexture(GL_TEXTURE_2D, mColorTexture);
        // Only level 0 is uploaded. With GL's default mipmapping filter the texture would be
        // incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~oxTestComposerPass() override { glDeleteTextures(1, &mColorTexture); }

    // Describes both framebuffers on the first frame only; later frames return at once and keep
    // the descriptions.
    void begin(bool) override
    {
        if (mFramebuffersDescribed)
            return;
        mFramebuffersDescribed = true;
        // Half-float colour lets overlapping lights add up beyond 1, as the expected 1.50 needs.
        // The depth buffer carries stencil bits as well, for the volumes and the layer mark.
        ox::FBODescriptor accumulation(kComposerSize, kComposerSize, GL_TEXTURE_2D);
        accumulation.editColorDescriptors().push_back(
            ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0));
        accumulation.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH24_STENCIL8,
                                                               GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST,
                                                               GL_NEAREST, 0));
        mAccumLightingFBO->setDescriptor(accumulation);
        // The alpha of 0.5 shows what happens to that channel: the light program writes 1.0, yet
        // the expected pixels keep the value that was cleared.
        mAccumLightingFBO->setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
        ox::FBODescriptor positions(kComposerSize, kComposerSize, GL_TEXTURE_2D);
        positions.editColorDescriptors().push_back(
            ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0));
        positions.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                            GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                            GL_NEAREST, 0));
        mConvertedPositionsFBO->setDescriptor(positions);
        // Clearing is all the drawing this buffer gets: the clear colour itself is the view-space
        // position of the plane.
        mConvertedPositionsFBO->setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 5.0f, 1.0f));
    }

    // Hands the pipeline the address of mLights to fill in. run() dereferences the pointer without
    // a check, so this has to have happened before.
    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override
    {
        ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kVisibleLights,
                                                        ox::pipelinevar::kVisibleLightsType,
                                                        reinterpret_cast<void**>(&mLights), context, false);
    }

    void run() override
    {
        ox::LightingDataSource source;
        source.textureId = mColorTexture;
        source.width = source.height = 4;
        source.descriptors = {{mChannel, "rgb"}};
        // The result tells whether the text generated for the sources differs from the previous
        // frame's; the variant test reads it back.
        mTextChanged = updateLightingData({source});

        // Both framebuffers keep their textures locked from here until the pixels have been read
        // at the end of run(). Releasing them sooner would give up the results before they are
        // copied.
        mConvertedPositionsFBO->lockTextures();
        mConvertedPositionsFBO->bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mConvertedPositionsFBO->unbindFBO();
        // The scene depth, then what an ambient step leaves: its colour over
        // the depth it must not clear.
        mAccumLightingFBO->lockTextures();
        mAccumLightingFBO->bindFBO(false, 0);
        // A depth clear with the plane's depth takes the place of drawing the plane. The clear
        // value goes back to 1.0 straight away, because it is global state that later clears would
        // pick up.
        glClearDepth(mSceneDepth);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Back to GL's default.
        glClearDepth(1.0);
        // A layer drawn over the left half, with its stencil bit.
        setLayerStencilBit(mLayerBit);
        if (mLayerBit) {
            // First the whole stencil is cleared, then the left half alone is set to the layer
            // bit, since glClear respects the scissor rectangle. Clear value and scissor test are
            // restored, or they would affect the composer's own clears.
            glClear(GL_STENCIL_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, kComposerSize / 2, kComposerSize);
            glClearStencil(mLayerBit);
            glClear(GL_STENCIL_BUFFER_BIT);
            glClearStencil(0);
            glDisable(GL_SCISSOR_TEST);
        }
        mAccumLightingFBO->unbindFBO();
        // Puts a recognisable grey into the buffer and then restores the normal background. With
        // mClearColor the composer must replace the grey; without it the lights add to it, so red
        // becomes 0.25 + 0.5 = 0.75 and alpha stays 0.75.
        mAccumLightingFBO->setBackgroundClearColor(Wm4::ColorRGBA(0.25f, 0.25f, 0.25f, 0.75f));
        bindAccumLightingFBOClearingColor();
        mAccumLightingFBO->unbindFBO();
        mAccumLightingFBO->setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));

        composeLighting(*mLights, false, false, nullptr, mClearColor);
        mLayerBitKept = true;
        if (mLayerBit) {
            // Read back right after the lights, before anything else can touch the stencil.
            std::vector<uint32_t> depthStencil(std::size_t(kComposerSize) * kComposerSize);
            mAccumLightingFBO->bindFBO(false, 0);
            glReadPixels(0, 0, kComposerSize, kComposerSize, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                         depthStencil.data());
            mAccumLightingFBO->unbindFBO();
            for (int y = 0; y < kComposerSize; ++y)
                for (int x = 0; x < kComposerSize; ++x) {
                    // The packed format holds depth in the upper 24 bits and stencil in the lower
                    // 8. The whole byte is compared, so volume counts left in the other bits fail
                    // the check just as a lost layer bit does.
                    const uint32_t stencil = depthStencil[std::size_t(y) * kComposerSize + x] & 0xFFu;
                    mLayerBitKept = mLayerBitKept && stencil == (x < kComposerSize / 2 ? mLayerBit : 0u);
                }
        }

        // -1 is no value the lights can produce, so if no colour texture is bound each expectation
        // fails visibly instead of reading an older frame.
        mPixels.assign(std::size_t(kComposerSize) * kComposerSize * 4, -1.0f);
        const ox::TextureReference color = mAccumLightingFBO->getBoundTexture(0);
        if (color.isValid()) {
            glBindTexture(GL_TEXTURE_2D, color.getTextureId());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, mPixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        mAccumLightingFBO->releaseTextures();
        mConvertedPositionsFBO->releaseTextures();
    }

    // Formats one pixel of the last frame as RGBA text. Rounding to two decimals absorbs small
    // differences of the half-float buffer. Row 0 is the bottom one, and x and y must lie within
    // the target, as nothing checks them.
    std::string pixel(int x, int y) const
    {
        const float* p = &mPixels[(std::size_t(y) * kComposerSize + x) * 4];
        std::ostringstream out;
        out.precision(2);
        out << std::fixed << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
        return out.str();
    }

    // Owned elsewhere; filled in through inOutVariableResolution.
    ox::oxVisibleLights* mLights = nullptr;
    std::vector<float> mPixels;
    std::string mChannel = "Color";
    // Window depth from 0 to 1, not a distance; SetUp derives it from the plane's view depth.
    double mSceneDepth = 1.0;
    bool mClearColor = true;
    // 0 means no layer: run() then leaves the stencil as it finds it, which the test of leftover
    // marks depends on.
    uint8_t mLayerBit = 0;
    // With a layer bit: whether the stencil holds it after the lights,
    // exactly over the layer, and nothing else.
    bool mLayerBitKept = true;
    bool mTextChanged = false;

private:
    GLuint mColorTexture = 0;
};

// Positions pass through unchanged as clip coordinates, so the light program itself knows nothing
// of the volume's shape.
const char* const kComposerLightVertex = "#version 130\nin vec3 vertexPosition;\n"
                                         "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
// The light colour times the G-buffer colour; spot variants show their cone
// uniforms instead.
const char* const kComposerLightFragment =
    "#version 130\n"
    "struct Light { vec3 LightDirection; float LightIntensity; vec3 LightPosition; float SpotCosCutoff;\n"
    "  vec3 LightDiffuseColor; float SpotExponentInv; vec4 AttenuationData; };\n"
    "#ifdef LIGHTING_DATA\nLIGHTING_DATA_DECLARE_INTERFACE\n#endif\n"
    "uniform Light uLight;\nuniform sampler2D DepthMap;\nuniform vec2 rviewport;\nout vec4 oFinalColor;\n"
    "void main() {\n"
    "  vec2 texCoord = gl_FragCoord.xy * rviewport;\n"
    "  if (texture(DepthMap, texCoord).z == 0.0) discard;\n"
    "#ifdef LIGHTING_DATA\n  vec3 color = getColor(texCoord);\n#else\n  vec3 color = vec3(1.0);\n#endif\n"
    "#ifdef SHOW_SPOT\n"
    "  oFinalColor = vec4(uLight.SpotCosCutoff, uLight.SpotExponentInv, uLight.LightDirection.z, 1.0);\n"
    "#else\n"
    "  oFinalColor = vec4(color * uLight.LightDiffuseColor * uLight.LightIntensity, 1.0);\n"
    "#endif\n"
    "}\n";
// This one does transform its vertices, which places the volume in the scene. Its fragment colour
// is a constant zero, as only the effect on the stencil matters.
const char* const kComposerStencilVertex = "#version 120\nattribute vec3 vertexPosition;\nuniform mat4 TransMatrix;\n"
                                           "void main() { gl_Position = TransMatrix * vec4(vertexPosition, 1.0); }\n";
const char* const kComposerStencilFragment = "#version 120\nvoid main() { gl_FragData[0] = vec4(0.0); }\n";

// The fixture's renderer with the light base shaders and "Stencil"; a camera
// at the origin looking down +z (90 degrees each way, depth 1 to 100); a
// pipeline of the visibility pass and the composer over a scene.
class GLLightingComposer : public ox::test::oxTestGLRendererFixture {
protected:
    void SetUp() override
    {
        // The base comes first because shaders() reaches through the renderer it sets up.
        ox::test::oxTestGLRendererFixture::SetUp();
        mFiles = std::make_unique<ox::test::oxTestShaderFiles>();
        mFiles->set("lc/light.vert", kComposerLightVertex);
        mFiles->set("lc/light.frag", kComposerLightFragment);
        mFiles->set("lc/stencil.vert", kComposerStencilVertex);
        mFiles->set("lc/stencil.frag", kComposerStencilFragment);
        using Files = ox::test::oxTestShaderFiles;
        // All three light types share one pair of sources; the spot material alone defines
        // SHOW_SPOT and so outputs its uniforms in place of a colour.
        mFiles->setMaterials("composer.xml", {Files::glslMaterial("point", "light.vert", "light.frag"),
                                              Files::glslMaterial("directional", "light.vert", "light.frag"),
                                              Files::glslMaterial("spot", "light.vert", "light.frag", {"SHOW_SPOT"}),
                                              Files::glslMaterial("Stencil", "stencil.vert", "stencil.frag")});
        // Path and check flags are set before the XML is parsed, so that they already apply to the
        // materials it names.
        shaders().setShaderPath("lc/");
        shaders().setGLSLCompilationCheckFlags(true, true, false);
        shaders().parseAndAnalyzeXML("composer.xml");

        mCamera.SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 1), Vector3<float>(0, 1, 0),
                         Vector3<float>(-1, 0, 0));
        mCamera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
        mCamera.updateMatrices();
        mContext.setCamera(&mCamera);
        mContext.mScene = mScene.get();
        mContext.setContextSize(Wm4::Vector2<int>(kComposerSize, kComposerSize));
        mContext.setViewport(Wm4::Vector2<int>(kComposerSize, kComposerSize), true, Wm4::Vector2<int>(0, 0));

        mVisibility = new ox::oxLightVisibilityPass("LightVisibility");
        mComposer = new oxTestComposerPass;
        ox::oxGenericPassPipeline::Configuration configuration("lighting");
        // The order matters: the composer takes the list of visible lights as its input, so the
        // pass that gathers it has to run before.
        configuration.pushPass(mVisibility);
        configuration.pushPass(mComposer);
        mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
        ASSERT_TRUE(mPipeline->addConfiguration(configuration, false));
        ASSERT_TRUE(mPipeline->activateConfiguration("lighting", true));
        // The plane at view depth 5.
        const Wm4::Vector4<float> clip = Wm4::Vector4<float>(0, 0, 5, 1) * mCamera.getProjection();
        // The perspective division gives a depth from -1 to 1, which is mapped to the 0 to 1 that
        // the depth buffer stores. With the usual GL projection for depths 1 to 100, view depth 5
        // comes to about 0.81.
        mComposer->mSceneDepth = (clip.Z() / clip.W() + 1.0) / 2.0;
    }

    void TearDown() override
    {
        // The pipeline goes before the base fixture: the composer's destructor deletes a GL
        // texture, which needs the context to be alive.
        mPipeline.reset();
        mFiles.reset();
        ox::test::oxTestGLRendererFixture::TearDown();
    }

    ox::oxShaderMgr& shaders() { return *mRenderer->getShaderManager(); }

    // Adds a white light of intensity 0.5 shining down +z without far attenuation, then lets setup
    // change any of it. The returned pointer is for later edits; the light has been handed to its
    // node and is not for the caller to delete.
    ox::oxLight* addLight(ox::oxLight::LightType type, const std::function<void(ox::oxLight&)>& setup)
    {
        auto* light = new ox::oxLight(type);
        light->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
        light->setIntensity(0.5f);
        light->setFarOn(0.0f);
        light->setDirection(Vector3<float>(0, 0, 1));
        setup(*light);
        mScene->attachChild(new ox::oxLightNode(light));
        // Tells the root that its lights changed. Without the flag the next frame could go on with
        // what it derived from the former set.
        mScene->setDirty(0x2, false, false);
        return light;
    }

    void removeLights()
    {
        mScene->removeAllChildren();
        mScene->setDirty(0x2, false, false);
    }

    // One frame; the engine's part of clearing the root's flags afterwards.
    void frame()
    {
        // The flags are cleaned only after the draw has seen them. Cleaning first would hide the
        // changes, and not cleaning would make each later frame look like a changed one.
        mPipeline->draw(&mContext, false);
        mScene->Clean_Flags();
    }

    std::unique_ptr<ox::test::oxTestShaderFiles> mFiles;
    ox::oxCamera mCamera;
    ox::oxPointer<ox::oxScene> mScene = new ox::oxScene;
    std::unique_ptr<ox::oxGenericPassPipeline> mPipeline;
    ox::oxLightVisibilityPass* mVisibility = nullptr;
    oxTestComposerPass* mComposer = nullptr;
};

// Puts the light on the view axis at depth z and bounds its reach. A point light then gets a
// sphere 5 % larger than farEnd: 2.1 for an end of 2.
void placeAt(ox::oxLight& light, float z, float farEnd)
{
    light.setPosition(Vector3<float>(0, 0, z));
    light.setFarOn(1.0f);
    light.setFarAttenuationEnd(farEnd);
}

// One set of lights with the text expected at three pixels. The setups run through addLight, so
// they start from its defaults.
struct ComposerRow {
    const char* name;
    std::vector<std::pair<ox::oxLight::LightType, std::function<void(ox::oxLight&)>>> lights;
    bool clearColor;
    // Accumulated RGBA at the centre pixel, 9 pixels right of it, and a corner.
    const char* centre;
    const char* aside;
    const char* corner;
    const char* stats;
};

} // namespace

TEST_F(GLLightingComposer, LightsShadeTheirVolumesAgainstTheSceneDepth)
{
    // Colour map (1, 0.5, 0.25) times white light of intensity 0.5; the
    // plane at depth 5 shows 5 units each way from its centre.
    const char* lit = "0.50 0.25 0.13 0.50";
    const char* dark = "0.00 0.00 0.00 0.50";
    const auto point = ox::oxLight::LT_POINT;
    const auto spot = ox::oxLight::LT_SPOT;
    const auto directional = ox::oxLight::LT_DIRECTIONAL;
    // The radius of 2.1 decides the point rows. On the plane it covers the centre but not the
    // pixel 2.97 units aside. From depth 2 the sphere ends at 4.1, short of the plane at 5, and
    // from depth 9 it begins at 6.9, beyond it; both leave the plane dark.
    const ComposerRow rows[] = {
        {"point without far attenuation",
         {{point, [](ox::oxLight&) {}}},
         true,
         lit,
         lit,
         lit,
         "Send 0 spots, 1 omni and 0 directional lights"},
        {"the accumulation kept without clear colour",
         {{point, [](ox::oxLight&) {}}},
         false,
         "0.75 0.50 0.38 0.75",
         "0.75 0.50 0.38 0.75",
         "0.75 0.50 0.38 0.75",
         "Send 0 spots, 1 omni and 0 directional lights"},
        {"point sphere of radius 2.1 on the plane",
         {{point, [](ox::oxLight& l) { placeAt(l, 5, 2); }}},
         true,
         lit,
         dark,
         dark,
         "Send 0 spots, 1 omni and 0 directional lights"},
        {"point sphere round the camera, in front of the plane",
         {{point, [](ox::oxLight& l) { placeAt(l, 2, 2); }}},
         true,
         dark,
         dark,
         dark,
         "Send 0 spots, 1 omni and 0 directional lights"},
        {"point sphere behind the plane",
         {{point, [](ox::oxLight& l) { placeAt(l, 9, 2); }}},
         true,
         dark,
         dark,
         dark,
         "Send 0 spots, 1 omni and 0 directional lights"},
        {"spot cone reaching the plane",
         {{spot,
           [](ox::oxLight& l) {
               // Three units before the plane, the cone there is tan(0.5) * 3 = 1.64 wide from its
               // axis, about 1.68 with the margin, so the pixel 2.97 aside stays dark. The colour
               // shows cos(0.5) = 0.88, the inverse exponent 1 / 4 and the direction's z of 1.
               placeAt(l, 2, 10);
               l.setAngle(0.5f);
               l.setExponent(4.0f);
           }}},
         true,
         "0.88 0.25 1.00 0.50",
         dark,
         dark,
         "Send 1 spots, 0 omni and 0 directional lights"},
        {"spot without far attenuation sends its cone too",
         {{spot,
           [](ox::oxLight& l) {
               // No far end means no volume, so the same uniforms appear on the whole screen.
               l.setAngle(0.5f);
               l.setExponent(4.0f);
           }}},
         true,
         "0.88 0.25 1.00 0.50",
         "0.88 0.25 1.00 0.50",
         "0.88 0.25 1.00 0.50",
         "Send 1 spots, 0 omni and 0 directional lights"},
        {"directional with far attenuation over the whole screen, beyond its fall-off",
         {{directional,
           [](ox::oxLight& l) {
               // Position, far end and fall-off are set to values that would confine another kind
               // of light; a directional one must ignore them and reach the corner too.
               placeAt(l, -2, 10);
               l.setFalloff(1.0f);
           }}},
         true,
         lit,
         lit,
         lit,
         "Send 0 spots, 0 omni and 1 directional lights"},
        {"directional with far attenuation and the default fall-off of 0",
         {{directional, [](ox::oxLight& l) { placeAt(l, -2, 10); }}},
         true,
         lit,
         lit,
         lit,
         "Send 0 spots, 0 omni and 1 directional lights"},
        {"lights add up",
         {{directional, [](ox::oxLight&) {}}, {point, [](ox::oxLight& l) { placeAt(l, 5, 2); }}},
         true,
         "1.00 0.50 0.25 0.50",
         lit,
         lit,
         "Send 0 spots, 1 omni and 1 directional lights"},
        {"volumes over the same pixels add up, each marked afresh",
         {{point, [](ox::oxLight& l) { placeAt(l, 5, 2); }},
          {point, [](ox::oxLight& l) { placeAt(l, 5, 2); }},
          {point, [](ox::oxLight& l) { placeAt(l, 5, 2); }}},
         true,
         "1.50 0.75 0.38 0.50",
         dark,
         dark,
         "Send 0 spots, 3 omni and 0 directional lights"},
        {"ambient, off and dark lights are neither drawn nor counted",
         {{ox::oxLight::LT_AMBIENT, [](ox::oxLight&) {}},
          {point, [](ox::oxLight& l) { l.setOn(false); }},
          {point, [](ox::oxLight& l) { l.setIntensity(0.0f); }}},
         true,
         dark,
         dark,
         dark,
         "Send 0 spots, 0 omni and 0 directional lights"},
    };
    // The pixel (16, 16) is centred 0.16 units off the axis on the plane. Nine pixels on it is
    // 2.97, and the corner pixel lies 4.84 out both ways.
    const int c = kComposerSize / 2;
    for (const ComposerRow& row : rows) {
        // Each row starts from an empty scene; lights left from the row before would add to its
        // pixels and its count.
        removeLights();
        for (const auto& [type, setup] : row.lights)
            addLight(type, setup);
        mComposer->mClearColor = row.clearColor;
        frame();
        EXPECT_EQ(mComposer->pixel(c, c), row.centre) << "case " << row.name;
        EXPECT_EQ(mComposer->pixel(c + 9, c), row.aside) << "case " << row.name;
        EXPECT_EQ(mComposer->pixel(0, 0), row.corner) << "case " << row.name;
        // Reading the statistics also resets them, which the next line confirms. A further call
        // ahead of this one would therefore swallow the counts.
        EXPECT_EQ(mComposer->getStats(), row.stats) << "case " << row.name;
        EXPECT_EQ(mComposer->getStats(), "Send 0 spots, 0 omni and 0 directional lights") << "reset";
    }
    // What all the rows together leave behind: depth test, culling and depth writes on, blending
    // and stencil test off.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    // Later clears of the stencil go through its write mask.
    GLint stencilWrites = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilWrites);
    // Only the low 8 bits are compared, as the stencil has no more.
    EXPECT_EQ(stencilWrites & 0xFF, 0xFF);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Over a layer marked in the stencil, every light shades the layer's pixels
// as it would without the mark, and none of the others; the mark outlives
// the volumes counted in the bits beside it.
TEST_F(GLLightingComposer, LightsOverAMarkedLayerShadeOnlyItsPixels)
{
    const char* lit = "0.50 0.25 0.13 0.50";
    const char* dark = "0.00 0.00 0.00 0.50";
    struct Row {
        const char* name;
        int lights;
        bool volume;
        const char* inLayer;
    };
    const Row rows[] = {
        {"a light over the whole screen", 1, false, lit},
        {"one volume", 1, true, lit},
        {"volumes over the same pixels, each marked afresh", 3, true, "1.50 0.75 0.38 0.50"},
    };
    const int c = kComposerSize / 2;
    // The top bit of the stencil marks the layer and leaves the lower seven for counting volumes.
    mComposer->mLayerBit = 0x80;
    for (const Row& row : rows) {
        removeLights();
        for (int i = 0; i < row.lights; ++i)
            addLight(ox::oxLight::LT_POINT, [&](ox::oxLight& l) {
                // The far end bounds the light to a sphere; without it the light covers the screen
                // and needs no counting.
                if (row.volume)
                    placeAt(l, 5, 2);
            });
        frame();
        // Both pixels lie well inside the sphere of radius 2.1, at 0.78 units to the left and 1.09
        // to the right of the axis. Only the layer, which ends at column 16, can make them differ.
        EXPECT_EQ(mComposer->pixel(c - 3, c), row.inLayer) << "case " << row.name;
        EXPECT_EQ(mComposer->pixel(c + 3, c), dark) << "case " << row.name;
        EXPECT_TRUE(mComposer->mLayerBitKept) << "case " << row.name;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The stencil is cleared only for lights drawn through their volume: one
// left marked by what came before still marks nothing of the next volume.
TEST_F(GLLightingComposer, AVolumeLightClearsTheStencilLeftMarkedBefore)
{
    addLight(ox::oxLight::LT_POINT, [](ox::oxLight& l) { placeAt(l, 5, 2); });
    mComposer->mClearColor = true;
    // The first frame sets up the framebuffer descriptions, without which the stencil could not be
    // marked from out here.
    frame();
    mComposer->getAccumLightingFBO()->bindFBO(false, 0);
    // Marks every pixel as if a volume had covered it. With mLayerBit at 0 run() does not clear
    // the stencil, so it is left to the composer to do so; otherwise the pixel outside the sphere
    // would be lit as well.
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    mComposer->getAccumLightingFBO()->unbindFBO();
    frame();
    const int c = kComposerSize / 2;
    EXPECT_EQ(mComposer->pixel(c, c), "0.50 0.25 0.13 0.50");
    EXPECT_EQ(mComposer->pixel(c + 9, c), "0.00 0.00 0.00 0.50") << "outside the sphere";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLLightingComposer, NoLightsIsRecordedOnceAndTouchesNoState)
{
    ox::test::oxTestLogCapture log;
    // The flag is static and outlives a test, so an earlier one in the same process may have used
    // up the single message. The expected count depends on that.
    const bool before = ox::oxOpenGLPassLightingComposer::HasWarnedNoLights();
    // The opposite of the state the composer leaves after drawing lights, so any touch by the two
    // empty frames would show.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    frame();
    frame();
    EXPECT_EQ(log.count("Warning : no lights in frustum"), before ? 0 : 1);
    for (const auto& record : log.records())
        if (record.text == "Warning : no lights in frustum") {
            EXPECT_EQ(record.type, ox::oxLogType::DEBUG);
            EXPECT_EQ(record.category, "");
        }
    EXPECT_TRUE(ox::oxOpenGLPassLightingComposer::HasWarnedNoLights());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Undoes the settings made above, since the composer was expected not to.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    EXPECT_EQ(mComposer->getStats(), "Send 0 spots, 0 omni and 0 directional lights");
}

TEST_F(GLLightingComposer, VariantsStayUntilLightsOrLightingDataChange)
{
    ox::oxLight* light = addLight(ox::oxLight::LT_POINT, [](ox::oxLight&) {});
    frame();
    // The first frame has no earlier text to match, so it counts as a change.
    EXPECT_TRUE(mComposer->mTextChanged);
    ox::oxShader* variant = shaders().getLightBasedShader(light, false, nullptr, &mComposer->getLightingData());
    ASSERT_NE(variant, nullptr);
    // The name joins material, light properties, lighting model and the channel with its
    // components. Later checks look up variants by names built the same way.
    EXPECT_EQ(variant->getShaderName(), "point_DiffuseUsed_SpecularUsedPHONGColorrgb");
    const std::size_t shaderCount = shaders().getShaderMap().size();

    // A second frame of an unchanged scene compiles nothing.
    frame();
    EXPECT_FALSE(mComposer->mTextChanged);
    EXPECT_EQ(shaders().getShaderMap().size(), shaderCount);

    // A light edit the root is not told of keeps the cached variant; bits
    // 0x2 or 0x20 on the root, or new lighting-data text, drop it.
    auto cached = [&] { return shaders().getLightBasedShader(light, false, nullptr, &mComposer->getLightingData()); };
    // Changes the light without marking the root, so the variant with specular must stay in use.
    light->setSpecularUsed(false);
    frame();
    EXPECT_EQ(cached(), variant);
    mScene->setDirty(0x2, false, false);
    frame();
    // Checked for null first: the comparison below would also hold if both sides were null.
    ASSERT_NE(shaders().get("point_DiffuseUsedPHONGColorrgb"), nullptr);
    EXPECT_EQ(cached(), shaders().get("point_DiffuseUsedPHONGColorrgb"));
    // The same again in the other direction: the edit alone keeps the variant without specular,
    // and bit 0x20 then brings back the very shader object from the start.
    light->setSpecularUsed(true);
    frame();
    EXPECT_EQ(cached(), shaders().get("point_DiffuseUsedPHONGColorrgb"));
    mScene->setDirty(0x20, false, false);
    frame();
    EXPECT_EQ(cached(), variant) << "the variant of that name is used again";
    // Taken just before the channel changes, so that exactly one new variant can be counted.
    const std::size_t before = shaders().getShaderMap().size();
    mComposer->mChannel = "Specular";
    frame();
    EXPECT_TRUE(mComposer->mTextChanged);
    EXPECT_EQ(shaders().getShaderMap().size(), before + 1);
    EXPECT_EQ(cached(), shaders().get("point_DiffuseUsed_SpecularUsedPHONGSpecularrgb"));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The stencil cone has 20 flat sides: between its corners it must still
// enclose the light's cone. A spot one unit before the camera shines down +z
// onto the plane 4 units away; the pixel centred at (2.96875, 0.46875) on the
// plane lies 9 degrees round from a corner of the polygon, where its sides
// come closest to the axis, and 0.1 % inside the light's cone. The fixture's
// light program lights every pixel the stencil lets through.
TEST_F(GLLightingComposer, SpotVolumeEnclosesTheConeBetweenThePolygonCorners)
{
    // About 3.0055 units from the axis. The light's cone is made 0.1 % wider, 3.0085 at the plane.
    const float radius = std::hypot(2.96875f, 0.46875f);
    // Unwidened, the polygon's sides would come as close as 3.0085 * cos(9 degrees) = 2.97 and
    // miss the pixel. The 1 % margin alone brings them to 3.001, still short of 3.0055; dividing
    // by the cosine as well moves them out to 3.039 and the corners to 3.077.
    const float angle = std::atan(radius / 0.999f / 4.0f);
    addLight(ox::oxLight::LT_SPOT, [angle](ox::oxLight& l) {
        placeAt(l, 1, 10);
        l.setAngle(angle);
    });
    frame();
    // Only dark or not dark is compared, because the spot variant outputs its uniforms. Corners
    // lie 18 degrees apart, so a quarter turn maps corner onto corner, and the mirrored and turned
    // pixels test the same gap on other sides.
    const char* dark = "0.00 0.00 0.00 0.50";
    // 32 pixels over 10 units: pixel 6 is centred 2.96875 from the axis, 17
    // and 14 0.46875 to either side.
    for (const auto& [x, y] : {std::pair{6, 17}, {25, 17}, {6, 14}, {25, 14}, {17, 6}, {14, 25}})
        EXPECT_NE(mComposer->pixel(x, y), dark) << "pixel " << x << "," << y << " inside the cone";
    // 3.29 from the axis, beyond the polygon's corners: the volume still
    // bounds the light.
    EXPECT_EQ(mComposer->pixel(26, 16), dark);
    // The axis itself must be lit too, so a volume reduced to its rim would not pass.
    EXPECT_NE(mComposer->pixel(16, 16), dark);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A fresh context starts with the depth test off: the composer marks its
// volumes with it on all the same, and leaves it on.
TEST_F(GLLightingComposer, VolumesAreMarkedAgainstTheDepthWhateverTheCallerLeft)
{
    addLight(ox::oxLight::LT_POINT, [](ox::oxLight& l) { placeAt(l, 5, 2); });
    // With the test disabled GL lets every fragment pass, so the plane's depth could not tell
    // which pixels lie inside the sphere. The composer has to switch it on before marking.
    glDisable(GL_DEPTH_TEST);
    frame();
    const int c = kComposerSize / 2;
    EXPECT_EQ(mComposer->pixel(c, c), "0.50 0.25 0.13 0.50");
    EXPECT_EQ(mComposer->pixel(0, 0), "0.00 0.00 0.00 0.50");
    // Unlike a frame without lights, one that draws a volume does change this state for the
    // caller.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
