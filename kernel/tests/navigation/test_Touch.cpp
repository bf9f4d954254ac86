/*
 * Feeds synthetic touch events straight into the event filters of the arcball and laser sight
 * devices and reads back the movement channels they produce. A gesture is a begin event, updates
 * carrying the fingers, and an end event; update() isolates the deltas of a single step. The tests
 * also follow picking, which the devices turn off during a gesture, and the filter's return value,
 * which tells whether the event was consumed.
 */
#include "kernel/navigation/KydLaserSightDevice.h"
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtTest/QTest>

namespace kyd::test {
namespace {

using MoveDelta = ox::oxGenericCameraController::MoveDelta;

// One finger: (position, position before) in normalised view coordinates.
struct Finger {
    QPointF now;
    QPointF before;
};

// Touch gestures on both devices, with a clock the test advances.
class Touch : public NavigationFixture {
protected:
    void SetUp() override
    {
        NavigationFixture::SetUp();
        // The lambda reads clock at each call, so a test ages earlier motions just by changing it.
        // Only the arcball device is given this clock.
        device().setTimeBase([this] { return clock; });
    }

    bool send(QObject& target, QEvent::Type type, const std::vector<Finger>& fingers = {})
    {
        static QTouchDevice* const touchScreen = QTest::createTouchDevice();
        QList<QTouchEvent::TouchPoint> points;
        for (std::size_t i = 0; i < fingers.size(); ++i) {
            QTouchEvent::TouchPoint point{int(i)};
            point.setNormalizedPos(fingers[i].now);
            point.setLastNormalizedPos(fingers[i].before);
            point.setState(type == QEvent::TouchEnd ? Qt::TouchPointReleased : Qt::TouchPointMoved);
            points << point;
        }
        QTouchEvent event(type, touchScreen, Qt::NoModifier, Qt::TouchPointMoved, points);
        // Calls the filter directly with no watched object, so the view takes no part.
        return target.eventFilter(nullptr, &event);
    }

    // What one update adds, alone.
    MoveDelta update(QObject& target, KydCommonDevice& from, const std::vector<Finger>& fingers)
    {
        from.clearDeltas();
        send(target, QEvent::TouchUpdate, fingers);
        // A second of frame time leaves the walking channels unscaled.
        const std::vector<MoveDelta> deltas = from.beginGetDeltas(1000);
        // With no deltas queued a default MoveDelta is returned, so callers can index channels
        // without checking.
        return deltas.empty() ? MoveDelta() : deltas.front();
    }
    MoveDelta update(const std::vector<Finger>& fingers) { return update(device(), device(), fingers); }

    bool pickingEnabled() { return app.editSelection().isPickingEnabled(); }

    int64_t clock = 1000;
};

TEST_F(Touch, OneFingerTurnsByItsMotionOfTheLast60Ms)
{
    struct Row {
        const char* name;
        int64_t at;
        QPointF motion;
        float turn;
    };
    send(device(), QEvent::TouchBegin);
    // The rows are one gesture and depend on their order. Raw motions up to 60 ms old are
    // averaged: at 1090 the one from 1030 is exactly 60 ms old and counts, the one from 1000 does
    // not, so (0.03 + 0.05) / 2 = 0.04. At 1200 the earlier ones are too old and 0.02 stands
    // alone.
    for (const Row& row : {Row{"first motion", 1000, QPointF(0.01, 0.0), 0.01f},
                           Row{"mean with the one before", 1030, QPointF(0.03, 0.0), 0.02f},
                           Row{"60 ms later both still count", 1090, QPointF(0.05, 0.0), 0.04f},
                           Row{"older than 60 ms adds nothing", 1200, QPointF(0.02, 0.0), 0.02f}}) {
        clock = row.at;
        const MoveDelta delta = update({{QPointF(0.5, 0.5) + row.motion, QPointF(0.5, 0.5)}});
        EXPECT_NEAR(delta[3], row.turn, 1e-6f) << "case " << row.name;
        EXPECT_EQ(delta[4], 0.0f) << "case " << row.name;
    }
}

TEST_F(Touch, TwoFingersPinchOrPanWhicheverDominates)
{
    struct Row {
        const char* name;
        Finger first;
        Finger second;
        int channel;
        float value;
    };
    send(device(), QEvent::TouchBegin);
    // Each finger lists its new position first, then the old one. The pinch widens the gap from
    // 0.1 to 0.2. In the pan rows both fingers move by (0.02, 0.01) and the gap stays 0.2; the
    // same pan is sent twice to check one channel each time.
    for (const Row& row : {Row{"pinch out zooms", {{0.4, 0.5}, {0.45, 0.5}}, {{0.6, 0.5}, {0.55, 0.5}}, 5, 50.0f},
                           Row{"pan x", {{0.42, 0.51}, {0.4, 0.5}}, {{0.62, 0.51}, {0.6, 0.5}}, 7, 0.02f},
                           Row{"pan y", {{0.42, 0.51}, {0.4, 0.5}}, {{0.62, 0.51}, {0.6, 0.5}}, 8, 0.01f}}) {
        clock += 1000; // each row on its own
        const MoveDelta delta = update({row.first, row.second});
        EXPECT_NEAR(delta[row.channel], row.value, 1e-5f) << "case " << row.name;
        for (const int other : {3, 4})
            EXPECT_EQ(delta[other], 0.0f) << "case " << row.name;
    }
    clock += 1000;
    // All three fingers move by (-0.1, -0.1), which would pan if two of them were picked out.
    const MoveDelta three =
        update({{{0.1, 0.1}, {0.2, 0.2}}, {{0.3, 0.3}, {0.4, 0.4}}, {{0.5, 0.5}, {0.6, 0.6}}});
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_EQ(three[channel], 0.0f) << "three fingers do nothing, channel " << channel;
}

TEST_F(Touch, PickingIsOffDuringAGestureAndBackAfterTheEndEvent)
{
    struct Row {
        const char* name;
        KydCommonDevice* device;
    };
    for (const Row& row : {Row{"arcball", &device()}, Row{"laser sight", navigation->getLaserSightDevice()}}) {
        row.device->setEnabled(true);
        send(*row.device, QEvent::TouchBegin);
        EXPECT_FALSE(pickingEnabled()) << "case " << row.name;
        send(*row.device, QEvent::TouchUpdate, {{{0.6, 0.5}, {0.5, 0.5}}});
        send(*row.device, QEvent::TouchEnd);
        // After a gesture with motion, picking comes back through the event loop and stays off
        // until processEvents() runs. A begin and end with no update between them is a tap and
        // needs no such wait.
        EXPECT_FALSE(pickingEnabled()) << "case " << row.name << ": not while the end event is handled";
        QCoreApplication::processEvents();
        EXPECT_TRUE(pickingEnabled()) << "case " << row.name;

        send(*row.device, QEvent::TouchBegin);
        send(*row.device, QEvent::TouchEnd);
        EXPECT_TRUE(pickingEnabled()) << "case " << row.name << ": a tap gives picking back at once";
    }
    navigation->getLaserSightDevice()->setEnabled(false);
}

TEST_F(Touch, TheArcballDeviceConsumesTouchTheLaserSightWatchesIt)
{
    EXPECT_TRUE(send(device(), QEvent::TouchBegin));
    EXPECT_TRUE(send(device(), QEvent::TouchUpdate, {{{0.5, 0.5}, {0.5, 0.5}}}));
    EXPECT_TRUE(send(device(), QEvent::TouchEnd));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_FALSE(device().eventFilter(nullptr, &press));
    device().setEnabled(false);
    EXPECT_FALSE(send(device(), QEvent::TouchBegin)) << "disabled: the view has it";
    EXPECT_TRUE(pickingEnabled());

    KydLaserSightDevice& laser = *navigation->getLaserSightDevice();
    laser.setEnabled(true);
    EXPECT_FALSE(send(laser, QEvent::TouchBegin));
    // The motion is passed on one to one: (0.1, -0.05) lands in channels 3 and 4, and nothing
    // walks.
    const MoveDelta look = update(laser, laser, {{{0.6, 0.45}, {0.5, 0.5}}});
    EXPECT_NEAR(look[3], 0.1f, 1e-6f);
    EXPECT_NEAR(look[4], -0.05f, 1e-6f);
    EXPECT_EQ(look[0], 0.0f);
    // Neither finger moves here. The presence of the second one sets channel 0 to the translation
    // speed, unscaled because update() passes 1000 ms.
    const MoveDelta walk = update(laser, laser, {{{0.5, 0.5}, {0.5, 0.5}}, {{0.7, 0.5}, {0.7, 0.5}}});
    EXPECT_FLOAT_EQ(walk[0], navigation->getTranslationSpeed()) << "a second finger walks";
    EXPECT_EQ(walk[3], 0.0f);
    send(laser, QEvent::TouchEnd);
    // Lets the delayed return of picking run before the device is switched off.
    QCoreApplication::processEvents();
    laser.setEnabled(false);
}

} // namespace
} // namespace kyd::test
