/*
 * Checks how mouse and wheel events on the view become camera movement. The helpers send synthetic
 * Qt events to the 800 x 600 view, the device gathers them into deltas of twelve channels, and
 * beginGetDeltas() with endGetDeltas() reads them as one frame would. Reading without
 * endGetDeltas() leaves the input in place, so it can be read again. The last test goes through
 * frame() and checks the camera itself.
 */
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <map>

namespace kyd::test {
namespace {

class ArcballDevice : public NavigationFixture {
protected:
    // Here button is the one that caused the event and buttons are all those held, so a move
    // passes NoButton with the held ones. sendEvent() delivers at once, and the device has seen
    // the event when this returns.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(&view, &event);
    }
    // The steps are Qt's angle delta, where 120 is one notch of a common wheel.
    void wheel(int steps, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, steps), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }
    // The gathered deltas as one frame reads them, before and after.
    std::vector<ox::oxGenericCameraController::MoveDelta> read(int elapsedMs)
    {
        std::vector<ox::oxGenericCameraController::MoveDelta> deltas = device().beginGetDeltas(elapsedMs);
        device().endGetDeltas();
        return deltas;
    }
};

TEST_F(ArcballDevice, DragsBecomeTurnPanAndZoomDeltas)
{
    struct Row {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        QPoint offset;
        // Expected value by channel number; a channel not listed must be zero.
        std::map<int, float> channels;
    };
    // Turns are measured against the width in both directions: 100 / 800 = 0.125. The vertical pan
    // goes by the height: 60 / 600 = 0.1. Shift cancels the effect of Alt, and holding both
    // buttons turns the drag into a zoom.
    const Row rows[] = {
        {"right drag right turns", Qt::RightButton, Qt::NoModifier, {100, 0}, {{3, 0.125f}}},
        {"right drag down turns over the width", Qt::RightButton, Qt::NoModifier, {0, 100}, {{4, 0.125f}}},
        {"Alt right drag pans", Qt::RightButton, Qt::AltModifier, {100, 0}, {{7, 0.125f}}},
        {"Alt Shift right drag turns", Qt::RightButton, Qt::AltModifier | Qt::ShiftModifier, {100, 0},
         {{3, 0.125f}}},
        {"middle drag down pans", Qt::MiddleButton, Qt::NoModifier, {0, 60}, {{8, 0.1f}}},
        {"right and middle drag zooms", Qt::RightButton | Qt::MiddleButton, Qt::NoModifier, {0, 60},
         {{5, -20.0f}}},
        {"left drag gives nothing", Qt::LeftButton, Qt::NoModifier, {100, 100}, {}},
    };
    for (const Row& row : rows) {
        // The rows do not end their frames, so input left from the row before must be cleared
        // here.
        device().clearDeltas();
        const QPoint start(200, 200);
        // A press event names a single button, so for the row with two held the right one is
        // taken.
        const Qt::MouseButton first = (row.buttons & Qt::RightButton) ? Qt::RightButton
                                      : (row.buttons & Qt::MiddleButton) ? Qt::MiddleButton
                                                                         : Qt::LeftButton;
        mouse(QEvent::MouseButtonPress, start, first, row.buttons, row.modifiers);
        mouse(QEvent::MouseMove, start + row.offset, Qt::NoButton, row.buttons, row.modifiers);
        const auto& deltas = device().beginGetDeltas(16);
        if (row.channels.empty()) {
            EXPECT_TRUE(deltas.empty()) << "case " << row.name;
            continue;
        }
        ASSERT_EQ(deltas.size(), 1u) << "case " << row.name;
        for (int c = 0; c < 12; ++c) {
            const auto found = row.channels.find(c);
            EXPECT_FLOAT_EQ(deltas[0][c], found == row.channels.end() ? 0.0f : found->second)
                << "case " << row.name << " channel " << c;
        }
        mouse(QEvent::MouseButtonRelease, start + row.offset, first, Qt::NoButton, row.modifiers);
    }
}

TEST_F(ArcballDevice, WheelZoomsAndControlMakesItFine)
{
    wheel(120, Qt::ControlModifier);
    ASSERT_EQ(device().beginGetDeltas(16).size(), 1u);
    // The same input read a second time, since no frame was ended. With Control a notch of 120
    // gives 1.2, a tenth of the usual 12.
    EXPECT_FLOAT_EQ(device().beginGetDeltas(0)[0][5], 1.2f);
    device().clearDeltas();
    wheel(120, Qt::NoModifier);
    // A wheel event without any angle must add nothing to the 12.
    wheel(0, Qt::NoModifier);
    EXPECT_FLOAT_EQ(device().beginGetDeltas(0)[0][5], 12.0f);
}

TEST_F(ArcballDevice, InertiaRepeatsTheLastInputOnceThenFadesPerSixtiethOfASecond)
{
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::RightButton);
    // Frames of 50 ms: three sixtieths, so the damping is 0.9^3.
    const float damping = 0.9f * 0.9f * 0.9f;
    ASSERT_EQ(read(50).size(), 1u);
    // No input arrived since the last frame, yet the value comes back undamped. The fading starts
    // with the third frame: 0.125 * 0.729 is about 0.0911.
    auto second = read(50);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0][3], 0.125f) << "the last input counts once more";
    float expected = 0.125f;
    int frames = 0;
    // The condition and the check read the same frame, and only endGetDeltas() moves on to the
    // next. The limit of 1000 ends the loop if the inertia never dies out.
    while (!device().beginGetDeltas(50).empty() && frames < 1000) {
        expected *= damping;
        EXPECT_NEAR(device().beginGetDeltas(50)[0][3], expected, 1e-6f) << "frame " << frames;
        device().endGetDeltas();
        ++frames;
    }
    // The fading stops once the next value would fall below 0.0001: the last one reported is still
    // at or above it.
    EXPECT_LT(expected * damping, 0.0001f);
    EXPECT_GE(expected, 0.0001f);

    // Pan stops at once: only turning and zooming fade.
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    mouse(QEvent::MouseMove, {180, 100}, Qt::NoButton, Qt::MiddleButton);
    // Only the third read is checked. A turn would still be fading by then, while the pan must be
    // gone.
    read(16);
    read(16);
    EXPECT_TRUE(read(16).empty());
}

TEST_F(ArcballDevice, ANewInputDropsTheFadingInertia)
{
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::RightButton);
    // Two frames without further input leave the horizontal turn about to fade when the next move
    // arrives.
    read(16);
    read(16);
    mouse(QEvent::MouseMove, {200, 180}, Qt::NoButton, Qt::RightButton);
    const auto deltas = read(16);
    ASSERT_EQ(deltas.size(), 1u);
    // The new move is purely vertical: 80 / 800 = 0.1 on channel 4. Channel 3 must be exactly
    // zero, so old inertia is not mixed in.
    EXPECT_EQ(deltas[0][3], 0.0f);
    EXPECT_FLOAT_EQ(deltas[0][4], 0.1f);
}

TEST_F(ArcballDevice, ADragWithoutASeenPressIsIgnoredUntilTheNextPress)
{
    // Hover moves reach the filter only on a tracking view, as the 3D view is.
    view.setMouseTracking(true);
    // Gives the device a last known position without a press, from which the next moves could
    // wrongly be measured as a drag of 100 pixels.
    mouse(QEvent::MouseMove, {300, 100}, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, {400, 100}, Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {500, 100}, Qt::NoButton, Qt::RightButton);
    const auto& ignored = device().beginGetDeltas(16);
    EXPECT_TRUE(ignored.empty()) << (ignored.empty() ? std::string() : ignored[0].toString());
    // The press sets a new start, so the move after it counts again.
    mouse(QEvent::MouseButtonPress, {500, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {600, 100}, Qt::NoButton, Qt::RightButton);
    ASSERT_EQ(device().beginGetDeltas(16).size(), 1u);
}

TEST_F(ArcballDevice, ADragTurnsTheCameraInTheNextFrame)
{
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {300, 100}, Qt::NoButton, Qt::RightButton);
    frame(16);
    // 200 of 800 pixels is a quarter of the width and turns the camera by 90 degrees about Z, from
    // (0, -10, 0) to (-10, 0, 0), with its distance of 10 kept.
    expectNear(location(), Vec3(-10.0f, 0.0f, 0.0f), 1e-3f, "a quarter turn for a quarter of the width");
}

} // namespace
} // namespace kyd::test
