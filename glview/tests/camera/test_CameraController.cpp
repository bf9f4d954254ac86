/*
 * Tests the camera and node controllers with made-up Qt events and a clock that the test moves by
 * hand. Events go straight into eventFilter(), which records keys, drags and wheel steps; the
 * movement itself happens in updateController(), scaled by the time since the last update. No
 * event loop or real time is involved, so each expected position can be worked out exactly. The
 * last test covers the node that reports its world pose through a signal.
 */
#include "glview/camera/oxCameraController.h"
#include "glview/camera/oxSpatialController.h"
#include "glview/camera/oxSpyNode.h"
#include "glview/testsupport/oxTestGlViewEngine.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxBasicCameraUpdater.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ox::oxCameraController;
using Wm4::Vector3;

void expectNear(const Vector3<float>& a, const Vector3<float>& b, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}

// Calls the filter directly with a null watched object, so no widget needs the keyboard focus. A
// key counts as held until a matching release is sent.
void key(QObject& filter, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(type, code, modifiers);
    filter.eventFilter(nullptr, &event);
}

// The last argument gives the buttons held after the event, which is why a release passes
// NoButton.
void mouse(QObject& filter, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, Qt::LeftButton, buttons, Qt::NoModifier);
    filter.eventFilter(nullptr, &event);
}

// A camera at (0, -10, 0) looking along +Y, up +Z, on a fake clock.
class GLCameraControllerTest : public ::testing::Test {
protected:
    GLCameraControllerTest() : mDevice(800, 800, QImage::Format_RGB32)
    {
        ox::test::oxTestApplication();
        auto* camera = new ox::oxCamera;
        camera->SetFrame(Vector3<float>(0, -10, 0), Vector3<float>(0, 1, 0), Vector3<float>(0, 0, 1),
                         Vector3<float>(1, 0, 0));
        mNode = new ox::oxCameraNode(camera);
        mNode->UpdateWorldData();
    }

    // The speeds are 0.01 units and 0.001 radians per millisecond, and the expected values below
    // build on them. The clock reads mNow through the fixture, so a controller must not outlive
    // it.
    std::unique_ptr<oxCameraController> make(oxCameraController::MovementBehaviour behaviour)
    {
        auto controller = std::make_unique<oxCameraController>(&mUpdater, &mDevice, 0.01f, 0.001f, true, behaviour);
        controller->setClock([this] { return mNow; });
        controller->setCameraNode(mNode.get());
        return controller;
    }

    // One engine frame: the controller's update, then the node's world data.
    void frame(oxCameraController& controller, int64_t advanceMs)
    {
        // The clock has to advance before the update, which measures the elapsed time from it. The
        // world data comes last, so that location() and direction() see the new pose.
        mNow += advanceMs;
        controller.updateController(nullptr);
        mNode->UpdateWorldData();
    }

    Vector3<float> location() const { return mNode->getCamera()->GetLocation(); }
    Vector3<float> direction() const { return mNode->getCamera()->GetDVector(); }

    QImage mDevice;
    ox::oxBasicCameraUpdater mUpdater;
    ox::oxPointer<ox::oxCameraNode> mNode;
    int64_t mNow = 1000;
};

// A wheel step of 120 at 0.01 moves the camera 1.2 closer, from -10 to -8.8, whatever the frame
// time. The second event asks for 120 units with only 8.8 left, and the camera must stop at the
// centre instead of passing through it and turning round.
TEST_F(GLCameraControllerTest, WheelStepBringsTheArcballCloserAndTheDistanceStopsAtZero)
{
    auto controller = make(oxCameraController::ArcBall);
    frame(*controller, 16);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    controller->eventFilter(nullptr, &wheel);
    frame(*controller, 16);
    expectNear(location(), Vector3<float>(0, -8.8f, 0), 1e-4f, "one step of 120 at 0.01");

    QWheelEvent far(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 12000), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    controller->eventFilter(nullptr, &far);
    frame(*controller, 16);
    expectNear(location(), Vector3<float>(0, 0, 0), 1e-5f, "clamped at the centre");
    expectNear(direction(), Vector3<float>(0, 1, 0), 1e-5f, "no turn");
}

// The first frame lasts 300 ms but counts as 50, so the camera moves 0.5. The 250 ms cut off are
// not made up later: the next frame adds only 20 * 0.01 = 0.2. The key is never released and keeps
// acting in both frames.
TEST_F(GLCameraControllerTest, ElapsedTimeIsCappedAt50Milliseconds)
{
    auto controller = make(oxCameraController::Fly);
    key(*controller, QEvent::KeyPress, Qt::Key_Up);
    frame(*controller, 300);
    expectNear(location(), Vector3<float>(0, -9.5f, 0), 1e-5f, "50 ms at 0.01 per ms");
    frame(*controller, 20);
    expectNear(location(), Vector3<float>(0, -9.3f, 0), 1e-5f, "20 ms more");
}

// Three presses give 0.01 * 2 * 2 * 2 = 0.08, and minus halves that to 0.04. The speed changes as
// the event arrives, so no frame is needed before reading it.
TEST_F(GLCameraControllerTest, PlusDoublesTheSpeedAndThePairResetsIt)
{
    auto controller = make(oxCameraController::Fly);
    for (int i = 0; i < 3; ++i) {
        key(*controller, QEvent::KeyPress, Qt::Key_Plus);
        key(*controller, QEvent::KeyRelease, Qt::Key_Plus);
    }
    EXPECT_FLOAT_EQ(controller->getTranslationSpeed(), 0.08f);
    key(*controller, QEvent::KeyPress, Qt::Key_Minus);
    EXPECT_FLOAT_EQ(controller->getTranslationSpeed(), 0.04f);
    key(*controller, QEvent::KeyPress, Qt::Key_Plus);
    EXPECT_FLOAT_EQ(controller->getTranslationSpeed(), 0.01f) << "'+' while '-' is held restores the default";
    // With Control the key acts on the rotation speed, and it doubles 0.001 to 0.002 although
    // minus has not been released.
    key(*controller, QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(controller->getRotationSpeed(), 0.002f);
}

// The target is 5 units away, which at 0.01 per millisecond takes 500 ms. After nine frames of 50
// ms the move is still running and the body is locked; the tenth ends it, emits the signal once
// and unlocks the body.
TEST_F(GLCameraControllerTest, NegativeDurationIsTheDistanceOverTheSpeed)
{
    auto controller = make(oxCameraController::Fly);
    int finished = 0;
    QObject::connect(controller.get(), &oxCameraController::lockedMoveFinished, [&finished] { ++finished; });
    ox::oxCameraFrame target = controller->frame();
    target.mPosition = location() + Vector3<float>(5, 0, 0);
    controller->moveTo(target, -1, false);
    for (int update = 1; update <= 9; ++update)
        frame(*controller, 50);
    EXPECT_EQ(finished, 0) << "450 of 500 ms";
    EXPECT_TRUE(controller->isBodyLocked());
    frame(*controller, 50);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(controller->isBodyLocked());
    expectNear(location(), target.mPosition, 1e-4f, "at the target");
}

// A drag of 8 pixels is ignored. At 50 pixels the full distance from the press counts, without
// subtracting the 10.
TEST_F(GLCameraControllerTest, LeftDragTurnsOnlyBeyondTenPixels)
{
    auto controller = make(oxCameraController::Fly);
    mouse(*controller, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    mouse(*controller, QEvent::MouseMove, QPoint(108, 100), Qt::LeftButton);
    frame(*controller, 16);
    expectNear(direction(), Vector3<float>(0, 1, 0), 1e-6f, "within 10 pixels");

    mouse(*controller, QEvent::MouseMove, QPoint(150, 100), Qt::LeftButton);
    frame(*controller, 16);
    // 50 pixels of 100 per step at 0.001 rad/ms for 16 ms: -0.008 rad about +Z.
    const float angle = -0.001f * 16.0f * 0.5f;
    // The angle is negative, so the x component -sin(angle) is about +0.008: dragging to the right
    // turns the view to the right.
    expectNear(direction(), Vector3<float>(-std::sin(angle), std::cos(angle), 0), 1e-5f, "turned about +Z");
    mouse(*controller, QEvent::MouseButtonRelease, QPoint(150, 100), Qt::NoButton);
    const Vector3<float> held = direction();
    frame(*controller, 16);
    expectNear(direction(), held, 1e-7f, "released: no more turning");
}

// Both axes move at full speed, so 10 ms give (10, 10) and the diagonal is not shortened to unit
// length. The next update comes 990 ms later but counts 50, which gives 60 on each axis.
TEST_F(GLCameraControllerTest, NodeControllerMovesDiagonallyWithTwoArrows)
{
    ox::oxPointer<ox::oxNode> node = new ox::oxNode;
    ox::oxSpatialController controller(&mDevice, 1000.0f, 1.0f);
    int64_t now = 0;
    controller.setClock([&now] { return now; });
    controller.setControlledSpatial(node.get());
    key(controller, QEvent::KeyPress, Qt::Key_Right);
    key(controller, QEvent::KeyPress, Qt::Key_Up);
    now = 10;
    controller.updateController(nullptr);
    expectNear(node->getLocalTransform().GetTranslate(), Vector3<float>(10, 10, 0), 1e-5f, "one unit per ms");
    now = 1000;
    controller.updateController(nullptr);
    expectNear(node->getLocalTransform().GetTranslate(), Vector3<float>(60, 60, 0), 1e-4f, "a pause counts 50 ms");
}

// The spy has no transform of its own, so the pose it reports is its parent's translation. The
// signal is delivered directly inside UpdateWorldData(), and the count can be checked right after
// the call. The spy belongs to the parent once attached and is hidden from drawing.
TEST_F(GLCameraControllerTest, SpyNodeReportsItsWorldPose)
{
    ox::oxPointer<ox::oxNode> parent = new ox::oxNode;
    parent->editLocalTransform(true).SetTranslate(Vector3<float>(1, 2, 3));
    auto* spy = new ox::oxSpyNode;
    parent->attachChild(spy);
    QVector3D reported;
    int emitted = 0;
    QObject::connect(spy, &ox::oxSpyNode::transformChanged, [&](QVector3D position, QQuaternion orientation) {
        reported = position;
        EXPECT_TRUE(orientation.isIdentity());
        ++emitted;
    });
    parent->UpdateWorldData();
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(reported, QVector3D(1, 2, 3));
    EXPECT_EQ(spy->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
}

} // namespace
