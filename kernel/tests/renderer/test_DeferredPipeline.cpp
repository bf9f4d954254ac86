#include "kydDeferredFrameFixture.h"

#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/clipSectionFaces.h"
#include "kernel/cutplanes/ClipPlaneData.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/passes/BRDFPass.h"
#include "kernel/passes/BatchRenderContext.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPackedMeshes.h"
#include "kernel/passes/oxCopyDepthBufferPass.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/passes/oxGLFillGBufferPass.h"
#include "kernel/passes/oxGLLayerBlendPass.h"
#include "kernel/passes/oxGhostPostProcessPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/selection/AddRendererMetadataVisitor.h"
#include "kernel/selection/oxDMSelection.h"

#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/fx/EdgeHighlightPass.h"
#include "rendering/passes/oxOpenGLPassBRDF.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/lights/oxDisplayTone.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;

// What the screen shows of a lit colour: the display tone, whose levels its
// own test pins; the engine's shader holds the same curve in GLSL.
std::array<float, 3> onScreen(float r, float g, float b)
{
    ox::applyDisplayTone(r, g, b);
    return {r, g, b};
}

std::array<float, 3> onScreen(const std::array<float, 4>& lit)
{
    return onScreen(lit[0], lit[1], lit[2]);
}

class GLDeferredPipeline : public GLDeferredFrameTest {
protected:
    oxGLLayerBlendPass* blendPass()
    {
        return dynamic_cast<oxGLLayerBlendPass*>(pass("kyd::oxGLLayerBlendPass", kMainPipeName));
    }
    // Whether the face turned to the eye of a red cube of half-size 1.5 at
    // the origin shows lit in its own red.
    static bool frontFaceLitRed(const std::vector<uint8_t>& image)
    {
        if (image.empty())
            return false;
        const std::array<int, 4> face = pixel(image, project(Vec3(0.0f, 0.0f, 1.5f)));
        return face[0] > 2 * std::max(face[1], face[2]);
    }
    // A whole frame and the quiet one after it, drawn from the batch table:
    // the still picture a moving camera's frames are compared with.
    void stillTablePicture(std::vector<uint8_t>& still)
    {
        frame();
        quietFrame();
        ASSERT_NE(batchBuilder(), nullptr);
        ASSERT_TRUE(batchBuilder()->isTableMode());
        still = picture();
        ASSERT_FALSE(still.empty());
    }
    // The camera at `at`, looking at the origin with the world's up.
    void lookAtOriginFrom(const Vec3& at)
    {
        Vec3 direction = Vec3(0.0f, 0.0f, 0.0f) - at;
        direction.Normalize();
        const Vec3 right = direction.UnitCross(Vec3(0.0f, 1.0f, 0.0f));
        mCamera->SetFrame(at, direction, right.Cross(direction), right);
        mCamera->updateMatrices();
        mCameraNode->SetCamera(mCamera.get());
    }
    // The viewer's default lights, hung for a model around the origin.
    void useDefaultLights()
    {
        Wm4::Box3<float> box;
        box.Center = Vec3::ZERO;
        renderer().updateDefaultLights(box);
    }
    // A count of the last frame's opaque batches, added up.
    std::size_t opaqueBatchSum(std::size_t (BatchRenderContext::*count)() const)
    {
        std::size_t sum = 0;
        const ox::oxBatchContexts& opaque = batchBuilder()->getBatches(0);
        for (uint64_t b = 0; b < opaque.mUsed; ++b)
            sum += (static_cast<const BatchRenderContext*>(opaque.mBatches[b])->*count)();
        return sum;
    }
    // A pass, run once the lit picture is registered, that keeps the opaque
    // layer's lit picture.
    TextureSnapshotPass* snapshotOfLitPicture()
    {
        auto* snapshot = new TextureSnapshotPass;
        snapshot->watch(kOpaqueTextureName, LitPictureDescription(kWidth, kHeight));
        runAfter("kyd::kydOutTextureRegisterPass", kMainPipeName, snapshot);
        return snapshot;
    }
};

TEST_F(GLDeferredPipeline, DeferredEngineRunsTheMainConfigurationInOrder)
{
    EXPECT_EQ(renderer().getEngineType(), oxDMRenderer::DeferredEngine);
    const ox::oxGenericPassPipeline::Configuration* standard = pipeline().getConfiguration("standard");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->getDescription(), "deferred rendering");
    EXPECT_TRUE(standard->compiled) << "every required variable has a producer before it";
    EXPECT_EQ(pipeline().getActiveConfiguration(), "standard");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ox::oxOpenGLPassCreateGBuffer", kMainPipeName},
        {"kyd::oxGLCapturePass", kMainPipeName},
        {"kyd::kydPulseFramePass", kMainPipeName},
        {"ox::oxLightVisibilityPass", kMainPipeName},
        {"kyd::IPCOcclusionPass", kMainPipeName},
        {"kyd::oxGLBuildBatchesPass", kMainPipeName},
        {"kyd::oxGLFillGBufferPass", kMainPipeName},
        {"kyd::BRDFPass", kMainPipeName},
        {"kyd::kydKeptLightingPass", kMainPipeName},
        {"ox::FX::EdgeHighlightPass", kMainPipeName},
        {"kyd::kydOutTextureRegisterPass", kMainPipeName},
        {"kyd::oxGLRasterPickingPass", kMainPipeName},
        {"kyd::oxCopyDepthBufferPass", kMainPipeName},
        {"kyd::oxGLFillGBufferPass", kGhostPipeName},
        {"kyd::oxGhostPostProcessPass", kGhostPipeName},
        {"kyd::oxGLLayerBlendPass", kMainPipeName},
        {"kyd::kydHighlightNarrowingPass", kMainPipeName},
        {"ox::FX::SmoothAAPass", kMainPipeName},
        {"ox::ox2DPrimitivesPass", kMainPipeName},
        {"kyd::kydKeptPicturePass", kMainPipeName},
    };
    ASSERT_EQ(standard->passes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(standard->passes[i]->getTypeName(), expected[i].first) << "run position " << i + 1;
        EXPECT_EQ(standard->passes[i]->getApplicationName(), expected[i].second) << "run position " << i + 1;
    }
    auto* opaqueFill = dynamic_cast<oxGLFillGBufferPass*>(standard->passes[6]);
    auto* ghostFill = dynamic_cast<oxGLFillGBufferPass*>(standard->passes[13]);
    ASSERT_TRUE(opaqueFill && ghostFill);
    EXPECT_EQ(opaqueFill->getBatchListName(), kOpaqueBatchesName);
    EXPECT_FALSE(opaqueFill->isGhostLayer());
    EXPECT_EQ(ghostFill->getBatchListName(), kGhostBatchesName);
    EXPECT_TRUE(ghostFill->isGhostLayer());
    auto* lighting = dynamic_cast<ox::oxOpenGLPassBRDF*>(standard->passes[7]);
    auto* ghostLighting = dynamic_cast<oxGhostPostProcessPass*>(standard->passes[14]);
    ASSERT_TRUE(lighting && ghostLighting);
    EXPECT_EQ(lighting->getEnvironmentMapDirectory(), ghostLighting->getEnvironmentMapDirectory())
        << "one environment-map folder for every lighting pass";
    EXPECT_EQ(lighting->getPositionsTextureName(), "RECONSTRUCTED_DEPTH");
    EXPECT_EQ(ghostLighting->getOutputName(), kGhostTextureName);
    EXPECT_FLOAT_EQ(dynamic_cast<oxGLLayerBlendPass*>(standard->passes[15])->getLerpFactor(), 0.5f);
    EXPECT_FALSE(standard->passes[17]->isEnabled()) << "no anti-aliasing unless the settings ask for it";
    EXPECT_FALSE(standard->passes[9]->isEnabled()) << "no outline unless the settings ask for it";
    renderer().setFXAAEnabled(true);
    EXPECT_TRUE(standard->passes[17]->isEnabled());
}

TEST_F(GLDeferredPipeline, AConfigurationThatDoesNotCompileFailsTheStart)
{
    // A pass whose required input nobody declares: the configuration cannot
    // compile, and the renderer says so instead of drawing nothing.
    class Orphan : public ox::oxOpenGLPass {
    public:
        Orphan() : oxOpenGLPass("orphan") {}
        void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override
        {
            ox::oxGenericPassPipeline::ResolveInputVariable("NobodyDeclaresThis", "bool",
                                                            reinterpret_cast<void**>(&mInput), context, false);
        }
        void run() override {}
        bool* mInput = nullptr;
    };
    ox::oxGenericPassPipeline::Configuration broken("standard", "deferred rendering");
    broken.pushPass(new Orphan);
    ox::oxGenericPassPipeline& enginePipeline = pipeline();
    enginePipeline.clearPasses();
    ASSERT_TRUE(enginePipeline.addConfiguration(broken, false));
    ox::oxStatisticsCollector statistics;
    EXPECT_FALSE(renderer().instanciatePipeline(&statistics, mApplication.get()));
    enginePipeline.setStatisticsCollector(nullptr);
}

TEST_F(GLDeferredPipeline, ASelectedItemWritesThePulsingHighlightIntoTheGBuffer)
{
    cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kGreen, CubeSelected);
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGBufferColorName, GBufferColourDescription());
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, snapshot);
    frame();
    const float pulse = mMaterials->getPulse();
    const std::array<int, 2> centre = project(Vec3(0.3f, 0.2f, 1.5f));
    const std::array<float, 4> colour = snapshot->at(kGBufferColorName, centre[0], centre[1]);
    const float scale = 0.5f + 0.5f * pulse;
    EXPECT_NEAR(colour[0], 1.0f * scale, 2e-3f);
    EXPECT_NEAR(colour[1], 0.7f * scale, 2e-3f);
    EXPECT_NEAR(colour[2], 0.0f, 2e-3f);
    const std::array<float, 4> outside = snapshot->at(kGBufferColorName, 1, 1);
    EXPECT_NEAR(outside[2], 1.0f, 1e-3f) << "cleared to the background colour";
}

// The pixels of a picture that differ from another's by more than 2 in
// some channel, outside the given screen boxes (x0, y0, x1, y1).
int changedOutside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                   const std::vector<std::array<int, 4>>& boxes, int width)
{
    int changed = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        const int x = int(i / 4) % width;
        const int y = int(i / 4) / width;
        const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const std::array<int, 4>& box) {
            return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
        });
        bool differs = false;
        for (std::size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(a[i + c]) - int(b[i + c])) > 2;
        changed += differs && !inside ? 1 : 0;
    }
    return changed;
}

TEST_F(GLDeferredPipeline, InstancesSelectedThroughTheSelectionModelAreDrawnHighlightedUntilCleared)
{
    // Instance 1 is a cube; instance 3 a group selected as a whole, whose
    // cube (4) carries no selected state of its own; instance 2 stays out.
    mMaterials->setPulseEnabled(false);
    const float half = 1.0f;
    const Vec3 left(-3.5f, 0.0f, 0.0f);
    const Vec3 middle(0.0f, 0.0f, 0.0f);
    const Vec3 right(3.5f, 0.0f, 0.0f);
    cube(left, half, kGreen, CubePlain, 1);
    ox::oxPointer<ox::oxNode> group = new ox::oxNode;
    auto* groupState = new RendererMetaData;
    groupState->setInstanceId(oxDMInstanceId(3));
    group->setMetadata(groupState);
    mModels->attachChild(group.get());
    cube(middle, half, kGreen, CubePlain, 4, group.get());
    cube(right, half, kGreen, CubePlain, 2);
    renderer().getScene()->UpdateGS(true);
    frame();
    const std::vector<uint8_t> plain = picture();
    ASSERT_FALSE(plain.empty());

    oxDMSelection& selection = mApplication->editSelection();
    selection.setSelectionInstances({oxDMInstanceId(1), oxDMInstanceId(3)}, Qt::NoModifier, true, false);
    ASSERT_EQ(selection.getInstances(), (std::vector<oxDMInstanceId>{oxDMInstanceId(1), oxDMInstanceId(3)}));
    quietFrame();
    const std::vector<uint8_t> selected = picture();
    selection.clearSelection();
    quietFrame();
    const std::vector<uint8_t> cleared = picture();
    ASSERT_EQ(selected.size(), plain.size());
    ASSERT_EQ(cleared.size(), plain.size());

    // The front faces' centres: green before, the orange highlight once
    // selected, green again after the clear.
    for (const Vec3& centre : {left, middle}) {
        const std::array<int, 2> at = project(centre + Vec3(0.2f, 0.1f, half));
        const std::array<int, 4> before = pixel(plain, at);
        const std::array<int, 4> lit = pixel(selected, at);
        EXPECT_GT(before[1], before[0] + 60) << "green before, at x " << at[0];
        // Lit head-on by both lights from the viewer's side on top of its
        // own glow, the orange may reach the top in green as well as red.
        EXPECT_GE(lit[0], lit[1]) << "highlighted, at x " << at[0];
        EXPECT_GT(lit[1], lit[2] + 40) << "highlighted, at x " << at[0];
        EXPECT_GT(lit[0], before[0] + 60) << "highlighted, at x " << at[0];
        EXPECT_EQ(pixel(cleared, at), before) << "restored, at x " << at[0];
    }
    // Nothing else moves: the unselected cube and the background stay as
    // they were, and the clear gives the first picture back.
    std::vector<std::array<int, 4>> boxes;
    for (const Vec3& centre : {left, middle}) {
        std::array<int, 4> box{kWidth, kHeight, 0, 0};
        for (const float z : {-half, half}) {
            const std::array<int, 2> low = project(centre + Vec3(-half, -half, z));
            const std::array<int, 2> high = project(centre + Vec3(half, half, z));
            box = {std::min(box[0], low[0] - 2), std::min(box[1], low[1] - 2), std::max(box[2], high[0] + 2),
                   std::max(box[3], high[1] + 2)};
        }
        boxes.push_back(box);
    }
    EXPECT_EQ(changedOutside(plain, selected, boxes, kWidth), 0);
    EXPECT_EQ(changedOutside(plain, cleared, {}, kWidth), 0);
}

TEST_F(GLDeferredPipeline, AGhostInFrontMixesWithHalfItsAlphaAndOneBehindDoesNotShow)
{
    // A wide red wall; a ghost cube in front of its left part, one behind
    // its right part.
    cube(Vec3(0.0f, 0.0f, 0.0f), 3.0f, kRed);
    cube(Vec3(-1.5f, 0.0f, 4.0f), 0.6f, kGreen, CubeGhosted);
    cube(Vec3(1.5f, 0.0f, -5.0f), 0.6f, kGreen, CubeGhosted);
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kOpaqueTextureName, LitPictureDescription(kWidth, kHeight));
    snapshot->watch(kGhostTextureName, GhostPictureDescription(kWidth, kHeight));
    runAfter("kyd::oxGhostPostProcessPass", kGhostPipeName, snapshot);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    auto* blend = blendPass();
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->wasBlending());

    const std::array<int, 2> front = project(Vec3(-1.5f, 0.1f, 4.6f));
    const std::array<float, 4> opaque = snapshot->at(kOpaqueTextureName, front[0], front[1]);
    const std::array<float, 4> ghost = snapshot->at(kGhostTextureName, front[0], front[1]);
    // The blend's formula with an opaque alpha of 1: ghost weight
    // alpha x (1 - 0.5), the opaque colour as the screen shows it the rest
    // (the ghost layer's 8-bit picture is shown as it is).
    const float g = ghost[3] * 0.5f;
    ASSERT_GT(g, 0.05f) << "the ghost layer is lit where the ghost is";
    const std::array<int, 4> mixed = pixel(image, front);
    const std::array<float, 3> under = onScreen(opaque);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mixed[size_t(c)] / 255.0f, ghost[size_t(c)] * g + under[size_t(c)] * (1.0f - g), 3.0f / 255.0f)
            << "channel " << c;

    const std::array<int, 2> behind = project(Vec3(1.5f, 0.1f, 3.0f));
    const std::array<float, 4> wall = snapshot->at(kOpaqueTextureName, behind[0], behind[1]);
    const std::array<int, 4> shown = pixel(image, behind);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(shown[size_t(c)] / 255.0f, onScreen(wall)[size_t(c)], 2.0f / 255.0f)
            << "the wall alone, channel " << c;
}

// Where no opaque surface lies the blend gives the background colour, and a
// ghost there is mixed over that colour as over an opaque picture; with no
// opaque surface at all the ghost alone puts a surface in the scene depth.
TEST_F(GLDeferredPipeline, AGhostOverTheBackgroundMixesWithTheBackgroundColour)
{
    cube(Vec3(-2.0f, 0.0f, 0.0f), 0.8f, kGreen, CubeGhosted);
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGhostTextureName, GhostPictureDescription(kWidth, kHeight));
    runAfter("kyd::oxGhostPostProcessPass", kGhostPipeName, snapshot);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    auto* blend = blendPass();
    ASSERT_NE(blend, nullptr);
    ASSERT_TRUE(blend->wasBlending());

    const std::array<int, 2> ghostPixel = project(Vec3(-2.0f, 0.1f, 0.8f));
    const std::array<float, 4> ghost = snapshot->at(kGhostTextureName, ghostPixel[0], ghostPixel[1]);
    const float g = ghost[3] * 0.5f;
    ASSERT_GT(g, 0.05f) << "the ghost layer is lit where the ghost is";
    const Wm4::ColorRGBA& background = context().getClearColor();
    const std::array<int, 4> mixed = pixel(image, ghostPixel);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mixed[size_t(c)] / 255.0f, ghost[size_t(c)] * g + background[c] * (1.0f - g), 3.0f / 255.0f)
            << "channel " << c;
    EXPECT_TRUE(isBackground(pixel(image, project(Vec3(0.0f, 2.5f, 0.0f)))));
}

// A far wall, where the opaque depth's copy rounded a step off, once took
// the ghost layer's empty pixels for ghosts in front of it: washed out, see
// through, in streaks.
TEST_F(GLDeferredPipeline, AGhostChangesNoPixelOutsideItsOwnOutline)
{
    cube(Vec3(0.0f, 0.0f, -25.0f), 12.0f, kRed);
    // The picture the opaque layer alone gives, background included: the
    // opaque layer's own image is not drawn where the background shows.
    frame();
    const std::vector<uint8_t> opaqueImage = picture();
    ASSERT_FALSE(opaqueImage.empty());
    cube(Vec3(-1.0f, 0.0f, 0.0f), 0.5f, kGreen, CubeGhosted);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    auto* blend = blendPass();
    ASSERT_NE(blend, nullptr);
    ASSERT_TRUE(blend->wasBlending());

    // The ghost cube's outline on the screen, a pixel wider all round.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const std::array<int, 2> at =
            project(Vec3(corner & 1 ? -0.5f : -1.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f));
        left = std::min(left, at[0] - 1);
        right = std::max(right, at[0] + 1);
        top = std::min(top, at[1] - 1);
        bottom = std::max(bottom, at[1] + 1);
    }
    int changed = 0, mixed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<int, 4> opaque = pixel(opaqueImage, {x, y});
            const std::array<int, 4> shown = pixel(image, {x, y});
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(shown[size_t(c)] - opaque[size_t(c)]) <= 2;
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            changed += !inside && !same ? 1 : 0;
            mixed += inside && !same ? 1 : 0;
        }
    EXPECT_EQ(changed, 0) << "pixels outside the ghost differ from the opaque picture";
    EXPECT_GT(mixed, 20) << "the ghost itself shows";
}

// The layer blend puts the background colour wherever the scene depth is
// clear, so the main configuration's lighting and edges leave those pixels
// alone; drawing them as well must not change a pixel of the picture, with
// edges, anti-aliasing, a ghost and the default lights.
TEST_F(GLDeferredPipeline, LightingAndEdgesSkipTheBackgroundWithoutChangingThePicture)
{
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed);
    cube(Vec3(-2.5f, 0.5f, 1.0f), 0.5f, kGreen, CubeGhosted);
    useDefaultLights();
    auto* lighting = dynamic_cast<ox::oxOpenGLPassBRDF*>(pass("kyd::BRDFPass", kMainPipeName));
    auto* edges = dynamic_cast<ox::FX::EdgeHighlightPass*>(pass("ox::FX::EdgeHighlightPass", kMainPipeName));
    ASSERT_NE(lighting, nullptr);
    ASSERT_NE(edges, nullptr);
    EXPECT_FALSE(lighting->isBackgroundDrawn());
    EXPECT_FALSE(edges->isBackgroundDrawn());
    frame();
    const std::vector<uint8_t> skipped = picture();
    lighting->setBackgroundDrawn(true);
    edges->setBackgroundDrawn(true);
    frame();
    const std::vector<uint8_t> drawn = picture();
    ASSERT_FALSE(drawn.empty());
    int background = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            background += isBackground(pixel(drawn, {x, y})) ? 1 : 0;
    EXPECT_GT(background, kWidth * kHeight / 10) << "the background shows";
    EXPECT_LT(background, kWidth * kHeight * 9 / 10) << "the cubes show";
    EXPECT_TRUE(skipped == drawn) << "the pictures differ";
}

// A frame whose scene depth holds no surface skips the positions, the
// lighting and the edges that would draw on surfaces only: it must still show
// the background alone, leave nothing behind for the next frame with a
// model, and a G-buffer kept from a frame with surfaces is not empty.
TEST_F(GLDeferredPipeline, AFrameWithoutSurfacesShowsTheBackgroundAndChangesNoOtherFrame)
{
    bool clean = true;
    ASSERT_TRUE(pipeline().declareGlobalVariable("CleanGBuffer", "bool", &clean, nullptr));
    // A configuration compiled anew resolves the variable.
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, new TextureSnapshotPass);
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    const ox::oxPointer<ox::oxGeometry> red(cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed));
    frame();
    EXPECT_FALSE(context().mSceneDepthEmpty);
    const std::vector<uint8_t> withCube = picture();
    ASSERT_TRUE(frontFaceLitRed(withCube)) << "the cube is lit in its own red";

    (void)mModels->removeChild(red.get());
    renderer().getScene()->UpdateGS(true);
    frame();
    EXPECT_TRUE(context().mSceneDepthEmpty) << "the passes know the depth is clear";
    const std::vector<uint8_t> empty = picture();
    ASSERT_EQ(empty.size(), withCube.size());
    int notBackground = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            notBackground += isBackground(pixel(empty, {x, y})) ? 0 : 1;
    EXPECT_EQ(notBackground, 0);

    mModels->attachChild(red.get());
    renderer().getScene()->UpdateGS(true);
    frame();
    EXPECT_TRUE(picture() == withCube) << "the cube after an empty frame";

    // The G-buffer of the cube's frame, kept while nothing is drawn into it,
    // is lit as it was.
    frame();
    (void)mModels->removeChild(red.get());
    renderer().getScene()->UpdateGS(true);
    clean = false;
    drawFrame();
    EXPECT_FALSE(context().mSceneDepthEmpty);
    EXPECT_TRUE(picture() == withCube) << "the kept G-buffer";
}

// The empty view's frames build neither the lighting's, the edges' nor the
// smoothing's programs and targets: the first frame with a surface after
// them makes them and must show the picture every later frame shows.
TEST_F(GLDeferredPipeline, TheFirstFrameWithASurfaceAfterOnlyEmptyFramesIsDrawnInFull)
{
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    for (int empty = 0; empty < 2; ++empty) {
        frame();
        EXPECT_TRUE(context().mSceneDepthEmpty);
    }
    const std::vector<uint8_t> background = picture();
    ASSERT_FALSE(background.empty());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_TRUE(isBackground(pixel(background, {x, y}))) << x << "," << y;

    const ox::oxPointer<ox::oxGeometry> red(cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed));
    frame();
    const std::vector<uint8_t> first = picture();
    frame();
    const std::vector<uint8_t> later = picture();
    ASSERT_EQ(first.size(), later.size());
    EXPECT_TRUE(frontFaceLitRed(first)) << "the cube is lit in its own red";
    EXPECT_TRUE(first == later) << "the first frame with the cube differs from the next";
}

// The draws an empty view skips, made ahead of a model while its file is
// read: the view keeps its picture, the programs of the passes over surfaces
// are built, and the model's frame that follows is drawn as ever.
TEST_F(GLDeferredPipeline, SurfaceDrawsMadeAheadKeepTheEmptyPictureAndBuildThePassesPrograms)
{
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    frame();
    ASSERT_TRUE(context().mSceneDepthEmpty);
    const std::vector<uint8_t> empty = picture();
    ASSERT_FALSE(empty.empty());
    ox::oxShaderMgr& shaders = *ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager();
    const std::size_t waiting = shaders.getPendingShaderNames().size();

    engine().prepareSurfaceDraws();
    EXPECT_TRUE(picture() == empty) << "the view's picture changed";
    const std::size_t stillWaiting = shaders.getPendingShaderNames().size();
    EXPECT_LT(stillWaiting, waiting) << "no program was built ahead";
    engine().prepareSurfaceDraws();
    EXPECT_EQ(shaders.getPendingShaderNames().size(), stillWaiting);

    const ox::oxPointer<ox::oxGeometry> red(cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed));
    frame();
    EXPECT_FALSE(context().mSceneDepthEmpty);
    EXPECT_TRUE(frontFaceLitRed(picture())) << "the cube is lit in its own red";
}

// An empty view that rests draws the passes over surfaces ahead once, as a
// read would, before it gives its targets back: the first frame of a model
// then builds none of their programs. The rest keeps the empty picture and no
// target of the positions, and the view still counts as having drawn no
// surface.
TEST_F(GLDeferredPipeline, AnEmptyViewAtRestBuildsTheSurfacePassesOnceAndKeepsNoneOfTheirTargets)
{
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    frame();
    ASSERT_TRUE(context().mSceneDepthEmpty);
    const std::vector<uint8_t> empty = picture();
    ox::oxShaderMgr& shaders = *ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager();
    const std::size_t waiting = shaders.getPendingShaderNames().size();
    ox::TextureManager& pool = *ox::oxOpenGLEngine::GetGLRenderer()->getTextureManager();
    const auto positionsKept = [&pool] {
        const ox::TextureDescriptor positions(ox::TM_STATIC, kWidth, kHeight, true, GL_TEXTURE_2D, GL_RGB32F, GL_RGB,
                                              GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
        return pool.tryRequestNamedTexture(ox::kReconstructedDepthName, positions).isValid();
    };
    // As in a view: nothing is drawn again until the last frame was shown.
    const auto rest = [this] {
        engine().setComputeFrameOnlyIfPreviousWasConsumed(true);
        engine().updateEngine();
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
        engine().updateEngine();
        engine().setComputeFrameOnlyIfPreviousWasConsumed(false);
    };

    rest();
    const std::size_t stillWaiting = shaders.getPendingShaderNames().size();
    EXPECT_LT(stillWaiting, waiting) << "no program was built at rest";
    EXPECT_TRUE(picture() == empty) << "the view's picture changed";
    EXPECT_TRUE(context().mSceneDepthEmpty) << "the rest drew no frame with a surface";
    EXPECT_FALSE(positionsKept()) << "the positions' target outlived the rest";

    frame();
    const std::size_t beforeSecondRest = shaders.getPendingShaderNames().size();
    rest();
    EXPECT_EQ(shaders.getPendingShaderNames().size(), beforeSecondRest) << "a second rest drew ahead again";

    const ox::oxPointer<ox::oxGeometry> red(cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed));
    frame();
    EXPECT_TRUE(frontFaceLitRed(picture())) << "the cube is lit in its own red";
}

// Run right after the opaque fill: notes the rectangle it found and, when
// asked, forgets it, so that the passes after it draw over the whole view.
class SurfaceRectangleProbe : public ox::oxOpenGLPass {
public:
    SurfaceRectangleProbe() : oxOpenGLPass("surface rectangle probe") {}
    void run() override
    {
        ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
        known = context->mSurfaceRectangleKnown;
        rectangle = context->mSurfaceRectangle;
        if (forget)
            context->mSurfaceRectangleKnown = false;
    }
    bool forget = false;
    bool known = false;
    ox::oxSurfaceRectangle rectangle;
};

// The passes that draw in front of surfaces only are cut to the rectangle of
// the surfaces: the picture is the one drawn over the whole view, bit for
// bit, wherever the model lies and whatever it covers.
TEST_F(GLDeferredPipeline, DrawsCutToTheSurfacesRectangleLeaveThePictureOfTheWholeView)
{
    renderer().setEdgeHiglightEnabled(true);
    renderer().setFXAAEnabled(true);
    auto* probe = new SurfaceRectangleProbe;
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, probe);
    struct Cube {
        Vec3 centre;
        float half;
        uint8_t state;
    };
    struct Case {
        const char* name;
        std::vector<Cube> cubes;
        bool cut; // whether the rectangle leaves some of the view out
    };
    const Case cases[] = {
        {"a small cube in the middle", {{Vec3(0.0f, 0.0f, 0.0f), 0.5f, CubePlain}}, true},
        {"a small cube at the top right", {{Vec3(4.5f, 3.0f, 0.0f), 0.5f, CubePlain}}, true},
        {"a cube across the right edge", {{Vec3(6.0f, -1.0f, 0.0f), 1.0f, CubePlain}}, true},
        {"two small cubes far apart",
         {{Vec3(-4.0f, -2.5f, 0.0f), 0.4f, CubePlain}, {Vec3(4.0f, 2.5f, 0.0f), 0.4f, CubePlain}},
         true},
        {"a cube filling the view", {{Vec3(0.0f, 0.0f, 0.0f), 5.0f, CubePlain}}, false},
        {"a small cube and a ghost",
         {{Vec3(0.0f, 0.0f, 0.0f), 0.5f, CubePlain}, {Vec3(-4.0f, 2.0f, 0.0f), 0.5f, CubeGhosted}},
         true},
    };
    for (const Case& row : cases) {
        std::vector<ox::oxPointer<ox::oxGeometry>> added;
        for (const Cube& c : row.cubes)
            added.emplace_back(cube(c.centre, c.half, kRed, c.state));
        probe->forget = false;
        frame();
        const std::vector<uint8_t> cut = picture();
        ASSERT_TRUE(probe->known) << row.name;
        const ox::oxSurfaceRectangle found = probe->rectangle;
        EXPECT_EQ(found.width * found.height < kWidth * kHeight, row.cut) << row.name;
        for (const Cube& c : row.cubes) {
            // A ghost is drawn after the rectangle is found, which it then
            // no longer holds.
            const std::array<int, 2> at = project(c.centre);
            if (c.state == CubeGhosted || at[0] < 0 || at[0] >= kWidth || at[1] < 0 || at[1] >= kHeight)
                continue;
            EXPECT_TRUE(at[0] >= found.x && at[0] < found.x + found.width && at[1] >= found.y &&
                        at[1] < found.y + found.height)
                << row.name << ": the rectangle misses a cube";
        }
        probe->forget = true;
        frame();
        EXPECT_TRUE(picture() == cut) << row.name << ": the cut picture differs from the whole view's";
        for (const ox::oxPointer<ox::oxGeometry>& geometry : added)
            (void)mModels->removeChild(geometry.get());
        renderer().getScene()->UpdateGS(true);
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Run right after the opaque fill: the rectangle it gave, and the one its
// scene depth holds, read back, as the exact answer to hold.
class SurfaceRectangleReader : public ox::oxOpenGLPass {
public:
    explicit SurfaceRectangleReader(oxGLFillGBufferPass* fill) : oxOpenGLPass("surface rectangle reader"), mFill(fill)
    {}
    void run() override
    {
        ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
        known = context->mSurfaceRectangleKnown;
        given = context->mSurfaceRectangle;
        const ox::FBODescriptor& target = mFill->getFBO()->getDescriptor();
        mFill->getFBO()->beginCapture(false, 0);
        read = ox::ReadSurfaceRectangle(int32_t(target.getWidth()), int32_t(target.getHeight()), drawn);
        mFill->getFBO()->endCapture();
    }
    bool known = false;
    bool read = false;
    ox::oxSurfaceRectangle given;
    ox::oxSurfaceRectangle drawn;

private:
    oxGLFillGBufferPass* mFill;
};

// The rectangle comes from the items' boxes, not from a read of the depth:
// it must hold every pixel the fill drew, wherever the boxes lie about the
// eye, and stay smaller than the view for small models.
TEST_F(GLDeferredPipeline, TheSurfacesRectangleHoldsEveryPixelTheFillDrew)
{
    auto* fill = dynamic_cast<oxGLFillGBufferPass*>(pass("kyd::oxGLFillGBufferPass", kMainPipeName));
    ASSERT_NE(fill, nullptr);
    ASSERT_FALSE(fill->isGhostLayer());
    auto* reader = new SurfaceRectangleReader(fill);
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, reader);
    struct Cube {
        Vec3 centre;
        float half;
    };
    enum class Bound { Cut, Whole, Any };
    struct Case {
        const char* name;
        std::vector<Cube> cubes;
        Bound bound;
    };
    // The eye at z = 10 looks down -z, its near plane at z = 9.
    const Case cases[] = {
        {"a small cube in the middle", {{Vec3(0.0f, 0.0f, 0.0f), 0.5f}}, Bound::Cut},
        {"a small cube at the bottom left", {{Vec3(-4.0f, -2.5f, 0.0f), 0.5f}}, Bound::Cut},
        {"a cube across the right edge", {{Vec3(6.0f, -1.0f, 0.0f), 1.0f}}, Bound::Cut},
        {"two small cubes far apart", {{Vec3(-4.0f, -2.5f, 0.0f), 0.4f}, {Vec3(4.0f, 2.5f, 0.0f), 0.4f}}, Bound::Cut},
        {"a cube close to the eye, off the axis", {{Vec3(1.0f, 0.5f, 7.0f), 0.4f}}, Bound::Any},
        {"a cube across the near plane, off the axis", {{Vec3(0.6f, 0.3f, 9.0f), 0.3f}}, Bound::Any},
        {"a cube reaching behind the eye", {{Vec3(0.5f, 0.0f, 9.5f), 1.0f}, {Vec3(0.0f, 0.0f, 0.0f), 0.5f}},
         Bound::Whole},
        {"the eye inside a box, a cube ahead", {{Vec3(0.0f, 0.0f, 9.0f), 3.0f}, {Vec3(0.0f, 0.0f, 0.0f), 0.5f}},
         Bound::Whole},
        {"a cube behind the eye and one ahead", {{Vec3(0.0f, 0.0f, 14.0f), 1.0f}, {Vec3(0.0f, 0.0f, 0.0f), 0.5f}},
         Bound::Cut},
    };
    for (const Case& row : cases) {
        std::vector<ox::oxPointer<ox::oxGeometry>> added;
        for (const Cube& c : row.cubes)
            added.emplace_back(cube(c.centre, c.half, kRed));
        frame();
        ASSERT_TRUE(reader->known) << row.name;
        ASSERT_TRUE(reader->read) << row.name;
        const ox::oxSurfaceRectangle& given = reader->given;
        const ox::oxSurfaceRectangle& drawn = reader->drawn;
        if (!drawn.empty()) {
            EXPECT_TRUE(drawn.x >= given.x && drawn.y >= given.y && drawn.x + drawn.width <= given.x + given.width &&
                        drawn.y + drawn.height <= given.y + given.height)
                << row.name << ": drawn " << drawn.x << ", " << drawn.y << " of " << drawn.width << " x "
                << drawn.height << " outside the rectangle " << given.x << ", " << given.y << " of " << given.width
                << " x " << given.height;
        }
        const bool whole = given == ox::oxSurfaceRectangle{0, 0, kWidth, kHeight};
        if (row.bound == Bound::Whole)
            EXPECT_TRUE(whole) << row.name;
        if (row.bound == Bound::Cut)
            EXPECT_FALSE(whole) << row.name << ": a small model was given the whole view";
        for (const ox::oxPointer<ox::oxGeometry>& geometry : added)
            (void)mModels->removeChild(geometry.get());
        renderer().getScene()->UpdateGS(true);
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The viewer's lights on a face turned to the side: one of them comes from
// behind it, and its reflection at that grazing angle once washed a matte
// face to white, whatever its colour.
TEST_F(GLDeferredPipeline, AMatteFaceSeenEdgeOnKeepsItsHueUnderTheDefaultLights)
{
    const Wm4::ColorRGB orange(0.45f, 0.225f, 0.05f);
    cube(Vec3(-4.0f, 0.0f, 2.0f), 1.0f, orange);
    useDefaultLights();
    auto* snapshot = snapshotOfLitPicture();
    frame();
    struct Face {
        const char* name;
        Vec3 point;
    };
    const Face faces[] = {{"facing +X, seen edge-on", Vec3(-3.0f, 0.2f, 2.0f)},
                          {"facing the eye", Vec3(-4.0f, 0.2f, 3.0f)}};
    for (const Face& face : faces) {
        const std::array<int, 2> at = project(face.point);
        const std::array<float, 4> lit = snapshot->at(kOpaqueTextureName, at[0], at[1]);
        ASSERT_GT(lit[0], 0.05f) << face.name << ": lit";
        EXPECT_NEAR(lit[1] / lit[0], 0.5f, 0.03f) << face.name << ": green to red as the material's";
        EXPECT_NEAR(lit[2] / lit[0], 0.05f / 0.45f, 0.03f) << face.name << ": blue to red as the material's";
    }
}

// The default lights hang under the camera, two of them behind the viewer
// and one behind the model. Taken in the camera node's own axes (it looks
// along its local X, not -Z), the table put the two key lights behind the
// model instead: faces turned to the viewer got one light, and faces turned
// sideways caught the key lights' grazing reflections, washed out to white.
// A face turned to the eye gets both key lights, in the paint's own hue. The
// view scene's colour once went in as its ambient light: every face, the
// underside no lamp reaches as well, was lifted by half its paint, which
// left a light part's shading only a third of its levels. Its underside
// stays unlit.
TEST_F(GLDeferredPipeline, AFaceTurnedToTheViewerIsLitByTheKeyLightsInItsOwnHue)
{
    const Wm4::ColorRGB paint(0.3f, 0.15f, 0.033f);
    cube(Vec3(-3.0f, 3.0f, 1.0f), 1.0f, paint);
    auto* snapshot = snapshotOfLitPicture();
    frame();
    auto litAt = [&](const Vec3& point) {
        const std::array<int, 2> at = project(point);
        return snapshot->at(kOpaqueTextureName, at[0], at[1]);
    };
    const std::array<float, 4> front = litAt(Vec3(-3.0f, 3.0f, 2.0f));
    const std::array<float, 4> underside = litAt(Vec3(-3.0f, 2.0f, 1.5f));
    EXPECT_GT(front[0], 0.8f * paint[0]) << "the face turned to the eye";
    EXPECT_NEAR(front[1] / front[0], 0.5f, 0.03f) << "green to red as the paint's";
    EXPECT_NEAR(front[2] / front[0], 0.033f / 0.3f, 0.03f) << "blue to red as the paint's";
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(underside[size_t(c)], 0.01f) << "the underside, channel " << c << ": no ambient light";
}

// A bright paint lit head-on by the viewer's lights: on screen it keeps its
// own hue. The two key lights and the ambient together give a face turned to
// the eye about 1.6 times its paint; clipped channel by channel, red and
// green both reached full scale and an orange part showed yellow.
TEST_F(GLDeferredPipeline, ABrightPaintTurnedToTheEyeKeepsItsHueOnScreen)
{
    const Wm4::ColorRGB paint(1.0f, 0.5f, 0.12f);
    cube(Vec3(-3.0f, 3.0f, 1.0f), 1.0f, paint);
    useDefaultLights();
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    const std::array<int, 4> front = pixel(image, project(Vec3(-3.0f, 3.0f, 2.0f)));
    EXPECT_GT(front[0], 200) << "the face is lit";
    EXPECT_NEAR(double(front[1]) / front[0], 0.5, 0.03) << "green to red as the paint's";
    EXPECT_NEAR(double(front[2]) / front[0], 0.12, 0.03) << "blue to red as the paint's";
}

// Light parts under the viewer's lights: a face turned to the eye gets past
// full scale, and once every light grey sat in the last few levels
// below white, its difference from white and from the next grey lost. A row
// of greys from 0.4 to white, faces to the eye: each face is shown through
// the display tone, each grey stands well above the one before, white well
// above 0.8 and short of white itself. A white face under a lamp as well
// gets past the tone's knee, where the curve rolls off.
TEST_F(GLDeferredPipeline, LightGreysKeepTheirDifferencesOnScreen)
{
    const float greys[] = {0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    constexpr float kHalf = 0.4f;
    std::vector<Vec3> faces;
    for (std::size_t k = 0; k < std::size(greys); ++k) {
        const Vec3 centre(1.4f * (float(k) - 3.0f), -1.2f, 1.0f);
        cube(centre, kHalf, Wm4::ColorRGB(greys[k], greys[k], greys[k]));
        faces.push_back(centre + Vec3(0.0f, 0.0f, kHalf));
    }
    const Vec3 lamped(0.0f, 1.8f, 1.0f);
    cube(lamped, kHalf, Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    pointLamp(*mModels, lamped + Vec3(0.0f, 0.0f, 1.5f), 2.0f, Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    faces.push_back(lamped + Vec3(0.0f, 0.0f, kHalf));
    useDefaultLights();
    auto* snapshot = snapshotOfLitPicture();
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    std::vector<int> shown;
    std::vector<float> lits;
    for (const Vec3& face : faces) {
        const std::array<int, 2> at = project(face);
        const std::array<float, 4> lit = snapshot->at(kOpaqueTextureName, at[0], at[1]);
        const std::array<int, 4> on = pixel(image, at);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(on[size_t(c)], onScreen(lit)[size_t(c)] * 255.0f, 1.5)
                << "face " << shown.size() << ": channel " << c << " lit at " << lit[c];
        shown.push_back(on[0]);
        lits.push_back(lit[0]);
    }
    ASSERT_GT(lits[6], 1.05f) << "white: a face past full scale";
    for (std::size_t k = 1; k < std::size(greys); ++k)
        EXPECT_GE(shown[k] - shown[k - 1], 10) << "grey " << greys[k] << " at " << shown[k] << " against grey "
                                               << greys[k - 1] << " at " << shown[k - 1];
    EXPECT_GE(shown[6] - shown[4], 30) << "white against 0.8 grey";
    EXPECT_LT(shown[6], 250) << "white short of white";
    ASSERT_GT(lits[7] * ox::kDisplayToneExposure, ox::kDisplayToneKnee) << "under the lamp: past the knee";
    EXPECT_GT(shown[7], shown[6]) << "under the lamp: brighter than white under the viewer's lights alone";
    EXPECT_LT(shown[7], 255) << "under the lamp: short of white";
}

// A white sphere under the viewer's lights alone: across its diameter the
// light only runs from about two thirds of its brightest to its brightest.
// With the view scene's colour taken as an ambient light on top and the
// exposure alone below the knee, the whole diameter sat within about 50
// levels: a white part looked flat. Its shading spans at least 80 levels,
// short of white.
TEST_F(GLDeferredPipeline, AWhiteSphereKeepsItsShadingAcrossItsDiameterOnScreen)
{
    const Vec3 centre(0.0f, 0.0f, 1.0f);
    constexpr float kRadius = 1.5f;
    ox::oxGeometry* ball = cube(centre, kRadius, Wm4::ColorRGB(0.95f, 0.95f, 0.95f));
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxGenericTransformation<float> place;
    place.SetTranslate(centre);
    ox::oxStandardMesh builder(layout, false, &place);
    ox::oxPointer<ox::oxGeometry> sphere = builder.Sphere(48, 96, kRadius);
    ball->setVertexBuffer(sphere->getVertexBuffer());
    ball->setIndexBuffer(sphere->getIndexBuffer());
    ball->UpdateGS(true);
    useDefaultLights();
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    int darkest = 255;
    int brightest = 0;
    // Across the diameter that runs from the viewer's left to right, short
    // of the outline where the edges are drawn.
    for (int step = -16; step <= 16; ++step) {
        const float angle = float(step) * 1.3f / 16.0f;
        const std::array<int, 4> on =
            pixel(image, project(centre + Vec3(kRadius * std::sin(angle), 0.0f, kRadius * std::cos(angle))));
        const int level = std::max({on[0], on[1], on[2]});
        darkest = std::min(darkest, level);
        brightest = std::max(brightest, level);
    }
    EXPECT_GE(brightest - darkest, 80) << "from " << darkest << " to " << brightest;
    EXPECT_LT(brightest, 250) << "short of white";
}

// The same cube with texture coordinates running left to right and bottom
// to top across its front, and, when asked, every vertex painted.
ox::oxVertexBuffer* withCoordinatesAndColour(const ox::oxVertexBuffer& plain, const Wm4::ColorRGB* paint)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    if (paint)
        layout.SetColorChannels(0, 4);
    const int count = plain.GetVertexQuantity();
    auto* vertices = new ox::oxVertexBuffer(layout, count);
    float low[2] = {1e30f, 1e30f};
    float high[2] = {-1e30f, -1e30f};
    for (int v = 0; v < count; ++v)
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], plain.PositionTuple(v)[c]);
            high[c] = std::max(high[c], plain.PositionTuple(v)[c]);
        }
    for (int v = 0; v < count; ++v) {
        std::copy_n(plain.PositionTuple(v), 3, vertices->PositionTuple(v));
        std::copy_n(plain.NormalTuple(v), 3, vertices->NormalTuple(v));
        for (int c = 0; c < 2; ++c)
            vertices->TCoordTuple(0, v)[c] = (plain.PositionTuple(v)[c] - low[c]) / (high[c] - low[c]);
        if (paint) {
            float* colour = vertices->ColorTuple(0, v);
            colour[0] = (*paint)[0];
            colour[1] = (*paint)[1];
            colour[2] = (*paint)[2];
            colour[3] = 1.0f;
        }
    }
    return vertices;
}

// What the material table cannot hold reaches the G-buffer per geometry:
// a white cube shows its map (red on its left half, green on its right),
// and a red cube with blue vertex colours shows blue.
TEST_F(GLDeferredPipeline, DiffuseMapsAndVertexColoursShowThroughTheMaterialTable)
{
    const Wm4::ColorRGB white(1.0f, 1.0f, 1.0f);
    ox::oxGeometry* mapped = cube(Vec3(-2.0f, 0.0f, 0.0f), 1.0f, white);
    mapped->setVertexBuffer(withCoordinatesAndColour(*mapped->getVertexBuffer(), nullptr));
    unsigned char texels[6] = {230, 20, 20, 20, 200, 40};
    ox::oxPointer<ox::oxImage> image = new ox::oxImage(ox::oxImage::IT_RGB888, 2, 1, nullptr, "halves");
    image->AllocateData();
    std::copy_n(texels, 6, image->GetData());
    auto* map = new ox::oxTexture("halves", image.get(), ox::oxTexture::CT_NONE, true);
    map->setBaseTexType(ox::oxTexture::DIFFUSE);
    map->SetFilterType(ox::oxTexture::NEAREST);
    ox::oxPointer<ox::oxTextureState> textures = new ox::oxTextureState;
    textures->addTexture(map);
    mapped->setTextureState(textures.get(), true);

    const Wm4::ColorRGB blue(0.1f, 0.1f, 0.9f);
    ox::oxGeometry* painted = cube(Vec3(2.0f, 0.0f, 0.0f), 1.0f, kRed);
    painted->setVertexBuffer(withCoordinatesAndColour(*painted->getVertexBuffer(), &blue));
    painted->setVertexColorBlend(1.0f);

    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGBufferColorName, GBufferColourDescription());
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, snapshot);
    frame();
    // The resource controller brings the map up beside the buffers.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!map->isGPUResident() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        drawFrame();
    }
    ASSERT_TRUE(map->isGPUResident()) << "the map never reached the GPU";
    drawFrame();

    struct Spot {
        const char* name;
        Vec3 point;
        std::array<float, 3> colour;
    };
    const Spot spots[] = {
        {"the map's left half", Vec3(-2.5f, 0.0f, 1.0f), {230 / 255.0f, 20 / 255.0f, 20 / 255.0f}},
        {"the map's right half", Vec3(-1.5f, 0.0f, 1.0f), {20 / 255.0f, 200 / 255.0f, 40 / 255.0f}},
        {"the painted vertices", Vec3(2.0f, 0.0f, 1.0f), {0.1f, 0.1f, 0.9f}},
    };
    for (const Spot& spot : spots) {
        const std::array<int, 2> at = project(spot.point);
        const std::array<float, 4> albedo = snapshot->at(kGBufferColorName, at[0], at[1]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(albedo[size_t(c)], spot.colour[size_t(c)], 0.02f) << spot.name << ", channel " << c;
    }
}

TEST_F(GLDeferredPipeline, ACutPlaneHalvesACubeButNotOneExcludedFromIt)
{
    ox::oxGeometry* cut = cube(Vec3(-2.0f, 0.0f, 0.0f), 1.0f, kRed);
    ox::oxGeometry* excluded = cube(Vec3(2.0f, 0.0f, 0.0f), 1.0f, kRed);
    ox::oxCutPlaneManager planes;
    ox::oxCutPlane* plane =
        addCutPlane(planes, *renderer().getCutPlaneRoot(), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    ASSERT_NE(plane, nullptr);
    excluded->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    renderer().getScene()->UpdateGS(true);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    EXPECT_FALSE(isBackground(pixel(image, project(Vec3(-2.2f, 0.5f, 1.0f))))) << "kept half";
    EXPECT_TRUE(isBackground(pixel(image, project(Vec3(-2.2f, -0.5f, 1.0f))))) << "cut half";
    EXPECT_FALSE(isBackground(pixel(image, project(Vec3(2.2f, 0.5f, 1.0f)))));
    EXPECT_FALSE(isBackground(pixel(image, project(Vec3(2.2f, -0.5f, 1.0f))))) << "excluded from the plane";
    (void)cut;
}

// Geometry a plane cuts away whole is not drawn at all, opaque or ghosted,
// and the frame is the one its discarded fragments gave: a ghost layer left
// with nothing to draw is not blended, and the picture matches the scene
// without that geometry pixel for pixel.
TEST_F(GLDeferredPipeline, GeometryCutAwayWholeLeavesThePictureAsWithoutIt)
{
    cube(Vec3(-2.0f, 0.0f, 0.0f), 1.0f, kRed);
    ox::oxGeometry* opaqueBeyond = cube(Vec3(2.0f, -2.5f, 0.0f), 1.0f, kRed);
    ox::oxGeometry* ghostBeyond = cube(Vec3(-2.0f, -2.5f, 1.5f), 1.0f, kGreen, CubeGhosted);
    ox::oxGeometry* excluded = cube(Vec3(2.0f, -1.5f, 1.0f), 0.4f, kGreen);
    ox::oxCutPlaneManager planes;
    ox::oxCutPlane* plane =
        addCutPlane(planes, *renderer().getCutPlaneRoot(), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    ASSERT_NE(plane, nullptr);
    excluded->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    renderer().getScene()->UpdateGS(true);
    frame();
    const std::vector<uint8_t> withCutAway = picture();
    ASSERT_FALSE(withCutAway.empty());
    ASSERT_NE(batchBuilder(), nullptr);
    EXPECT_EQ(batchBuilder()->getCutAwayCount(), 2);
    EXPECT_FALSE(blendPass()->wasBlending()) << "the only ghost is cut away";
    EXPECT_FALSE(isBackground(pixel(withCutAway, project(Vec3(-2.2f, 0.5f, 1.0f))))) << "kept half";
    EXPECT_TRUE(isBackground(pixel(withCutAway, project(Vec3(-2.2f, -0.5f, 1.0f))))) << "cut half";
    EXPECT_FALSE(isBackground(pixel(withCutAway, project(Vec3(2.0f, -1.5f, 1.4f))))) << "excluded from the plane";

    ASSERT_TRUE(mModels->removeChild(opaqueBeyond));
    ASSERT_TRUE(mModels->removeChild(ghostBeyond));
    renderer().getScene()->UpdateGS(true);
    frame();
    EXPECT_EQ(batchBuilder()->getCutAwayCount(), 0);
    EXPECT_TRUE(picture() == withCutAway) << "the frame without the cut-away geometry differs";
}

// A light drawn through its volume is left out of a layer where it reaches
// none of that layer's drawn items, or reaches them only where the cut
// discards them, and the frame stays the one with every light drawn, pixel
// for pixel. A light by a cube excluded from the cut, or by a ghost alone,
// still lights it.
TEST_F(GLDeferredPipeline, LightsThatReachNoDrawnSurfaceAreLeftOutOfTheirLayerAndThePictureStays)
{
    cube(Vec3(-2.0f, 0.0f, 0.0f), 1.0f, kRed);
    ox::oxGeometry* excluded = cube(Vec3(2.0f, -2.0f, 0.0f), 0.6f, kGreen);
    cube(Vec3(0.0f, 2.0f, 2.0f), 0.5f, kGreen, CubeGhosted);
    ox::oxCutPlaneManager planes;
    ox::oxCutPlane* plane =
        addCutPlane(planes, *renderer().getCutPlaneRoot(), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    ASSERT_NE(plane, nullptr);
    excluded->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    ox::oxPointer<ox::oxNode> lamps = new ox::oxNode;
    std::vector<ox::oxLight*> lights;
    const auto lamp = [&](const Vec3& at, float reach) {
        lights.push_back(pointLamp(*lamps, at, reach, Wm4::ColorRGB(0.9f, 0.8f, 0.7f)));
    };
    lamp(Vec3(-2.0f, 0.5f, 1.8f), 1.5f);  // by the red cube's kept half
    lamp(Vec3(4.0f, 2.5f, 0.0f), 1.0f);   // by nothing
    lamp(Vec3(-2.0f, -1.6f, 0.5f), 1.0f); // by the red cube's cut-away half only
    lamp(Vec3(2.0f, -2.0f, 1.2f), 1.2f);  // by the cube the cut leaves whole
    lamp(Vec3(0.0f, 2.0f, 3.0f), 0.8f);   // by the ghost only
    renderer().addAssembly(lamps.get());
    renderer().getScene()->UpdateGS(true);

    auto* opaqueLighting = dynamic_cast<BRDFPass*>(pass("kyd::BRDFPass", kMainPipeName));
    auto* ghostLighting = dynamic_cast<BRDFPass*>(pass("kyd::oxGhostPostProcessPass", kGhostPipeName));
    ASSERT_NE(opaqueLighting, nullptr);
    ASSERT_NE(ghostLighting, nullptr);
    const auto drawn = [&](bool leaveOut) {
        opaqueLighting->setLeavesOutUnreachedLights(leaveOut);
        ghostLighting->setLeavesOutUnreachedLights(leaveOut);
        frame();
        return picture();
    };
    const std::vector<uint8_t> every = drawn(false);
    ASSERT_FALSE(every.empty());
    EXPECT_EQ(opaqueLighting->getLightsLeftOut(), 0u);
    const std::vector<uint8_t> fewer = drawn(true);
    EXPECT_EQ(opaqueLighting->getLightsLeftOut(), 3u) << "by nothing, by the cut-away half, by the ghost";
    EXPECT_EQ(ghostLighting->getLightsLeftOut(), 4u) << "all but the ghost's own";
    EXPECT_TRUE(fewer == every) << "leaving lights out changed the picture";

    // The lights still drawn are seen: leaving them out would show.
    for (const int kept : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "light " << kept);
        lights[std::size_t(kept)]->setIntensity(0.0f);
        EXPECT_FALSE(drawn(false) == every);
        lights[std::size_t(kept)]->setIntensity(1.0f);
    }
}

// While the camera moves, the table batches are drawn nearest first, so that
// the depth test rejects what lies behind before it is shaded; the still
// frame after the move keeps the visible set's order and is the picture of a
// camera that never moved, pixel for pixel, coplanar faces of two colours
// included (where the order decides which colour wins).
TEST_F(GLDeferredPipeline, MovingFramesDrawNearestFirstAndTheStillFrameAfterIsUnchanged)
{
    for (int k = 0; k < 4; ++k)
        cube(Vec3(-1.5f + float(k), 0.2f * float(k), -3.0f + 1.5f * float(k)), 0.5f, k % 2 ? kRed : kGreen);
    // Front faces in one plane, the green one nearer by its centre.
    cube(Vec3(1.0f, -1.0f, 0.0f), 0.6f, kRed);
    cube(Vec3(1.2f, -1.0f, 0.3f), 0.3f, kGreen);
    cube(Vec3(-1.0f, -1.0f, 0.5f), 0.4f, kGreen, CubeGhosted);
    renderer().getScene()->UpdateGS(true);
    std::vector<uint8_t> still;
    ASSERT_NO_FATAL_FAILURE(stillTablePicture(still));
    EXPECT_FALSE(batchBuilder()->isFrontToBack()) << "a still camera";

    const Wm4::Vector3<float> eye(0.0f, 0.0f, kEye);
    lookAtOriginFrom(eye + Wm4::Vector3<float>(2.0f, 1.0f, 0.0f));
    quietFrame();
    EXPECT_TRUE(batchBuilder()->isFrontToBack()) << "a moving camera";
    const BatchRenderContext& opaque =
        *static_cast<const BatchRenderContext*>(batchBuilder()->getBatches(0).mBatches.at(0));
    ASSERT_GE(opaque.mObjects.size(), 6u);
    const Wm4::Vector3<float> movedEye = mCamera->GetLocation();
    for (std::size_t i = 1; i < opaque.mObjects.size(); ++i)
        EXPECT_LE((opaque.mObjects[i - 1]->getWorldBound().getCenter() - movedEye).SquaredLength(),
                  (opaque.mObjects[i]->getWorldBound().getCenter() - movedEye).SquaredLength())
            << "nearest first, item " << i;
    EXPECT_FALSE(picture() == still) << "the view moved";

    lookAtOriginFrom(eye);
    quietFrame();
    EXPECT_TRUE(batchBuilder()->isFrontToBack()) << "back where it started, still moving";
    quietFrame();
    EXPECT_FALSE(batchBuilder()->isFrontToBack()) << "the move has ended";
    EXPECT_TRUE(picture() == still) << "the still frame after the move differs from the one before it";
}

// While the camera moves, the ghosts the cut leaves whole are drawn without
// the planes' test, in a batch ahead of those it crosses; the moving frame is
// the still frame of the same view pixel for pixel, with ghosts crossing the
// plane, kept whole by it and excluded from it on its cutting side.
TEST_F(GLDeferredPipeline, WhileMovingGhostsTheCutLeavesWholeSkipItsTestAndTheFrameIsUnchanged)
{
    cube(Vec3(-2.0f, 0.5f, 0.0f), 1.0f, kRed);
    cube(Vec3(1.5f, 1.5f, 1.0f), 0.6f, kGreen, CubeGhosted);
    cube(Vec3(-1.5f, 0.0f, 2.0f), 0.7f, kGreen, CubeGhosted);
    ox::oxGeometry* excluded = cube(Vec3(1.5f, -1.5f, 1.0f), 0.6f, kGreen, CubeGhosted);
    ox::oxCutPlaneManager planes;
    ox::oxCutPlane* plane =
        addCutPlane(planes, *renderer().getCutPlaneRoot(), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f));
    ASSERT_NE(plane, nullptr);
    excluded->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    renderer().getScene()->UpdateGS(true);
    std::vector<uint8_t> still;
    ASSERT_NO_FATAL_FAILURE(stillTablePicture(still));
    EXPECT_FALSE(batchBuilder()->isSplitByCut()) << "a still camera";

    lookAtOriginFrom(Vec3(2.0f, 1.0f, kEye));
    quietFrame();
    lookAtOriginFrom(Vec3(0.0f, 0.0f, kEye));
    quietFrame();
    ASSERT_TRUE(batchBuilder()->isSplitByCut()) << "back where it started, still moving";
    const ox::oxBatchContexts& ghosts = batchBuilder()->getBatches(1);
    ASSERT_EQ(ghosts.mUsed, 2u);
    EXPECT_EQ(ghosts.mBatches[0]->mObjects.size(), 2u) << "kept whole, and excluded from the plane";
    EXPECT_EQ(ghosts.mBatches[1]->mObjects.size(), 1u) << "crossed by the plane";
    EXPECT_TRUE(picture() == still) << "the moving frame differs from the still one of the same view";
}

// Every channel the kernel's G-buffer hands to the lighting is one the
// library's light programs read: a name they do not know would leave them its
// constant default, whatever the G-buffer holds.
TEST_F(GLDeferredPipeline, TheLightsReadEveryGBufferChannelFromItsTexture)
{
    cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kRed);
    frame();
    auto* lighting = dynamic_cast<ox::oxOpenGLPassBRDF*>(pass("kyd::BRDFPass", kMainPipeName));
    ASSERT_NE(lighting, nullptr);
    const std::string& code = lighting->getLightingData().getLightDataShaderCode();
    for (const char* channel : {"Normal", "Shininess", "Specular", "Flags", "Color", "SI"}) {
        const std::string accessor = std::string("#define get") + channel + "(pTexCoord) (texture(LightingTexture";
        EXPECT_NE(code.find(accessor), std::string::npos) << channel << " in\n" << code;
    }
}

// A cut plane removes the side its normal points to (the positive side of its
// equation) everywhere: on the graphics card, in the clip sets that cut
// geometry on the processor, and the section faces close the cut looking at
// that side, where the viewer of the cut stands. One plane of the user's
// cut-plane manager, oblique in the view, decides all three.
TEST_F(GLDeferredPipeline, ACutPlaneRemovesTheSameSideOnTheCardInTheClipSetsAndFacingTheSectionFaces)
{
    ox::oxGeometry* solid = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kRed);
    mApplication->addActiveView(1);
    CutPlaneManager manager(mApplication.get());
    const CutPlaneId id = manager.acquireNextCutPlaneId();
    const Vec3 towards(0.6f, -0.8f, 0.0f);
    manager.createCutPlaneWithGivenId(id, Vec3(0.1f, 0.0f, 0.0f), CUTPLANE_SINGLE, CutPlaneManager::AlignXTo(towards),
                                      Vec3(2.0f, 2.0f, 2.0f));
    const CutPlaneObject* object = manager.getCutPlaneObject(id);
    ASSERT_TRUE(object && object->getCutPlanes().size() == 1u);
    renderer().getScene()->UpdateGS(true);
    const Wm4::Vector4<float> plane = object->getCutPlanes()[0]->getPlaneEquation();
    Vec3 normal(plane.X(), plane.Y(), plane.Z());
    normal.Normalize();
    ASSERT_GT(std::abs(normal.Dot(towards)), 0.99f) << "the plane lies across the view";
    auto side = [&plane](const Vec3& p) { return plane.Dot(Wm4::Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f)); };

    // On the card: the front face is gone on the positive side only.
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    const Vec3 removed = Vec3(0.1f, 0.0f, 1.0f) + 0.5f * normal;
    const Vec3 kept = Vec3(0.1f, 0.0f, 1.0f) - 0.5f * normal;
    ASSERT_GT(side(removed), 0.0f);
    ASSERT_LT(side(kept), 0.0f);
    EXPECT_TRUE(isBackground(pixel(image, project(removed)))) << "the card removes the positive side";
    EXPECT_FALSE(isBackground(pixel(image, project(kept)))) << "and keeps the other";

    // On the processor: what the clip set keeps of the cube lies on the
    // negative side, and reaches the cube's far corner there.
    ClipPlaneDataPtr clipPlanes(MakeClipPlaneData(&manager, 0, nullptr));
    ASSERT_EQ(clipPlanes->allPlanes->planeCount, 1u);
    const ox::oxPointer<ox::oxGeometry> clipped =
        clip::ClipGeometry(solid, *clipPlanes->allPlanes, nullptr, clipPlanes->polygonBuffer.get());
    ASSERT_TRUE(clipped);
    const ox::oxVertexBuffer* keptVertices = clipped->getVertexBuffer();
    float farthest = 0.0f;
    for (int k = 0; k < keptVertices->GetVertexQuantity(); ++k) {
        EXPECT_LE(side(keptVertices->Position3(k)), 1e-4f) << "kept vertex " << k;
        farthest = std::min(farthest, side(keptVertices->Position3(k)));
    }
    float spared = 0.0f;
    for (const float x : {-1.0f, 1.0f})
        for (const float y : {-1.0f, 1.0f})
            spared = std::min(spared, side(Vec3(x, y, 0.0f)));
    EXPECT_LT(farthest, spared + 1e-3f) << "the kept part holds the corner farthest from the plane";

    // The section faces lie on the plane and look towards the removed side.
    const ox::oxPointer<ox::oxGeometry> faces = clip::BuildClipFaces(solid, *clipPlanes->allPlanes, nullptr, nullptr);
    ASSERT_TRUE(faces);
    const ox::oxVertexBuffer* faceVertices = faces->getVertexBuffer();
    ASSERT_GT(faces->GetTriangleQuantity(), 0);
    for (int k = 0; k < faceVertices->GetVertexQuantity(); ++k) {
        EXPECT_NEAR(side(faceVertices->Position3(k)), 0.0f, 1e-4f) << "face vertex " << k;
        EXPECT_GT(faceVertices->Normal3(k).Dot(normal), 0.99f) << "face vertex " << k;
    }
    for (int t = 0; t < faces->GetTriangleQuantity(); ++t) {
        int a = 0, b = 0, c = 0;
        ASSERT_TRUE(faces->GetTriangle(t, a, b, c));
        const Vec3 pa = faceVertices->Position3(a);
        const Vec3 turn = (faceVertices->Position3(b) - pa).Cross(faceVertices->Position3(c) - pa);
        EXPECT_GT(turn.Dot(normal), 0.0f) << "triangle " << t << " faces the removed side";
    }
    manager.removeCutPlane(id);
}

TEST_F(GLDeferredPipeline, EightGroupedQuartersEachRemoveTheirQuadrant)
{
    // Eight cubes in a row, each cut by its own group of two planes only: the
    // group removes where both cut, its upper right quadrant.
    ox::oxCutPlaneManager planes;
    std::vector<ox::oxGeometry*> cubes;
    std::vector<std::vector<ox::oxPointer<ox::oxCutPlane>>> groups;
    for (int i = 0; i < 8; ++i) {
        const Vec3 centre(-3.5f + float(i), 0.0f, 0.0f);
        cubes.push_back(cube(centre, 0.4f, kRed));
        groups.push_back({addCutPlane(planes, *renderer().getCutPlaneRoot(), centre, Vec3(1.0f, 0.0f, 0.0f)),
                          addCutPlane(planes, *renderer().getCutPlaneRoot(), centre, Vec3(0.0f, 1.0f, 0.0f))});
        ASSERT_TRUE(groups.back()[0] && groups.back()[1]) << "cube " << i;
        EXPECT_EQ(planes.groupCutPlanes(groups.back()), uint32_t(i + 1));
    }
    for (int i = 0; i < 8; ++i) {
        uint16_t own = 0;
        for (const auto& plane : groups[size_t(i)])
            own = uint16_t(own | plane->getCutPlaneId());
        cubes[size_t(i)]->setExcludedCutPlaneFlags(uint16_t(~own));
    }
    renderer().getScene()->UpdateGS(true);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    for (int i = 0; i < 8; ++i) {
        const float x = -3.5f + float(i);
        const float q = 0.25f;
        EXPECT_TRUE(isBackground(pixel(image, project(Vec3(x + q, q, 0.4f))))) << "group " << i + 1 << " quadrant";
        EXPECT_FALSE(isBackground(pixel(image, project(Vec3(x - q, q, 0.4f))))) << "group " << i + 1;
        EXPECT_FALSE(isBackground(pixel(image, project(Vec3(x + q, -q, 0.4f))))) << "group " << i + 1;
        EXPECT_FALSE(isBackground(pixel(image, project(Vec3(x - q, -q, 0.4f))))) << "group " << i + 1;
    }
}

TEST_F(GLDeferredPipeline, TheGhostSpaceShowsGhostedObjectsSolidWithoutGhostLayer)
{
    cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kRed, CubeGhosted);
    cube(Vec3(1.5f, 0.0f, 0.0f), 1.0f, kRed);
    renderer().setVisibleSpace(oxDMRenderer::GhostSpace);
    auto* snapshot = snapshotOfLitPicture();
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    const std::array<int, 2> ghosted = project(Vec3(-1.7f, 0.2f, 1.0f));
    const std::array<float, 4> lit = snapshot->at(kOpaqueTextureName, ghosted[0], ghosted[1]);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel(image, ghosted)[size_t(c)] / 255.0f, onScreen(lit)[size_t(c)], 2.0f / 255.0f)
            << "solid, channel " << c;
    EXPECT_TRUE(isBackground(pixel(image, project(Vec3(1.7f, 0.2f, 1.0f))))) << "not ghosted: not drawn";
    auto* copy = dynamic_cast<oxCopyDepthBufferPass*>(pass("kyd::oxCopyDepthBufferPass", kMainPipeName));
    auto* blend = blendPass();
    ASSERT_TRUE(copy && blend);
    EXPECT_EQ(copy->getCopyCount(), 0) << "no ghost, no depth copy";
    EXPECT_FALSE(blend->wasBlending());
}

TEST_F(GLDeferredPipeline, OnlyAFrameWithGhostsLightsTheGhostLayer)
{
    cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kRed);
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGhostTextureName, GhostPictureDescription(kWidth, kHeight));
    snapshot->watch(kOpaqueTextureName, LitPictureDescription(kWidth, kHeight));
    const ox::TextureDescriptor normals(ox::TextureMode(1), kWidth, kHeight, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA,
                                        GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    snapshot->watch("GBUFFER_NORMAL", normals);
    runAfter("kyd::oxGhostPostProcessPass", kGhostPipeName, snapshot);
    frame();
    const std::array<int, 2> opaque = project(Vec3(-1.7f, 0.2f, 1.0f));
    EXPECT_EQ(snapshot->at(kGhostTextureName, opaque[0], opaque[1])[3], -1.0f) << "no ghost picture was lit";
    const auto normalLength = [&](const std::array<int, 2>& at) {
        const std::array<float, 4> n = snapshot->at("GBUFFER_NORMAL", at[0], at[1]);
        return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    };
    EXPECT_NEAR(normalLength(opaque), 1.0f, 0.01f) << "without ghosts the ghost layer clears nothing";
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    const std::array<float, 4> lit = snapshot->at(kOpaqueTextureName, opaque[0], opaque[1]);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel(image, opaque)[size_t(c)] / 255.0f, onScreen(lit)[size_t(c)], 2.0f / 255.0f)
            << "the opaque picture on the screen, channel " << c;

    // A ghost coming in is lit from its first frame on.
    cube(Vec3(1.5f, 0.0f, 0.0f), 1.0f, kGreen, CubeGhosted);
    frame();
    const std::array<int, 2> ghost = project(Vec3(1.7f, 0.2f, 1.0f));
    EXPECT_GT(snapshot->at(kGhostTextureName, ghost[0], ghost[1])[3], 0.05f);
    EXPECT_FALSE(isBackground(pixel(picture(), ghost)));
    EXPECT_EQ(normalLength(opaque), 0.0f) << "the ghost layer's G-buffer is cleared where no ghost lies";
}

TEST_F(GLDeferredPipeline, AStillViewGivesBackTheGBufferColoursAndTheNextFrameDrawsTheSamePicture)
{
    cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kRed);
    frame();
    const std::vector<uint8_t> before = picture();
    auto* gbuffer = dynamic_cast<ox::oxOpenGLPassCreateGBuffer*>(pass("ox::oxOpenGLPassCreateGBuffer", kMainPipeName));
    ASSERT_NE(gbuffer, nullptr);
    ox::TextureManager& pool = *ox::oxOpenGLEngine::GetGLRenderer()->getTextureManager();
    EXPECT_EQ(gbuffer->dropColourTargetsUntilNextFrame(pool), 3u) << "the fill pass clears them at every frame";
    ox::FrameBufferObject::DetachDroppedTexturesEverywhere();
    EXPECT_FALSE(pool.tryRequestNamedTexture(kGBufferColorName, GBufferColourDescription()).isValid());

    drawFrame();
    EXPECT_TRUE(pool.tryRequestNamedTexture(kGBufferColorName, GBufferColourDescription()).isValid());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLDeferredPipeline, KeepingTheGBufferLastsOneFrame)
{
    bool clean = true;
    ASSERT_TRUE(pipeline().declareGlobalVariable("CleanGBuffer", "bool", &clean, nullptr));
    // The ghost fill clears the colours it shares with the opaque layer at
    // the end of every frame; what is kept is the G-buffer as it stands.
    pass("kyd::oxGLFillGBufferPass", kGhostPipeName)->setEnabled(false);
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGBufferColorName, GBufferColourDescription());
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, snapshot);
    ox::oxGeometry* left = cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kRed);
    frame();
    const std::array<int, 2> leftPixel = project(Vec3(-1.7f, 0.2f, 1.0f));
    const std::array<int, 2> rightPixel = project(Vec3(1.7f, 0.2f, 1.0f));
    ASSERT_NEAR(snapshot->at(kGBufferColorName, leftPixel[0], leftPixel[1])[0], kRed[0], 2e-3f);

    (void)mModels->removeChild(left);
    makeResident(cube(Vec3(1.5f, 0.0f, 0.0f), 1.0f, kGreen));
    clean = false;
    auto* gbuffer = dynamic_cast<ox::oxOpenGLPassCreateGBuffer*>(pass("ox::oxOpenGLPassCreateGBuffer", kMainPipeName));
    ASSERT_NE(gbuffer, nullptr);
    EXPECT_EQ(gbuffer->dropColourTargetsUntilNextFrame(*ox::oxOpenGLEngine::GetGLRenderer()->getTextureManager()), 0u)
        << "a still view keeps what the next frame keeps";
    drawFrame();
    EXPECT_TRUE(clean) << "the request lasts one frame";
    EXPECT_NEAR(snapshot->at(kGBufferColorName, leftPixel[0], leftPixel[1])[0], kRed[0], 2e-3f)
        << "the last frame's content stays";
    EXPECT_NEAR(snapshot->at(kGBufferColorName, rightPixel[0], rightPixel[1])[1], kGreen[1], 2e-3f);

    drawFrame();
    EXPECT_NEAR(snapshot->at(kGBufferColorName, leftPixel[0], leftPixel[1])[2], 1.0f, 2e-3f)
        << "cleared again to the background";
}

TEST_F(GLDeferredPipeline, WireframeDrawsEdgesAndRestoresFilledPolygons)
{
    cube(Vec3(0.0f, 0.0f, 0.0f), 1.5f, kRed);
    engine().setWireframe(true);
    frame();
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(isBackground(pixel(image, project(Vec3(0.6f, 0.15f, 1.5f))))) << "inside a face: no fill";
    engine().setWireframe(false);
    frame();
    EXPECT_FALSE(isBackground(pixel(picture(), project(Vec3(0.6f, 0.15f, 1.5f)))));
}

TEST_F(GLDeferredPipeline, TheGhostLightingWritesAnEightBitTexGhost)
{
    cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kRed, CubeGhosted);
    frame();
    auto* ghostLighting = dynamic_cast<oxGhostPostProcessPass*>(pass("kyd::oxGhostPostProcessPass", kGhostPipeName));
    auto* lighting = dynamic_cast<ox::oxOpenGLPassBRDF*>(pass("kyd::BRDFPass", kMainPipeName));
    ASSERT_TRUE(ghostLighting && lighting);
    const ox::FBOColorDescriptor& ghost =
        ghostLighting->getAccumLightingFBO()->getDescriptor().getColorDescriptors()[0];
    EXPECT_EQ(ghost.lockName, kGhostTextureName);
    EXPECT_EQ(ghost.internalFormat, uint32_t(GL_RGBA8));
    const ox::FBOColorDescriptor& main = lighting->getAccumLightingFBO()->getDescriptor().getColorDescriptors()[0];
    EXPECT_EQ(main.lockName, "OUT_TEXTURE");
    EXPECT_EQ(main.internalFormat, uint32_t(GL_RGBA16F));
}

} // namespace
} // namespace kyd::test

namespace kyd::test {
namespace {

TEST_F(GLDeferredPipeline, ALoadedModelIsDrawn)
{
    // A square facing the camera, read by the scene graph's own OBJ reader
    // and given its render state the way the kernel does after a load.
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("square.obj")).toStdString();
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n");
    }
    ox::oxPointer<ox::oxObject> loaded;
    ASSERT_TRUE(ox::oxIoManager::edit().editMeshManager().loadMesh(loaded, path, nullptr, {}, nullptr, nullptr));
    auto* model = dynamic_cast<ox::oxSpatial*>(loaded.get());
    ASSERT_NE(model, nullptr);
    AddRendererMetadataVisitor functor;
    ox::oxSceneGraphVisitor(functor).apply(model);
    mModels->attachChild(model);
    renderer().getScene()->UpdateGS(true);
    frame();
    const std::vector<uint8_t> image = picture();
    ASSERT_FALSE(image.empty());
    EXPECT_FALSE(isBackground(pixel(image, project(Vec3(0.3f, 0.2f, 0.0f)))));
    EXPECT_TRUE(isBackground(pixel(image, project(Vec3(3.0f, 0.0f, 0.0f)))));
}

} // namespace
} // namespace kyd::test

namespace kyd::test {
namespace {

// Keeps the triangles of a geometry not yet on the GPU that `keep` accepts
// (by their three corners' positions), or all of them wound the other way.
template <typename Keep>
void editTriangles(ox::oxGeometry& geometry, Keep keep, bool reverse)
{
    ox::oxIndexBuffer& indices = *geometry.getIndexBuffer();
    const ox::oxVertexBuffer& vertices = *geometry.getVertexBuffer();
    std::vector<int> kept;
    const bool wide = indices.GetIndexType() == ox::oxIndexBuffer::IBT_32;
    const auto at = [&](int i) { return wide ? indices.getData()[i] : int(indices.GetShortData()[i]); };
    for (int t = 0; t + 2 < indices.GetIndexQuantity(); t += 3) {
        const std::array<int, 3> c = {at(t), reverse ? at(t + 2) : at(t + 1), reverse ? at(t + 1) : at(t + 2)};
        const auto p = [&](int k) { return Vec3(vertices.PositionTuple(c[std::size_t(k)])); };
        if (keep(p(0), p(1), p(2)))
            kept.insert(kept.end(), c.begin(), c.end());
    }
    ASSERT_TRUE(indices.resizeIndexBuffer(int(kept.size())));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (wide)
            indices.getData()[i] = kept[i];
        else
            indices.GetShortData()[i] = uint16_t(kept[i]);
    }
}

} // namespace

// Small meshes are drawn from buffers they share, one binding for a run of
// them, and the picture is the one each draws from its own, pixel for
// pixel: two vertex layouts (two shared buffers, grown past their first
// room), and a mesh whose vertices are replaced after it was copied, which
// is copied again.
TEST_F(GLDeferredPipeline, MeshesDrawnFromSharedBuffersGiveThePictureOfTheirOwn)
{
    const Wm4::ColorRGB blue(0.1f, 0.1f, 0.9f);
    cube(Vec3(-2.5f, 1.2f, 0.0f), 0.8f, kRed);
    ox::oxGeometry* replaced = cube(Vec3(0.0f, 1.2f, 0.0f), 0.8f, kGreen);
    cube(Vec3(2.5f, 1.2f, 0.0f), 0.8f, kRed);
    ox::oxGeometry* painted = cube(Vec3(0.0f, -1.4f, 0.0f), 0.8f, kRed);
    painted->setVertexBuffer(withCoordinatesAndColour(*painted->getVertexBuffer(), &blue));
    painted->setVertexColorBlend(1.0f);
    renderer().getScene()->UpdateGS(true);
    ASSERT_NE(batchBuilder(), nullptr);
    batchBuilder()->meshBudget().setLeast(std::chrono::seconds(10));
    batchBuilder()->packedMeshes().setFirstCapacity(1024);

    const auto packedDraws = [&] { return opaqueBatchSum(&BatchRenderContext::getPackedDrawCount); };
    const auto both = [&] {
        batchBuilder()->setMeshPacking(true);
        frame();
        ASSERT_TRUE(batchBuilder()->isTableMode());
        const std::vector<uint8_t> shared = picture();
        EXPECT_EQ(packedDraws(), 4u);
        batchBuilder()->setMeshPacking(false);
        frame();
        EXPECT_EQ(packedDraws(), 0u);
        const std::vector<uint8_t> own = picture();
        ASSERT_FALSE(own.empty());
        EXPECT_TRUE(shared == own) << "the shared buffers changed the picture";
    };
    {
        SCOPED_TRACE("copied once");
        both();
        EXPECT_EQ(batchBuilder()->packedMeshes().getPoolCount(), 2u);
    }
    const std::size_t used = batchBuilder()->packedMeshes().getUsedBytes();
    EXPECT_GT(used, std::size_t(2048)) << "grown past the first room";
    replaced->setVertexBuffer(withCoordinatesAndColour(*replaced->getVertexBuffer(), &blue));
    replaced->setVertexColorBlend(1.0f);
    makeResident(replaced);
    renderer().getScene()->UpdateGS(true);
    {
        SCOPED_TRACE("one mesh's vertices replaced");
        both();
    }
    EXPECT_GT(batchBuilder()->packedMeshes().getUsedBytes(), used) << "the new vertices copied";
}

// Once the shared buffers are full, the meshes copied stay drawn from them
// and the others from their own, frame after frame, without copying them
// all again; when the meshes drawn from them are gone, their room is taken
// back for the new ones.
TEST_F(GLDeferredPipeline, FullSharedBuffersKeepTheirMeshesAndTakeBackTheRoomOfMeshesGone)
{
    std::vector<ox::oxGeometry*> first;
    for (int k = 0; k < 4; ++k)
        first.push_back(cube(Vec3(-3.0f + 2.0f * float(k), 1.2f, 0.0f), 0.6f, k % 2 ? kRed : kGreen));
    renderer().getScene()->UpdateGS(true);
    ASSERT_NE(batchBuilder(), nullptr);
    batchBuilder()->meshBudget().setLeast(std::chrono::seconds(10));
    kydPackedMeshes& packed = batchBuilder()->packedMeshes();
    frame();
    ASSERT_GT(packed.getUsedBytes(), 0u);
    // Room for three cubes' vertices from now on (their vertices take more
    // room than their indices).
    const ox::oxVertexBuffer& vertices = *first.front()->getVertexBuffer();
    const std::size_t room = 3 * std::size_t(vertices.GetVertexQuantity()) *
                             std::size_t(vertices.GetAttributes().GetChannelQuantityByte());
    packed.setMostCapacity(room);
    packed.setFirstCapacity(room);
    for (ox::oxGeometry* old : first)
        ASSERT_TRUE(mModels->removeChild(old));
    std::vector<ox::oxGeometry*> second;
    for (int k = 0; k < 4; ++k)
        second.push_back(cube(Vec3(-3.0f + 2.0f * float(k), -1.2f, 0.0f), 0.6f, k % 2 ? kGreen : kRed));
    renderer().getScene()->UpdateGS(true);

    const auto packedDraws = [&] { return opaqueBatchSum(&BatchRenderContext::getPackedDrawCount); };
    std::vector<std::size_t> counts;
    for (int f = 0; f < 4; ++f) {
        frame();
        counts.push_back(packedDraws());
    }
    // The first frame after the change still counts the old cubes' room as
    // drawn from; from the next one the buffers hold three of the four.
    EXPECT_LE(counts[0], 3u);
    EXPECT_EQ(std::vector<std::size_t>(counts.begin() + 1, counts.end()), (std::vector<std::size_t>{3, 3, 3}));
    const std::vector<uint8_t> shared = picture();
    batchBuilder()->setMeshPacking(false);
    frame();
    EXPECT_TRUE(picture() == shared);
}

// While the back faces are shown, the closed meshes are drawn without their
// side turned away from the eye, and the picture is the one with every face
// drawn, pixel for pixel: a box, the same box mirrored by its placement and
// one wound inside out leave their hidden side out; a box without the lid
// facing the eye, one the cut plane opens towards the eye and one around
// the eye show their inside and are drawn whole.
TEST_F(GLDeferredPipeline, ClosedMeshesLeaveOutTheirHiddenSideAndThePictureStays)
{
    engine().setBackFaceCulling(false);
    ox::oxGeometry* plain = cube(Vec3(-2.5f, 1.2f, 0.0f), 0.8f, kRed);
    ox::oxGeometry* mirrored = cube(Vec3(0.0f, 1.2f, 0.0f), 0.8f, kGreen);
    mirrored->editLocalTransform(true).SetScale(Vec3(-1.0f, 1.0f, 1.0f));
    ox::oxGeometry* inward = cube(Vec3(2.5f, 1.2f, 0.0f), 0.8f, kRed);
    ASSERT_NO_FATAL_FAILURE(editTriangles(*inward, [](const Vec3&, const Vec3&, const Vec3&) { return true; }, true));
    // Nearest to the eye: the near plane is fitted to the scene's bound,
    // and a mesh whose bound reaches that plane is drawn whole.
    ox::oxGeometry* open = cube(Vec3(-1.5f, -1.4f, 1.5f), 0.8f, kGreen);
    const float lid = 1.5f + 0.8f - 1e-4f;
    ASSERT_NO_FATAL_FAILURE(editTriangles(
        *open, [&](const Vec3& a, const Vec3& b, const Vec3& c) { return !(a.Z() > lid && b.Z() > lid && c.Z() > lid); },
        false));
    ox::oxGeometry* cutOpen = cube(Vec3(1.5f, -1.4f, 0.0f), 0.8f, kRed);
    ox::oxCutPlaneManager planes;
    ox::oxCutPlane* plane =
        addCutPlane(planes, *renderer().getCutPlaneRoot(), Vec3(1.5f, -1.4f, 0.2f), Vec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(plane, nullptr);
    for (ox::oxGeometry* whole : {plain, mirrored, inward, open})
        whole->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    renderer().getScene()->UpdateGS(true);
    (void)cutOpen;
    // Every mesh read in the first frame.
    ASSERT_NE(batchBuilder(), nullptr);
    batchBuilder()->meshBudget().setLeast(std::chrono::seconds(10));

    const auto culledItems = [&] { return opaqueBatchSum(&BatchRenderContext::getClosedCulledCount); };
    const auto both = [&](std::size_t culled) {
        batchBuilder()->setClosedSurfaceCulling(true);
        frame();
        ASSERT_TRUE(batchBuilder()->isTableMode());
        const std::vector<uint8_t> fewer = picture();
        EXPECT_EQ(culledItems(), culled);
        batchBuilder()->setClosedSurfaceCulling(false);
        frame();
        EXPECT_EQ(culledItems(), 0u);
        const std::vector<uint8_t> every = picture();
        ASSERT_FALSE(every.empty());
        EXPECT_TRUE(fewer == every) << "leaving the hidden sides out changed the picture";
    };
    {
        SCOPED_TRACE("the eye outside every box");
        both(3);
    }
    // Inside a box, its inner faces are what the eye sees.
    cube(Vec3(0.0f, 0.0f, kEye), 1.0f, kGreen);
    renderer().getScene()->UpdateGS(true);
    {
        SCOPED_TRACE("a box around the eye");
        both(3);
    }
}

} // namespace kyd::test
