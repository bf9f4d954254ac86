// The actions' shortcuts in a shown main window: they act from the keyboard
// while the application is idle and do nothing while a document loads.

#include "kydGuiFixture.h"

#include "viewer/actions/SearchActivationAction.h"
#include "viewer/actions/ToggleTransformationModeAction.h"
#include "viewer/mainwindow/MainWidget.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/tools/GizmoManager.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

// Builds a real main window around a recording application. Actions are added with add before show
// is called, and the keys are then sent to the window.
class GuiActions : public ox::test::oxTestFullStart {
protected:
    GuiActions()
    {
        test::ensureWindowSystem();
        application.setGizmoManager(new GizmoManager(&application));
        mWindow = std::make_unique<MainWidget>(nullptr, &application);
        mWindow->setupGui();
        mWindow->initializeMenus();
    }
    // The window is the parent of the actions and deletes them, so they leave the manager first,
    // while their pointers are still valid.
    ~GuiActions() override
    {
        for (kydAction* action : mActions)
            application.getActionManager()->removeAction(action);
        mWindow.reset();
    }
    template <typename Action>
    Action* add()
    {
        auto* action = new Action(&application);
        action->setParent(mWindow.get());
        EXPECT_TRUE(application.getActionManager()->addAction(action));
        // The test application's GUI is not this window: attach it as the
        // viewer's own GUI does.
        mWindow->addAction(action);
        mActions.push_back(action);
        return action;
    }
    // Qt delivers shortcuts only in the active window, so being exposed is not enough.
    void show()
    {
        mWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
        QApplication::setActiveWindow(mWindow.get());
    }

    test::RecordingApplication application;
    std::unique_ptr<MainWidget> mWindow;
    std::vector<kydAction*> mActions;
};

TEST_F(GuiActions, AltTActsWhileIdleAndNothingActsWhileLoading)
{
    add<ToggleTransformationModeAction>();
    show();
    GizmoManager& gizmos = *application.getGizmoManager();
    gizmos.setCurrentFrameMode(GizmoManager::Local);
    // From Local one press leads to World and a second to Auto, so the mode tells how many presses
    // took effect.
    QTest::keyClick(mWindow.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(gizmos.getCurrentFrameMode(), GizmoManager::World) << "the shortcut reaches the action";

    application.setApplicationStatus(AppStatus(AppStatusLoading, "loading"));
    // Lets anything the status change has queued run before the key arrives.
    QCoreApplication::processEvents();
    QTest::keyClick(mWindow.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(gizmos.getCurrentFrameMode(), GizmoManager::World) << "loading";

    application.setApplicationStatus(AppStatus());
    QCoreApplication::processEvents();
    QTest::keyClick(mWindow.get(), Qt::Key_T, Qt::AltModifier);
    // Auto shows that the shortcut works again and also that the press made while loading was
    // dropped, not kept for later.
    EXPECT_EQ(gizmos.getCurrentFrameMode(), GizmoManager::Auto);
}

} // namespace
} // namespace kyd
