// A complete load taken over by the real main window and engine: the camera
// starts framing the model before the next frame, and the frames of that move
// are drawn without a thumbnail capture and wait for no spare scene tree row
// nor for the side panel's new statistics.

#include "kydIllustrateFixture.h"

#include "viewer/idcard/IdCardTool.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/scenetree/kydDMAdapter.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "ui_IdCardTool.h"

#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/shading/oxShaderMgr.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include <functional>

namespace kyd::test {
namespace {

class GuiLoadCompletion : public IllustrateTest {
protected:
    // The frame updaters only, as the frame step runs them: no event loop
    // turns, and no frame is drawn.
    bool loadWithoutFrames(const QString& path)
    {
        PluginManager& app = application();
        if (!app.loadScenes({path}, true, oxDMComponentId::null))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (app.getApplicationStatus() != AppStatus() && waited.elapsed() < 30000) {
            app.onFrameUpdate();
            QThread::msleep(2);
        }
        return app.getApplicationStatus() == AppStatus();
    }

    // A small plate loaded into the started application with the engine's
    // timer off: the load's framing move waits for the frames a test draws.
    bool loadPlateWithoutFrames()
    {
        controller->startApplication();
        controller->setEngineTimerEnabled(false);
        const QString path = mFolders.path("models/plate.obj");
        writeFile(path, "v 0 0 0\nv 40 0 0\nv 40 0 30\nv 0 0 30\nf 1 2 3 4\n");
        return loadWithoutFrames(path);
    }

    // Draws the framing move's frames one by one, with the event loop's turns
    // between two frames, and calls `duringMove` after each frame that left
    // the camera still moving, with the time into the move. False when the
    // move never ended.
    bool stepThroughFramingMove(const std::function<void(qint64)>& duringMove)
    {
        PluginManager& app = application();
        KydNavigationManager* navigation = app.getNavigationManager();
        ox::oxEngineInterface* engine = app.getDMRenderer()->getEngine();
        if (!navigation || !engine)
            return false;
        QElapsedTimer moving;
        moving.start();
        while (navigation->isMoving() && moving.elapsed() < 10000) {
            engine->updateEngine();
            const bool landed = !navigation->isMoving();
            QTest::qWait(20);
            if (!landed)
                duringMove(moving.elapsed());
        }
        return !navigation->isMoving();
    }
};

// A read of the kernel's load thread that ends when the test says.
class HeldRead : public KydRegularContentHandler {
public:
    using KydRegularContentHandler::KydRegularContentHandler;
    bool finished = false;

protected:
    int startLoad(const std::list<QString>&, const kydTesselationInfos&) override { return oxDMManager::OX_LOAD_OK; }
    bool isLoadFinished() const override { return finished; }
    int endLoad(const oxDMComponentId&, std::vector<QString>&) override { return oxDMManager::OX_LOAD_OK; }
    void takeReferencedTasks(std::vector<LoadTask>& out) override { out.clear(); }
};

// The passes an empty view skips are drawn ahead of the model only while its
// file is still read at the next frame: a read over by then starts the
// framing move at once, and its first step would otherwise lose their time.
TEST_F(GuiLoadCompletion, OnlyAReadStillRunningAtTheNextFrameHasTheSurfacesDrawnAhead)
{
    PluginManager& app = application();
    controller->startApplication();
    controller->setEngineTimerEnabled(false);
    ox::oxEngineInterface* engine = app.getDMRenderer()->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->updateEngine();
    ox::oxGLRenderer* gl = ox::oxOpenGLEngine::GetGLRenderer();
    ASSERT_NE(gl, nullptr);
    const auto waiting = [gl] { return gl->getShaderManager()->getPendingShaderNames().size(); };
    const std::size_t unbuilt = waiting();
    ASSERT_GT(unbuilt, 0u) << "the empty view left no program to build ahead";
    const QString path = mFolders.path("models/part.obj");

    const auto read = [&](bool overByTheNextFrame) {
        HeldRead load(&app);
        app.installFrameUpdater(&load);
        load.finished = overByTheNextFrame;
        load.requestloadScenes({path}, oxDMComponentId::null);
        EXPECT_EQ(waiting(), unbuilt) << "drawn ahead before the next frame";
        app.onFrameUpdate();
        const std::size_t left = waiting();
        load.finished = true;
        for (int frame = 0; frame < 100 && load.isRunning(); ++frame)
            app.onFrameUpdate();
        EXPECT_FALSE(load.isRunning());
        return left;
    };
    EXPECT_EQ(read(true), unbuilt) << "a read over by the next frame had the surfaces drawn ahead";
    EXPECT_LT(read(false), unbuilt) << "a read still running had nothing drawn ahead";
}

TEST_F(GuiLoadCompletion, TheFramingMoveStartsWithTheTakeOverBeforeTheNextFrame)
{
    PluginManager& app = application();
    ASSERT_TRUE(loadPlateWithoutFrames());

    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isMoving()) << "the framing waited for the event loop, after the next frame";
}

TEST_F(GuiLoadCompletion, NoCaptureSlowsTheFramingMoveAndTheCapturesFollowIt)
{
    PluginManager& app = application();
    ASSERT_TRUE(loadPlateWithoutFrames());
    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->isMoving());

    ThumbnailManager* thumbnails = app.getThumbnailManager();
    ASSERT_NE(thumbnails, nullptr);
    ASSERT_FALSE(app.getDMManager()->getRootInstanceIds().empty());
    const uint32_t id = thumbnails->requestThumbnail(ThumbnailManager::Priority1,
                                                     app.getDMManager()->getRootInstanceIds().front(), 48, 40, 0);
    ox::oxEngineInterface* engine = app.getDMRenderer()->getEngine();
    ASSERT_NE(engine, nullptr);
    QElapsedTimer moving;
    moving.start();
    int frames = 0;
    while (navigation->isMoving() && moving.elapsed() < 10000) {
        engine->updateEngine();
        ++frames;
        EXPECT_FALSE(app.getDMRenderer()->hasCaptureRequest()) << "a capture started in frame " << frames;
    }
    ASSERT_FALSE(navigation->isMoving()) << "the move never ended";
    EXPECT_GT(frames, 1);

    // The camera still, the captures follow, each finished from the event loop.
    for (int after = 0; after < 300 && thumbnails->hasThumbnailRequest(id); ++after) {
        engine->updateEngine();
        QTest::qWait(10);
    }
    EXPECT_FALSE(thumbnails->hasThumbnailRequest(id)) << "no capture once the move was over";
}

TEST_F(GuiLoadCompletion, AMoveThatADisabledNavigationHoldsStillHoldsNothingBack)
{
    PluginManager& app = application();
    ASSERT_TRUE(loadPlateWithoutFrames());
    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->isMoving());
    ThumbnailManager* thumbnails = app.getThumbnailManager();
    ASSERT_NE(thumbnails, nullptr);
    (void)thumbnails->requestThumbnail(ThumbnailManager::Priority1, app.getDMManager()->getRootInstanceIds().front(),
                                       48, 40, 0);

    navigation->setNavigationEnabled(false);
    ox::oxEngineInterface* engine = app.getDMRenderer()->getEngine();
    bool captured = false;
    for (int frame = 0; frame < 4 && !captured; ++frame) {
        engine->updateEngine();
        captured = app.getDMRenderer()->hasCaptureRequest();
    }
    EXPECT_TRUE(navigation->isMoving()) << "the disabled navigation went on with its move";
    EXPECT_TRUE(captured) << "the captures waited for a move that cannot end";

    SceneGraphTreeWidget* tree = app.getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([tree] { return !tree->isFillingPools(); }, 5000))
        << "the spare rows waited for a move that cannot end";
}

TEST_F(GuiLoadCompletion, TheSceneTreeMakesItsSpareRowsOnceTheFramingMoveHasLanded)
{
    PluginManager& app = application();
    ASSERT_TRUE(loadPlateWithoutFrames());
    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->isMoving());
    ASSERT_NE(app.getMainWidget(), nullptr);
    SceneGraphTreeWidget* tree = app.getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    const auto pooled = [tree] {
        size_t rows = 0;
        for (const auto& pool : tree->getPools())
            rows += pool.size();
        return rows;
    };
    const size_t before = pooled();

    ASSERT_TRUE(stepThroughFramingMove([&](qint64 into) {
        EXPECT_EQ(pooled(), before) << "a spare row was made " << into << " ms into the move";
    })) << "the move never ended";

    EXPECT_TRUE(QTest::qWaitFor([tree] { return !tree->isFillingPools(); }, 5000));
    EXPECT_GT(pooled(), before) << "the spare rows were never made";
}

// Files opened together, and the objects of each, are listed as the user
// gave and wrote them: the model's lists, which ids and stored files follow,
// hold them the other way round.
TEST_F(GuiLoadCompletion, TheSceneTreeListsTheFilesAndTheirObjectsInOrder)
{
    controller->startApplication();
    controller->setEngineTimerEnabled(false);
    const QString first = mFolders.path("models/first.obj");
    const QString second = mFolders.path("models/second.obj");
    writeFile(first, "v 0 0 0\nv 1 0 0\nv 0 1 0\ng part_1\nf 1 2 3\ng part_2\nf 1 2 3\ng part_3\nf 1 2 3\n");
    writeFile(second, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    PluginManager& app = application();
    ASSERT_TRUE(app.loadScenes({first, second}, true, oxDMComponentId::null));
    QElapsedTimer waited;
    waited.start();
    while (app.getApplicationStatus() != AppStatus() && waited.elapsed() < 30000) {
        app.onFrameUpdate();
        QThread::msleep(2);
    }
    ASSERT_EQ(app.getApplicationStatus(), AppStatus());
    SceneGraphTreeWidget* tree = app.getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->getRoots().size(), 2u);
    ASSERT_TRUE(tree->setItemExpanded(InstanceNodeItem, int(tree->getRoots().front().id), true, true));
    (void)tree->setItemExpanded(InstanceNodeItem, int(tree->getRoots().back().id), false, true);
    const kydDMAdapter names(static_cast<const oxDMIApplication*>(&app));
    QStringList shown;
    SceneGraphTreeWidget::RowPosition position{tree->getRoots().front(), -1};
    do
        shown << names.getName(position.instance);
    while (tree->stepRow(position, true) && position.other == -1);
    EXPECT_EQ(shown, (QStringList{"first", "part_1", "part_2", "part_3", "second"}));

    // Files imported afterwards come below, in the order given.
    const QString third = mFolders.path("models/third.obj");
    const QString fourth = mFolders.path("models/fourth.obj");
    writeFile(third, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writeFile(fourth, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(app.loadScenes({third, fourth}, false, oxDMComponentId::null));
    waited.restart();
    while (app.getApplicationStatus() != AppStatus() && waited.elapsed() < 30000) {
        app.onFrameUpdate();
        QThread::msleep(2);
    }
    QStringList roots;
    for (const oxDMInstanceId root : tree->getRoots())
        roots << names.getName(root);
    EXPECT_EQ(roots, (QStringList{"first", "second", "third", "fourth"}));
}

// The counts' digits may widen the side panel, which resizes the 3D view and
// its targets between two frames of the move: they wait for the landing.
TEST_F(GuiLoadCompletion, TheCardShowsTheLoadsCountsOnceTheFramingMoveHasLanded)
{
    PluginManager& app = application();
    ASSERT_NE(app.getMainWidget(), nullptr);
    IdCardTool* card = app.getMainWidget()->getIdCardTool();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(loadPlateWithoutFrames());
    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->isMoving());
    const QLabel* triangles = card->form().sceneTriCount;
    const QString before = triangles->text();
    const int width = card->form().scrollArea->minimumWidth();

    ASSERT_TRUE(stepThroughFramingMove([&](qint64 into) {
        EXPECT_EQ(triangles->text(), before) << "new counts " << into << " ms into the move";
        EXPECT_EQ(card->form().scrollArea->minimumWidth(), width);
    })) << "the move never ended";

    EXPECT_TRUE(QTest::qWaitFor([triangles] { return triangles->text() == QLatin1String("2"); }, 5000))
        << "the plate's two triangles were never shown; the card reads " << triangles->text().toStdString();
}

} // namespace
} // namespace kyd::test
