// Navigating the running viewer: the mouse buttons as its 3D view binds them
// and as the user manual tells them, and the status bar's navigation mode
// button between orbiting and the walk through the model.

#include "kydIllustrateFixture.h"

#include "viewer/widgets/ActionButton.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "glview/camera/oxGenericCameraController.h"
#include "glview/view/ox3DViewInterface.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

namespace kyd::test {
namespace {

// Fixture for driving the viewer's navigation from outside. The tests feed mouse events to the
// view's background handler or click the status bar button, then read the outcome from the
// navigation manager and the camera device that is current at that moment.
class GuiNavigation : public IllustrateTest {
protected:
    // Dereferenced unchecked, so the application must already have its navigation manager when a
    // test calls this.
    KydNavigationManager& navigation() { return *application().getNavigationManager(); }
    // Asked for afresh on each call because the current device follows the navigation mode. It can
    // be null: the second test expects that right after switching to LaserSight.
    ox::oxGenericCameraController::CameraDevice* device()
    {
        return navigation().getCameraController()->getCurrentDevice();
    }
    // Where the view hands the events that hit no item.
    QObject* background()
    {
        // A missing view and one of another type both give null here, which the caller asserts
        // against before sending events.
        auto* view = dynamic_cast<ox::ox3DViewInterface*>(application().getGUI()->get3DView());
        return view ? static_cast<QObject*>(view->getBackgroundEventHandler()) : nullptr;
    }
    ActionButton* modeButton()
    {
        // The button is recognised by its exact tooltip, so rewording or translating that text
        // makes this return null.
        for (ActionButton* button : application().getMainWidget()->findChildren<ActionButton*>())
            if (button->toolTip() == QLatin1String("Change navigation mode"))
                return button;
        return nullptr;
    }
    static QString manual()
    {
        // Read from the source tree through a path fixed at compile time. A file that cannot be
        // opened yields an empty string, which the test rejects.
        QFile file(QStringLiteral(KYD_PROJECT_SOURCE_DIR "/viewer/documentation/manual.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(GuiNavigation, TheManualNamesTheButtonsThatTurnPanAndZoom)
{
    // Collapsing whitespace lets a sentence that wraps over lines in the manual still match the
    // single-line phrases below.
    const QString text = manual().simplified();
    ASSERT_FALSE(text.isEmpty());
    enum Move { Turn, Pan, Zoom, Nothing };
    struct Row {
        const char* manual; // the manual's words for this drag
        // The button reported by press and release, while the next field holds all buttons down
        // during the drag. The zoom row thus sends one right press with right and middle both
        // held.
        Qt::MouseButton first;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        Move move;
    };
    const Row rows[] = {
        {"Drag with the right mouse button to turn the model.", Qt::RightButton, Qt::RightButton, Qt::NoModifier,
         Turn},
        {"Drag with the middle button, or with Alt and the right button, to pan.", Qt::MiddleButton,
         Qt::MiddleButton, Qt::NoModifier, Pan},
        {"Drag with the middle button, or with Alt and the right button, to pan.", Qt::RightButton, Qt::RightButton,
         Qt::AltModifier, Pan},
        {"Drag with the right and middle buttons together, or turn the wheel, to zoom", Qt::RightButton,
         Qt::RightButton | Qt::MiddleButton, Qt::NoModifier, Zoom},
        {"The left button selects", Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, Nothing},
    };
    QObject* target = background();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(device(), nullptr);
    for (const Row& row : rows) {
        EXPECT_TRUE(text.contains(QLatin1String(row.manual))) << "case " << row.manual;
        // Drops motion left in the device, so a row is judged by its own drag alone.
        device()->clearDeltas();
        const QPointF start(300, 300);
        QMouseEvent press(QEvent::MouseButtonPress, start, row.first, row.buttons, row.modifiers);
        // A move is caused by no button, hence NoButton; the held ones travel in the buttons
        // state. The offset of 40 and 30 gives motion on both axes.
        QMouseEvent move(QEvent::MouseMove, start + QPointF(40, 30), Qt::NoButton, row.buttons, row.modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, start + QPointF(40, 30), row.first, Qt::NoButton,
                            row.modifiers);
        // The arcball device filters the background handler's events.
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &move);
        // sendEvent returns after delivery, so the motion can be read at once, while the drag is
        // still held.
        const auto deltas = device()->beginGetDeltas(16);
        QCoreApplication::sendEvent(target, &release);
        Move seen = Nothing;
        if (!deltas.empty()) {
            const auto& d = deltas.front();
            // Turn is tested before pan and pan before zoom, so a sample with both d[3] and d[5]
            // non-zero counts as Turn. No sample, or zeros in all five slots, leaves Nothing, as
            // the left button row expects.
            seen = (d[3] != 0.0f || d[4] != 0.0f) ? Turn : (d[7] != 0.0f || d[8] != 0.0f) ? Pan : d[5] != 0.0f ? Zoom
                                                                                                                : Nothing;
        }
        EXPECT_EQ(seen, row.move) << "case " << row.manual;
        // Closes the beginGetDeltas above, also when it returned no samples.
        device()->endGetDeltas();
        device()->clearDeltas();
    }
    EXPECT_FALSE(text.contains(QLatin1String("left mouse button to turn")));
}

TEST_F(GuiNavigation, TheStatusBarButtonSwitchesBetweenOrbitAndTheWalkThrough)
{
    ActionButton* button = modeButton();
    ASSERT_NE(button, nullptr) << "the status bar offers the navigation mode";
    // The clicks below toggle, so the expected sequence holds only when starting from ArcBall.
    ASSERT_EQ(navigation().getNavigationMode(), KydNavigationManager::ArcBall);
    const kydAction* action = application().getActionManager()->getActionByName("kydNavigationModeAction");
    ASSERT_NE(action, nullptr);
    // Copies of one QIcon share a cache key, so equal keys show that the button carries the
    // action's own icon for that mode.
    const auto icon = [action](int mode) { return action->getStateVisualizationMap().value(mode).second.cacheKey(); };
    EXPECT_EQ(button->icon().cacheKey(), icon(KydNavigationManager::ArcBall));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(navigation().getNavigationMode(), KydNavigationManager::LaserSight);
    EXPECT_EQ(button->icon().cacheKey(), icon(KydNavigationManager::LaserSight)) << "the button shows the fly mode";
    EXPECT_EQ(device(), nullptr) << "the walk-through waits for the right button";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(navigation().getNavigationMode(), KydNavigationManager::ArcBall);
    EXPECT_EQ(navigation().getCameraController()->getCurrentCouple(), "ArcBall");
    EXPECT_EQ(button->icon().cacheKey(), icon(KydNavigationManager::ArcBall));
}

} // namespace
} // namespace kyd::test
