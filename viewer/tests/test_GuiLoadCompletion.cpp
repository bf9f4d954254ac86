// A complete load taken over by the real main window and engine: the camera
// starts framing the model before the next frame.

#include "kydIllustrateFixture.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/navigation/KydNavigationManager.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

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
};

TEST_F(GuiLoadCompletion, TheFramingMoveStartsWithTheTakeOverBeforeTheNextFrame)
{
    PluginManager& app = application();
    controller->startApplication();
    controller->setEngineTimerEnabled(false);
    const QString path = mFolders.path("models/plate.obj");
    writeFile(path, "v 0 0 0\nv 40 0 0\nv 40 0 30\nv 0 0 30\nf 1 2 3 4\n");
    ASSERT_TRUE(loadWithoutFrames(path));

    KydNavigationManager* navigation = app.getNavigationManager();
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isMoving()) << "the framing waited for the event loop, after the next frame";
}

} // namespace
} // namespace kyd::test
