/*
 * Drives a camera controller with hand-made devices, modes and listeners and checks what it does
 * to the camera node and what it tells them. An update takes the device's queued deltas to the
 * current mode, whose answers decide whether movement listeners hear of a move; a timed move
 * advances by the context's elapsed time instead. The recording classes append each call to a
 * vector, so assertions can check order as well as number. Interpolation, the movement listener's
 * quiet interval and the delta translator are tested without a controller.
 */
#include "glview/camera/oxCameraMovementListener.h"
#include "glview/camera/oxGenericCameraController.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using ox::oxCoreCameraFrame;
using ox::oxGenericCameraController;
using Delta = oxGenericCameraController::MoveDelta;
using Wm4::Vector3;

// Records what the controller asks of it; hands out the queued deltas.
class RecordingDevice : public oxGenericCameraController::CameraDevice {
public:
    void clearDeltas() override
    {
        // Counted apart from mReads because clearing and reading both leave the queue empty.
        ++mClears;
        mDeltas.clear();
    }
    void setEnabled(bool enabled) override { mEnabled.push_back(enabled); }
    // Hands out a reference to the queue itself, not a copy. It must not be used after
    // endGetDeltas, which empties that queue.
    const std::vector<Delta>& beginGetDeltas(int) override
    {
        ++mReads;
        return mDeltas;
    }
    void endGetDeltas() override { mDeltas.clear(); }

    std::vector<Delta> mDeltas;
    std::vector<bool> mEnabled;
    int mClears = 0;
    int mReads = 0;
};

// Scripted mode: mMovingOnItsOwn is its answer to updateMovements, and the sign of a delta's first
// component is its answer to setDeltaInputs. The moveToFrame overloads do nothing, so a move
// handed to this mode would leave no trace.
class RecordingMode : public oxGenericCameraController::CameraMode {
public:
    bool updateMovements(int) override { return mMovingOnItsOwn; }
    void moveToFrame(const Vector3<float>&, const Vector3<float>&, const Vector3<float>&, const Vector3<float>&,
                     int) override
    {
    }
    void moveToFrame(const Vector3<float>&, const Vector3<float>&, int) override {}
    void setEnabled(bool enabled) override { mEnabled.push_back(enabled); }
    void setCameraNode(ox::oxCameraNode* node) override { mNodes.push_back(node); }
    bool setDeltaInputs(const Delta& delta) override
    {
        mReceived.push_back(delta);
        // True stands for "the camera moved". The delta is recorded before the answer, so refused
        // ones show up in mReceived too.
        return delta[0] > 0.0f;
    }

    bool mMovingOnItsOwn = false;
    std::vector<bool> mEnabled;
    // Borrowed pointers, kept to be compared with the fixture's node.
    std::vector<ox::oxCameraNode*> mNodes;
    std::vector<Delta> mReceived;
};

class CountingListener : public oxGenericCameraController::Listener {
public:
    void onMoveToFinished() override { ++mFinished; }
    int mFinished = 0;
};

class CountingMovementListener : public ox::oxCameraMovementListener {
public:
    explicit CountingMovementListener(unsigned int interval) : oxCameraMovementListener(interval) {}
    int mMoved = 0;
    int mStopped = 0;

protected:
    void onCameraMoved() override { ++mMoved; }
    void onCameraStopped() override { ++mStopped; }
};

// Sets the first component and relies on Delta's constructor to zero the other eleven, which the
// text check in the last test confirms.
Delta deltaWith(float first)
{
    Delta delta;
    delta[0] = first;
    return delta;
}

oxCoreCameraFrame frameAt(const Vector3<float>& position, const Wm4::Quaternion<float>& orientation)
{
    oxCoreCameraFrame frame;
    frame.mPosition = position;
    frame.mOrientation = orientation;
    return frame;
}

class GenericCameraControllerTest : public ::testing::Test {
protected:
    // mNode is declared before mController, so the node exists before it is handed over and is
    // released after the controller is gone.
    GenericCameraControllerTest() : mNode(new ox::oxCameraNode(new ox::oxCamera))
    {
        mController.setCameraNode(mNode.get());
        // Milliseconds that each updateController call adds to a timed move.
        mContext.mElapsedTime = 16;
    }

    ox::oxPointer<ox::oxCameraNode> mNode;
    oxGenericCameraController mController;
    ox::oxGenericRenderingContext mContext;
    RecordingDevice mDevice;
    RecordingMode mMode;
};

TEST_F(GenericCameraControllerTest, TimedMoveReachesItsTargetAtUpdate63AndTellsListenersOnce)
{
    CountingListener listener;
    mController.installListener(&listener);
    mController.installListener(&listener);
    const oxCoreCameraFrame target = frameAt(Vector3<float>(100, 0, 0), Wm4::Quaternion<float>::IDENTITY);
    mController.moveTo(target, 1000);
    // 62 updates of 16 ms make 992 ms, just short of the duration; the 63rd reaches 1008 ms.
    for (int update = 1; update <= 62; ++update)
        mController.updateController(&mContext);
    EXPECT_LT(mNode->getLocalTranslate()[0], 100.0f) << "992 ms of 1000";
    EXPECT_EQ(listener.mFinished, 0);
    mController.updateController(&mContext);
    // Exact equality: the 8 ms of overshoot must not carry the camera past the target.
    EXPECT_EQ(mNode->getLocalTranslate(), Vector3<float>(100, 0, 0));
    EXPECT_EQ(listener.mFinished, 1) << "installed twice, told once";
    // One more update after the end shows that the finished move is not reported again.
    mController.updateController(&mContext);
    EXPECT_EQ(listener.mFinished, 1);
}

TEST_F(GenericCameraControllerTest, MoveWithoutDurationMovesOnlyThePosition)
{
    const Vector3<float> direction = mNode->getLocalDVector();
    const Wm4::Quaternion<float> turned(Vector3<float>(0, 0, 1), 1.0f);
    // With duration 0 the position is set inside moveTo, with no update needed, and the frame's
    // orientation is ignored.
    mController.moveTo(frameAt(Vector3<float>(1, 2, 3), turned), 0);
    EXPECT_EQ(mNode->getLocalTranslate(), Vector3<float>(1, 2, 3));
    EXPECT_EQ(mNode->getLocalDVector(), direction);
}

TEST(GenericCameraControllerInterpolation, EasedPositionLeadsTheLinearOneAtHalfTime)
{
    const Wm4::Quaternion<float> turned(Vector3<float>(0, 0, 1), 1.0f);
    const oxCoreCameraFrame start = frameAt(Vector3<float>(0, 0, 0), Wm4::Quaternion<float>::IDENTITY);
    const oxCoreCameraFrame target = frameAt(Vector3<float>(10, 20, 0), turned);
    const oxCoreCameraFrame linear = oxGenericCameraController::computeInterpolation(start, target, 0.5f);
    const oxCoreCameraFrame eased = oxGenericCameraController::computeNonLinearInterpolation(start, target, 0.5f);
    EXPECT_EQ(linear.mPosition, Vector3<float>(5, 10, 0));
    // At t = 0.5 the eased position has covered 0.75 of the way, 7.5 of 10 and 15 of 20, where the
    // linear one has covered half.
    EXPECT_EQ(eased.mPosition, Vector3<float>(7.5f, 15, 0));
    EXPECT_EQ(linear.mOrientation, eased.mOrientation) << "both slerp with t";
    // Half of a one radian turn is 0.5 radian, and W is the cosine of half the angle: cos(0.25).
    EXPECT_NEAR(linear.mOrientation.W(), std::cos(0.25f), 1e-6f);
}

TEST(GenericCameraControllerInterpolation, SlerpTakesTheShorterArc)
{
    // The target as -q: the same quarter turn about Z, the long way round.
    const Wm4::Quaternion<float> quarter(Vector3<float>(0, 0, 1), float(M_PI / 2));
    const oxCoreCameraFrame start = frameAt(Vector3<float>(0, 0, 0), Wm4::Quaternion<float>::IDENTITY);
    const oxCoreCameraFrame target = frameAt(Vector3<float>(0, 0, 0), -quarter);
    // The dot product of the two orientations is about -0.71, so one end has to be negated first.
    // Without that the halfway point would be a turn of 3/4 pi about -Z instead of pi/4 about +Z.
    const oxCoreCameraFrame half = oxGenericCameraController::computeInterpolation(start, target, 0.5f);
    Vector3<float> axis;
    float angle = 0.0f;
    half.mOrientation.ToAxisAngle(axis, angle);
    EXPECT_NEAR(angle, float(M_PI / 4), 1e-5f);
    // The axis is checked as well, since an angle alone does not tell the direction of the turn.
    EXPECT_NEAR(axis[2], 1.0f, 1e-5f);
}

TEST_F(GenericCameraControllerTest, CouplesSwitchTheirDevicesAndModesOnAndOff)
{
    RecordingDevice otherDevice;
    EXPECT_TRUE(mController.registerCouple("ArcBall", &mDevice, &mMode, {}));
    EXPECT_FALSE(mController.registerCouple("ArcBall", &otherDevice, nullptr, {})) << "the first couple stays";
    // Registering switches the device off so that it stays quiet until its couple is chosen; the
    // mode is not called.
    EXPECT_EQ(mDevice.mEnabled, std::vector<bool>{false});
    EXPECT_EQ(mController.getCurrentDevice(), nullptr) << "registering does not make current";

    EXPECT_TRUE(mController.setCurrentCouple("ArcBall"));
    EXPECT_TRUE(mController.setCurrentCouple("ArcBall"));
    // The first false comes from registering and the first true from being made current. Choosing
    // the same couple again switches it off and on once more, so the call is not skipped for the
    // current name.
    EXPECT_EQ(mDevice.mEnabled, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(mMode.mEnabled, (std::vector<bool>{true, false, true}));
    // The mode is given the camera node each time its couple becomes current.
    EXPECT_EQ(mMode.mNodes, (std::vector<ox::oxCameraNode*>{mNode.get(), mNode.get()}));
    EXPECT_EQ(mController.getCurrentMode(), &mMode);

    // An unknown name is not a no-op: the call fails and also leaves the controller without a
    // current couple.
    EXPECT_FALSE(mController.setCurrentCouple("LaserSight"));
    EXPECT_EQ(mController.getCurrentDevice(), nullptr);
    EXPECT_TRUE(mController.setCurrentCouple("ArcBall"));
    // Removing the current couple clears the device and mode pointers too, so the controller keeps
    // none to objects it no longer has registered.
    EXPECT_TRUE(mController.unregisterCouple("ArcBall"));
    EXPECT_EQ(mController.getCurrentDevice(), nullptr);
    EXPECT_EQ(mController.getCurrentMode(), nullptr);
    EXPECT_EQ(mController.getCurrentCouple(), "");
    EXPECT_FALSE(mController.unregisterCouple("ArcBall"));
}

TEST_F(GenericCameraControllerTest, DeltasReachTheModeInOrderUnlessItMovesOnItsOwn)
{
    ASSERT_TRUE(mController.registerCouple("ArcBall", &mDevice, &mMode, {}));
    ASSERT_TRUE(mController.setCurrentCouple("ArcBall"));
    CountingMovementListener movement(1000);
    mController.installMovementListener(&movement);

    // The mode answers false, true, false to these. All three must still arrive, so the controller
    // may not stop at the first true.
    mDevice.mDeltas = {deltaWith(-1), deltaWith(2), deltaWith(-3)};
    // Cleared so that the camera flag found after the update can come from that update alone.
    mNode->Clean_Flags();
    mController.updateController(&mContext);
    ASSERT_EQ(mMode.mReceived.size(), 3u);
    EXPECT_EQ(mMode.mReceived[0], deltaWith(-1));
    EXPECT_EQ(mMode.mReceived[2], deltaWith(-3));
    EXPECT_EQ(movement.mMoved, 1) << "one true answer is enough";
    EXPECT_NE(mNode->getDirtinessFlags() & ox::SF_CAMERA_NODE, 0u);

    // From here updateMovements returns true: the queue is emptied without beginGetDeltas, and the
    // listener still hears of a movement.
    mMode.mMovingOnItsOwn = true;
    mDevice.mDeltas = {deltaWith(5)};
    const int reads = mDevice.mReads;
    mController.updateController(&mContext);
    EXPECT_EQ(mDevice.mReads, reads) << "deltas are dropped, not read";
    EXPECT_TRUE(mDevice.mDeltas.empty());
    EXPECT_EQ(movement.mMoved, 2);
}

TEST(GenericCameraControllerListener, StopIsReportedOnceAfterTheQuietInterval)
{
    CountingMovementListener listener(30);
    listener.stopped(false);
    EXPECT_EQ(listener.mStopped, 0) << "nothing before a first movement";
    listener.moved();
    // Has to run within 30 ms of moved() for the stop to be still pending.
    listener.stopped(false);
    EXPECT_EQ(listener.mStopped, 0);
    // sleep_for lasts at least the time asked, so 45 ms surely exceeds the 30 ms interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    listener.stopped(false);
    EXPECT_EQ(listener.mStopped, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    listener.stopped(false);
    EXPECT_EQ(listener.mStopped, 1) << "not again until the camera moved";
    // Passing true skips both conditions, the quiet interval and the need for a new movement.
    listener.stopped(true);
    EXPECT_EQ(listener.mStopped, 2) << "a forced stop is always told";
}

TEST(GenericCameraControllerDelta, TranslatorAndTextFollowTheirComponents)
{
    Delta delta;
    for (int i = 0; i < 12; ++i)
        delta[i] = float(i + 1);
    oxGenericCameraController::Translator identity;
    const Delta same = identity.translate(delta);
    // A default translator copies components 0 to 5 and leaves 6 to 11 at zero, although the input
    // holds 7 to 12 there.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(same[i], i < 6 ? float(i + 1) : 0.0f) << "component " << i;

    oxGenericCameraController::Translator negated;
    // Output 0 now reads input 3, which holds 4, and multiplies it by -1, giving -4.
    negated.mSource[0] = 3;
    negated.mFactor[0] = -1;
    EXPECT_EQ(negated.translate(delta)[0], -4.0f);

    EXPECT_EQ(Delta().toString(), "[ 0 0 0 0 0 0 0 0 0 0 0 0 ]");
    EXPECT_EQ(deltaWith(1.5f).toString(), "[ 1.5 0 0 0 0 0 0 0 0 0 0 0 ]");
    EXPECT_NE(deltaWith(NAN), deltaWith(NAN));
}

} // namespace
