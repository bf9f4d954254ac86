/*
 * Starts the software engine through the renderer's own settings path and checks it from start to
 * memory budget: the passes it installs, picking, the selection pulse, thumbnails and the release
 * of hidden data. Most tests share a fixture with one box, a camera and a visible set given by
 * hand, and draw by marking the scene changed and updating the engine. What they check is read
 * back from the rendering context, a screenshot, a pick listener or the resource client. The
 * renderer must be finalised before the application that owns it goes away.
 */
#include "../application/kydTestApplication.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/SoftwareHierarchyUpdater.h"
#include "kernel/renderer/SoftwarePassSceneUpdate.h"
#include "kernel/renderer/SoftwareThumbnailRenderer.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "platform/wm4/Wm4Vector2.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxHighlightPulse.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxDisplayTone.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassBlendWithGhost.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSwapGhostBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/lines/oxSoftwareRendererPassLineRasterization.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace kyd {
namespace {

using SwEngineV3 = Wm4::Vector3<float>;
using test::TestApplication;

// Writes a fresh settings file and starts the renderer from it. An invalid `cores` leaves the key
// out, which is how a missing setting is tested.
bool swInitialise(TestApplication& application, const QString& file, const QVariant& cores)
{
    QSettings settings(file, QSettings::IniFormat);
    // Cases may share one file: without clearing, the case with a missing count would still read
    // the 3 written by the case before it.
    settings.clear();
    settings.setValue(QStringLiteral("engine"), QStringLiteral("software"));
    if (cores.isValid())
        settings.setValue(QStringLiteral("engine/coreNumber"), cores);
    return application.renderer().initializeRenderer(settings, &application);
}

TEST(SoftwareEngineStart, TheSoftwareSettingStartsTheEngineWithItsPasses)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("viewer.ini"));
    // `line` is the count as printed, `used` the count the engine runs with. The two differ where
    // the setting is missing or negative: -2 is printed as it is, but one thread is used.
    struct Row {
        const char* name;
        QVariant cores;
        const char* line;
        unsigned used;
    };
    const Row rows[] = {
        {"three threads", 3, "using 3 threads\n", 3},
        {"missing count", QVariant(), "using 0 threads\n", 1},
        {"negative count", -2, "using -2 threads\n", 1},
    };
    for (const Row& row : rows) {
        // A new application for each case, so nothing of the last engine is carried over.
        TestApplication application;
        testing::internal::CaptureStdout();
        const bool started = swInitialise(application, file, row.cores);
        // Fetched before the first assertion, so the capture is closed even if the start failed.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started) << "case " << row.name;
        oxDMRenderer& renderer = application.renderer();
        EXPECT_NE(out.find(row.line), std::string::npos) << "case " << row.name << ": " << out;
        EXPECT_EQ(renderer.getEngineType(), oxDMRenderer::SoftwareEngine) << "case " << row.name;
        auto* engine = dynamic_cast<ox::oxSoftwareRendererEngine*>(renderer.getEngine());
        ASSERT_NE(engine, nullptr) << "case " << row.name;
        ox::oxSoftwareRenderingContext* context = engine->getSoftwareContext();
        EXPECT_EQ(context->coreNumber, row.used) << "case " << row.name;
        EXPECT_EQ(engine->getScene(), renderer.getScene()) << "case " << row.name;
        EXPECT_EQ(context->hierarchyUpdater, renderer.getHierarchyUpdater()) << "case " << row.name;
        ASSERT_NE(engine->getGhostSceneHierarchy(), nullptr) << "case " << row.name;
        EXPECT_EQ(context->ghostSceneHierarchy, engine->getGhostSceneHierarchy()) << "case " << row.name;
        EXPECT_NE(context->ghostDrawBuffer, nullptr) << "case " << row.name;
        EXPECT_TRUE(renderer.isSoftwareCapture()) << "case " << row.name;
        ASSERT_NE(renderer.getCaptureController(), nullptr) << "case " << row.name;
        EXPECT_TRUE(renderer.getCaptureController()->keepsScene()) << "case " << row.name;
        EXPECT_NE(renderer.getSoftwareThumbnailRenderer(), nullptr) << "case " << row.name;
        EXPECT_NE(renderer.getResourceController(), nullptr) << "case " << row.name;
        EXPECT_EQ(renderer.getSmoothAAPass(), nullptr) << "case " << row.name << ": no OpenGL pass";

        ox::oxGenericPassPipeline* pipeline = engine->getPipeline();
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->getActiveConfiguration(), "standard") << "case " << row.name;
        const ox::oxGenericPassPipeline::Configuration* configuration = pipeline->getConfiguration("standard");
        ASSERT_NE(configuration, nullptr);
        EXPECT_EQ(configuration->description, "software pass");
        const std::vector<ox::oxGenericPass*>& passes = configuration->passes;
        ASSERT_EQ(passes.size(), 12u) << "case " << row.name;
        // The expected passes in running order. Swap, rasterisation and lighting are listed twice,
        // since the ghost scene and the main scene go through the same three steps before they are
        // blended.
        const std::type_info* kinds[] = {&typeid(SoftwarePassSceneUpdate),
                                         &typeid(ox::oxSoftwareRendererPassInitDrawBuffers),
                                         &typeid(ox::oxSoftwareRendererPassSwapGhostBuffers),
                                         &typeid(ox::oxSoftwareRendererPassRasterization),
                                         &typeid(ox::oxSoftwareRendererPassComputeLighting),
                                         &typeid(ox::oxSoftwareRendererPassSwapGhostBuffers),
                                         &typeid(ox::oxSoftwareRendererPassRasterization),
                                         &typeid(ox::oxSoftwareRendererPassComputeLighting),
                                         &typeid(ox::oxSoftwareRendererPassBlendWithGhost),
                                         &typeid(ox::oxSoftwareRendererPassLineRasterization),
                                         &typeid(ox::oxSoftwareRendererPassReorderBuffer),
                                         &typeid(ox::oxSoftwareRendererPassAccumulateFrames)};
        // typeid of the object behind the pointer gives its exact class, so a pass replaced by a
        // subclass fails here as well.
        for (std::size_t i = 0; i < passes.size(); ++i)
            EXPECT_EQ(typeid(*passes[i]), *kinds[i]) << "case " << row.name << " entry " << i + 1;
        // Entries 2, 3 and 4, counted from 0, must be the very objects at 5, 6 and 7; two objects
        // of the same class would not do.
        for (std::size_t i = 2; i < 5; ++i)
            EXPECT_EQ(passes[i], passes[i + 3]) << "entry " << i + 1 << " runs twice as one object";
        auto* update = dynamic_cast<SoftwarePassSceneUpdate*>(passes[0]);
        ASSERT_EQ(update, renderer.getSceneUpdatePass());
        EXPECT_EQ(update->getSceneAnalyzer(), &renderer.getSceneGraphAnalyzer());
        EXPECT_EQ(update->getCutPlaneRoot(), renderer.getAllFeaturesRoot());
        renderer.finalizeRenderer();
    }
}

// Lets the tests register a geometry under an instance id directly, without loading a model, by
// making registerInstance public.
class SwManager : public oxDMManager {
public:
    SwManager() : oxDMManager(0, false) {}
    using oxDMManager::registerInstance;
};

// A box of half size 1.5 as instance 5 under the models, a camera at
// (0, 0, 8) looking down -z on a 64 x 48 software view. The analyser is
// switched off: the test gives the visible set.
class SwEngineScene : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        auto manager = std::make_unique<SwManager>();
        // The application takes ownership on the next line; this plain pointer is kept for
        // registering instances. A test that takes the manager away must reset it.
        mManager = manager.get();
        mApplication.setManager(std::move(manager));
        ASSERT_TRUE(swInitialise(mApplication, mFolder.filePath(QStringLiteral("viewer.ini")), 2));
        oxDMRenderer& renderer = mApplication.renderer();
        // Otherwise the analyser could replace the visible set the tests write.
        renderer.getSceneGraphAnalyzer().setControllerEnabled(false);
        engine = dynamic_cast<ox::oxSoftwareRendererEngine*>(renderer.getEngine());
        ASSERT_NE(engine, nullptr);
        // Lets the engine compute a new frame although nobody has fetched the previous one; the
        // tests often update several times in a row.
        engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine->resizeContext(Wm4::Vector2<int>(kWidth, kHeight));
        engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        camera = new ox::oxCamera;
        // The last vector is the camera's right: (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
        camera->SetFrame(SwEngineV3(0, 0, 8), SwEngineV3(0, 0, -1), SwEngineV3(0, 1, 0),
                         SwEngineV3(0, 0, -1).Cross(SwEngineV3(0, 1, 0)));
        // The aspect ratio follows the view, 64 / 48 = 1.33, so the box is not stretched.
        camera->SetFrustum(40.0f, float(kWidth) / float(kHeight), 1.0f, 50.0f);
        camera->updateMatrices();
        auto* cameraNode = new ox::oxCameraNode(camera.get());
        renderer.getAllFeaturesRoot()->attachChild(cameraNode);
        engine->setCameraNode(cameraNode);

        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        box = builder.Box(1.5f, 1.5f, 1.5f);
        // The renderer finds the instance behind a geometry through its metadata. The id here and
        // the one registered with the manager below must agree.
        auto* md = new RendererMetaData;
        md->setInstanceId(oxDMInstanceId(5));
        box->setMetadata(md);
        renderer.addAssembly(box);
        // Bounds and transforms must be current before the box is drawn or the lights are placed.
        renderer.getScene()->UpdateGS(true);
        ASSERT_TRUE(mManager->registerInstance(box, oxDMInstanceId(5)));
        renderer.getSceneGraphAnalyzer().editVisibleSet() = {box};
        renderer.updateDefaultLights(Wm4::Box3<float>());
    }
    // Runs while the application and the temporary folder still exist, since both are members of
    // the fixture.
    void TearDown() override { mApplication.renderer().finalizeRenderer(); }

    void frame()
    {
        // Tells the engine that the scene is new, so it starts a new average. An update without
        // this flag goes on with the average already begun.
        engine->getSoftwareContext()->sceneChanged = true;
        engine->updateEngine();
    }

    // Declared before the application and so destroyed after it: the folder with the settings file
    // outlasts its user.
    QTemporaryDir mFolder;
    TestApplication mApplication;
    // Owned by the application, not by the fixture.
    SwManager* mManager = nullptr;
    ox::oxSoftwareRendererEngine* engine = nullptr;
    ox::oxPointer<ox::oxCamera> camera;
    ox::oxGeometry* box = nullptr;
};

// Keeps the number of answers apart from their content, so that a pick answered with an empty list
// differs from one not answered.
struct SwPickLog {
    int calls = 0;
    std::vector<KydPickingResult> results;
};

// Resolved to the instance of the node's own render state: the test's
// manager has no database to climb.
KydPickingBasicUserData* swExactData()
{
    auto* data = new KydPickingBasicUserData;
    data->exactInstance = true;
    return data;
}

// Copies the results to a log outside the listener, so the test need not know how long the
// listener lives. The log is held by reference and must outlast the request.
class SwPickListener : public KydPickingListener {
public:
    explicit SwPickListener(SwPickLog& log) : mLog(log) {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData*) override
    {
        ++mLog.calls;
        mLog.results = records;
    }

private:
    SwPickLog& mLog;
};

TEST(SoftwarePickPixels, CentresMapToPixelsInsideTheView)
{
    struct Row {
        const char* name;
        float x, y;
        int width, height;
        unsigned px, py;
    };
    // View coordinates from -1 to 1 map to pixels: (0 + 1) / 2 * 64 = 32, and for a width of 5 the
    // middle 2.5 is cut to 2. At 1 the result would be 64, one past the end, and is held to 63; a
    // NaN ends at 0.
    const float nan = std::nanf("");
    const Row rows[] = {
        {"lower left corner", -1, -1, 64, 48, 0, 0},
        {"centre", 0, 0, 64, 48, 32, 24},
        {"centre of an odd size, truncated", 0, 0, 5, 7, 2, 3},
        {"upper right corner reads the last pixel", 1, 1, 64, 48, 63, 47},
        {"outside and NaN held to the edges", 3, nan, 64, 48, 63, 0},
    };
    for (const Row& row : rows) {
        // 99 is outside the views in the table, so an output left unwritten shows up.
        unsigned x = 99, y = 99;
        ASSERT_TRUE(oxDMRenderer::SoftwarePickPixel(Wm4::Vector2<float>(row.x, row.y), row.width, row.height, x, y))
            << "case " << row.name;
        EXPECT_EQ(x, row.px) << "case " << row.name;
        EXPECT_EQ(y, row.py) << "case " << row.name;
    }
    unsigned x = 0, y = 0;
    // A view without width has no pixel to give, so the answer is false.
    EXPECT_FALSE(oxDMRenderer::SoftwarePickPixel(Wm4::Vector2<float>(0, 0), 0, 48, x, y));
}

TEST_F(SwEngineScene, APointPickIsAnsweredAtOnceFromTheObjectIds)
{
    struct Row {
        const char* name;
        bool perspective;
    };
    // Depth turns into a position differently in the two projections, so the same pick is made
    // with both.
    for (const Row& row : {Row{"perspective", true}, Row{"orthographic", false}}) {
        camera->setPerspective(row.perspective);
        if (!row.perspective)
            camera->SetFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 50.0f);
        camera->updateMatrices();
        // The pick reads ids and depth from the last drawn frame, so the changed camera needs a
        // new one first.
        frame();
        SwPickLog hit;
        mApplication.renderer().requestPicking(Wm4::Vector2<float>(0.0f, 0.0f), Wm4::Vector2<float>(0.0f, 0.0f),
                                               new SwPickListener(hit), swExactData());
        // Checked straight after the request with no frame between: the software engine answers
        // inside the call.
        ASSERT_EQ(hit.calls, 1) << "case " << row.name;
        ASSERT_EQ(hit.results.size(), 1u) << "case " << row.name;
        EXPECT_EQ(hit.results[0].instanceId.id, 5u) << "case " << row.name;
        // The front face: the depth counts from the near plane.
        EXPECT_NEAR(hit.results[0].position.Z(), 1.5f, 0.05f) << "case " << row.name;
        EXPECT_NEAR(hit.results[0].normal.Z(), 1.0f, 0.05f) << "case " << row.name;

        SwPickLog miss;
        mApplication.renderer().requestPicking(Wm4::Vector2<float>(-1.0f, -1.0f), Wm4::Vector2<float>(0.0f, 0.0f),
                                               new SwPickListener(miss), new KydPickingBasicUserData);
        // A miss is still reported, once and with no results, so a caller waiting for an answer
        // gets one.
        EXPECT_EQ(miss.calls, 1) << "case " << row.name;
        EXPECT_TRUE(miss.results.empty()) << "case " << row.name << ": the background depth is infinite";
        SwPickLog edge;
        // The upper right corner falls one past the last pixel before it is clamped; the point
        // here is that the pick is answered.
        mApplication.renderer().requestPicking(Wm4::Vector2<float>(1.0f, 1.0f), Wm4::Vector2<float>(0.0f, 0.0f),
                                               new SwPickListener(edge), new KydPickingBasicUserData);
        EXPECT_EQ(edge.calls, 1) << "case " << row.name;
    }
}

// The selected part's pixels pulse with the material manager's pulse, over
// the kept average: the pulse's frames draw no sub-frame, its two ends stand
// apart on the part's face as the deferred engine's do, and a frozen pulse
// shows the highlight as drawn.
TEST_F(SwEngineScene, ASelectedPartPulsesOverTheKeptAverageWithTheMaterialsPulse)
{
    kydMaterialManager materials(&mApplication, true);
    // Points the application at a local object; it has to be reset before the test ends.
    mApplication.materials = &materials;
    auto* md = ox::oxStaticCast<RendererMetaData>(box->findMetadata(RendererMetaData::MetadataTypeId));
    ASSERT_NE(md, nullptr);
    md->setSelected(true);
    ox::oxSoftwareRenderingContext& context = *engine->getSoftwareContext();
    frame();
    // Further updates add sub-frames until the average is complete. The limit of 40 keeps an
    // engine that stops advancing from hanging the test.
    for (int i = 0; i < 40 && context.frameIndex < context.frameCount; ++i)
        engine->updateEngine();
    ASSERT_EQ(context.frameIndex, context.frameCount);
    // The id the engine wrote at the centre of the view, where the box is. It indexes the
    // highlight table below.
    const unsigned id = engine->pickObjectId(kWidth / 2, kHeight / 2, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    const std::vector<uint8_t>* ids = context.hierarchyUpdater->getHighlightedIds();
    ASSERT_NE(ids, nullptr);
    ASSERT_GT(ids->size(), std::size_t(id));
    EXPECT_EQ((*ids)[id], 1) << "the selected part is not highlighted";
    // The table holds one flag per id, and exactly one may be set, as one part is selected.
    EXPECT_EQ(std::count(ids->begin(), ids->end(), uint8_t(1)), 1);

    // The face's brightest channel, as a screenshot gives it.
    const auto centre = [&] {
        ox::oxImage* image = nullptr;
        EXPECT_TRUE(engine->screenShot(image));
        // -1 is no channel value, so a missing image cannot be taken for black.
        int value = -1;
        if (image) {
            // The pixel at (32, 24): (24 * 64 + 32) * 4 = 6272 bytes into the image.
            const unsigned char* pixel = image->GetData() + (std::size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
            value = std::max({int(pixel[0]), int(pixel[1]), int(pixel[2])});
            // Taking a reference and dropping it again releases the image, which arrives without a
            // holder.
            image->IncrementReferences();
            image->DecrementReferences();
        }
        return value;
    };
    const auto pulseFrame = [&](int end) {
        // The order counts: the pulse state is set first, then a highlight frame is asked for, and
        // the update draws it over the finished average.
        materials.drawPulseEnd(end);
        engine->requestHighlightRedraw();
        engine->updateEngine();
        return centre();
    };
    // Read before the two pulse frames, so that their difference is exactly what those frames
    // added.
    const uint64_t before = engine->getHighlightOnlyFrames();
    const int high = pulseFrame(1);
    const int low = pulseFrame(0);
    EXPECT_EQ(engine->getHighlightOnlyFrames() - before, 2u) << "a pulse frame drew the scene";
    // Still complete: a pulse frame neither restarts the average nor adds to it.
    EXPECT_EQ(context.frameIndex, context.frameCount);
    EXPECT_GE(high - low, 20) << "high " << high << ", low " << low;
    // The low end is the high end times the shade factor. One level is allowed for rounding to
    // whole channel values, and a little more for float error.
    EXPECT_NEAR(low, high * ox::kHighlightLowEndShade, 1.01);

    materials.setPulseEnabled(false);
    // With the pulse switched off the face must equal the bright end exactly, without tolerance.
    EXPECT_EQ(pulseFrame(-1), high) << "a frozen pulse darkens the highlight";

    // Deselected, marked as a pick marks the scene: the next average has
    // nothing to shade.
    md->setSelected(false);
    engine->getScene()->setDirty(0x200, false, false);
    frame();
    EXPECT_EQ(context.hierarchyUpdater->getHighlightedIds(), nullptr);
    // The manager is a local of this test, while the application lives on into TearDown.
    mApplication.materials = nullptr;
}

TEST_F(SwEngineScene, ThumbnailsAreDrawnBySecondSmallEngine)
{
    // Framed along the world axes: the test's manager has no frames of its own.
    mApplication.setManager(nullptr);
    // The fixture must not keep a pointer to a manager the application has given up.
    mManager = nullptr;
    oxDMRenderer& renderer = mApplication.renderer();
    // A state of its own lets the test see, by comparing pointers, that the requested material was
    // put on for the drawing and taken off again.
    ox::oxPointer<ox::oxMaterialState> own = new ox::oxMaterialState;
    box->setMaterialState(own.get(), false);
    oxDMRenderer::Material red;
    red.material = new ox::oxMaterialState;
    red.material->setDiffuse(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(renderer.requestRendererThumbnail(static_cast<ox::oxSpatial*>(box), 1024, 300, red,
                                                  renderer.getThumbnailScene(), 7, false, true))
        << "accepted without a capture pass";
    QImage picture;
    uint32_t id = 0;
    bool ready = false;
    renderer.getThumbnail(picture, id, ready);
    // Ready at the first query, with no frame of the main view drawn in between.
    ASSERT_TRUE(ready);
    EXPECT_EQ(id, 7u);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1024, 300)) << "fitted to the size asked for";
    int x = 0;
    int y = 0;
    // The small engine's own context size: 1024 is cut to 512 for drawing and the picture is
    // scaled up afterwards, while a height of 300 stays as it is.
    renderer.getSoftwareThumbnailRenderer()->getEngine()->getContextSize(x, y);
    EXPECT_EQ(x, 512) << "drawn at most 512 wide";
    EXPECT_EQ(y, 300);
    // The centre of the 1024 x 300 picture, where the framed box must be.
    const QRgb centre = picture.pixel(512, 150);
    EXPECT_GT(qAlpha(centre), 0) << "the box is drawn";
    EXPECT_GT(qRed(centre), qGreen(centre)) << "with the requested material";
    EXPECT_EQ(box->getMaterialState(), own.get()) << "the geometry's own state is back";
    EXPECT_EQ(box->getTextureState(), nullptr);
    EXPECT_FALSE(renderer.hasCaptureRequest());

    // Nothing active: not ready.
    renderer.getThumbnail(picture, id, ready);
    EXPECT_FALSE(ready);
}

// The software engine's view lights and the thumbnails' are weaker than the
// OpenGL engine's view lights the display tone's exposure is made for: with
// that exposure a white part showed a quarter darker in the software view
// and mid grey in a thumbnail. Each takes its own: a white face turned to
// the camera shows as in the OpenGL view, and a thumbnail's white nearly so.
TEST_F(SwEngineScene, AWhitePartShowsAsInTheOpenGLViewInTheSoftwareViewAndItsThumbnails)
{
    mApplication.setManager(nullptr);
    mManager = nullptr;
    oxDMRenderer& renderer = mApplication.renderer();
    ox::oxPointer<ox::oxMaterialState> white = new ox::oxMaterialState;
    white->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    // No highlight, so the brightness measured comes from the diffuse white alone.
    white->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    box->setMaterialState(white.get(), false);
    float expected[3] = {kOpenGLViewWhite, kOpenGLViewWhite, kOpenGLViewWhite};
    // Turns the OpenGL view's white into the value shown on screen, in place. The result runs from
    // 0 to 1 and is scaled by 255 where it is compared.
    ox::applyDisplayTone(expected[0], expected[1], expected[2]);

    frame();
    unsigned char* pixels = nullptr;
    ASSERT_TRUE(engine->renderToImageARGB32(pixels));
    // The buffer belongs to the caller and was allocated as an array; it is owned from here on, so
    // later checks may fail without leaking it.
    const std::unique_ptr<unsigned char[]> owned(pixels);
    const unsigned char* centre = pixels + (std::size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
    // The brightest of the three colour channels, which does not depend on whether red or blue
    // comes first.
    const int view = std::max({int(centre[0]), int(centre[1]), int(centre[2])});
    EXPECT_NEAR(view, expected[0] * 255.0f, 6.0) << "the software view";

    oxDMRenderer::Material material;
    material.material = white;
    ASSERT_TRUE(renderer.requestRendererThumbnail(static_cast<ox::oxSpatial*>(box), 64, 64, material,
                                                  renderer.getThumbnailScene(), 9, false, true));
    QImage picture;
    uint32_t id = 0;
    bool ready = false;
    renderer.getThumbnail(picture, id, ready);
    ASSERT_TRUE(ready && !picture.isNull());
    // Seen at a slant, no face of the box is turned to the thumbnail's
    // camera: the brightest is near the view's white, well above mid grey.
    int brightest = 0;
    // One row through the middle is enough to cross the box, and red alone will do because the
    // material is white.
    for (int x = 0; x < picture.width(); ++x)
        brightest = std::max(brightest, qRed(picture.pixel(x, picture.height() / 2)));
    EXPECT_GT(brightest, 0.85f * expected[0] * 255.0f) << "the thumbnail";
    // The upper limit catches an exposure set too strong, which would wash the faces out to plain
    // white.
    EXPECT_LT(brightest, 250) << "the thumbnail: short of white";
}

TEST_F(SwEngineScene, AFailedThumbnailIsReadyNullAndNeverPublished)
{
    oxDMRenderer& renderer = mApplication.renderer();
    // A manager of the test's own, with its cache in the temporary folder, so no picture from an
    // earlier run can answer the request.
    ThumbnailManager manager(&mApplication, mFolder.filePath(QStringLiteral("ThumbnailCache")));
    std::vector<uint> published;
    QObject::connect(&manager, &ThumbnailManager::thumbnailReady, [&](uint id) { published.push_back(id); });
    const uint32_t id =
        manager.requestThumbnail(ThumbnailManager::ThumbnailPriority(0), box, 64, 64, oxDMRenderer::Material{}, 0);
    // The first update comes before the view has drawn, so the request must stay queued.
    manager.updateController(nullptr);
    EXPECT_FALSE(renderer.hasCaptureRequest()) << "a capture started before the view drew a frame";
    // The view has drawn its first frame: captures may start.
    manager.beforeDraw(nullptr);
    manager.updateController(nullptr);
    ASSERT_TRUE(renderer.hasCaptureRequest());
    // The drawing fails: a request without a scene cannot be drawn.
    renderer.getCaptureController()->editRequest().scene = nullptr;
    manager.updateController(nullptr);
    EXPECT_FALSE(renderer.hasCaptureRequest()) << "reported ready all the same";
    // More rounds, so that a late publication or a second try would be noticed.
    for (int i = 0; i < 5; ++i)
        manager.updateController(nullptr);
    EXPECT_TRUE(published.empty());
    // The caller sees a null pixmap for the id and not an unfinished picture.
    EXPECT_TRUE(manager.getPixmap(id).isNull());
}

// With the scene graph's request builders registered, as the viewer's start
// registers them.
class SwCPUBudget : public SwEngineScene {
protected:
    void SetUp() override
    {
        // Comes before the fixture's start, so the builders are registered when the engine sets up
        // its resource requests. TearDown goes the opposite way and finalises the renderer first.
        ox::initializeOxSceneGraph();
        SwEngineScene::SetUp();
    }
    void TearDown() override
    {
        SwEngineScene::TearDown();
        ox::terminateOxSceneGraph();
    }
};

// Boxes whose buffers were saved to a scene file, so that their data can be
// read back, under a CPU budget of one and a half boxes.
TEST_F(SwCPUBudget, WhatLeavesTheViewIsFreedDownToTheBudget)
{
    oxDMRenderer& renderer = mApplication.renderer();
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxStandardMesh builder(layout, false, nullptr);
    std::vector<ox::oxGeometry*> boxes;
    std::vector<ox::oxRttiInterface*> buffers;
    for (int i = 0; i < 4; ++i) {
        ox::oxGeometry* added = builder.Box(0.5f, 0.5f, 0.5f);
        // Centres at -1.5, -0.5, 0.5 and 1.5, side by side across the middle of the view.
        added->editLocalTransform(true).SetTranslate(SwEngineV3(float(i) - 1.5f, 0.0f, 0.0f));
        auto* md = new RendererMetaData;
        // Ids 10 to 13, clear of the fixture's own box with id 5.
        md->setInstanceId(oxDMInstanceId(uint32_t(10 + i)));
        added->setMetadata(md);
        renderer.addAssembly(added);
        ASSERT_TRUE(mManager->registerInstance(added, oxDMInstanceId(uint32_t(10 + i))));
        boxes.push_back(added);
        // Two buffers a box, so eight in all; the resource client is later expected to count as
        // many.
        buffers.push_back(added->getVertexBuffer());
        buffers.push_back(added->getIndexBuffer());
    }
    // Saving gives the buffers a file to be read from again. It must come before the budget is
    // set, as freeing relies on that file.
    ASSERT_TRUE(ox::test::saveStreamFile(mFolder.filePath(QStringLiteral("boxes.veb")).toStdString(), buffers,
                                         ox::test::kV630));
    ASSERT_FALSE(boxes[0]->getVertexBuffer()->getResourceFilePath().empty()) << "the data can be read back";
    renderer.getScene()->UpdateGS(true);
    auto* client = dynamic_cast<ox::oxSoftwareRendererResourceRequestClient*>(renderer.getResourceRequestClient());
    ASSERT_NE(client, nullptr);
    const auto boxBytes = [](const ox::oxGeometry* b) {
        // Signed and 64 bits wide, to match the memory figure of the client it is compared with.
        return int64_t(b->getVertexBuffer()->getCPUSize()) + b->getIndexBuffer()->getCPUSize();
    };
    const auto residentBytes = [&] {
        int64_t sum = 0;
        for (const ox::oxGeometry* b : boxes) {
            if (b->getVertexBuffer()->isCPUResident())
                sum += b->getVertexBuffer()->getCPUSize();
            if (b->getIndexBuffer()->isCPUResident())
                sum += b->getIndexBuffer()->getCPUSize();
        }
        return sum;
    };
    const auto framesUntil = [&](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before a frame is drawn, so nothing is drawn if it already
        // holds.
        while (!done() && std::chrono::steady_clock::now() < limit) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    // Replaces the visible set, so the fixture's own box drops out and the four new ones are
    // shown.
    renderer.getSceneGraphAnalyzer().editVisibleSet().assign(boxes.begin(), boxes.end());
    // Waits until the client knows all eight buffers. Before that its memory figure would cover
    // only some of them.
    ASSERT_TRUE(framesUntil([&] { return client->getResourceQuantity() == 2 * boxes.size(); }));
    EXPECT_EQ(client->getCurrentMemory(), residentBytes());

    // A budget too small for what is shown frees nothing; once three boxes
    // are hidden, as the analyser hides them, they leave memory.
    const int64_t budget = boxBytes(boxes[0]) * 3 / 2;
    // The first figure limits main memory, the second the GPU. 2 to the power of 40 bytes is out
    // of reach here, so only the first has an effect.
    renderer.setupResourceController(uint64_t(budget), uint64_t(1) << 40);
    // A few frames give the controller the chance to free something by mistake.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(residentBytes(), 4 * boxBytes(boxes[0])) << "what is shown stays";
    // Hiding takes both steps: the culling mode with a dirty mark on each box, and the shorter
    // visible set below, because the analyser that would shorten it is off.
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        boxes[i]->setCullingMode(1);
        boxes[i]->setDirty(1, true, false);
    }
    renderer.getSceneGraphAnalyzer().editVisibleSet() = {boxes[0]};
    // Also waits for the controller to come to rest; while it is working, the client's figure and
    // the buffers' state could still move apart.
    EXPECT_TRUE(framesUntil([&] {
        return residentBytes() <= budget && !renderer.getResourceController()->isWorking();
    })) << residentBytes()
        << " bytes in memory for a budget of " << budget;
    EXPECT_LE(client->getCurrentMemory(), budget);
    EXPECT_EQ(client->getCurrentMemory(), residentBytes()) << "the client counts what is in memory";
    EXPECT_TRUE(boxes[0]->getVertexBuffer()->isCPUResident() && boxes[0]->getIndexBuffer()->isCPUResident())
        << "the box in view stays";
    // The hierarchy the engine draws from was rebuilt as well: one instance is left, the box in
    // view.
    EXPECT_EQ(mApplication.renderer().getHierarchyUpdater()->getNoInstances(), 1u);
}

} // namespace
} // namespace kyd
