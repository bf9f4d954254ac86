#include "kernel/navigation/KydNavigationManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydArcballDevice.h"
#include "kernel/navigation/KydArcballMode.h"

#include "glview/camera/oxGenericCameraController.h"
#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Quaternion.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraFraming.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"

#include <algorithm>
#include <cmath>

using Wm4::Vector3;

namespace kyd {

namespace {

using Controller = ox::oxGenericCameraController;

// Below this a cross product of unit vectors no longer gives a direction.
constexpr float kDegenerate = 1e-6f;

// One frame never advances a move by more than this, so a stalled frame does not skip the move.
constexpr float kMaxFrameStepMs = 100.0f;

ox::oxCoreCameraFrame frameAt(const Vector3<float>& location, const Vector3<float>& d, const Vector3<float>& u,
                              const Vector3<float>& r)
{
    ox::oxCamera camera;
    camera.SetFrame(location, d, u, r);
    return ox::oxCoreCameraFrame(camera);
}

// The look-at axes for a view from location to target, or false where they
// do not exist (target on the location, or looking along the up axis).
bool lookAtAxes(const Vector3<float>& location, const Vector3<float>& target, Vector3<float> up, Vector3<float>& d,
                Vector3<float>& u, Vector3<float>& r)
{
    d = target - location;
    if (d.Normalize() <= kDegenerate || up.Normalize() <= kDegenerate)
        return false;
    r = d.Cross(up);
    if (r.Normalize() <= kDegenerate)
        return false;
    u = r.Cross(d);
    u.Normalize();
    return true;
}

} // namespace

ox::oxCoreCameraFrame KydNavigationManager::currentFrame() const
{
    const ox::oxCameraNode* node = cameraNode();
    if (!node)
        return {};
    return frameAt(node->getLocalTranslate(), node->getLocalDVector(), node->getLocalUVector(),
                   node->getLocalRVector());
}

void KydNavigationManager::startMove(int durationMs, const ox::oxCoreCameraFrame& to)
{
    mCameraController->setControllerEnabled(false);
    mMoves.clear();
    mCurrentMove.elapsed = 0.0f;
    mCurrentMove.duration = durationMs;
    mCurrentMove.from = currentFrame();
    mCurrentMove.to = to;
    mMoves.push_back(mCurrentMove);
}

void KydNavigationManager::moveToFrame(const Vector3<float>& location, const Vector3<float>& direction,
                                       const Vector3<float>& up, const Vector3<float>& right, int durationMs)
{
    if (!isControllerEnabled() || !mCameraController)
        return;
    startMove(durationMs, frameAt(location, direction, up, right));
    if (!mArcballMode)
        return;
    // The centre keeps its depth in front of the new view.
    const Vector3<float> centre = mArcballMode->getTargetCOI();
    float depth = direction.Dot(centre - location);
    if (depth < 0.0f)
        depth = (centre - getCameraPosition()).Length();
    mArcballMode->setTargetCOI(location + direction * depth);
    showTargetCOI();
}

void KydNavigationManager::moveToFrame(const Vector3<float>& location, const Vector3<float>& target, int durationMs)
{
    if (!mCameraController)
        return;
    Vector3<float> d, u, r;
    if (!lookAtAxes(location, target, upAxis(), d, u, r))
        getCameraFrame(d, u, r);
    mCurrentMove.target = target;
    startMove(durationMs, frameAt(location, d, u, r));
    if (mArcballMode)
        mArcballMode->setTargetCOI(target);
    showTargetCOI();
}

void KydNavigationManager::moveToCenterOfInterest(const Vector3<float>& point, int durationMs, bool keepDistance)
{
    if (!isControllerEnabled() || !mCameraController)
        return;
    float distance = keepDistance ? (getCameraPosition() - point).Length() : 10.0f;
    if (isOrthographicProjection())
        distance = std::max(distance, 2.0f * modelRadius());
    Vector3<float> d, u, r;
    getCameraFrame(d, u, r);
    mCurrentMove.target = point;
    startMove(durationMs, frameAt(point - d * distance, d, u, r));
    if (mArcballMode)
        mArcballMode->setTargetCOI(point);
    showTargetCOI();
}

void KydNavigationManager::centerAndCoiToCamera(const Vector3<float>& location, const Vector3<float>& target,
                                                ox::oxCamera& camera) const
{
    Vector3<float> up = upAxis();
    up.Normalize();
    Vector3<float> d = target - location;
    d.Normalize();
    if (std::fabs(up.Dot(d)) > 0.98f)
        up = std::fabs(d.Dot(Vector3<float>::UNIT_X)) > 0.98f ? Vector3<float>::UNIT_Y : Vector3<float>::UNIT_X;
    Vector3<float> r = d.Cross(up);
    r.Normalize();
    Vector3<float> u = r.Cross(d);
    u.Normalize();
    camera.SetFrame(location, d, u, r);
}

void KydNavigationManager::centerCamera(const ox::oxBoundingVolume& volume)
{
    ox::oxCameraNode* node = cameraNode();
    const float radius = volume.getRadius();
    if (!node || !node->getCamera() || !mCameraController || !(radius > 0.0f))
        return;
    const ox::oxCamera& current = *node->getCamera();
    const Vector3<float> c = volume.getCenter();
    const Vector3<float> d = node->getLocalDVector();

    // The frame the move ends in: the current view's field of view and
    // aspect ratio, its direction, and the up axis of the model.
    ox::oxCamera fit;
    fit.setPerspective(current.isPerspective());
    float fov = mPerspectiveFov, aspect = 1.0f, ignoredNear, ignoredFar;
    if (current.isPerspective() && current.GetFrustum(fov, aspect, ignoredNear, ignoredFar))
        fit.SetFrustum(fov, aspect, radius, 4.0f * radius);
    else
        fit.SetFrustum(current.GetRMin(), current.GetRMax(), current.GetUMin(), current.GetUMax(), radius,
                       4.0f * radius);
    // The axes are those moveToFrame will give: framed along other axes, a
    // view down the up axis would fit the box turned by a quarter.
    Vector3<float> fd, fu, fr;
    if (!lookAtAxes(c - d * (3.0f * radius), c, upAxis(), fd, fu, fr))
        getCameraFrame(fd, fu, fr);
    fit.SetFrame(c - d * (3.0f * radius), fd, fu, fr);

    // Straight-on views put whole faces of the box on the view's edges: the
    // margin keeps them, and what sticks out of the box's faces, inside.
    Wm4::Box3<float> box;
    ox::oxCameraFraming framing;
    if (!volume.getBBox(box) || !ox::oxFrameBox(fit, box, ox::kFramingMargin, framing))
        return;
    float distance = framing.distance;
    if (current.isPerspective()) {
        if (radius >= distance)
            distance = 2.0f * radius;
    } else {
        node->editCamera(true, false)
            ->SetFrustum(-framing.halfWidth, framing.halfWidth, -framing.halfHeight, framing.halfHeight, radius,
                         4.0f * radius);
        distance = 2.0f * modelRadius();
    }

    const Vector3<float> location = c - d * distance;
    const Vector3<float> p = getCameraPosition();
    const Vector3<float> k = getTargetCoi();
    Vector3<float> towards = c - location;
    towards.Normalize();
    const float r2 = 16.0f * radius * radius;
    const auto ratio = [](const Vector3<float>& a, const Vector3<float>& b) {
        const float squared = a.SquaredLength();
        return squared > 0.0f ? a.Dot(b) / squared : 1.0f;
    };
    const bool moved = towards.Dot(d) < 0.994f || (k - c).Length() / radius > 0.01f ||
                       std::fabs((c - location).SquaredLength() - (k - p).SquaredLength()) / r2 > 0.01f ||
                       std::fabs(ratio(location - c, p - c) - 1.0f) > 0.005f ||
                       std::fabs(ratio(location - k, p - k) - 1.0f) > 0.005f;
    if (!moved)
        return;
    // Asked again while the camera is still on its way there (a load frames
    // its model, then the view it activates frames it once more): the move
    // goes on, where starting it again would throw away the frames it has
    // already made.
    if (!mMoves.empty()) {
        const CameraMove& running = mMoves.front();
        if ((running.target - c).Length() / radius <= 0.01f &&
            (running.to.mPosition - location).Length() / radius <= 0.01f)
            return;
    }
    moveToFrame(location, c, 500);
}

void KydNavigationManager::updateController(ox::oxGenericRenderingContext* context)
{
    if (mMoves.empty() || !mCameraController)
        return;
    CameraMove& move = mMoves.front();
    const float frameMs = context ? float(context->mElapsedTime) : 0.0f;
    move.elapsed += std::min(frameMs, kMaxFrameStepMs);
    float t = move.elapsed / float(move.duration);
    if (std::isnan(t) || t > 1.0f)
        t = 1.0f;

    ox::oxCoreCameraFrame step = move.to;
    // The last frame lands on the target itself, not on a rounded blend of it.
    if (t < 1.0f) {
        step.mPosition = move.from.mPosition + (move.to.mPosition - move.from.mPosition) * t;
        Wm4::Quaternion<float> to = move.to.mOrientation;
        if (move.from.mOrientation.Dot(to) < 0.0f)
            to = -to;
        step.mOrientation.Slerp(t, move.from.mOrientation, to);
    }
    const Vector3<float>& p = step.mPosition;

    ox::oxCameraNode* node = cameraNode();
    Controller::setCameraLocation(node, p, false, false);
    Vector3<float> d, u, r;
    step.getCamVectors(d, u, r);
    d.Normalize();
    u = u - d * d.Dot(u);
    u.Normalize();
    r = d.Cross(u);
    Controller::setCameraAxes(node, d, u, r, false, false);
    followCamera(d, u, r);

    if (move.elapsed >= float(move.duration)) {
        mMoves.pop_front();
        if (mMoves.empty()) {
            // What the user did while the camera flew is not replayed afterwards.
            if (ox::oxGenericCameraController::CameraDevice* device = mCameraController->getCurrentDevice())
                device->clearDeltas();
            mCameraController->setControllerEnabled(true);
        }
    }
}

void KydNavigationManager::clearController()
{
    if (mCameraController)
        mCameraController->clearController();
    mMoves.clear();
}

void KydNavigationManager::onReferenceAxisUpdated()
{
    ox::oxCameraNode* node = cameraNode();
    if (!node || !mArcballMode)
        return;
    const Vector3<float> p = node->getLocalTranslate();
    Vector3<float> d = node->getLocalDVector(), u = node->getLocalUVector(), r = node->getLocalRVector();
    const float distance = (mArcballMode->getTargetCOI() - p).Length();
    Vector3<float> up = upAxis();
    if (up.Normalize() <= kDegenerate)
        return;
    Wm4::Quaternion<float> q;
    q.Align(u, up);
    d = q.Rotate(d);
    u = q.Rotate(u);
    r = q.Rotate(r);
    Controller::setCameraAxes(node, d, u, r, false, false);
    Controller::setCameraLocation(node, mArcballMode->getTargetCOI() - d * distance, false, true);
    followCamera(d, u, r);
}

void KydNavigationManager::showTargetCOI()
{
    mTargetVisible = true;
    mTargetTimer.start();
}

void KydNavigationManager::hideTargetCOI()
{
    mTargetVisible = false;
}

} // namespace kyd
