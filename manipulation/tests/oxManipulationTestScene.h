#pragma once

// Shared by the manipulator tests: a scene with one gizmo over one object,
// seen by a perspective or an orthographic camera on a 640 x 480 viewport,
// an engine that runs the gizmo controller once per frame, and a listener
// that writes every call into a journal.

#include "manipulation/drag/detail/oxGizmoPicking.h"
#include "manipulation/drag/oxGizmoController.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ox::test {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline void expectNearVector(const Vec3& got, const Vec3& want, const std::string& what, float tolerance = 1e-4f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << ", component " << i;
}

enum class CameraKind { Perspective, Orthographic };

inline const char* cameraName(CameraKind kind)
{
    return kind == CameraKind::Perspective ? "perspective" : "orthographic";
}

// Looks along -Z from the eye, Y up, with near 1 and far 100; the
// orthographic one shows 8 x 6 units (80 pixels a unit).
inline void setUpCamera(oxCamera& camera, CameraKind kind, const Vec3& eye = Vec3(0.0f, 1.0f, 10.0f),
                        const Vec3& direction = Vec3(0.0f, 0.0f, -1.0f), const Vec3& up = Vec3(0.0f, 1.0f, 0.0f))
{
    Vec3 d = direction;
    d.Normalize();
    Vec3 u = up - d * up.Dot(d);
    u.Normalize();
    camera.SetFrame(eye, d, u, d.Cross(u));
    camera.setPerspective(kind == CameraKind::Perspective);
    if (kind == CameraKind::Perspective)
        camera.SetFrustum(40.0f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
    else
        camera.SetFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 100.0f);
    camera.updateMatrices();
}

// Records calls as "name:call", moved nodes by their index in `nodes`.
class oxTestMotionListener : public ox3DManipulatorMotionListener {
public:
    oxTestMotionListener(std::string name, std::vector<std::string>& journal,
                         const std::vector<oxGizmoNode*>* nodes = nullptr)
        : mName(std::move(name)), mJournal(journal), mNodes(nodes)
    {}

    void on3DManipulatorMoved(oxGizmoNode* node) override
    {
        std::string which = "?";
        if (mNodes)
            for (std::size_t i = 0; i < mNodes->size(); ++i)
                if ((*mNodes)[i] == node)
                    which = std::to_string(i);
        note("moved " + which);
    }
    void onTranslateManipulatorStart() override { note("translate start"); }
    void onTranslateManipulatorEnd(const oxGenericTransformation<float>& t) override
    {
        mLast = t;
        note("translate end");
    }
    void onRotateManipulatorStart() override { note("rotate start"); }
    void onRotateManipulatorEnd(const oxGenericTransformation<float>& t) override
    {
        mLast = t;
        note("rotate end");
    }
    void onScaleManipulatorStart() override { note("scale start"); }
    void onScaleManipulatorEnd(const oxGenericTransformation<float>& t) override
    {
        mLast = t;
        note("scale end");
    }

    oxGenericTransformation<float> mLast;

private:
    void note(const std::string& call) { mJournal.push_back(mName + ":" + call); }

    std::string mName;
    std::vector<std::string>& mJournal;
    const std::vector<oxGizmoNode*>* mNodes;
};

// An object (an empty group: its centre is its translation) under the
// scene root with a gizmo on it, the gizmo placed at the object, unrotated,
// at 60 pixels an axis.
class oxManipulationScene {
public:
    explicit oxManipulationScene(CameraKind kind)
    {
        mCamera = new oxCamera();
        setUpCamera(*mCamera, kind);
        mScene = new oxScene();
        mObject = addObject(Vec3(0.0f, 0.0f, 0.0f));
        mGizmo = addGizmo(oxGizmoNode::TRANSLATE, mObject);
    }

    oxNode* addObject(const Vec3& at)
    {
        auto* object = new oxNode();
        object->editLocalTransform(true).SetTranslate(at);
        mScene->attachChild(object);
        mScene->UpdateGS(true);
        return object;
    }
    oxGizmoNode* addGizmo(oxGizmoNode::GizmoMode mode, oxSpatial* object)
    {
        auto* gizmo = new oxGizmoNode();
        gizmo->setCullingMode(oxSpatial::CULLING_BY_BOUND);
        gizmo->setMode(mode);
        gizmo->setReferenceObject(object);
        mScene->attachChild(gizmo);
        place(gizmo);
        return gizmo;
    }
    // What the controller does each frame under the world orientation.
    void place(oxGizmoNode* gizmo)
    {
        oxGenericTransformation<float> frame;
        frame.SetTranslate(gizmo->getCenterReferences());
        gizmo->calculateFrameFromObjectWorldTranform(frame, mCamera.get(), gizmo->getExpectedPixelSize(), kHeight);
        mScene->UpdateGS(true);
    }

    // The normalised mouse position over a world point.
    Vec2 at(const Vec3& world) const
    {
        const Vec2 pixel = detail::projectToPixels(*mCamera, world, kWidth, kHeight);
        return Vec2(pixel.X() / float(kWidth), pixel.Y() / float(kHeight));
    }
    // The nearest view pixel (rows from the top) over a world point.
    std::pair<int, int> pixelAt(const Vec3& world) const
    {
        const Vec2 pixel = detail::projectToPixels(*mCamera, world, kWidth, kHeight);
        return {int(std::lround(pixel.X() - 0.5f)), int(std::lround(float(kHeight) - pixel.Y() - 0.5f))};
    }
    // A point of the gizmo in node space, in the world.
    Vec3 onGizmo(const oxGizmoNode* gizmo, const Vec3& local) const
    {
        return gizmo->getWorldTransform().ApplyForward(local, true);
    }

    oxPointer<oxCamera> mCamera;
    oxPointer<oxScene> mScene;
    oxNode* mObject = nullptr;
    oxGizmoNode* mGizmo = nullptr;
};

// The same scene drawn by an engine that runs a gizmo controller each frame.
class oxManipulationEngineScene : public oxManipulationScene {
public:
    explicit oxManipulationEngineScene(CameraKind kind) : oxManipulationScene(kind)
    {
        mCameraNode = new oxCameraNode(mCamera.get());
        mEngine.setScene(mScene.get());
        mEngine.setCameraNode(mCameraNode.get());
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        mController.setOrientationReference(oxGizmoController::WORLD);
        mEngine.installController(&mController);
    }
    ~oxManipulationEngineScene() { mEngine.removeController(&mController); }

    void frame() { mEngine.updateEngine(); }
    bool press(const Vec3& world)
    {
        const auto [x, y] = pixelAt(world);
        return mController.setMousePressed(mCamera.get(), x, y, kWidth, kHeight);
    }
    bool move(const Vec3& world)
    {
        const auto [x, y] = pixelAt(world);
        return mController.setMousePos(x, y);
    }
    bool release(const Vec3& world)
    {
        const auto [x, y] = pixelAt(world);
        return mController.setMouseReleased(x, y);
    }

    oxPointer<oxCameraNode> mCameraNode;
    oxTestEngine mEngine;
    oxGizmoController mController;
};

} // namespace ox::test
