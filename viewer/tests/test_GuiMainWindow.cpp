/*
 * Drives a real MainWidget through GoogleTest and compares its geometry, settings, texts and the
 * calls it makes on the application with expected values. The shared fixture builds the window on
 * the first call of window(), so a test can prepare settings, a style or the model before the
 * window reads them. From then on the tests act through Qt events or direct calls and let the
 * event loop run before they look. Table tests loop over rows in one window, or drop the window at
 * the top of a row to get a fresh one. The window works on the fixture's recording application,
 * which gives the prepared answers and logs what was asked of it.
 */
#include "kydGuiFixture.h"
#include "kydViewerLook.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"

#include "kernel/application/PostSaveEventItem.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"

#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxMovableObject.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kyd {
namespace {

// The events of one type a widget received; of resizes, the sizes in
// their order.
class EventLog : public QObject {
public:
    // The log watches from the moment it is made, so where a test constructs it decides what is
    // counted. It has no parent; Qt drops the filter when either the log or the widget goes.
    EventLog(QWidget* widget, QEvent::Type type)
        : mType(type)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // mType is compared first, so the cast to QResizeEvent below only happens for a real
        // resize event.
        if (event->type() == mType) {
            ++count;
            if (mType == QEvent::Resize)
                sizes << static_cast<QResizeEvent*>(event)->size();
        }
        // Returning false passes the event on, so watching a widget doesn't change how it behaves.
        return false;
    }
    int count = 0;
    QList<QSize> sizes;

private:
    QEvent::Type mType;
};

// Members are destroyed in reverse order: the window first, then the application it points to,
// then the window system under both.
class GuiMainWindow : public ox::test::oxTestFullStart {
protected:
    void TearDown() override
    {
        // The window holds a raw pointer to the application and is destroyed while the rest of the
        // fixture still stands.
        mWindow.reset();
        test::clearQuitRequest();
        ox::test::oxTestFullStart::TearDown();
    }
    MainWidget& window()
    {
        // Built on first use and again after mWindow.reset(). Settings that the window should open
        // with must therefore be written before the first call, as the table in the first test
        // does.
        if (!mWindow) {
            mWindow = std::make_unique<MainWidget>(nullptr, &application);
            mWindow->setupGui();
            // A null name and false stand for an unnamed project without changes.
            mWindow->updateWindowTitle(QString(), false);
            mWindow->initializeMenus();
        }
        return *mWindow;
    }
    void showWindow()
    {
        window().show();
        // ASSERT leaves only this helper: a window that is not exposed in time is reported as a
        // failure, but the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    QSettings& settings() { return application.getSettings(); }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    test::WindowSystem windowSystem;
    test::RecordingApplication application;
    std::unique_ptr<MainWidget> mWindow;
};

// Each row writes its settings, builds a new window from them and checks the size, the position
// and what the settings hold afterwards.
TEST_F(GuiMainWindow, TheWindowOpensAsItsSettingsSayWithoutSavingMaximisedSizes)
{
    struct Case {
        const char* name;
        // Without a value no size keys are written at all, which is how a first start looks to the
        // window.
        std::optional<QSize> saved;
        bool maximised;
        QSize expected; // empty: the available area
    };
    const QRect area = available();
    // The second row is too wide but only 300 high: on an available area of 1920 x 1080 the saved
    // size is 1970 x 300, and the window must open at 1920 x 1080, not at 1920 x 300.
    const Case cases[] = {
        {"first start", std::nullopt, false, QSize(1024, 800)},
        {"larger than the screen one way", QSize(area.width() + 50, 300), false, QSize()},
        {"maximised", QSize(900, 700), true, QSize()},
    };
    for (const Case& row : cases) {
        // Rows share one settings store, so a size left by the row before would turn a first start
        // into a restore.
        application.getSettings().clear();
        if (row.saved) {
            settings().setValue("viewer/ui/windowWidth", row.saved->width());
            settings().setValue("viewer/ui/windowHeight", row.saved->height());
        }
        settings().setValue("viewer/ui/maximize", row.maximised);
        mWindow.reset();
        // Installed after the window is built and before it is shown. Qt holds back the resize
        // event of a hidden widget until the show, so the log sees the size the window really
        // opens with.
        const EventLog resizes(&window(), QEvent::Resize);
        showWindow();
        // Gives a late second resize the time to arrive; without the wait the count of one below
        // could pass too early.
        QTest::qWait(50);
        // A default QSize is -1 x -1 and counts as empty, so such rows expect the whole available
        // area.
        const QSize expected = row.expected.isEmpty() ? area.size() : row.expected;
        EXPECT_EQ(window().size(), expected) << "case " << row.name;
        // Restored before it is shown, the window is laid out once, at the
        // size it opens with.
        EXPECT_EQ(resizes.sizes.size(), 1) << "case " << row.name;
        // value(0) returns an invalid size for an empty list, so a missing resize fails the
        // comparison without reading out of range.
        EXPECT_EQ(resizes.sizes.value(0), expected) << "case " << row.name;
        EXPECT_EQ(window().getWindowMover()->isMaximized(), row.maximised) << "case " << row.name;
        if (!row.maximised) {
            // QRect::right() is left + width - 1. For an area of 1920 x 1080 at the origin the
            // centre is (959, 539), which puts a 1024 x 800 window at (447, 139). A window as
            // large as the area lands at (-1, -1) by the same integer division.
            EXPECT_EQ(window().pos(), QPoint((area.left() + area.right()) / 2 - expected.width() / 2,
                                             (area.top() + area.bottom()) / 2 - expected.height() / 2))
                << "case " << row.name;
            // Only bites in the row without a saved size; in the others the test itself wrote the
            // key.
            EXPECT_FALSE(settings().contains("viewer/ui/windowWidth") && !row.saved)
                << "case " << row.name << ": the restore itself writes nothing";
        } else {
            // The normal size must survive a maximised start, since it is the size to return to
            // when the user leaves the maximised state.
            EXPECT_EQ(settings().value("viewer/ui/windowWidth").toInt(), 900) << "case " << row.name;
            EXPECT_EQ(settings().value("viewer/ui/windowHeight").toInt(), 700) << "case " << row.name;
            EXPECT_FALSE(window().getSizeGrip()->isVisible()) << "case " << row.name;
        }
    }
}

TEST_F(GuiMainWindow, FirstStartGivesThePanelFifteenPercent)
{
    // A panel never placed keeps its header and the width the header needs:
    // the share applies to the docked panel.
    window().getKydPanel()->updateWidgetState(KydPanel::Docked);
    // Shown after the panel is docked, so that the first layout already shares the width with it.
    showWindow();
    QTest::qWait(50);
    // 0.15 x 1024, give or take the handle the splitter takes from both sides.
    EXPECT_NEAR(window().getViewSplitter()->sizes().value(0), 153, 2);
}

TEST_F(GuiMainWindow, UserResizesAreSavedAndMaximisingTwiceReturns)
{
    showWindow();
    // Above the form's minimum width (871 to 886 px, by typeface).
    window().resize(950, 700);
    QTest::qWait(20);
    // If the form's minimum width were above 950, the window would come out wider and the checks
    // on the settings would fail for a misleading reason.
    ASSERT_EQ(window().width(), 950);
    EXPECT_EQ(settings().value("viewer/ui/windowWidth").toInt(), 950);
    EXPECT_EQ(settings().value("viewer/ui/windowHeight").toInt(), 700);
    // Keeps position and size, so the comparisons below also catch a window that returns to the
    // wrong place.
    const QRect normal = window().geometry();

    // triggerMaximize() is a toggle: this call maximises, the next one restores. The wait lets the
    // resize events that follow reach the code that saves sizes.
    window().triggerMaximize();
    QTest::qWait(20);
    EXPECT_TRUE(settings().value("viewer/ui/maximize").toBool());
    EXPECT_EQ(settings().value("viewer/ui/windowWidth").toInt(), 950) << "maximising saves no size";
    window().triggerMaximize();
    QTest::qWait(20);
    EXPECT_FALSE(settings().value("viewer/ui/maximize").toBool());
    EXPECT_EQ(window().geometry(), normal);
    EXPECT_TRUE(window().getSizeGrip()->isVisible());

    // Only the first show restores: a later one keeps what the user made.
    window().hide();
    showWindow();
    QTest::qWait(20);
    EXPECT_EQ(window().geometry(), normal);
    EXPECT_EQ(settings().value("viewer/ui/windowWidth").toInt(), 950);
}

// The window at first start as the viewer shows it (its sheet and
// typeface), against a reviewed picture; the 3D area, the engine's, is
// masked.
TEST_F(GuiMainWindow, TheWindowLooksAsReviewed)
{
    // Made before showWindow(), which is the first call that builds the window here, so the window
    // is created with this look in force.
    const test::ViewerLook look;
    ASSERT_TRUE(look.ready());
    showWindow();
    QTest::qWait(100);
    // Another size makes a pixel comparison pointless, so the test stops here.
    ASSERT_EQ(window().size(), QSize(1024, 800));
    // One fixed pixel format without alpha keeps the comparison independent of the format grab()
    // returns.
    QImage picture = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Q3DWnd* view = window().get3DWnd();
    ASSERT_NE(view, nullptr);
    QPainter painter(&picture);
    // The picture's origin is the window's top left corner, so the view's position has to be
    // mapped to the window before it is painted over.
    painter.fillRect(QRect(view->mapTo(&window(), QPoint(0, 0)), view->size()), Qt::magenta);
    // The painter has to let go of the image before the comparison reads it.
    painter.end();
    EXPECT_TRUE(test::LooksAsReviewed(picture, "main_window.png"));
}

// Press at (200, 10) and move to (260, 40) in the header: the window must follow by the
// difference, (60, 30).
TEST_F(GuiMainWindow, DraggingTheHeaderMovesTheWindow)
{
    showWindow();
    auto* header = window().findChild<QWidget*>("headerFrame");
    ASSERT_NE(header, nullptr);
    const QPoint before = window().pos();
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    // For a move, button() is NoButton and buttons() carries what is held; the held left button is
    // what makes this a drag. The global position is worked out while the window is still in its
    // old place.
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(260, 40), QPointF(header->mapToGlobal(QPoint(260, 40))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &moveEvent);
    // The header has moved along by now, so (260, 40) lies another (60, 30) further on the screen.
    // The expected position stays at one offset, so the release must not move the window again.
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(260, 40));
    EXPECT_EQ(window().pos(), before + QPoint(60, 30));
}

TEST_F(GuiMainWindow, TheFrameTimerFollowsTheWindowsVisibility)
{
    // window() builds the window before the spy is attached, so only requests from the show
    // onwards are recorded.
    QSignalSpy intervals(&window(), &MainWidget::frameIntervalRequested);
    showWindow();
    window().hide();
    // With a single request first() and last() would be the same entry, and with none they would
    // read from an empty list.
    ASSERT_GE(intervals.count(), 2);
    EXPECT_EQ(intervals.first().at(0).toInt(), 15);
    EXPECT_EQ(intervals.last().at(0).toInt(), 2000);
}

// Runs both ways of closing, the window manager's and the window's own, against the application's
// prepared answers.
TEST_F(GuiMainWindow, EveryCloseAsksAboutAModifiedProjectFirst)
{
    struct Case {
        const char* name;
        bool save;
        bool cancel;
        bool saveStarts;
        bool byWindowManager;
        bool closes;
        // Set when the window must stay open for now and leave a close request to be carried out
        // after the save.
        bool postSaveClose;
    };
    const Case cases[] = {
        {"unmodified: closes at once", false, false, false, false, true, false},
        {"window manager, unmodified: closes", false, false, false, true, true, false},
        {"cancel keeps the window", false, true, false, false, false, false},
        {"window manager, cancel keeps the window", false, true, false, true, false, false},
        {"save started: closes after the save", true, false, true, false, false, true},
        {"save not started: keeps the window", true, false, false, false, false, false},
    };
    for (const Case& row : cases) {
        // The old window goes before the list, the counter and the answers are reset, so nothing
        // it does while ending counts for this row.
        mWindow.reset();
        application.getPostSaveEventVector().clear();
        application.questions = 0;
        application.answerSave = row.save;
        application.answerCancel = row.cancel;
        application.saveStarts = row.saveStarts;
        showWindow();
        // Changes the panel after the show, so that the setting checked below has to reflect this
        // window's state.
        window().setPanelVisible(false);
        // close() sends a close event, as a window manager does; closeWidget() is the window's own
        // way. Both must give the same result for the same answers.
        if (row.byWindowManager)
            window().close();
        else
            window().closeWidget();
        QCoreApplication::processEvents();
        // One in every row, the unmodified ones included: the window asks the application exactly
        // once per close and never asks twice on one path.
        EXPECT_EQ(application.questions, 1) << "case " << row.name;
        EXPECT_EQ(window().isVisible(), !row.closes) << "case " << row.name;
        EXPECT_EQ(window().isClosed(), row.closes) << "case " << row.name;
        EXPECT_FALSE(settings().value("viewer/ui/panelIsVisible").toBool()) << "case " << row.name;
        const auto& events = application.getPostSaveEventVector();
        // Stops the test on a wrong count, because events[0] is read next.
        ASSERT_EQ(events.size(), row.postSaveClose ? 1u : 0u) << "case " << row.name;
        if (row.postSaveClose) {
            EXPECT_EQ(events[0].kind, 4);
            EXPECT_TRUE(events[0].texts.isEmpty());
        }
    }
}

// Covers the empty model first, then a table on a model with two boxes, since only a model with
// content brings up the menu.
TEST_F(GuiMainWindow, DroppedFilesOpenByTheDropMenusChoice)
{
    const QStringList files{"/data/a.obj", "/data/b.stl"};
    showWindow();
    ASSERT_TRUE(application.manager().isEmpty());
    EXPECT_FALSE(test::answerPopup([&] { window().handleDroppedFiles(files, QPoint(-1, -1)); }))
        << "an empty model loads at once, without the menu";
    ASSERT_EQ(application.loads.size(), 1u);
    // The second value tells whether a new project was asked for; an empty model is loaded into as
    // it is.
    EXPECT_EQ(application.loads[0], std::make_pair(files, false));

    struct Case {
        const char* name;
        bool idle;
        // Compared with the data of the menu entries: 0 is a new project, 1 merges, 2 cancels.
        QVariant choice; // invalid: the menu is dismissed
        bool save;
        bool saveStarts;
        bool menuShown;
        int loads;
        bool newProject;
        bool postSaveLoad;
    };
    // The busy row carries choice 0, which would start a load if a menu appeared, so it proves
    // that none does. In the last two rows a save is wanted: when it starts, the files wait in a
    // post-save event; when it does not, there is neither a load nor an event.
    const Case cases[] = {
        {"busy: nothing", false, 0, false, false, false, 0, false, false},
        {"dismissed: nothing", true, QVariant(), false, false, true, 0, false, false},
        {"cancel: nothing", true, 2, false, false, true, 0, false, false},
        {"merge", true, 1, false, false, true, 1, false, false},
        {"new project, unmodified", true, 0, false, false, true, 1, true, false},
        {"new project, saved first", true, 0, true, true, true, 0, false, true},
        {"new project, save did not start: the project stays", true, 0, true, false, true, 0, false, false},
    };
    // Has to follow the check on the empty model above, which these boxes would spoil.
    test::addBox(application, oxDMInstanceId(), {0.0f, 0.0f, 0.0f});
    test::addBox(application, oxDMInstanceId(), {3.0f, 0.0f, 0.0f});
    ASSERT_FALSE(application.manager().isEmpty());
    for (const Case& row : cases) {
        application.loads.clear();
        application.getPostSaveEventVector().clear();
        application.answerSave = row.save;
        application.saveStarts = row.saveStarts;
        application.setApplicationStatus(row.idle ? AppStatus() : AppStatus(AppStatusLoading, "loading"));
        const bool shown = test::answerPopup([&] { window().handleDroppedFiles(files, QPoint(-1, -1)); }, row.choice);
        EXPECT_EQ(shown, row.menuShown) << "case " << row.name;
        // Stops before loads[0] is read from a list of the wrong length.
        ASSERT_EQ(int(application.loads.size()), row.loads) << "case " << row.name;
        if (row.loads) {
            EXPECT_EQ(application.loads[0].first, files) << "case " << row.name;
            EXPECT_EQ(application.loads[0].second, row.newProject) << "case " << row.name;
        }
        const auto& events = application.getPostSaveEventVector();
        ASSERT_EQ(events.size(), row.postSaveLoad ? 1u : 0u) << "case " << row.name;
        if (row.postSaveLoad) {
            EXPECT_EQ(events[0].kind, 2);
            EXPECT_EQ(events[0].texts, files);
        }
    }
}

// The engine reports the loading state at every tick.
TEST_F(GuiMainWindow, TheLoadingIconShowsTheStateAndRepaintsOnlyWhenItChanges)
{
    showWindow();
    auto* icon = window().findChild<QLabel*>("resourceStateIcon");
    ASSERT_NE(icon, nullptr);
    // Attached after the window is shown, so the log is about the icon's later repaints.
    const EventLog paints(icon, QEvent::Paint);
    struct Step {
        bool processing;
        bool repaints;
        const char* toolTip;
    };
    // Each state comes twice: the first time is a change and must repaint, the second must not.
    const Step steps[] = {
        {true, true, "Dynamic loading processing..."},
        {true, false, "Dynamic loading processing..."},
        {false, true, "Loading complete"},
        {false, false, "Loading complete"},
    };
    for (const Step& step : steps) {
        // The log counts over the whole test, so a step is judged by the growth since its start.
        // How many paints a change causes is left open.
        const int before = paints.count;
        for (int tick = 0; tick < 3; ++tick)
            window().setDynamicLoadingState(step.processing);
        // Paints requested by an update are delivered by the event loop, not within the call.
        QTest::qWait(30);
        EXPECT_EQ(paints.count > before, step.repaints) << "processing " << step.processing;
        EXPECT_EQ(icon->toolTip(), QString::fromLatin1(step.toolTip));
    }
}

// The rows run on one window and build on each other: Cancelling expects a disabled status bar
// only because Loading comes right before it. After Idle it would be enabled.
TEST_F(GuiMainWindow, TheApplicationStatusDrivesDropsStatusBarAndActions)
{
    kydAction action("Probe", "Probe");
    // The manager is given the address of a local action, which must be removed before the test
    // returns. The checks below are EXPECT, not ASSERT, so that the removal is reached even after
    // a failure.
    application.getActionManager()->addAction(&action);
    showWindow();
    auto* statusBar = window().findChild<QWidget*>("statusBar");
    struct Case {
        AppStatusType type;
        bool drops;
        bool statusBarEnabled;
        bool actions;
    };
    // Cancelling leaves the status bar as it was (disabled by the load before).
    const Case cases[] = {
        {AppStatusLoading, false, false, false},   {AppStatusCancelling, false, false, false},
        {AppStatusIdle, true, true, true},         {AppStatusBusy, false, false, false},
        {AppStatusExportState, true, true, false}, {AppStatusExportStep, false, false, false},
    };
    for (const Case& row : cases) {
        application.setApplicationStatus(AppStatus(row.type, "step"));
        QCoreApplication::processEvents();
        EXPECT_EQ(window().get3DWnd()->acceptDrops(), row.drops) << "status " << row.type;
        EXPECT_EQ(statusBar->isEnabled(), row.statusBarEnabled) << "status " << row.type;
        EXPECT_EQ(action.isEnabled(), row.actions) << "status " << row.type;
        EXPECT_EQ(window().getLastStatus().type, row.type);
    }
    application.getActionManager()->removeAction(&action);
}

TEST_F(GuiMainWindow, TheOpenFilterNamesFormatsInNameOrder)
{
    // Spaces and the trailing separators are part of the expected text. No format name belongs to
    // xyz, so it shows only in the group of all extensions.
    EXPECT_EQ(window().buildOpenFilter({"qor3d", "stp", "xyz"}, true),
              "All Supported Extensions (*.qor3d *.stp *.xyz );;3D Trelk Qor (*.qor3d );;STEP AP 203/214 (*.stp );;"
              "All files (*.*);;");
    // With false, qor3d and trelk both drop out. Two formats share prt, so it also appears twice
    // in the first group.
    EXPECT_EQ(window().buildOpenFilter({"qor3d", "trelk", "prt"}, false),
              "All Supported Extensions (*.prt *.prt );;NX Unigraphics (*.prt );;ProEngineer (*.prt );;"
              "All files (*.*);;")
        << "import offers no project format; a shared extension shows in both groups";
    EXPECT_EQ(window().buildOpenFilter({"iges", "igs", "step", "stp"}, false),
              "All Supported Extensions (*.iges *.igs *.step *.stp );;IGES (*.iges *.igs );;"
              "STEP AP 203/214 (*.step *.stp );;All files (*.*);;")
        << "each format's filter takes every extension of its reader";
    // Static, and spaced differently from the open filter: the blank comes before the pattern, not
    // after it.
    EXPECT_EQ(MainWidget::buildSaveFilter({"qor3d"}), "3D Trelk Qor ( *.qor3d)");
}

TEST_F(GuiMainWindow, TheTitleNamesTheProjectAndOnlyTheLabelShowsTheChange)
{
    // A null name gives the bare title and an italic placeholder in the label. A given name gets
    // its extension in the title but not in the label, and the asterisk never reaches the title.
    window().updateWindowTitle(QString(), true);
    EXPECT_EQ(window().windowTitle(), "3D Trelk Qor");
    EXPECT_EQ(window().getProjectLabelText(), "<i>Untitled</i> *");
    window().updateWindowTitle("Engine", true);
    EXPECT_EQ(window().windowTitle(), "3D Trelk Qor - Engine.qor3d");
    EXPECT_EQ(window().getProjectLabelText(), "Engine *");
}

TEST_F(GuiMainWindow, AFatalErrorEndsTheLoopWithItsOwnCode)
{
    showWindow();
    // The error box blocks inside showFatalError(), so something in the event loop has to close
    // it. The timer repeats, because the box may not be up at the first tick; a tick without a
    // modal widget does nothing.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer.start(20);
    QEventLoop loop;
    // Queued so that it runs inside loop.exec(): an exit asked for before the loop runs would not
    // end it.
    QTimer::singleShot(0, &window(), [&] { window().showFatalError("The model manager is gone"); });
    EXPECT_EQ(loop.exec(), MainWidget::kFatalErrorExitCode);
    EXPECT_FALSE(window().isVisible());
}

TEST_F(GuiMainWindow, TheFormCarriesTheNamesTheStyleSheetSelects)
{
    // Building the window is enough here; it is never shown.
    window();
    for (const char* name : {"centralwidget", "headerFrame", "leftHeader", "leftHeaderFrame", "menuBar", "fileButton",
                             "editButton", "optionsButton", "helpButton", "projectLabel", "rightHeader",
                             "minimizeButton", "maximizeButton", "closeButton", "searchFrame", "ViewWidget",
                             "statusBar", "containerframe", "mToolBar", "statusFrame", "leafIcon",
                             "resourceStateIcon"})
        EXPECT_NE(window().findChild<QWidget*>(name), nullptr) << name;
    // The style sheet can also select by this dynamic property, so its value matters as much as
    // the object name.
    EXPECT_EQ(window().findChild<QWidget*>("headerFrame")->property("class").toString(), "colorBackground");
    EXPECT_EQ(window().findChild<QWidget*>("fileButton")->property("class").toString(), "textWhiteButton");
    EXPECT_TRUE(window().windowFlags() & Qt::FramelessWindowHint);
}

} // namespace
} // namespace kyd

namespace kyd {

// A load that ends with its messages: the frames the engine draws after a
// change ran out while the box stopped the frame timer, so closing the box
// must ask for a frame, or the loaded model stays unseen until some input.
TEST_F(GuiMainWindow, ClosingTheLoadMessagesDrawsTheSceneAgain)
{
    ox::test::oxTestEngine engine;
    // Two frames are drawn after a change and no more, so the four calls below use them up and
    // mDraws stops at 2.
    engine.setNbDrawAfterLastChange(2);
    engine.setComputeFrameOnlyIfPreviousWasConsumed(false);
    application.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
    for (int i = 0; i < 4; ++i)
        engine.drawOneFrame();
    const int drawn = engine.mDraws;
    ASSERT_EQ(drawn, 2) << "frames after the last change only";

    showWindow();
    window().addErrorMessage("Loading Logs", 1, "Transparency removed from material(s).");
    // Armed before showErrorMessages(), which does not return until its box is closed.
    QTimer::singleShot(100, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    window().showErrorMessages();
    // Draws only if closing the box has asked for a frame: mDraws goes from 2 to 3, or stays at 2
    // when no one asked.
    engine.drawOneFrame();
    EXPECT_EQ(engine.mDraws, drawn + 1);
    // The engine is local to this test while the application lives on in the fixture, so it is
    // detached before it is destroyed.
    application.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
}

} // namespace kyd
