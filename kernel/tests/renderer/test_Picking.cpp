/*
 * Checks picking at four levels: the renderer's request protocol, the id and pixel arithmetic of
 * the picking pass, whole frames drawn into a 16 x 16 view, and the pick shaders alone. A request
 * carries a listener and user data to the renderer, which arms the picking pass; once a frame has
 * run the pass and it is disabled again, the renderer's next controller update answers the
 * listener and deletes both objects. Since those objects are gone by then, they write what
 * happened into a PickLog owned by the test, which has to outlive them. Some tests skip the
 * renderer, set a region on the pass and read its hits directly.
 */
#include "../application/kydTestApplication.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/application/tPickedItem.h"
#include "kernel/passes/oxGLRasterPickingPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/device/oxGLPrimitives.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestSceneShapes.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector2.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kyd {
namespace {

using test::TestApplication;

// What a listener saw, and whether it and its data are gone.
struct PickLog {
    // A count rather than a flag, so that a second answer to one request shows up as well as a
    // missing one.
    int calls = 0;
    std::vector<KydPickingResult> results;
    bool pointPick = false;
    bool listenerDeleted = false;
    bool userDataDeleted = false;
};

// Writes to the log from its destructor, so the log must still exist when the renderer frees the
// user data.
class LoggingUserData : public KydPickingBasicUserData {
public:
    explicit LoggingUserData(PickLog& log) : mLog(log) { exactInstance = true; }
    ~LoggingUserData() override { mLog.userDataDeleted = true; }

private:
    PickLog& mLog;
};

// Like the user data, it keeps a reference to the log and reports its own deletion there.
class LoggingListener : public KydPickingListener {
public:
    explicit LoggingListener(PickLog& log) : mLog(log) {}
    ~LoggingListener() override { mLog.listenerDeleted = true; }
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override
    {
        ++mLog.calls;
        // Copied, because the tests read the records after the listener has been deleted.
        mLog.results = records;
        // Stays false when the user data is null, so an expected true also proves that the user
        // data came back with the answer.
        mLog.pointPick = userData && userData->pointPick;
    }

private:
    PickLog& mLog;
};

// Both objects are created here and never deleted by the tests: the renderer takes them over, and
// the deleted flags in the log verify that it frees them. The default extent of zero makes the
// request a point pick.
void request(oxDMRenderer& renderer, PickLog& log, float x, float y, float ex = 0.0f, float ey = 0.0f)
{
    renderer.requestPicking(Wm4::Vector2<float>(x, y), Wm4::Vector2<float>(ex, ey), new LoggingListener(log),
                            new LoggingUserData(log));
}

// A request that cannot be served must still end: the listener is called once with an empty result
// and then freed, all inside requestPicking, as no frame or controller update follows here.
TEST(PickRequests, APointPickNothingCanServeIsAnsweredEmptyAndFreed)
{
    struct Row {
        const char* name;
        bool engine;
        oxDMRenderer::Engine type;
        bool pass;
    };
    // Each row takes away one precondition. The last has both an engine and a pass, so the engine
    // type alone must lead to the empty answer.
    const Row rows[] = {
        {"no engine", false, oxDMRenderer::NoEngine, true},
        {"OpenGL engine without picking pass", true, oxDMRenderer::DeferredEngine, false},
        {"software engine", true, oxDMRenderer::SoftwareEngine, true},
    };
    for (const Row& row : rows) {
        TestApplication application;
        oxDMRenderer& renderer = application.renderer();
        ox::test::oxTestEngine engine;
        oxGLRasterPickingPass pass(&renderer);
        // Switched off beforehand, so that finding it still off at the end proves the request did
        // not arm it.
        pass.setEnabled(false);
        if (row.engine)
            renderer.setEngine(&engine, row.type);
        if (row.pass)
            renderer.setPickingPass(&pass);
        PickLog log;
        request(renderer, log, 0.0f, 0.0f);
        EXPECT_EQ(log.calls, 1) << "case " << row.name << ": answered at once, never left waiting";
        EXPECT_TRUE(log.results.empty()) << "case " << row.name;
        EXPECT_TRUE(log.pointPick) << "case " << row.name;
        EXPECT_TRUE(log.listenerDeleted && log.userDataDeleted) << "case " << row.name;
        EXPECT_FALSE(renderer.isPickPending()) << "case " << row.name;
        EXPECT_FALSE(pass.isEnabled()) << "case " << row.name;
        // The engine is declared after the application and is destroyed before it, so the renderer
        // must let go of it here.
        renderer.setEngine(nullptr, oxDMRenderer::NoEngine);
    }
}

// A renderer over a test engine with a picking pass that no frame runs: the
// test plays the frame by disabling the pass.
class PointPickProtocol : public ::testing::Test {
protected:
    // Building mPass from renderer() works because mApplication is declared, and so constructed,
    // before mPass.
    PointPickProtocol() : mPass(&renderer())
    {
        mScene = new ox::oxScene;
        mEngine.setScene(mScene.get());
        renderer().setEngine(&mEngine, oxDMRenderer::DeferredEngine);
        // Off before the renderer gets it, so an enabled pass later on can be put down to a
        // request.
        mPass.setEnabled(false);
        renderer().setPickingPass(&mPass);
    }
    // Runs while all members are still alive: the renderer drops the engine and the engine drops
    // the scene before either is destroyed.
    ~PointPickProtocol() override
    {
        renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
        mEngine.setScene(nullptr);
    }
    oxDMRenderer& renderer() { return mApplication.renderer(); }
    // Runs just the renderer's controller step and draws nothing. The pass's enabled flag is
    // therefore the one sign of whether it has run, and the tests set that flag themselves.
    void frameUpdate()
    {
        ox::oxGenericRenderingContext context;
        renderer().updateController(&context);
    }

    // The declaration order matters: members are destroyed in reverse, so the pass, scene and
    // engine go before the application that owns the renderer.
    TestApplication mApplication;
    ox::test::oxTestEngine mEngine;
    ox::oxPointer<ox::oxScene> mScene;
    oxGLRasterPickingPass mPass;
};

TEST_F(PointPickProtocol, AnsweredOnlyAfterThePassHasRunAndOnlyTheLastRequest)
{
    PickLog first, second;
    request(renderer(), first, 0.0f, 0.0f);
    EXPECT_TRUE(mPass.isEnabled());
    EXPECT_TRUE(renderer().isPickPending());
    EXPECT_NE(mScene->getDirtinessFlags() & 0x200u, 0u) << "a frame must be drawn for the pass to run";
    // Replacing a pending request frees the first listener at once without calling it, and the
    // checks below come before any update.
    request(renderer(), second, 0.5f, 0.5f);
    EXPECT_EQ(first.calls, 0) << "the replaced request is never answered";
    EXPECT_TRUE(first.listenerDeleted && first.userDataDeleted);

    // The pass is still enabled, which means it has not run, so this update has to leave the
    // request waiting.
    frameUpdate();
    EXPECT_EQ(second.calls, 0) << "the pass has not run yet";
    EXPECT_FALSE(second.listenerDeleted);

    // Plays the part of a finished frame: a disabled pass with a request pending is what the
    // renderer takes as ready to answer.
    mPass.setEnabled(false);
    frameUpdate();
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.results.empty()) << "a pass that hit nothing";
    EXPECT_TRUE(second.listenerDeleted && second.userDataDeleted);
    EXPECT_FALSE(renderer().isPickPending());
    // One more update with nothing pending must not repeat the answer.
    frameUpdate();
    EXPECT_EQ(second.calls, 1);
}

// Uses an application of its own in an inner block, because the fixture's renderer outlives the
// test body and its destruction could not be observed from here.
TEST_F(PointPickProtocol, APendingListenerDiesWithTheRenderer)
{
    // Declared outside the block, so that the destructors of the listener and user data still have
    // a log to write to.
    PickLog log;
    {
        TestApplication application;
        oxGLRasterPickingPass pass(&application.renderer());
        ox::test::oxTestEngine engine;
        application.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
        application.renderer().setPickingPass(&pass);
        request(application.renderer(), log, 0.0f, 0.0f);
        EXPECT_TRUE(application.renderer().isPickPending());
        // Detaches the engine, which dies before the application. The deletion flags are read
        // after the block, so the test leaves open whether this step or the renderer's destruction
        // frees the listener.
        application.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
    }
    EXPECT_EQ(log.calls, 0);
    EXPECT_TRUE(log.listenerDeleted && log.userDataDeleted);
}

// An id is drawn as a colour and read back from an 8-bit target, so encoding, rounding to bytes
// and decoding must return the same number.
TEST(PickColours, EveryRankOfTwentyFourBitsSurvivesTheEightBitColour)
{
    // The values sit where bytes fill up and carry: 255 fills the first byte, 256 moves into the
    // second, 65536 into the third, and the last fills all three.
    for (uint32_t id : {1u, 255u, 256u, 65535u, 65536u, (1u << 24) - 1u}) {
        const Wm4::Vector4<float> colour = oxGLRasterPickingPass::EncodeId(id);
        // What an 8-bit target stores: the nearest step.
        uint8_t bytes[4];
        // Rounds instead of truncating: a channel meant as 1/255 may come to slightly less than 1
        // after scaling, and truncation would make it 0.
        for (int c = 0; c < 4; ++c)
            bytes[c] = uint8_t(std::lround(colour[c] * 255.0f));
        EXPECT_EQ(oxGLRasterPickingPass::DecodeId(bytes), id) << "id " << id;
    }
    const uint8_t withAlpha[4] = {1, 0, 0, 255};
    EXPECT_EQ(oxGLRasterPickingPass::DecodeId(withAlpha), 1u) << "alpha is not part of the rank";
    // Pins the byte order, which the round trip above cannot do, since it would also pass if both
    // functions swapped channels alike. 256 is 0 + 1 * 256, so red is 0 and green is one step.
    const Wm4::Vector4<float> rank256 = oxGLRasterPickingPass::EncodeId(256);
    EXPECT_EQ(rank256, Wm4::Vector4<float>(0.0f, 1.0f / 255.0f, 0.0f, 0.0f));
}

TEST(PickWindow, HoldsThePixelUnderThePointAndThePixelsItsWindowCovers)
{
    // Along one axis of a 1280-pixel view; a point pick's window there is
    // the point +- 1.28 pixels.
    struct Row {
        const char* name;
        // In pixels, not device coordinates; half is the distance from the point to either end of
        // the window.
        float point, half;
        int first, count;
    };
    // The expected spans hold the pixels whose centres lie in the window. For 640 +- 1.28 that is
    // 638.72 to 641.28, with the centres 639.5 and 640.5, hence first 639 and count 2. For 100.01
    // +- 0.016 no centre lies inside, so the pixel containing the point is used and the count
    // never drops to 0.
    const Row rows[] = {
        // The 3D window sends the corner of the clicked pixel: pixel 640 and
        // its left neighbour, never only pixels left of it.
        {"a click at a pixel's corner", 640.0f, 1.28f, 639, 2},
        {"just inside a pixel", 100.1f, 1.28f, 99, 2},
        {"a pixel's centre: symmetric", 100.5f, 1.28f, 99, 3},
        {"a sliver between two centres: its own pixel", 100.01f, 0.016f, 100, 1},
        {"the view's first pixel", 0.0f, 1.28f, 0, 1},
        {"the view's last pixel", 1280.0f, 1.28f, 1279, 1},
        {"past the view", 1400.0f, 1.28f, 1279, 1},
    };
    for (const Row& row : rows) {
        // The ends are clamped to the view, each on one side. For the point 1400 this leaves from
        // at 1398.72 and to at 1280, an inverted range that PixelSpan must still turn into the
        // last pixel.
        const float from = std::max(0.0f, row.point - row.half);
        const float to = std::min(1280.0f, row.point + row.half);
        const auto [first, count] = oxGLRasterPickingPass::PixelSpan(from, to, row.point, 1280);
        EXPECT_EQ(first, row.first) << "case " << row.name;
        EXPECT_EQ(count, row.count) << "case " << row.name;
    }
    // Comparisons with NaN are false and converting it to an integer is undefined, so the point
    // needs handling of its own. The result must be a valid pixel, here 0 with a count of 1.
    const auto [first, count] = oxGLRasterPickingPass::PixelSpan(0.0f, 1.0f, std::nanf(""), 1280);
    EXPECT_TRUE(first == 0 && count == 1) << "a point that is no number still reads a pixel";
}

// ---- Picks drawn on llvmpipe ---------------------------------------------

constexpr int kView = 16;

// Publishes the scene's geometries, in scene order, as "VisibleSet", with
// their buffers on the GPU as the occlusion pass leaves them.
class SceneVisibleSetPass : public ox::oxOpenGLPass {
public:
    SceneVisibleSetPass() : ox::oxOpenGLPass("mainPipe") {}
    // Publishes the address of mSet rather than its contents, so later passes see what run puts
    // there in each frame, and this object must stay alive while the pipeline uses it.
    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override
    {
        ox::oxGenericPassPipeline::DeclareOutputVariable(ox::pipelinevar::kVisibleSet,
                                                         ox::pipelinevar::kVisibleSetType, &mSet, context);
    }
    void run() override
    {
        // Empties the list first, so that no geometry of an earlier frame is left in it.
        mSet.clear();
        ox::oxMeshUtils::GetMeshes(mSet, mCurrentContext->mScene, false);
        ox::oxHardwareRendererInterface* gpu = ox::oxRendererInterface::GetHardwareRenderer();
        for (ox::oxRenderableSpatial* item : mSet) {
            // The cast is not checked at this point: the scenes of these tests must hold
            // geometries and no other kind of renderable.
            auto* geometry = ox::oxStaticCast<ox::oxGeometry>(item);
            gpu->loadGPUData(geometry->getVertexBuffer(), true);
            gpu->loadGPUData(geometry->getIndexBuffer(), true);
            item->checkRenderable(true);
        }
    }

    // Plain pointers into the scene graph, which keeps the objects alive; the list owns nothing.
    std::vector<ox::oxRenderableSpatial*> mSet;
};

// The renderer over an OpenGL engine on a 16 x 16 view whose frame creates
// the G-buffer, publishes the scene's geometries, fills the G-buffer and runs
// the picking pass. The camera at the origin looks down -z with a 60 degree
// field of view; requests go through the renderer and are answered by its
// frame update, as in the application.
class GLPicking : public ox::test::oxTestGL {
protected:
    void SetUp() override
    {
        oxTestGL::SetUp();
        ox::initializeOxSceneGraph();
        // The manager is a process-wide singleton. It is created only if none exists, and the flag
        // makes TearDown destroy it only in that case.
        if (!ox::oxIoManager::msInstance) {
            ox::oxIoManager::createInstance();
            mOwnsIoManager = true;
        }
        mApplication = std::make_unique<TestApplication>();
        mEngine = std::make_unique<ox::oxOpenGLEngine>();
        mEngine->initializeEngine();
        // Frames are drawn on request, with no view to show them.
        mEngine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        (void)ox::registerGPURequestBuilders();
        // Needs the shader manager of the GL renderer, so it comes after the engine's
        // initialization; TearDown releases it before the engine for the same reason.
        mPrograms = std::make_unique<ox::test::oxTestShippedPrograms>(
            *ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager());

        auto* camera = new ox::oxCamera;
        camera->SetFrame(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                         Wm4::Vector3<float>(1, 0, 0));
        // 60 degrees, square aspect, near 1 and far 100. At depth d the view reaches d * tan(30
        // degrees), about 0.577 d, to each side: 5.77 at the wall at depth 10. The positions used
        // in the tests follow from this.
        camera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        camera->updateMatrices();
        mCamera = new ox::oxCameraNode(camera);
        mEngine->setScene(renderer().getScene());
        mEngine->setCameraNode(mCamera.get());

        auto* gbuffer = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
        gbuffer->setFormat(ox::test::gbufferFormat());
        gbuffer->setClear(true);
        mPass = new oxGLRasterPickingPass(&renderer());
        // The passes run in the order they are pushed. The picking pass comes last, after the
        // G-buffer has been filled and the visible set published.
        ox::oxGenericPassPipeline::Configuration standard("standard", "pick test frame");
        standard.pushPass(gbuffer);
        standard.pushPass(new SceneVisibleSetPass);
        standard.pushPass(new ox::test::oxTestGBufferFillPass);
        standard.pushPass(mPass);
        ASSERT_TRUE(mEngine->getPipeline()->addConfiguration(standard, false));
        ASSERT_TRUE(mEngine->getPipeline()->activateConfiguration("standard", true));
        mEngine->updateRenderingModes();
        // Starts switched off; a request or setPickRegion turns it on for a single frame.
        mPass->setEnabled(false);
        mEngine->resizeContext(Wm4::Vector2<int>(kView, kView));
        mEngine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kView, kView));
        renderer().setEngine(mEngine.get(), oxDMRenderer::DeferredEngine);
        // The visible-set pass stands in for the scene analyser, which would
        // fit near and far to the loaded instances this test does not have.
        mEngine->removeController(&renderer().getSceneGraphAnalyzer());
        renderer().setPickingPass(mPass);
    }

    // Takes things apart from the outside in: the renderer lets go of the pass and engine, the
    // engine of the scene and camera, and then the objects are destroyed. The base class comes
    // last, so whatever holds GL resources is gone before its TearDown.
    void TearDown() override
    {
        renderer().setPickingPass(nullptr);
        renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
        renderer().clearModels();
        mEngine->setScene(nullptr);
        mEngine->setCameraNode(nullptr);
        mPrograms.reset();
        mEngine.reset();
        mCamera = nullptr;
        mCutPlanes.reset();
        mApplication.reset();
        if (mOwnsIoManager)
            ox::oxIoManager::destroyInstance();
        ox::terminateOxSceneGraph();
        oxTestGL::TearDown();
    }

    oxDMRenderer& renderer() { return mApplication->renderer(); }

    // Adds a model geometry of the given instance.
    ox::oxGeometry* add(ox::oxGeometry* geometry, uint32_t instance, bool ghosted = false)
    {
        auto* md = new RendererMetaData;
        // The instance id is what a hit reports, so the tests use it to tell geometries apart.
        md->setInstanceId(oxDMInstanceId(instance));
        md->setGhosted(ghosted);
        geometry->setMetadata(md);
        renderer().getModelRoot()->attachChild(geometry);
        // Updates the world transforms after attaching. A local transform must therefore be set
        // before calling add, as the test with the turned cube does.
        renderer().getScene()->UpdateGS(true);
        return geometry;
    }

    // An enabled cut plane removing everything on the side x > -100.
    ox::oxCutPlane* addCutPlane()
    {
        // Created on first use, so tests without cut planes run without a manager.
        if (!mCutPlanes)
            mCutPlanes = std::make_unique<ox::oxCutPlaneManager>();
        ox::oxCutPlane* plane = mCutPlanes->createCutplane();
        // Far to the left of the view, which spans about -5.8 to 5.8 in x at depth 10, so the
        // plane removes all the test geometry.
        plane->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(-100.0f, 0.0f, 0.0f));
        renderer().getCutPlaneRoot()->attachChild(plane);
        renderer().getScene()->UpdateGS(true);
        return plane;
    }

    // One frame, then the frame update that answers.
    void frame()
    {
        // The order is fixed: the frame runs the armed pass, which disables itself, and only then
        // can the controller update find the hits and answer.
        mEngine->requestRedraw();
        mEngine->updateEngine();
        ox::oxGenericRenderingContext context;
        renderer().updateController(&context);
    }

    // The listener refers to this local log, so it must be done before the function returns. That
    // holds because frame both answers the request and has the listener freed.
    PickLog pick(float x, float y)
    {
        PickLog log;
        request(renderer(), log, x, y);
        frame();
        return log;
    }

    std::unique_ptr<TestApplication> mApplication;
    std::unique_ptr<ox::oxOpenGLEngine> mEngine;
    std::unique_ptr<ox::test::oxTestShippedPrograms> mPrograms;
    std::unique_ptr<ox::oxCutPlaneManager> mCutPlanes;
    ox::oxPointer<ox::oxCameraNode> mCamera;
    // Kept for direct access by the tests; the fixture does not delete it.
    oxGLRasterPickingPass* mPass = nullptr;
    bool mOwnsIoManager = false;
};

TEST_F(GLPicking, PointPicksFindTheSurfaceUnderThePoint)
{
    add(ox::test::makeFacingWall(10.0f), 7);
    // The front face is at depth 4.5, where the view reaches 2.6 to each side, so the cube covers
    // about 0.19 around the centre in device coordinates. The point (0.8, 0.8) is well outside it
    // and shows the wall.
    add(ox::test::makeCube(Wm4::Vector3<float>(0.0f, 0.0f, -5.0f), 0.5f), 8);
    struct Row {
        const char* name;
        float x, y;
        uint32_t instance; // 0: no hit
    };
    const Row rows[] = {
        {"nearer of two overlapping", 0.0f, 0.0f, 8},
        {"the far one beside the near one", 0.8f, 0.8f, 7},
        {"the very corner", -1.0f, -1.0f, 7},
    };
    for (const Row& row : rows) {
        const PickLog log = pick(row.x, row.y);
        // Fatal, like the size check below, because the code after it reads the first result.
        ASSERT_EQ(log.calls, 1) << "case " << row.name;
        EXPECT_TRUE(log.listenerDeleted && log.userDataDeleted) << "case " << row.name;
        ASSERT_EQ(log.results.size(), 1u) << "case " << row.name;
        EXPECT_EQ(log.results[0].instanceId.id, row.instance) << "case " << row.name;
    }
}

TEST_F(GLPicking, APointBesideAnEdgePicksWhatCoversItsOwnPixel)
{
    // The cube's front face spans x and y from 0 to 2 at depth 4: its left
    // and bottom edges lie on the pixel boundaries through the view's centre.
    add(ox::test::makeFacingWall(10.0f), 7);
    add(ox::test::makeCube(Wm4::Vector3<float>(1.0f, 1.0f, -5.0f), 1.0f), 8);
    // A hundredth of a pixel of the 16-pixel view, in device coordinates:
    // less than the half width of a point pick's window there.
    const float e = 0.01f * 2.0f / float(kView);
    struct Row {
        const char* name;
        float x, y;
        uint32_t instance;
    };
    // In pixels, x = e is 8.01 and x = -e is 7.99, on either side of the boundary between pixels 7
    // and 8. No pixel centre is that close, so the answer rests on the pixel containing the point:
    // 8 shows the cube, 7 the wall.
    const Row rows[] = {
        {"right of the left edge", e, 0.2f, 8},
        {"left of the left edge", -e, 0.2f, 7},
        {"above the bottom edge", 0.2f, e, 8},
        {"below the bottom edge", 0.2f, -e, 7},
    };
    for (const Row& row : rows) {
        const PickLog log = pick(row.x, row.y);
        ASSERT_EQ(log.results.size(), 1u) << "case " << row.name;
        EXPECT_EQ(log.results[0].instanceId.id, row.instance) << "case " << row.name;
    }
}

TEST_F(GLPicking, BackgroundAnswersNothing)
{
    // Placed in the upper right: its left side starts at about 0.79 of the half view, so the frame
    // is not empty but its centre is.
    add(ox::test::makeCube(Wm4::Vector3<float>(3.0f, 3.0f, -5.0f), 0.5f), 3);
    const PickLog log = pick(0.0f, 0.0f);
    // A miss is still an answer: the listener is called once, with no records.
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(log.results.empty());
}

TEST_F(GLPicking, PositionLiesOnTheSurfaceAndTheNormalFacesTheViewer)
{
    add(ox::test::makeFacingWall(5.0f), 1);
    struct Row {
        const char* name;
        float x, y;
    };
    // Depth resolution at 5 units of a 24-bit buffer over [1, 100]: far below 1e-3.
    const float depthStep = 1e-3f;
    for (const Row& row : {Row{"centre", 0.0f, 0.0f}, Row{"corner", -1.0f, -1.0f}, Row{"off centre", 0.4f, -0.6f}}) {
        const PickLog log = pick(row.x, row.y);
        ASSERT_EQ(log.results.size(), 1u) << "case " << row.name;
        const KydPickingResult& hit = log.results[0];
        EXPECT_NEAR(hit.position.Z(), -5.0f, depthStep * 5.0f) << "case " << row.name;
        // The pick ray of the picked pixel: within one pixel of the point.
        const float pixel = 2.0f * 5.0f * std::tan(Wm4::Mathf::DEG_TO_RAD * 30.0f) / float(kView);
        // Half the view's width at depth 5, about 2.89, which turns device coordinates into world
        // units. A pixel is about 0.36 there.
        const float half = 5.0f * std::tan(Wm4::Mathf::DEG_TO_RAD * 30.0f);
        // The hit lies on the ray of a pixel, not of the exact point. In the corner, the centre of
        // pixel 0 is half a pixel inside -1, hence a tolerance of one and a half pixels.
        EXPECT_NEAR(hit.position.X(), row.x * half, 1.5f * pixel) << "case " << row.name;
        EXPECT_NEAR(hit.position.Y(), row.y * half, 1.5f * pixel) << "case " << row.name;
        const float cosine = hit.normal.Dot(Wm4::Vector3<float>(0.0f, 0.0f, 1.0f));
        EXPECT_GT(cosine, std::cos(Wm4::Mathf::DEG_TO_RAD * 1.0f)) << "case " << row.name;
        // Through the renderer the normal arrives with unit length; the hits read from the pass
        // itself are normalized by the test that uses them.
        EXPECT_NEAR(hit.normal.Length(), 1.0f, 1e-5f) << "case " << row.name;
    }
}

// A cube turned by half a right angle shows two faces meeting at the
// view's centre line. A pick whose window reaches across that edge takes
// the point and the normal of the face under the picked point itself: the
// neighbouring face's normal would turn what is aligned on it.
TEST_F(GLPicking, ThePointAndNormalAreThoseOfTheFaceUnderThePickedPoint)
{
    ox::oxGeometry* cube = ox::test::makeCube(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 1.0f);
    // The cube is built around the origin and moved afterwards, so it turns about its own axis and
    // its front edge ends up at x = 0.
    cube->editLocalTransform(true).SetRotate(
        Wm4::Matrix3<float>(Wm4::Vector3<float>::UNIT_Y, 0.5f * Wm4::Mathf::HALF_PI));
    cube->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0.0f, 0.0f, -5.0f));
    add(cube, 4);
    // The window spans 4 pixels of the 16, so that from a pixel and a half
    // beside the edge it reaches across it, whichever side.
    const float pixel = 2.0f / float(kView);
    // With x = 0.1875 and a half width of 0.25 the window runs from -0.0625 to 0.4375, so it holds
    // pixels of both faces while the point itself lies on the right one.
    const struct {
        const char* name;
        float x;
        float side; // the sign of the face normal's x
    } rows[] = {
        {"left of the edge", -1.5f * pixel, -1.0f},
        {"right of the edge", 1.5f * pixel, 1.0f},
    };
    for (const auto& row : rows) {
        // Through the pass alone, with a window of its own: a point pick's
        // window reaches past one pixel only in views far wider than this.
        mPass->setPickRegion(Wm4::Vector2<float>(row.x, 0.0f), Wm4::Vector2<float>(0.25f, 0.125f));
        // No controller update follows, since the hits are read from the pass and no listener is
        // waiting.
        mEngine->requestRedraw();
        mEngine->updateEngine();
        ASSERT_EQ(mPass->getHits().size(), 1u) << "case " << row.name;
        const tPickedItem& hit = mPass->getHits()[0];
        Wm4::Vector3<float> normal = hit.normal;
        normal.Normalize();
        // The right normal has an x of about 0.707 towards its side. The other face would give
        // -0.707 and an average of the two about 0, so 0.6 rules out both.
        EXPECT_GT(normal.X() * row.side, 0.6f) << "case " << row.name;
        EXPECT_NEAR(std::abs(normal.Z()), 0.7071f, 0.1f) << "case " << row.name;
        EXPECT_GT(hit.point.X() * row.side, 0.0f) << "case " << row.name;
    }
}

TEST_F(GLPicking, GhostsAreClickedThroughExceptInTheGhostSpace)
{
    add(ox::test::makeFacingWall(10.0f), 1);
    add(ox::test::makeCube(Wm4::Vector3<float>(0.0f, 0.0f, -5.0f), 0.5f), 2, true);
    // at() throws on an empty result, so a miss fails the test instead of reading past the end.
    EXPECT_EQ(pick(0.0f, 0.0f).results.at(0).instanceId.id, 1u) << "the opaque one behind";
    // The scene stays the same; the visible space alone decides whether the ghost in front counts.
    renderer().setVisibleSpace(oxDMRenderer::GhostSpace);
    EXPECT_EQ(pick(0.0f, 0.0f).results.at(0).instanceId.id, 2u) << "ghosts are what the ghost space shows";
}

TEST_F(GLPicking, WhatACutPlaneRemovesCannotBePicked)
{
    ox::oxGeometry* wall = add(ox::test::makeFacingWall(10.0f), 1);
    ox::oxCutPlane* plane = addCutPlane();
    EXPECT_TRUE(pick(0.0f, 0.0f).results.empty()) << "cut away";
    // The plane's id serves directly as the flag that exempts this geometry from it.
    wall->setExcludedCutPlaneFlags(plane->getCutPlaneId());
    EXPECT_EQ(pick(0.0f, 0.0f).results.size(), 1u) << "excluded from the plane";
    // Withdraws the exemption first, so that the next pick succeeds because of the disabled plane
    // and nothing else.
    wall->setExcludedCutPlaneFlags(0);
    plane->setCutPlaneEnabled(false);
    EXPECT_EQ(pick(0.0f, 0.0f).results.size(), 1u) << "a disabled plane cuts nothing";
}

TEST_F(GLPicking, TwoRequestsInOneFrameAnswerOnlyTheSecond)
{
    add(ox::test::makeFacingWall(10.0f), 4);
    PickLog first, second;
    request(renderer(), first, 0.0f, 0.0f);
    request(renderer(), second, 0.5f, 0.5f);
    frame();
    // The wall lies under both points, so the instance id could not tell the requests apart; the
    // call counts do.
    EXPECT_EQ(first.calls, 0);
    EXPECT_TRUE(first.listenerDeleted && first.userDataDeleted);
    ASSERT_EQ(second.calls, 1);
    EXPECT_EQ(second.results.at(0).instanceId.id, 4u);
}

// Of the 256 pixels the cube covers about 4 x 4 = 16 and the wall the other 240. Hits are sorted
// by that count, not by depth, so the wall behind comes first.
TEST_F(GLPicking, TheRegionPassCountsPixelsPerItem)
{
    // Through the pass alone: a window over the whole view. The wall shows
    // around the cube, so it covers more pixels and comes first.
    ox::oxGeometry* wall = add(ox::test::makeFacingWall(10.0f), 1);
    ox::oxGeometry* cube = add(ox::test::makeCube(Wm4::Vector3<float>(0.0f, 0.0f, -5.0f), 0.5f), 2);
    mPass->setPickRegion(Wm4::Vector2<float>(0.0f, 0.0f), Wm4::Vector2<float>(1.0f, 1.0f));
    mEngine->requestRedraw();
    mEngine->updateEngine();
    EXPECT_FALSE(mPass->isEnabled()) << "one frame per request";
    ASSERT_EQ(mPass->getHits().size(), 2u);
    EXPECT_EQ(mPass->getHits()[0].geometry, wall);
    EXPECT_EQ(mPass->getHits()[1].geometry, cube);
}

TEST_F(GLPicking, ThePickProgramWritesTheRankAsItsColour)
{
    ox::oxShader* program = ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager()->get("rasterPickPass");
    ASSERT_TRUE(ox::test::isUsableProgram(program));
    ox::test::oxTestFramebuffer target(2, 2);
    ASSERT_TRUE(target.isComplete());
    ox::oxGLPrimitives primitives;
    // One id for each colour channel, and one that fills all three.
    for (uint32_t id : {1u, 256u, 65536u, (1u << 24) - 1u}) {
        // Cleared to zero, which decodes to 0 and matches none of the ids, so a draw that leaves
        // no pixels fails the test.
        target.clear(0, 0, 0, 0);
        glUseProgram(program->getProgId());
        const Wm4::Matrix4<float> identity = Wm4::Matrix4<float>::IDENTITY;
        // glUniform calls act on the program in use, so they have to follow glUseProgram. The
        // identity matrix leaves the quad's coordinates unchanged.
        glUniformMatrix4fv(ox::test::uniformAt(program, "TransMatrix"), 1, GL_FALSE, identity);
        const Wm4::Vector4<float> colour = oxGLRasterPickingPass::EncodeId(id);
        glUniform4fv(ox::test::uniformAt(program, "objectId"), 1, colour);
        primitives.drawTexturedQuad(glGetAttribLocation(program->getProgId(), "vertexPosition"), -1);
        glUseProgram(0);
        const std::vector<uint8_t> pixels = target.readPixels();
        EXPECT_EQ(oxGLRasterPickingPass::DecodeId(pixels.data()), id) << "id " << id;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLPicking, CutPlaneGroupsCutOnlyWhereAllTheirPlanesCut)
{
    ox::oxShader* program =
        ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager()->get("rasterPickPass_cutplanes");
    ASSERT_TRUE(ox::test::isUsableProgram(program));
    ox::test::oxTestFramebuffer target(2, 2);
    ASSERT_TRUE(target.isComplete());
    ox::oxGLPrimitives primitives;
    // A plane that cuts every point, and one that keeps every point.
    const Wm4::Vector4<float> cuts(0.0f, 0.0f, 0.0f, 1.0f), keeps(0.0f, 0.0f, 0.0f, -1.0f);
    struct Plane {
        // The equations used have a zero normal, so they evaluate to their last component at every
        // point: +1 is cut, -1 is kept.
        Wm4::Vector4<float> equation;
        // 0 stands for no group; such a plane cuts by itself.
        int group;
        bool excluded;
    };
    struct Row {
        const char* name;
        std::vector<Plane> planes;
        bool drawn;
    };
    // The quad vanishes if an ungrouped plane cuts, or if all planes of some group cut, with
    // excluded planes left out first. In the row with the excluded keeping plane, group 8 is left
    // with its cutting plane alone, so nothing is drawn. In the last row group 1 keeps, but group
    // 2 consists of one cutting plane, which is enough.
    const Row rows[] = {
        {"no plane", {}, true},
        {"an ungrouped plane cuts alone", {{keeps, 0, false}, {cuts, 0, false}}, false},
        {"an excluded plane does not cut", {{cuts, 0, true}}, true},
        {"group 3: one plane keeps", {{cuts, 3, false}, {keeps, 3, false}}, true},
        {"group 3: all planes cut", {{cuts, 3, false}, {cuts, 3, false}}, false},
        {"group 8 is a group", {{keeps, 8, false}, {cuts, 8, false}}, true},
        {"group 8: all planes cut", {{cuts, 8, false}, {cuts, 8, false}}, false},
        {"group 8: the keeping plane is excluded", {{keeps, 8, true}, {cuts, 8, false}}, false},
        {"two groups: one cuts whole", {{keeps, 1, false}, {cuts, 1, false}, {cuts, 2, false}}, false},
    };
    for (const Row& row : rows) {
        target.clear(0, 0, 0, 0);
        glUseProgram(program->getProgId());
        const Wm4::Matrix4<float> identity = Wm4::Matrix4<float>::IDENTITY;
        glUniformMatrix4fv(ox::test::uniformAt(program, "TransMatrix"), 1, GL_FALSE, identity);
        glUniformMatrix4fv(ox::test::uniformAt(program, "WorldMatrix"), 1, GL_FALSE, identity);
        glUniform4fv(ox::test::uniformAt(program, "objectId"), 1, oxGLRasterPickingPass::EncodeId(5));
        // Uniforms keep their values between draws, and a row writes only as many slots as it has
        // planes, so exclusions from earlier rows are cleared here.
        for (int k = 0; k < 16; ++k)
            glUniform1i(ox::test::uniformAt(program, "ExcludedCutPlane[" + std::to_string(k) + "]"), 0);
        for (std::size_t k = 0; k < row.planes.size(); ++k) {
            const std::string index = "[" + std::to_string(k) + "]";
            glUniform4fv(ox::test::uniformAt(program, "CutPlaneEqs" + index), 1, row.planes[k].equation);
            glUniform1i(ox::test::uniformAt(program, "CutPlaneGroupId" + index), row.planes[k].group);
            glUniform1i(ox::test::uniformAt(program, "ExcludedCutPlane" + index), row.planes[k].excluded ? 1 : 0);
        }
        // Tells the shader how many slots count; equations left over from a longer row lie beyond
        // it. The first row passes 0.
        glUniform1i(ox::test::uniformAt(program, "CutPlaneQty"), int(row.planes.size()));
        primitives.drawTexturedQuad(glGetAttribLocation(program->getProgId(), "vertexPosition"), -1);
        glUseProgram(0);
        const std::vector<uint8_t> pixels = target.readPixels();
        // The target was cleared to zero, so a cut quad reads back as 0 and a drawn one as its id,
        // 5.
        EXPECT_EQ(oxGLRasterPickingPass::DecodeId(pixels.data()), row.drawn ? 5u : 0u) << "case " << row.name;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

} // namespace
} // namespace kyd
