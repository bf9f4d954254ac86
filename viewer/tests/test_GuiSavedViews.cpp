// Views saved from the viewer in use and opened again: the generated sample
// loaded from the command line, the camera turned with a right drag and
// kept in the first view with its camera button, a second view added, then
// Save as and Open through the dialogs. The reopened project must show the
// first view's camera, and choosing the views in their strip must leave the
// unchanged project unmodified. The viewer runs in a child of this program
// (SavedViewsChild.Run); the parent checks what the child reports.

#include "kydChildSteps.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"

#include "scenegraph/camera/oxCamera.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <memory>

namespace kyd::test {
namespace savedviews {
namespace {

// ---- the child side -------------------------------------------------------

QPushButton* button(PluginManager& app, const char* name)
{
    // A missing main widget and a name that matches no child both give null, so a step can test
    // the result and wait.
    return app.getMainWidget() ? app.getMainWidget()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

// The items' buttons of the views' strip, in the order of the views.
QList<QPushButton*> viewButtons(PluginManager& app)
{
    QList<QPushButton*> buttons;
    if (app.getMainWidget())
        buttons = app.getMainWidget()->findChildren<QPushButton*>(QStringLiteral("viewItemButton"));
    // findChildren returns the buttons in object tree order, which need not be their order on
    // screen. They are sorted by global x, so front() is the first view and back() the last, even
    // if the buttons have different parents.
    std::sort(buttons.begin(), buttons.end(), [](const QPushButton* a, const QPushButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// The direction of the live camera against the one the view keeps: 1 when
// they agree.
double cameraAgreement(PluginManager& app, const ChildSteps& s, const IllustrateData& view)
{
    // The dot product of two unit directions lies between -1 and 1, so -2 marks a missing live
    // camera or a view without a kept one. It fails the parent's limit and cannot be taken for an
    // opposite direction.
    const ox::oxCamera* live = s.camera();
    if (!live || !view.getCameraData().isSet())
        return -2.0;
    Wm4::Vector3<float> direction, up, right;
    view.getCameraData().getCameraFrame().getCamVectors(direction, up, right);
    // Only the viewing direction is compared, not the up vector or the position. The parent's
    // limit of 0.999 allows an angle of about 2.6 degrees.
    return double(live->GetDVector().Dot(direction));
}

class Session : public ChildSteps {
public:
    Session(PluginManager& app, ViewerApp& controller, const LoadCounter& loads)
        : ChildSteps(app, 150000), mController(controller), mLoads(loads)
    {
    }
    // The given number of loads done, the model shown, the camera at rest.
    bool shows(int loads, QImage& out) { return mLoads.loads >= loads && showsTheSample(out); }
    ViewerApp& controller() { return mController; }
    bool resting()
    {
        // Without a navigation manager the camera counts as still. While it moves, settled is not
        // called at all, and the picture it fills in is of no interest here.
        const KydNavigationManager* navigation = app().getNavigationManager();
        QImage ignored;
        return (!navigation || !navigation->isMoving()) && settled(ignored);
    }

private:
    // Both are references, so the controller and the counter must outlive the session. The counter
    // is read anew at each call of shows.
    ViewerApp& mController;
    const LoadCounter& mLoads;
};

// Each step returns false until its condition holds and acts only on the pass that returns true,
// so no click, key or report is sent twice. A new step has to keep its checks ahead of its
// actions.
void addSteps(Session& s)
{
    // The lambdas capture only the session. Static variables need no capture and stay valid
    // however long after this function a step runs.
    static QImage picture;
    static IllustrateId first = 0, second = 0;
    s.add("loaded", [&s] {
        if (!s.shows(1, picture))
            return false;
        // The drag starts in the middle of the viewport and turns the camera away from where the
        // load left it. Without the turn, a project that reopened with the starting camera could
        // still agree with the kept one.
        const QSize size = s.viewport()->size();
        s.drag(Qt::RightButton, QPoint(size.width() / 2, size.height() / 2),
               QPoint(size.width() / 2 + 90, size.height() / 2 + 60));
        return true;
    });
    s.add("turned", [&s] {
        // The click waits for the camera to rest, because a camera kept in the middle of a
        // movement would differ from the live one measured in the next step.
        QPushButton* keep = button(s.app(), "registerLocationButton");
        if (!s.resting() || !keep)
            return false;
        first = s.app().getActiveIllustrateId();
        QTest::mouseClick(keep, Qt::LeftButton);
        return true;
    });
    s.add("camera kept", [&s] {
        // The view is looked up again by id, and its camera being set shows that the click has
        // been handled. The agreement is reported before the second view is added, while the first
        // is still the one on screen.
        const IllustrateData* view = s.app().getIllustrateData(first);
        QPushButton* add = button(s.app(), "newButton");
        if (!view || !view->getCameraData().isSet() || !add)
            return false;
        childReport(QStringLiteral("keptAgreement"), QString::number(cameraAgreement(s.app(), s, *view), 'f', 4));
        QTest::mouseClick(add, Qt::LeftButton);
        return true;
    });
    s.add("save as", [&s] {
        // Two views show that the click on the add button has taken effect.
        if (s.app().getIllustrateDatas().size() != 2 || !s.resting())
            return false;
        second = s.app().getIllustrateDatas().back()->getIllustrateId();
        // The file dialog's answer is arranged before the shortcut is sent, so that it is in place
        // when the dialog comes up.
        fillNextFileDialog(childEnv("KYD_SAVE_AS"));
        s.type(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        return true;
    });
    s.add("saved", [&s] {
        // The file may exist while it is still being written, so the handler must also be idle
        // with nothing pending and the application back in its default status.
        KydTrelkContentHandler* handler = s.controller().getTrelkContentHandler();
        if (!handler || !handler->isIdle() || handler->isPending() || !(s.app().getApplicationStatus() == AppStatus()) ||
            !QFileInfo::exists(childEnv("KYD_SAVE_AS")))
            return false;
        childReport(QStringLiteral("saveError"), QString::number(handler->getError()));
        fillNextFileDialog(childEnv("KYD_SAVE_AS"));
        s.type(Qt::Key_O, Qt::ControlModifier);
        return true;
    });
    s.add("reopened", [&s] {
        // The project had two views before the open as well, so only the second load tells the
        // reopened project from the old one.
        if (!s.shows(2, picture) || s.app().getIllustrateDatas().size() != 2 || viewButtons(s.app()).size() != 2)
            return false;
        const IllustrateData* view = s.app().getIllustrateDatas().front();
        if (s.app().getActiveIllustrateId() != view->getIllustrateId())
            return false;
        // The ids are taken again from the reopened project, so the later steps do not rely on
        // those from before the save.
        first = view->getIllustrateId();
        second = s.app().getIllustrateDatas().back()->getIllustrateId();
        childReport(QStringLiteral("reopenedAgreement"), QString::number(cameraAgreement(s.app(), s, *view), 'f', 4));
        // The flag is read before the click, so it tells of the open alone. The next two steps
        // read it again after each choice of a view.
        childReport(QStringLiteral("modifiedAfterOpen"), QString::number(s.app().editProject()->isModified()));
        QTest::mouseClick(viewButtons(s.app()).back(), Qt::LeftButton);
        return true;
    });
    s.add("second chosen", [&s] {
        if (s.app().getActiveIllustrateId() != second || !s.resting())
            return false;
        childReport(QStringLiteral("modifiedAfterSecond"), QString::number(s.app().editProject()->isModified()));
        QTest::mouseClick(viewButtons(s.app()).front(), Qt::LeftButton);
        return true;
    });
    s.add("first chosen", [&s] {
        if (s.app().getActiveIllustrateId() != first || !s.resting())
            return false;
        const IllustrateData* view = s.app().getIllustrateData(first);
        childReport(QStringLiteral("backAgreement"), QString::number(cameraAgreement(s.app(), s, *view), 'f', 4));
        childReport(QStringLiteral("modifiedAfterFirst"), QString::number(s.app().editProject()->isModified()));
        // The zero timer triggers the quit from the event loop, after this step has returned, and
        // not from inside the step.
        if (kydAction* quit = s.app().getActionManager()->getActionByName(QStringLiteral("Quit")))
            QTimer::singleShot(0, quit, &QAction::trigger);
        return true;
    });
}

TEST(SavedViewsChild, Run)
{
    // Without the result variable this is an ordinary run of the test program, which must not open
    // a viewer here.
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the saved-views test";
    playLoadingSession(addSteps);
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestSavedViews : public ShellLaunchTest {};

TEST_F(ShellLaunchTestSavedViews, AReopenedProjectShowsItsViewsCameraAndChoosingViewsChangesNothing)
{
    sample("mtl");
    const QString model = sample("obj");
    presetWindowSize(1280, 800);
    const QString project = mFolders.path(QStringLiteral("projects/views.qor3d"));
    // The project's folder has to exist before the child saves into it.
    QDir().mkpath(QFileInfo(project).absolutePath());
    const QMap<QString, QString> environment{{"KYD_SAVE_AS", project}, {"KYD_TEST_ANSWER", "DISCARD"}};
    const ChildRun run =
        runChild(environment, {model}, QString(), 180000 * kChildSlowdown, QStringLiteral("SavedViewsChild.Run"));
    // These two end the test at once, since the later values mean nothing if a step got stuck or
    // the save failed. The checks after them all run, so one run shows every difference.
    ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
    ASSERT_EQ(run.number("saveError"), 0) << run.all();
    EXPECT_GT(run.value("keptAgreement").toDouble(), 0.999) << "the button keeps the live camera: " << run.all();
    EXPECT_GT(run.value("reopenedAgreement").toDouble(), 0.999)
        << "the first view opens with its own camera: " << run.all();
    EXPECT_GT(run.value("backAgreement").toDouble(), 0.999) << run.all();
    EXPECT_EQ(run.number("modifiedAfterOpen"), 0) << run.all();
    EXPECT_EQ(run.number("modifiedAfterSecond"), 0) << "choosing a view leaves nothing to save: " << run.all();
    EXPECT_EQ(run.number("modifiedAfterFirst"), 0) << run.all();
    // No question at the quit: nothing was changed since the open.
    EXPECT_EQ(run.values.values(QStringLiteral("box")).size(), 0) << run.all();
    EXPECT_EQ(run.exitCode, 0) << run.all();
}

} // namespace
} // namespace savedviews
} // namespace kyd::test
