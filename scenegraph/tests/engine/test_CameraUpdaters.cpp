/*
 * Checks how the basic updater writes locations and axes into a camera node and when it tells its
 * listeners, and reads the defaults of the controller interface. The two stubs give the tests
 * something to observe: a listener that counts its calls and a controller that does nothing.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxBasicCameraUpdater.h"
#include "scenegraph/engine/oxCameraControllerInterface.h"
#include "scenegraph/engine/oxCoreCameraListener.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <gtest/gtest.h>

using namespace ox;
using Wm4::Vector3;

namespace {

// The count is never reset, so the tests compare running totals.
class CountingListener : public oxCoreCameraListener {
public:
    void cameraChanged() override { ++mCalls; }
    int mCalls = 0;
};

// The smallest class that can be instantiated, used to read the defaults of its base.
class NullController : public oxCameraControllerInterface {
public:
    void updateController(oxGenericRenderingContext*) override {}
};

} // namespace

TEST(BasicCameraUpdater, LocationIsTakenIntoTheParentFrame)
{
    oxPointer<oxNode> parent = new oxNode;
    parent->editLocalTransform(true).SetTranslate(Vector3<float>(10, 0, 0));
    // A raw pointer suffices because the parent holds the node from attachChild on.
    auto* node = new oxCameraNode(new oxCamera);
    parent->attachChild(node);
    // The world transforms must be current before a world position can be converted.
    parent->UpdateGS(true);
    CountingListener listener;
    oxBasicCameraUpdater updater;
    updater.installCameraListener(&listener);

    // The last argument tells local from world. With the parent at (10, 0, 0), world (12, 3, 4)
    // becomes local (2, 3, 4), and local input is stored unchanged.
    updater.setCameraLocation(node, Vector3<float>(12, 3, 4), false);
    EXPECT_EQ(node->getLocalTranslate(), Vector3<float>(2, 3, 4));
    EXPECT_EQ(listener.mCalls, 1);
    updater.setCameraLocation(node, Vector3<float>(1, 1, 1), true);
    EXPECT_EQ(node->getLocalTranslate(), Vector3<float>(1, 1, 1));

    // A disabled updater neither moves the node nor notifies, so the total stays at 2.
    updater.setEnabled(false);
    updater.setCameraLocation(node, Vector3<float>(5, 5, 5), true);
    EXPECT_EQ(node->getLocalTranslate(), Vector3<float>(1, 1, 1));
    EXPECT_EQ(listener.mCalls, 2);
}

TEST(BasicCameraUpdater, AxesFollowTheFacingConvention)
{
    oxPointer<oxCameraNode> node = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
    oxBasicCameraUpdater updater;
    updater.setCameraAxes(node.get(), Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0), Vector3<float>(0, 0, -1),
                          true);
    // With this facing the matrix stores the direction negated, yet the node still reports the
    // direction that was set.
    const Wm4::Matrix3<float>& m = node->getLocalTransform().GetMatrix();
    EXPECT_EQ(m.GetColumn(2), Vector3<float>(-1, 0, 0)) << "negated direction in the third column";
    EXPECT_EQ(node->getLocalDVector(), Vector3<float>(1, 0, 0));
}

TEST(BasicCameraUpdater, MovingNotifiesOnlyWithAnEngineAndListenersAreCounted)
{
    CountingListener listener;
    oxBasicCameraUpdater updater;
    updater.installCameraListener(&listener);
    // Installing the same listener again adds a second entry, so one event then counts twice.
    updater.installCameraListener(&listener);
    updater.setCameraMoving(true);
    EXPECT_EQ(listener.mCalls, 0);
    ox::test::oxTestEngine engine;
    updater.setEngine(&engine);
    updater.setCameraMoving(true);
    EXPECT_EQ(listener.mCalls, 2);
    // Removal drops one entry only; the other one raises the total from 2 to 3.
    EXPECT_TRUE(updater.removeCameraListener(&listener));
    updater.setCameraMoving(false);
    EXPECT_EQ(listener.mCalls, 3);
    CountingListener other;
    EXPECT_FALSE(updater.removeCameraListener(&other));
}

TEST(CameraControllerInterface, Defaults)
{
    NullController controller;
    EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 0.15f);
    EXPECT_FLOAT_EQ(controller.getRotationSpeed(), 0.001f);
    EXPECT_EQ(controller.getCameraNode(), nullptr);
    EXPECT_EQ(controller.getCameraUpdater(), nullptr);
    EXPECT_TRUE(controller.isControllerEnabled());
}
