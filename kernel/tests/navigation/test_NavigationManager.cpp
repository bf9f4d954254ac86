/*
 * Checks the navigation manager by sending it mouse events, through the view or straight to its
 * handlers, and by calling its mode and projection setters. frame(ms) advances time in between,
 * and the results are read back from the camera and from the signals emitted. The manager, view,
 * node and device come from the shared fixture, which one test tells not to initialise the
 * manager.
 */
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>

namespace kyd::test {
namespace {

class NavigationManager : public NavigationFixture {};

class NavigationManagerBeforeInit : public NavigationFixture {
protected:
    NavigationManagerBeforeInit() { initialise = false; }
};

TEST_F(NavigationManagerBeforeInit, ModeIsUnknownUntilInitialisedThenArcBall)
{
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::UnknownNavigation);
    // A mode requested before initialisation is dropped, not remembered: NoNavigation is asked for
    // here, yet initializeNavigationManager() ends in ArcBall.
    navigation->setNavigationMode(KydNavigationManager::NoNavigation, false);
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::UnknownNavigation) << "no controller yet";
    navigation->initializeNavigationManager();
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::ArcBall);
    EXPECT_TRUE(device().isEnabled());
    EXPECT_TRUE(mode().isEnabled());
}

TEST_F(NavigationManager, ModeNoneRoutesNoEventToTheDevice)
{
    navigation->setNavigationMode(KydNavigationManager::NoNavigation, false);
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::NoNavigation);
    EXPECT_FALSE(device().isEnabled());

    const Vec3 before = location();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // A move has no button of its own, so the held right button appears only in the fourth
    // argument, the mask of buttons that are down.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &move);
    frame(16);
    EXPECT_TRUE(device().beginGetDeltas(16).empty());
    EXPECT_EQ(location(), before);

    // The same two events are sent again as a control: if this 200 pixel drag did nothing in
    // ArcBall either, the unchanged location above would prove nothing.
    navigation->setNavigationMode(KydNavigationManager::ArcBall, false);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &move);
    frame(16);
    EXPECT_NE(location(), before) << "back in ArcBall the same drag turns the camera";
}

TEST_F(NavigationManager, WalkThroughModeEngagesNoCoupleUntilTheRightButton)
{
    navigation->setNavigationMode(KydNavigationManager::LaserSight, false);
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::LaserSight);
    // The camera controller has no current device in this mode until a button goes down. A press
    // and release must leave the mode as it was and the arcball device off.
    EXPECT_EQ(navigation->getCameraController()->getCurrentDevice(), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    navigation->mousePressEvent(&press);
    navigation->mouseReleaseEvent(&release);
    EXPECT_EQ(navigation->getNavigationMode(), KydNavigationManager::LaserSight);
    EXPECT_FALSE(device().isEnabled());
}

TEST_F(NavigationManager, TheCurrentModeAgainStartsNoMove)
{
    mode().setTargetCOI(Vec3(3.0f, 0.0f, 0.0f));
    navigation->setNavigationMode(KydNavigationManager::ArcBall, true);
    EXPECT_FALSE(navigation->isMoving());

    navigation->setNavigationMode(KydNavigationManager::NoNavigation, false);
    navigation->setNavigationMode(KydNavigationManager::ArcBall, true);
    ASSERT_TRUE(navigation->isMoving()) << "a real switch turns towards the centre of interest";
    // Forty frames of 16 ms give the move 640 ms to finish. The expected direction is computed
    // from the final location, so the check holds wherever the camera stops.
    for (int i = 0; i < 40; ++i)
        frame(16);
    Vec3 towards = Vec3(3.0f, 0.0f, 0.0f) - location();
    towards.Normalize();
    expectNear(direction(), towards, 1e-4f, "direction");
}

TEST_F(NavigationManager, OrthographicSwitchTwiceEmitsOnce)
{
    QSignalSpy spy(navigation.get(), &KydNavigationManager::cameraProjectionChanged);
    navigation->setOrthographicProjection(true);
    navigation->setOrthographicProjection(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(navigation->isOrthographicProjection());
}

TEST_F(NavigationManager, SetCameraFrustumRows)
{
    struct Row {
        const char* name;
        bool startPerspective;
        bool perspective;
        bool boundsSet;
        int emits;
    };
    const Row rows[] = {
        {"perspective kept: bounds ignored, nothing emitted", true, true, false, 0},
        {"perspective to orthographic: bounds set, emitted", true, false, true, 1},
        {"orthographic to perspective: flag only, emitted", false, true, false, 1},
        {"orthographic kept: bounds set, nothing emitted", false, false, true, 0},
    };
    for (const Row& row : rows) {
        // Each row starts from the same bounds, which differ from those passed below. A right
        // bound of 4 or 8 and a far plane of 1000 or 500 therefore tell whether the new ones were
        // taken.
        node->editCamera(true, false)->SetFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 1000.0f);
        node->editCamera(true, false)->setPerspective(row.startPerspective);
        QSignalSpy spy(navigation.get(), &KydNavigationManager::cameraProjectionChanged);
        navigation->setCameraFrustum(-8.0f, 8.0f, -6.0f, 6.0f, 2.0f, 500.0f, row.perspective);
        float rMin, rMax, uMin, uMax, near, far;
        // Starts as the opposite of the expected value, so a getter that left it untouched would
        // fail.
        bool perspective = !row.perspective;
        navigation->getCameraFrustum(rMin, rMax, uMin, uMax, near, far, perspective);
        EXPECT_EQ(perspective, row.perspective) << row.name;
        EXPECT_EQ(rMax, row.boundsSet ? 8.0f : 4.0f) << row.name;
        EXPECT_EQ(far, row.boundsSet ? 500.0f : 1000.0f) << row.name;
        // An assertion, because spy.at(0) below needs a recorded signal. The signal carries true
        // for orthographic, the inverse of the perspective flag.
        ASSERT_EQ(spy.count(), row.emits) << row.name;
        if (row.emits) {
            EXPECT_EQ(spy.at(0).at(0).toBool(), !row.perspective) << row.name;
        }
    }
}

TEST_F(NavigationManager, FieldOfViewAppliesToPerspectiveAtOnceAndToOrthographicAtTheNextSwitch)
{
    navigation->setPerspectiveFOV(40.0f);
    EXPECT_NEAR(camera().GetVerticalFov(), 40.0f, 1e-3f);
    float fov, aspect, near, far;
    ASSERT_TRUE(camera().GetFrustum(fov, aspect, near, far));
    EXPECT_NEAR(aspect, 800.0f / 600.0f, 1e-5f);
    EXPECT_EQ(near, 1.0f);

    navigation->setOrthographicProjection(true);
    // The new angle must not reach an orthographic frustum, so its top edge is compared before and
    // after. The stored 30 degrees, not the earlier 40, apply once perspective returns.
    const float orthoTop = camera().GetUMax();
    navigation->setPerspectiveFOV(30.0f);
    EXPECT_EQ(camera().GetUMax(), orthoTop) << "an orthographic camera only stores it";
    EXPECT_EQ(navigation->getPerspectiveFOV(), 30.0f);
    navigation->setOrthographicProjection(false);
    EXPECT_NEAR(camera().GetVerticalFov(), 30.0f, 1e-3f);
}

TEST_F(NavigationManager, ProjectionRoundTripShowsTheSameHeightAtTheCentreOfInterest)
{
    // Half of the 27 degree vertical field of view, in radians: tan(13.5 degrees) is about 0.240,
    // so at distance 10 the view is about 4.80 high and, at 800 by 600, about 6.40 wide.
    const float t = std::tan(27.0f * Wm4::Math<float>::PI / 360.0f);
    const float perspectiveHeight = 2.0f * 10.0f * t;
    navigation->setOrthographicProjection(true);
    node->UpdateWorldData();
    EXPECT_NEAR(camera().GetUMax() - camera().GetUMin(), perspectiveHeight, 1e-4f);
    EXPECT_NEAR((camera().GetRMax() - camera().GetRMin()) / perspectiveHeight, 800.0f / 600.0f, 1e-4f);
    expectNear(location(), Vec3(0.0f, -30.0f, 0.0f), 1e-4f, "backed off by twice the model radius");

    navigation->setOrthographicProjection(false);
    node->UpdateWorldData();
    expectNear(location(), Vec3(0.0f, -10.0f, 0.0f), 1e-3f, "back where the framing matches");
    EXPECT_NEAR(camera().GetVerticalFov(), 27.0f, 1e-3f);
    // The camera looks along +Y at the origin, so its depth is minus its y. By similar triangles
    // the height seen there is 2 * depth * top / near, again about 4.80.
    const float depth = -location()[1];
    EXPECT_NEAR(2.0f * depth * camera().GetUMax() / camera().GetDMin(), perspectiveHeight, 1e-3f);
}

TEST_F(NavigationManager, DestroyingTheManagerTakesItsControllersOutOfTheEngine)
{
    navigation->getCameraController()->setPriority(1);
    navigation->setPriority(2);
    engine.installController(navigation->getCameraController());
    engine.installController(navigation.get());
    // Counted after both installs. Three fewer must remain: the camera controller, the manager and
    // the reference axes, which are not installed here.
    const size_t withNavigation = engine.getControllers().size();
    app.navigation = nullptr;
    navigation.reset();
    EXPECT_EQ(engine.getControllers().size(), withNavigation - 3) << "with the reference axes";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // Nothing is expected of this press except that it returns: the view must not pass it to
    // objects that are gone.
    QCoreApplication::sendEvent(&view, &press);
}

} // namespace
} // namespace kyd::test
