/*
 * Drives the main window's side panel through its docked, floating and not-placed states with
 * synthetic mouse and key events, and checks where it ends up. The fixture shows a window whose
 * panel is already docked, and the tests start from there. Positions are global screen
 * coordinates, mostly measured from the top left corner of the 3D view. State changes post further
 * work to the event loop, so the tests process events or wait briefly before they read a result.
 */
#include "kydGuiFixture.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"

#include "glview/widgets/oxMovableObject.h"

#include "system/testsupport/oxTestFullStart.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

// Member order matters: windowSystem is constructed before application, and window, declared after
// application, is destroyed before it. The raw panel pointer comes from window and is good for as
// long as that window lives.
class GuiPanel : public ox::test::oxTestFullStart {
protected:
    // Real windows: the window system is chosen before the application object makes the Qt application.
    struct WindowSystem {
        WindowSystem() { test::ensureWindowSystem(); }
    } windowSystem;

    GuiPanel()
    {
        window = std::make_unique<MainWidget>(nullptr, &application);
        window->setupGui();
        panel = window->getKydPanel();
        panel->updateWidgetState(KydPanel::Docked);
        window->show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    // Delivers the event straight to the target, without hit testing or moving the real cursor.
    // `held` is the button state after the event, so a release has to pass Qt::NoButton; a move
    // names no changed button.
    static void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local,
                          Qt::MouseButtons held = Qt::LeftButton)
    {
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(target->mapTo(target->window(), local)),
                          QPointF(target->mapToGlobal(local)), changed, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    void floatAt(const QPoint& topLeft)
    {
        panel->updateWidgetState(KydPanel::Floating);
        QApplication::processEvents();
        // Moved once the events of the state change are handled, so this position is the last one
        // asked for.
        panel->move(topLeft);
        QApplication::processEvents();
    }

    QPoint viewOrigin() const { return window->get3DView()->mapToGlobal(QPoint(0, 0)); }

    test::RecordingApplication application;
    std::unique_ptr<MainWidget> window;
    KydPanel* panel = nullptr;
};

TEST_F(GuiPanel, DraggingFiftyPixelsOutFloatsThePanelUnderTheMouse)
{
    ASSERT_EQ(window->getViewSplitter()->indexOf(panel), 0);
    const QPoint press(20, 40);
    sendMouse(panel, QEvent::MouseButtonPress, press);
    // The distance adds both axes: 30 + 19 = 49 stays below the limit, and one more pixel down
    // makes 50. The straight line would be about 36 in both cases.
    sendMouse(panel, QEvent::MouseMove, press + QPoint(30, 19));
    QTest::qWait(20);
    EXPECT_EQ(panel->getState(), KydPanel::Docked) << "49 pixels keep it docked";
    EXPECT_EQ(window->getViewSplitter()->indexOf(panel), 0);

    // Taken while still docked, in global coordinates, because pos() of the later top-level window
    // is in screen coordinates too.
    const QPoint corner = panel->mapToGlobal(QPoint(0, 0));
    sendMouse(panel, QEvent::MouseMove, press + QPoint(30, 20));
    QTest::qWait(50);
    ASSERT_EQ(panel->getState(), KydPanel::Floating);
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_EQ(window->getViewSplitter()->indexOf(panel), -1);
    EXPECT_EQ(panel->pos(), corner);
    EXPECT_TRUE(panel->getHeaderFrame()->isVisible());

    // The posted press made the window mover hold the header: moves alone drag the panel.
    QTest::qWait(20);
    QWidget* header = panel->getHeaderFrame();
    const QPoint before = panel->pos();
    // The expected shift equals the offset from the header's centre, so the header must be held at
    // exactly that point.
    sendMouse(header, QEvent::MouseMove, header->rect().center() + QPoint(30, 20));
    QApplication::processEvents();
    EXPECT_EQ(panel->pos(), before + QPoint(30, 20));
}

TEST_F(GuiPanel, AReleaseOverMoreThanAQuarterOfTheStripDocks)
{
    floatAt(viewOrigin() + QPoint(300, 0));
    panel->resize(400, window->get3DView()->height());
    QApplication::processEvents();
    // Read back after the resize, since layout limits may override the 400 asked for. With 400, an
    // offset of 299 leaves 101 pixels over the strip and hovers, while 300 leaves 100, exactly a
    // quarter, and does not.
    const int width = panel->width();
    const QPoint origin = viewOrigin();
    struct Case {
        const char* name;
        QPoint topLeft;
        bool hover;
    };
    // Panel as high as the 3D window: the share is the horizontal overlap.
    const Case cases[] = {
        {"over the strip", origin, true},
        {"just over a quarter", origin + QPoint(width * 3 / 4 - 1, 0), true},
        {"exactly a quarter", origin + QPoint(width * 3 / 4, 0), false},
        {"left of the window, a quarter inside", origin - QPoint(width * 3 / 4, 0), false},
        {"far to the right", origin + QPoint(width * 2, 0), false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(panel->isHover3DView(row.topLeft), row.hover) << "case " << row.name;

    panel->move(origin + QPoint(width, 0));
    QApplication::processEvents();
    EXPECT_FALSE(panel->getDockHighlight()->isVisible());
    sendMouse(panel->getHeaderFrame(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(panel->getState(), KydPanel::Floating) << "released outside the strip";

    panel->move(origin + QPoint(10, 0));
    QApplication::processEvents();
    EXPECT_TRUE(panel->getDockHighlight()->isVisible()) << "hovering shows where it would dock";
    sendMouse(panel->getHeaderFrame(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(panel->getState(), KydPanel::Docked);
    EXPECT_EQ(window->getViewSplitter()->indexOf(panel), 0);
    EXPECT_FALSE(panel->getDockHighlight()->isVisible());
    // isVisibleTo asks about the header's own hidden flag, whatever the visibility of the windows
    // above it.
    EXPECT_FALSE(panel->getHeaderFrame()->isVisibleTo(panel));
}

TEST_F(GuiPanel, TheHeaderButtonTogglesAndKeysNeverCloseIt)
{
    KydPanel fresh(&application);
    fresh.setMainWidget(window.get());
    ASSERT_EQ(fresh.getState(), KydPanel::NotPlaced);
    fresh.on_colorFrame_clicked();
    EXPECT_EQ(fresh.getState(), KydPanel::Docked) << "a never-placed panel docks";
    // Both panels were given the same window, so this one gives up its docked state before the
    // fixture's panel is toggled.
    fresh.updateWidgetState(KydPanel::NotPlaced);

    panel->on_colorFrame_clicked();
    ASSERT_EQ(panel->getState(), KydPanel::Floating);
    QApplication::processEvents();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(panel, key);
        EXPECT_TRUE(panel->isVisible()) << "key " << key;
        // In a QDialog a reject also leaves the result at 0, so the visibility check catches a
        // reject and this one an accept.
        EXPECT_EQ(panel->result(), 0) << "key " << key;
    }
    panel->on_colorFrame_clicked();
    EXPECT_EQ(panel->getState(), KydPanel::Docked);
}

TEST_F(GuiPanel, LoadingAndBusyEventsDisableThePanel)
{
    struct Case {
        kydAppEvent event;
        bool enabled;
    };
    // The rows run in order on one panel and the state carries over: a single LoadTakenOver
    // enables it after two disabling events, and LeftBusyWithMessage leaves it disabled after Busy
    // until LeftBusy comes.
    const Case cases[] = {
        {kydAppEventLoading, false},      {kydAppEventBusyWithMessage, false}, {kydAppEventLoadTakenOver, true},
        {kydAppEventBusy, false},         {kydAppEventLeftBusyWithMessage, false},
        {kydAppEventLeftBusy, true},
    };
    for (const Case& row : cases) {
        panel->onAppEvent(row.event);
        EXPECT_EQ(panel->isEnabled(), row.enabled) << "event " << int(row.event);
    }
}

TEST_F(GuiPanel, TheDockedPanelTakesFifteenPercentUpTo350Pixels)
{
    struct Case {
        int width;
        int panel;
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.width() < 2560 || area.height() < 900)
        GTEST_SKIP() << "needs a screen of at least 2560 x 900";
    // 15 percent of 1024 is 153.6, cut to 153; of 2560 it is 384, which the limit brings down to
    // 350.
    for (const Case& row : {Case{1024, 153}, Case{2560, 350}}) {
        // The fixture's panel pointer is not renewed here, so the loop asks each new window for
        // its panel.
        window.reset();
        application.getSettings().setValue("viewer/ui/windowWidth", row.width);
        application.getSettings().setValue("viewer/ui/windowHeight", 800);
        window = std::make_unique<MainWidget>(nullptr, &application);
        window->setupGui();
        window->getKydPanel()->updateWidgetState(KydPanel::Docked);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        // Confirms the premise of the next check: a window the system had resized would give a
        // share of some other width.
        EXPECT_EQ(window->width(), row.width);
        // Give or take the handle the splitter takes from both sides.
        EXPECT_NEAR(window->getViewSplitter()->sizes().value(0), row.panel, 2) << "width " << row.width;
    }
}

} // namespace
} // namespace kyd
