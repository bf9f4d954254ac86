/*
 * Checks how camera placement is carried by two helpers. A camera frame is taken from a camera,
 * copied and applied to a node through the test engine; a stereo pair is derived from one centre
 * camera. Results are compared by component with a small tolerance because they come from float
 * arithmetic.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxCoreCameraFrame.h"
#include "scenegraph/engine/oxStereoCamera.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <gtest/gtest.h>

using namespace ox;
using Wm4::Vector3;

namespace {

void expectNearFrames(const Vector3<float>& a, const Vector3<float>& b, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << what << " component " << i;
}

} // namespace

TEST(CameraFrames, VectorsSurviveTheQuaternionAndCopies)
{
    oxCamera camera;
    camera.SetFrame(Vector3<float>(1, 2, 3), Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0),
                    Vector3<float>(1, 0, 0));
    const oxCoreCameraFrame frame(camera);
    const oxCoreCameraFrame copy = frame;
    // The copy runs through the same checks as the original, so a member left out of copying would
    // show up.
    for (const oxCoreCameraFrame* f : {&frame, &copy}) {
        Vector3<float> d, u, r;
        f->getCamVectors(d, u, r);
        expectNearFrames(d, Vector3<float>(0, 0, -1), "direction");
        expectNearFrames(u, Vector3<float>(0, 1, 0), "up");
        expectNearFrames(r, Vector3<float>(1, 0, 0), "right");
        expectNearFrames(f->mPosition, Vector3<float>(1, 2, 3), "position");
    }

    ox::test::oxTestEngine engine;
    // The node starts with a fresh camera, so the values read below can only come from applying
    // the frame.
    oxPointer<oxCameraNode> node = new oxCameraNode(new oxCamera);
    engine.setCameraNode(node.get());
    engine.setCameraFrame(frame, true, false);
    expectNearFrames(node->getLocalTranslate(), Vector3<float>(1, 2, 3), "node location");
    expectNearFrames(node->getLocalDVector(), Vector3<float>(0, 0, -1), "node direction");
    // The node is declared after the engine and is released first, so the engine lets go of it
    // beforehand.
    engine.setCameraNode(nullptr);
}

TEST(CameraFrames, StereoEyesConvergeAtTheFocalDistance)
{
    oxCamera centre;
    centre.SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0),
                    Vector3<float>(1, 0, 0));
    centre.SetFrustum(-0.5f, 0.5f, -0.25f, 0.25f, 1.0f, 100.0f);
    oxStereoCamera stereo;
    // A null centre has to be accepted without effect on the update that follows.
    stereo.updateCameras(nullptr);
    stereo.updateCameras(&centre);
    const oxCamera& left = stereo.getLeftCamera();
    const oxCamera& right = stereo.getRightCamera();
    // Each eye moves 0.05 sideways and its frustum shifts 0.05 the other way, keeping its width of
    // 1. From x = 0.05 the left eye's middle ray reaches x = 0 at distance 1, where it meets the
    // ray of the right eye.
    expectNearFrames(left.GetLocation(), Vector3<float>(0.05f, 0, 0), "left location");
    expectNearFrames(right.GetLocation(), Vector3<float>(-0.05f, 0, 0), "right location");
    EXPECT_NEAR(left.GetRMin(), -0.55f, 1e-5f);
    EXPECT_NEAR(left.GetRMax(), 0.45f, 1e-5f);
    EXPECT_NEAR(right.GetRMin(), -0.45f, 1e-5f);
    EXPECT_NEAR(right.GetRMax(), 0.55f, 1e-5f);
    for (const oxCamera* eye : {&left, &right}) {
        EXPECT_NEAR(eye->GetUMax(), 0.25f, 1e-5f);
        EXPECT_FLOAT_EQ(eye->GetDMin(), 1.0f);
        EXPECT_FLOAT_EQ(eye->GetDMax(), 100.0f);
    }

    // The sides -0.2 and 0.5 differ in size, so this update is skipped and the eyes keep their
    // earlier frustum.
    centre.SetFrustum(-0.2f, 0.5f, -0.25f, 0.25f, 1.0f, 100.0f);
    stereo.updateCameras(&centre);
    EXPECT_NEAR(stereo.getLeftCamera().GetRMin(), -0.55f, 1e-5f) << "an asymmetric centre keeps the eyes";
}
