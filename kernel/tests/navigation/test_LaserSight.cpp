/*
 * Checks the walk-through navigation that runs while the right mouse button is held. Presses and
 * releases go to the navigation manager, which engages or releases the device and mode together;
 * moves, wheel turns and keys go straight to the device's event filter. The device turns them into
 * deltas, which tests either read directly or replace with their own to drive the mode. Channel 0
 * is forward, 3 and 4 are the look offsets and 5 feeds the speed bar. Releasing the button resets
 * the device, so a test must press again before the next input.
 */
#include "kernel/navigation/KydLaserSightDevice.h"
#include "kernel/navigation/KydLaserSightMode.h"
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>

namespace kyd::test {
namespace {

using MoveDelta = ox::oxGenericCameraController::MoveDelta;

// Walk-through mode on the navigation fixture, the view showing a graphics
// scene for the laser-sight dot and the speed bar.
class LaserSight : public NavigationFixture {
protected:
    void SetUp() override
    {
        // The graphics scene has to be on the view before the fixture sets up navigation, so that
        // the dot and the speed bar have a scene to be placed in.
        view.setScene(&scene);
        NavigationFixture::SetUp();
        navigation->setNavigationMode(KydNavigationManager::LaserSight, false);
    }

    void TearDown() override
    {
        // Lets go of a button the test may still hold. Engaging the mode overrides the cursor for
        // the whole application, and that would otherwise outlast the test.
        releaseRight();
        NavigationFixture::TearDown();
    }

    void pressRight(QPoint global = QPoint(200, 150))
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(global),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        navigation->mousePressEvent(&press);
    }
    void releaseRight()
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        navigation->mouseReleaseEvent(&release);
    }
    void moveTo(QPoint global, Qt::MouseButtons buttons = Qt::RightButton)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), QPointF(global), Qt::NoButton, buttons,
                         Qt::NoModifier);
        laserDevice().eventFilter(nullptr, &move);
    }
    // Takes the wheel angle in Qt's eighths of a degree, not a count of notches: 120 is one notch
    // of an ordinary mouse.
    void wheel(int steps)
    {
        QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, steps), Qt::RightButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        laserDevice().eventFilter(nullptr, &event);
    }
    std::vector<MoveDelta> read(int elapsedMs)
    {
        // Copied before endGetDeltas closes the read, so the caller's deltas do not depend on the
        // device's own list.
        std::vector<MoveDelta> deltas = laserDevice().beginGetDeltas(elapsedMs);
        laserDevice().endGetDeltas();
        return deltas;
    }

    // The look offsets a frame reads; the forward delta of a held button carries none.
    QPointF readLook(int elapsedMs)
    {
        QPointF look;
        for (const MoveDelta& delta : read(elapsedMs))
            look += QPointF(delta[3], delta[4]);
        return look;
    }

    KydLaserSightMode& laserMode() { return *navigation->getLaserSightMode(); }
    KydLaserSightDevice& laserDevice() { return *navigation->getLaserSightDevice(); }

    QGraphicsScene scene;
};

TEST_F(LaserSight, TheCoupleIsActiveOnlyWhileTheRightButtonIsHeld)
{
    ox::oxGenericCameraController& controller = *navigation->getCameraController();
    EXPECT_EQ(controller.getCurrentDevice(), nullptr);

    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(10, 10), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    // Any press reaches the manager, but the middle button must leave the controller without a
    // device.
    navigation->mousePressEvent(&middle);
    EXPECT_EQ(controller.getCurrentDevice(), nullptr) << "only the right button engages";

    pressRight(QPoint(200, 150));
    EXPECT_EQ(controller.getCurrentDevice(), &laserDevice());
    EXPECT_TRUE(laserMode().isEnabled());
    EXPECT_TRUE(laserDevice().isRightButtonHeld()) << "the manager hands the press on";
    EXPECT_EQ(laserDevice().getPressPosition(), QPoint(200, 150));
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::LaserSight);

    releaseRight();
    EXPECT_EQ(controller.getCurrentDevice(), nullptr);
    EXPECT_FALSE(laserMode().isEnabled());
    EXPECT_FALSE(laserDevice().isEnabled());
    // Releasing ends the engagement, not the navigation mode, so the next press can engage the
    // same couple again.
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::LaserSight);
}

TEST_F(LaserSight, EnablingCentresTheDotAndHidesTheCursorOnce)
{
    ASSERT_EQ(laserMode().getLaserSightDot()->scene(), &scene);
    EXPECT_FALSE(laserMode().getLaserSightDot()->isVisible());

    laserMode().setEnabled(true);
    // Qt keeps override cursors on a stack. A second push here would survive the single disabling
    // below and leave the cursor blank.
    laserMode().setEnabled(true);
    EXPECT_TRUE(laserMode().getLaserSightDot()->isVisible());
    // The last pixel of the 800 by 600 view is (799, 599); halved in whole numbers that gives
    // (399, 299).
    EXPECT_EQ(laserMode().getLaserSightScreenPosition(), QPointF(399, 299));
    EXPECT_EQ(laserMode().getLaserSightDot()->sceneBoundingRect().center(), QPointF(399, 299));
    EXPECT_EQ(view.cursor().shape(), Qt::BlankCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);

    laserMode().setEnabled(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the second enabling pushed nothing";
    EXPECT_FALSE(laserMode().getLaserSightDot()->isVisible());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(LaserSight, DeltasMoveAndAimTheCamera)
{
    pressRight();
    const Vec3 start = location();

    MoveDelta forward;
    forward[0] = 2.0f;
    EXPECT_TRUE(laserMode().setDeltaInputs(forward));
    node->UpdateWorldData();
    expectNear(location(), start + Vec3::UNIT_Y * 2.0f, 1e-5f, "two forward");
    expectNear(direction(), Vec3::UNIT_Y, 1e-6f, "no turn");

    // The point a quarter of the view width right of the centre.
    Vec3 origin, aim;
    // Pick coordinates run from 0 to 1 with the centre at 0.5, so a look of 0.25 corresponds to
    // 0.75. The ray is taken before the turn, since the turn changes the camera it is computed
    // from.
    ASSERT_TRUE(camera().getPickRay(0.75f, 0.5f, origin, aim));
    MoveDelta look;
    look[3] = 0.25f;
    EXPECT_TRUE(laserMode().setDeltaInputs(look));
    node->UpdateWorldData();
    expectNear(direction(), aim, 1e-5f, "aimed direction");
    EXPECT_GT(direction().X(), 0.0f) << "turned right";
    EXPECT_NEAR(right().Dot(Vec3::UNIT_Z), 0.0f, 1e-5f) << "level horizon";
    EXPECT_NEAR(up().Dot(direction()), 0.0f, 1e-5f);

    const Vec3 aimed = direction();
    MoveDelta beyond;
    // 0.5 + 0.6 = 1.1 lies outside the view, so there is no point to aim at and the direction
    // stays, though the call still returns true.
    beyond[3] = 0.6f;
    EXPECT_TRUE(laserMode().setDeltaInputs(beyond)) << "a look was asked for";
    node->UpdateWorldData();
    expectNear(direction(), aimed, 1e-6f, "beyond the edge nothing turns");

    navigation->setOrthographicProjection(true);
    node->UpdateWorldData();
    EXPECT_TRUE(laserMode().setDeltaInputs(look));
    node->UpdateWorldData();
    expectNear(direction(), aimed, 1e-6f, "orthographic rays all run along the view");

    releaseRight();
    EXPECT_FALSE(laserMode().setDeltaInputs(forward)) << "disabled";
}

TEST_F(LaserSight, SpeedBarRows)
{
    struct Row {
        const char* name;
        float speed;
        Qt::GlobalColor colour;
        qreal height;
    };
    pressRight();
    // A negative speed makes the bar black with a positive height, and a positive speed makes it
    // white with a negative one. Scene y grows downwards, so a negative height reaches up from the
    // fixed position. Downwards 50 gives 10, while 500 stops at 20.
    for (const Row& row : {Row{"slower grows down", -50.0f, Qt::black, 10.0},
                           Row{"capped down", -500.0f, Qt::black, 20.0},
                           Row{"faster grows up, capped", 200.0f, Qt::white, -80.0},
                           Row{"rest", 0.0f, Qt::white, 0.0}}) {
        MoveDelta delta;
        delta[5] = row.speed;
        laserMode().setDeltaInputs(delta);
        const QGraphicsRectItem& bar = *laserMode().getSpeedBar();
        EXPECT_EQ(bar.brush().color(), QColor(row.colour)) << "case " << row.name;
        EXPECT_EQ(bar.rect(), QRectF(0, 0, 1, row.height)) << "case " << row.name;
        EXPECT_EQ(bar.pos(), QPointF(780, 543)) << "case " << row.name;
        EXPECT_EQ(bar.pen().style(), Qt::NoPen) << "case " << row.name;
    }
}

TEST_F(LaserSight, WheelNotchesChooseALogarithmicForwardSpeed)
{
    struct Row {
        const char* name;
        std::vector<int> steps;
        float speed;
    };
    // The speeds fit 150 + 2020 * ln(n) / ln(3) for n notches: 150 for one, 150 + 1274.48 for two
    // and 2170 for three. Turning back mirrors the sign, and notches cancel before the speed is
    // taken. Two half notches count as none, because each event is cut to whole notches by itself.
    for (const Row& row : {Row{"one", {120}, 150.0f}, Row{"two", {120, 120}, 1424.48f},
                           Row{"three at once", {360}, 2170.0f}, Row{"back", {-120}, -150.0f},
                           Row{"there and back", {360, -360}, 0.0f}, Row{"less than a notch", {60, 60}, 0.0f}}) {
        pressRight();
        for (const int steps : row.steps)
            wheel(steps);
        EXPECT_NEAR(laserDevice().getWheelSpeed(), row.speed, 0.5f) << "case " << row.name;
        // Releasing sets the wheel back to rest, so each row counts its notches from zero.
        releaseRight();
    }

    // From here the display unit is no longer the default, so the forward delta must include the
    // units factor: 150 times the factor, times half a second.
    app.updateAppUnits(UnitCentimeter, 2);
    pressRight();
    wheel(120);
    const std::vector<MoveDelta> deltas = read(500);
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_NEAR(deltas[0][0], 150.0f * app.getAppUnitsFactor() * 0.5f, 1e-5f) << "display units per second";
    EXPECT_EQ(read(500).size(), 1u) << "the wheel keeps walking while the button is held";
}

TEST_F(LaserSight, MouseLookIsMeasuredFromThePressPointWhereTheCursorReturns)
{
    pressRight(QPoint(200, 150));
    moveTo(QPoint(300, 150));
    EXPECT_EQ(QCursor::pos(), QPoint(200, 150));
    // Measured from the press point again, this move is (0, 100). Measured from the move before
    // it, it would be (-100, 100) and cancel the first one's sideways part.
    moveTo(QPoint(200, 250));
    const std::vector<MoveDelta> deltas = read(16);
    ASSERT_EQ(deltas.size(), 1u);
    // Both moves are summed into one delta, as fractions of the view: 100 / 799 across and 100 /
    // 599 down. Unlike keys and wheel, the look is not scaled by the 16 ms of the frame.
    EXPECT_FLOAT_EQ(deltas[0][3], 100.0f / 799.0f);
    EXPECT_FLOAT_EQ(deltas[0][4], 100.0f / 599.0f);

    moveTo(QPoint(300, 150), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(readLook(16), QPointF()) << "a left button held as well gives no look";
}

TEST_F(LaserSight, AViewWithoutTwoPixelsEitherWayGivesNoLook)
{
    // The look is divided by width - 1 and height - 1. A side of 1 would divide by zero and a side
    // of 0 by -1, which would reverse the look. One side too small drops both offsets, even where
    // the other is 800 or 600.
    for (const QSize size : {QSize(1, 600), QSize(800, 1), QSize(0, 0)}) {
        view.resize(size);
        pressRight(QPoint(200, 150));
        moveTo(QPoint(300, 250));
        EXPECT_EQ(readLook(16), QPointF()) << size.width() << " x " << size.height();
        releaseRight();
    }
}

TEST_F(LaserSight, DisablingForgetsSpeedKeysAndButton)
{
    pressRight();
    // Two notches, a held key and the held button are the state that the release has to clear.
    wheel(240);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    laserDevice().eventFilter(nullptr, &key);
    ASSERT_FALSE(laserDevice().getHeldKeys().empty());
    releaseRight();
    EXPECT_EQ(laserDevice().getWheelSpeed(), 0.0f);
    EXPECT_EQ(laserDevice().getWheelNotches(), 0);
    EXPECT_TRUE(laserDevice().getHeldKeys().empty());
    EXPECT_FALSE(laserDevice().isRightButtonHeld());

    pressRight();
    const std::vector<MoveDelta> deltas = read(16);
    // A held button yields a delta even at rest, so the check is on its forward value and not on
    // an empty list.
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0][0], 0.0f) << "a new press starts at rest";
}

} // namespace
} // namespace kyd::test
