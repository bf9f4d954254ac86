/*
 * Applies one move delta to the camera node in a fixed order: orbit, pan, key translation, then
 * zoom. setDeltaInputs reads the camera position from the node on each call, lets the steps change
 * it in mCameraLocation and then writes it back, while mCenterOfInterest persists between calls as
 * the pivot. Orbit writes new axes at once, so the later steps move along the turned directions.
 * setTargetCOIOnBackground stands apart and hands an animated move to the navigation manager.
 */
#include "kernel/navigation/KydArcballMode.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "platform/wm4/Wm4Quaternion.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtGui/QCursor>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

using Wm4::Vector3;

namespace kyd {

namespace {

using Controller = ox::oxGenericCameraController;

// Below this a cross product of unit vectors no longer gives a direction.
constexpr float kDegenerate = 1e-6f;

} // namespace

KydArcballMode::KydArcballMode(oxDMIApplication* application) : mApplication(application) {}

KydArcballMode::~KydArcballMode() = default;

bool KydArcballMode::setDeltaInputs(const MoveDelta& delta)
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!mEnabled || !mCameraNode || !mCameraNode->getCamera() || !engine || !engine->getScene())
        return false;

    Vector3<float> d = mCameraNode->getLocalDVector();
    Vector3<float> u = mCameraNode->getLocalUVector();
    Vector3<float> r = mCameraNode->getLocalRVector();
    mCameraLocation = mCameraNode->getLocalTranslate();
    bool result = false;

    if ((delta[3] != 0.0f || delta[4] != 0.0f) && orbit(delta, d, u, r))
        result = true;
    if (delta[7] != 0.0f || delta[8] != 0.0f) {
        pan(delta[7], delta[8]);
        result = true;
    }
    if (delta[0] != 0.0f || delta[1] != 0.0f || delta[2] != 0.0f) {
        const Vector3<float> t = d * delta[0] + r * delta[1] + u * delta[2];
        mCameraLocation += t;
        // Moving the pivot by the same step keeps the orbit distance unchanged.
        mCenterOfInterest += t;
        result = true;
    }
    // Zoom comes last so that it starts from the position left by the steps above. In perspective
    // it writes the location itself and returns true; in orthographic it returns false, and a
    // pending location is written below.
    if ((delta[5] != 0.0f || delta[6] != 0.0f) &&
        zoom(delta, d, engine->getScene()->getWorldBound().getRadius()))
        return true;
    if (result)
        Controller::setCameraLocation(mCameraNode, mCameraLocation, false, false);
    return result;
}

bool KydArcballMode::orbit(const MoveDelta& delta, Vector3<float>& d, Vector3<float>& u, Vector3<float>& r)
{
    KydNavigationManager* navigation = mApplication->getNavigationManager();
    const float speed = navigation ? navigation->getSpeedFactor() : 1.0f;
    const oxDMManager* model = mApplication->getDMManager();
    Vector3<float> up = model ? model->getReferenceAxe() : Vector3<float>::UNIT_Z;
    up.Normalize();

    // A channel value is a fraction of a full turn: 0.25 at speed 1 turns by 90 degrees about the
    // model's up axis.
    const Wm4::Quaternion<float> q1(up, -Wm4::Math<float>::TWO_PI * speed * delta[3]);
    const Wm4::Quaternion<float> q2(r, -Wm4::Math<float>::TWO_PI * speed * delta[4]);
    const Wm4::Quaternion<float> q = q2 * q1;

    Vector3<float> dir = mCenterOfInterest - mCameraNode->getLocalTranslate();
    float dist = dir.Length();
    if (dist <= kDegenerate) {
        // A camera sitting on its pivot backs off one unit so the orbit has a radius.
        dir = mCameraNode->getLocalDVector();
        mCameraNode->setLocalTranslate(mCameraNode->getLocalTranslate() - dir, true);
        dist = 1.0f;
    } else {
        dir /= dist;
    }
    const Vector3<float> x = q.Rotate(dir);
    const Vector3<float> r1 = q.Rotate(r);
    // Dropping the part along the up axis keeps the right vector level, which prevents roll. If
    // the turned right vector is parallel to that axis nothing is left, and the length test below
    // gives up.
    const Vector3<float> r2 = r1 - up * r1.Dot(up);
    Vector3<float> newUp = r2.Cross(x);
    if (newUp.Length() <= kDegenerate)
        return false;
    newUp.Normalize();
    Vector3<float> newRight = x.Cross(newUp);
    newRight.Normalize();

    mCameraLocation = mCenterOfInterest - x * dist;
    Controller::setCameraAxes(mCameraNode, x, newUp, newRight, false, false);
    if (KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr)
        navigation->followCamera(x, newUp, newRight);
    // The caller's copies must follow, since translation and zoom use them in the same call.
    d = x;
    u = newUp;
    r = newRight;
    return true;
}

void KydArcballMode::pan(float horizontal, float vertical)
{
    const ox::oxCamera* camera = mCameraNode ? mCameraNode->getCamera() : nullptr;
    if (!camera || camera->GetDMin() == 0.0f)
        return;
    const float dist = (mCameraLocation - mCenterOfInterest).Length();
    // Scales the frustum extent from the near plane to the pivot's distance, so in perspective the
    // pivot follows the cursor. With extent 0.2, near 0.1, distance 10 and half a view of drag, dx
    // is 0.2 * 0.5 * 10 / 0.1 = 10.
    const float dx = (camera->GetRMax() - camera->GetRMin()) * horizontal * dist / camera->GetDMin();
    const float dy = (camera->GetUMax() - camera->GetUMin()) * vertical * dist / camera->GetDMin();
    // The scene follows the mouse: a drag to the right moves the camera left.
    const Vector3<float> t = mCameraNode->getLocalUVector() * dy - mCameraNode->getLocalRVector() * dx;
    mCameraLocation += t;
    mCenterOfInterest += t;
}

bool KydArcballMode::zoom(const MoveDelta& delta, const Vector3<float>& d, float sceneRadius)
{
    ox::oxCamera* camera = mCameraNode->editCamera(false, false);
    if (camera->isPerspective()) {
        float dist = (mCenterOfInterest - mCameraLocation).Length();
        // A channel 5 value of 15 divides the distance by 1.1; a channel 6 value takes precedence,
        // and 0.1 there multiplies it by 1.45.
        const float factor =
            delta[6] != 0.0f ? 1.0f + 4.5f * delta[6] : std::pow(1.1f, delta[5] / -15.0f);
        const float wanted = factor * dist;
        // Each limit blocks only steps that lead further out of range, so a camera already beyond
        // it can still come back.
        const bool tooFar = wanted > 10.0f * sceneRadius && wanted > dist;
        const bool tooClose = wanted < 0.1f * camera->GetDMin() && wanted < dist;
        if (!tooFar && !tooClose)
            dist = wanted;
        mCameraLocation = mCenterOfInterest - d * dist;
        Controller::setCameraLocation(mCameraNode, mCameraLocation, false, false);
        return true;
    }

    const float g = std::pow(1.1f, delta[5] / -30.0f);
    float rMin = camera->GetRMin() * g, rMax = camera->GetRMax() * g;
    float uMin = camera->GetUMin() * g, uMax = camera->GetUMax() * g;
    const float limit = 5.0f * sceneRadius;
    const float width = rMax - rMin, height = uMax - uMin;
    // With limit 100, an extent of 400 by 200 has aspect 2 and becomes 100 by 50, centred on the
    // view axis.
    if (width > limit || height > limit) {
        // The larger extent stops at the limit, the other keeps the aspect ratio.
        const float aspect = width / height;
        float a = limit / 2.0f, b = limit / 2.0f;
        if (width >= height)
            b = a / aspect;
        else
            a = b * aspect;
        rMin = -a, rMax = a, uMin = -b, uMax = b;
    }
    mCameraNode->editCamera(true, false)
        ->SetFrustum(rMin, rMax, uMin, uMax, camera->GetDMin(), camera->GetDMax());
    // The location is unchanged here, so setDeltaInputs must still write what orbit or pan left
    // pending.
    return false;
}

void KydArcballMode::setTargetCOIOnBackground(float depth)
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* view = gui ? gui->get3DView() : nullptr;
    KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    // A width or height of 1 would make the divisions by size - 1 below divide by zero.
    if (!view || !navigation || !mCameraNode || !mCameraNode->getCamera() || view->width() < 2 || view->height() < 2)
        return;
    const QPoint cursor = view->mapFromGlobal(QCursor::pos());
    if (!view->rect().contains(cursor))
        return;
    const float x = float(cursor.x()) / float(view->width() - 1);
    // Qt counts rows downwards while the ray takes y upwards: the top row gives 1, the bottom row
    // 0.
    const float y = 1.0f - float(cursor.y()) / float(view->height() - 1);
    Vector3<float> origin, direction;
    if (!mCameraNode->getCamera()->getPickRay(x, y, origin, direction))
        return;
    navigation->moveToCenterOfInterest(mCameraNode->getLocalTranslate() + direction * depth, 500, true);
}

} // namespace kyd
