/*
 * Drives the renderer's view state from outside and reads the effects back from the engine, the
 * view and the scene nodes. The fixture joins one renderer, a test engine, a camera node and a
 * view, so a setter called on the renderer can be checked at the far end. The life cycle tests
 * build their own renderer instead and take it from settings through initialisation to
 * finalisation. The last test replaces the source of the power status and checks the decision
 * drawn from it.
 */
#include "../application/kydTestApplication.h"

#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/view/ox3DView.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "rendering/oxRendering.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include "platform/wm4/Wm4Box3.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace kyd {
namespace {

using test::TestApplication;

// Compares all four channels, alpha included, within a small tolerance for float rounding. The
// checks do not stop the test, so one wrong colour reports each channel that differs.
void expectColor(const Wm4::ColorRGBA& actual, const Wm4::ColorRGBA& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << ", channel " << i;
}

// A renderer over a test engine shown in a real view, without OpenGL.
class RendererView : public ::testing::Test {
protected:
    // The engine has its camera before the renderer and the view are given the engine. The context
    // gets the same 200 by 160 size as the view by an explicit call.
    RendererView()
    {
        mCamera = new ox::oxCamera;
        mCameraNode = new ox::oxCameraNode(mCamera.get());
        mEngine.setCameraNode(mCameraNode.get());
        renderer().setEngine(&mEngine, oxDMRenderer::DeferredEngine);
        mView.resize(200, 160);
        mView.setEngine(&mEngine);
        mEngine.resizeContext(Wm4::Vector2<int>(200, 160));
    }
    // The renderer belongs to mApplication, which outlives mEngine, so it must let go of the
    // engine here or it would be left with a dangling pointer. The view is detached first.
    ~RendererView() override
    {
        mView.setEngine(nullptr);
        renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
    }

    oxDMRenderer& renderer() { return mApplication.renderer(); }

    // Members are destroyed in reverse order: the view goes first, then the engine, the camera
    // objects and finally the application with its renderer. Keep this order when adding members.
    TestApplication mApplication;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
    ox::test::oxTestEngine mEngine;
    ox::ox3DView mView;
};

TEST_F(RendererView, OtherSpacesPaintAGradientBehindATransparentEngine)
{
    const Wm4::ColorRGBA colour(0.2f, 0.4f, 0.6f, 1.0f);
    renderer().setBackgroundColor(colour);
    int changes = 0;
    QObject::connect(&renderer(), &oxDMRenderer::visibleSpaceChanged, [&changes] { ++changes; });

    // The renderer starts in the normal space, so this call sets the value it already has.
    renderer().setVisibleSpace(oxDMRenderer::NormalSpace);
    EXPECT_EQ(changes, 0) << "no change, no signal";

    renderer().setVisibleSpace(oxDMRenderer::HiddenSpace);
    EXPECT_EQ(changes, 1);
    // The zero alpha matters here: the engine clears to fully transparent and the view's own brush
    // shows through.
    expectColor(mEngine.getBackgroundColor(), Wm4::ColorRGBA(0, 0, 0, 0), "hidden space clear");
    EXPECT_TRUE(mView.isBackgroundBrushEnabled());
    renderer().setVisibleSpace(oxDMRenderer::GhostSpace);
    EXPECT_EQ(changes, 2);
    expectColor(mEngine.getBackgroundColor(), Wm4::ColorRGBA(0, 0, 0, 0), "ghost space clear");

    // A colour chosen meanwhile only shows when the normal space returns.
    const Wm4::ColorRGBA later(0.1f, 0.9f, 0.3f, 1.0f);
    // The renderer stores the colour but must not pass it to the engine while another space is
    // active. The engine receives it on the return to the normal space.
    renderer().setBackgroundColor(later);
    expectColor(mEngine.getBackgroundColor(), Wm4::ColorRGBA(0, 0, 0, 0), "still the gradient");
    renderer().setVisibleSpace(oxDMRenderer::NormalSpace);
    EXPECT_EQ(changes, 3);
    expectColor(mEngine.getBackgroundColor(), later, "normal space clear");
    EXPECT_FALSE(mView.isBackgroundBrushEnabled()) << "an opaque colour hides the view's brush";
}

TEST_F(RendererView, DisabledBackgroundReadsWhiteAndKeepsTheColour)
{
    // The alpha of 0.5 is below 1, so the view's brush has to stay enabled even in the normal
    // space.
    const Wm4::ColorRGBA colour(0.2f, 0.4f, 0.6f, 0.5f);
    renderer().setBackgroundColor(colour);
    EXPECT_TRUE(mView.isBackgroundBrushEnabled()) << "a translucent colour lets the brush show";
    renderer().setBackgroundEnabled(false);
    // While disabled, the getter reports the fixed colour instead of the stored one. The stored
    // colour, including its alpha of 0.5, must come back unchanged when the background is enabled
    // again.
    expectColor(renderer().getBackgroundColor(), oxDMRenderer::DisabledBackgroundColor(), "disabled");
    expectColor(mEngine.getBackgroundColor(), Wm4::ColorRGBA(1, 1, 1, 1), "engine while disabled");
    renderer().setBackgroundEnabled(true);
    expectColor(renderer().getBackgroundColor(), colour, "enabled again");
}

TEST_F(RendererView, SwitchingXRayOffClearsEveryXRayFlag)
{
    // The flag sits on a parent and on its child, so clearing only the top node of an assembly
    // would not pass. The extra ghosted flag on the child catches a reset that wipes all flags at
    // once.
    auto* model = new ox::oxNode;
    auto* part = new ox::oxNode;
    model->attachChild(part);
    auto* modelMd = new RendererMetaData;
    auto* partMd = new RendererMetaData;
    modelMd->setXRay(true);
    partMd->setXRay(true);
    partMd->setGhosted(true);
    model->setMetadata(modelMd);
    part->setMetadata(partMd);
    renderer().addAssembly(model);

    renderer().setXRayEnabled(true);
    EXPECT_TRUE(renderer().isXRayEnabled());
    EXPECT_TRUE(partMd->isXRay()) << "switching on changes no node";
    renderer().setXRayEnabled(false);
    EXPECT_FALSE(modelMd->isXRay());
    EXPECT_FALSE(partMd->isXRay());
    EXPECT_TRUE(partMd->isGhosted()) << "only the x-ray flag is cleared";

    // At this point the child is ghosted and selected, and its x-ray flag is already gone. Each
    // reset removes its own flag, so the whole flag word must end at 0.
    partMd->setSelected(true);
    renderer().resetSelected();
    renderer().resetGhosted();
    EXPECT_EQ(partMd->getFlags(), 0);
}

TEST_F(RendererView, DefaultLightsFollowTheCameraOnce)
{
    renderer().updateDefaultLights(Wm4::Box3<float>());
    EXPECT_EQ(mCameraNode->getNbChildren(), 0) << "no lights before the engine has a scene";

    // The lights depend on the engine having a scene, not on the box passed in: the same empty box
    // made none above.
    mEngine.setScene(renderer().getScene());
    renderer().updateDefaultLights(Wm4::Box3<float>());
    // The second call must find the existing light node. Otherwise the camera node would gain
    // another child with each update.
    renderer().updateDefaultLights(Wm4::Box3<float>());
    ASSERT_EQ(mCameraNode->getNbChildren(), 1) << "made once";
    auto* lights = ox::oxStaticCast<ox::oxNode>(mCameraNode->getChild(0));
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getNbChildren(), 3);
    // Takes the renderer's scene out of the engine again before the fixture is torn down.
    mEngine.setScene(nullptr);
}

TEST_F(RendererView, ModelsAreCentredCulledAndReleasedAsAWhole)
{
    EXPECT_EQ(renderer().getVisibleCenter(), renderer().getModelRoot()->getWorldBound().getCenter())
        << "no geometry: the models' centre";
    // Two boxes stay visible at x = 2 and x = 6, and the one at x = 100 is hidden. The visible
    // centre is therefore (2 + 6) / 2 = 4; counting the hidden box would move it far to the right.
    for (float x : {2.0f, 6.0f, 100.0f}) {
        ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry(Wm4::Vector3<float>(1, 1, 1));
        box->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(x, 0, 0));
        if (x == 100.0f)
            box->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        renderer().addAssembly(box.get());
    }
    // The boxes were moved through their local transforms. This update carries the moves into the
    // world bounds before the centre is read.
    renderer().getScene()->UpdateGS(true);
    EXPECT_EQ(renderer().getVisibleCenter(), Wm4::Vector3<float>(4, 0, 0));

    // One switch governs two roots, so the capping faces disappear together with the models they
    // belong to.
    renderer().setModelsNodeEnabled(false);
    EXPECT_EQ(renderer().getModelRoot()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(renderer().getClipFacesRoot()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    renderer().setModelsNodeEnabled(true);
    EXPECT_EQ(renderer().getModelRoot()->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);

    // clearModels does nothing until the engine's scene is the renderer's own. The three boxes,
    // hidden one included, stay here and go only after setScene.
    renderer().clearModels();
    EXPECT_EQ(renderer().getModelRoot()->getNbChildren(), 3) << "the engine does not draw the kernel's scene yet";
    mEngine.setScene(renderer().getScene());
    renderer().clearModels();
    EXPECT_EQ(renderer().getModelRoot()->getNbChildren(), 0);
    mEngine.setScene(nullptr);
}

TEST_F(RendererView, MaterialForSpatialSetsBothStatesAndMarksTheGeometry)
{
    // A null spatial must be accepted without a crash, as must null states.
    oxDMRenderer::SetMaterialForSpatial(nullptr, nullptr, nullptr);
    ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry(Wm4::Vector3<float>(1, 1, 1));
    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
    oxDMRenderer::SetMaterialForSpatial(box.get(), material.get(), nullptr);
    EXPECT_EQ(box->getMaterialState(), material.get());
    EXPECT_EQ(box->getTextureState(), nullptr);
    // The mask tests the bits 0x1000 and 0x0200 together and leaves other dirtiness bits free to
    // be set or not.
    EXPECT_EQ(box->getDirtinessFlags() & 0x1200u, 0x1200u);
    EXPECT_EQ(renderer().findSrcGeometryFromClipFaces(box.get()), nullptr) << "caps nothing";
}

TEST_F(RendererView, CameraFrameIsTheCameraNodesWorldPlacement)
{
    Wm4::Matrix3<float> turn;
    turn.FromAxisAngle(Wm4::Vector3<float>(0, 0, 1), 0.5f);
    ox::oxPointer<ox::oxNode> rig = new ox::oxNode;
    // The rig only translates, so the expected position is (10, 0, 0) + (1, 2, 3) = (11, 2, 3) and
    // the world rotation stays equal to the camera node's own turn.
    rig->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(10, 0, 0));
    rig->attachChild(mCameraNode.get());
    mCameraNode->editLocalTransform(true).SetRotate(turn);
    mCameraNode->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
    rig->UpdateGS(true);
    Wm4::Vector3<float> position;
    Wm4::Matrix3<float> rotation;
    renderer().getCameraFrame(position, rotation);
    EXPECT_EQ(position, Wm4::Vector3<float>(11, 2, 3)) << "the world placement, not the local one";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rotation[r][c], turn[r][c], 1e-6f) << r << ", " << c;

    mEngine.setCameraNode(nullptr);
    // An arbitrary marker value: without a camera node the call must return without writing its
    // out parameters, so callers have to preset them.
    position = Wm4::Vector3<float>(7, 7, 7);
    renderer().getCameraFrame(position, rotation);
    EXPECT_EQ(position, Wm4::Vector3<float>(7, 7, 7)) << "left alone without a camera";
    mEngine.setCameraNode(mCameraNode.get());
    (void)rig->removeChild(mCameraNode.get());
}

// A capping face shows, hides and picks as the geometry it caps.
TEST_F(RendererView, CappingFacesFollowTheirSourceGeometry)
{
    ox::oxPointer<ox::oxGeometry> source = ox::test::makeBoxGeometry(Wm4::Vector3<float>(1, 1, 1));
    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
    source->setMaterialState(material.get(), false);
    auto* md = new RendererMetaData;
    md->setInstanceId(oxDMInstanceId(12));
    source->setMetadata(md);
    source->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    renderer().addAssembly(source.get());
    // This reference keeps the face alive after clearClipFaces detaches it, so the raw pointer can
    // still be used in the checks at the end.
    ox::oxPointer<ox::oxGeometry> held = ox::test::makeBoxGeometry(Wm4::Vector3<float>(1, 1, 0.01f));
    ox::oxGeometry* face = held.get();

    // The face is not recorded yet, so the update must not touch it even though the source is
    // already hidden.
    renderer().updateClipFacesMaterialsAndVisibility();
    EXPECT_EQ(face->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND) << "an empty map changes nothing";

    renderer().addClipFace(face, source.get());
    // Adding the same pair twice must leave a single child under the root.
    renderer().addClipFace(face, source.get());
    EXPECT_EQ(renderer().getClipFacesRoot()->getNbChildren(), 1) << "recorded once";
    EXPECT_EQ(renderer().findSrcGeometryFromClipFaces(face), source.get());
    renderer().getClipFacesRoot()->UpdateGS(true);
    renderer().updateClipFacesMaterialsAndVisibility();
    EXPECT_EQ(face->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(face->getMaterialState(), material.get());
    // The face was given no metadata of its own. Finding the id 12 here shows that the update
    // passes on the source's metadata, which lets a pick on the face lead to the same instance.
    const auto* copied =
        ox::oxStaticCast<const RendererMetaData>(face->findMetadata(RendererMetaData::MetadataTypeId));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getInstanceId().id, 12u);
    // The mask 9 covers the bits 8 and 1; both must be set on the root after the update.
    EXPECT_EQ(renderer().getClipFacesRoot()->getDirtinessFlags() & 9u, 9u);

    source->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    // The face picks up the source's new culling mode through this update, so it has to run again
    // after a source changes.
    renderer().updateClipFacesMaterialsAndVisibility();
    EXPECT_EQ(face->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND) << "shown again with its source";

    renderer().clearClipFaces();
    EXPECT_EQ(renderer().findSrcGeometryFromClipFaces(face), nullptr);
    EXPECT_EQ(renderer().getClipFacesRoot()->getNbChildren(), 0);
}

TEST(RendererLifeCycle, EngineNameAndBackgroundSetting)
{
    TestApplication application;
    QTemporaryDir folder;
    struct Row {
        const char* name;
        // A null engine or background leaves the key out of the settings altogether.
        const char* engine;
        const char* background;
        bool initialised;
        // Red, green, blue, alpha, while the setting's text puts alpha first. Rows that fail to
        // initialise never read it.
        Wm4::ColorRGBA colour;
    };
    // The engine name must match exactly, case included. For colours, "#80FF0000" gives alpha
    // 128/255 and red 1. In "#FFzz10G1" the digits z and G count as 0, so green is 16 and blue is
    // 1. "#FF12" fills the missing digits with 0, leaving red at 18. "#FF0000FF12" is read only up
    // to its ninth character, which gives opaque blue.
    const Row rows[] = {
        {"deferred, translucent red", "deferred", "#80FF0000", true, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
        {"other case", "Deferred", "#80FF0000", false, {}},
        {"unknown name", "hardware", "#80FF0000", false, {}},
        {"missing engine", nullptr, "#80FF0000", false, {}},
        {"no colour", "deferred", nullptr, true, {0, 0, 0, 0}},
        {"empty colour", "deferred", "", true, {0, 0, 0, 0}},
        {"sign only", "deferred", "#", true, {0, 0, 0, 0}},
        {"non-hex digits count 0", "deferred", "#FFzz10G1", true, {0.0f, 16.0f / 255.0f, 1.0f / 255.0f, 1.0f}},
        {"short value", "deferred", "#FF12", true, {18.0f / 255.0f, 0, 0, 1.0f}},
        {"over nine characters", "deferred", "#FF0000FF12", true, {0, 0, 1.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        QSettings settings(folder.filePath(QStringLiteral("viewer.ini")), QSettings::IniFormat);
        // The rows share one file. Without the clear, the "no colour" row would still find the
        // "#80FF0000" written by the row before it.
        settings.clear();
        if (row.engine)
            settings.setValue(QStringLiteral("engine"), row.engine);
        if (row.background)
            settings.setValue(QStringLiteral("engine/backgroundColor"), row.background);
        oxDMRenderer renderer(&application);
        const bool initialised = renderer.initializeRenderer(settings, &application);
        EXPECT_EQ(initialised, row.initialised) << "case " << row.name;
        // A refused engine name must leave the renderer without an engine and with the type to
        // match, so there is nothing to finalise.
        if (!initialised) {
            EXPECT_EQ(renderer.getEngine(), nullptr) << "case " << row.name;
            EXPECT_EQ(renderer.getEngineType(), oxDMRenderer::NoEngine) << "case " << row.name;
            continue;
        }
        EXPECT_EQ(renderer.getEngineType(), oxDMRenderer::DeferredEngine) << "case " << row.name;
        ASSERT_NE(renderer.getEngine(), nullptr) << "case " << row.name;
        // Initialisation itself hands the renderer's scene to the engine; the fixture tests have
        // to do this by hand.
        EXPECT_EQ(renderer.getEngine()->getScene(), renderer.getScene()) << "case " << row.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(renderer.getBackgroundColor()[i], row.colour[i], 1e-6f) << "case " << row.name << " " << i;
        // The OpenGL context with its clear colour is reached through the concrete engine type.
        // Checking it proves that the colour got past the renderer's own getter.
        auto* engine = dynamic_cast<ox::oxOpenGLEngine*>(renderer.getEngine());
        ASSERT_NE(engine, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(engine->getOpenGLContext()->getClearColor()[i], row.colour[i], 1e-6f)
                << "case " << row.name << ": the passes clear with it";
        // One node under each of two roots gives finalizeRenderer something to remove; both roots
        // must be empty afterwards.
        renderer.addAssembly(new ox::oxNode);
        renderer.getMeasurementsRoot()->attachChild(new ox::oxNode);
        renderer.finalizeRenderer();
        EXPECT_EQ(renderer.getModelRoot()->getNbChildren(), 0) << "case " << row.name;
        EXPECT_EQ(renderer.getMeasurementsRoot()->getNbChildren(), 0) << "case " << row.name;
    }
}

// The viewer starts its renderer before its window exists: no context is
// current and GLEW has not started. Compiling the programs then would only
// be refused; they compile when the engine starts on the window's context.
TEST(RendererLifeCycle, TheStartMakesNoGLCallBeforeTheEngineStarts)
{
    // The capture starts before the rendering library does, so messages from the whole start are
    // counted.
    ox::test::oxTestLogCapture log(ox::InitType::SystemFull);
    ox::initializeOxRendering();
    // The catalogue is read through the material XML driver.
    ox::oxMaterialDriver driver;
    ox::oxIoManager::edit().editMaterialManager().registerDriver(&driver, true);
    {
        // The inner scope destroys the renderer, then the application, before the driver is
        // unregistered and the rendering library is shut down.
        TestApplication application;
        QTemporaryDir folder;
        QSettings settings(folder.filePath(QStringLiteral("viewer.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
        oxDMRenderer renderer(&application);
        ASSERT_TRUE(renderer.initializeRenderer(settings, &application));
        EXPECT_EQ(log.count("Missing shader catalogue"), 0) << "the catalogue is staged beside the tests";
        EXPECT_EQ(log.count("are not loaded"), 0) << "a GL call was refused";
        renderer.finalizeRenderer();
    }
    // The manager was given the address of a local object, so it must drop the driver before the
    // function returns.
    ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&driver);
    ox::terminateOxRendering();
}

} // namespace
} // namespace kyd

namespace kyd {
namespace {

TEST(RendererPowerSaving, BatteryOrLowUnknownChargeOnly)
{
    struct Row {
        const char* name;
        int32_t source;
        int32_t charge;
        bool saving;
    };
    // The battery saves power even at 100 percent and the mains never do, even at 10. With an
    // unknown source the charge decides: 65 saves and 66 does not, so the limit lies between them.
    // An unknown charge must not be mistaken for a low one.
    const Row rows[] = {
        {"on battery, full", ox::oxPowerStatus::OnBattery, 100, true},
        {"on mains, low", ox::oxPowerStatus::OnMains, 10, false},
        {"unknown, low", ox::oxPowerStatus::UnknownSource, 65, true},
        {"unknown, two thirds", ox::oxPowerStatus::UnknownSource, 66, false},
        {"no battery at all", ox::oxPowerStatus::UnknownSource, ox::oxPowerStatus::kUnknownCharge, false},
    };
    test::TestApplication application;
    oxDMRenderer renderer(&application);
    for (const Row& row : rows) {
        // The row is captured by value, so the stored function does not depend on the loop
        // variable. One renderer serves all rows, so the answer must follow the newly set source
        // and not an earlier result.
        renderer.setPowerStatusSource([row] {
            ox::oxPowerStatus status;
            status.mPowerSource = row.source;
            status.mBatteryCharge = row.charge;
            return status;
        });
        EXPECT_EQ(renderer.isPowerSavingOn(), row.saving) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd
