/*
 * Connects a generic camera controller to the 3D view and switches navigation modes and
 * projections on the engine's camera. The device of the active couple is installed as an event
 * filter on the view's event target, and setCurrentCouple moves that filter whenever the couple
 * changes. The recorded couple name, not the active couple, defines the navigation mode, which
 * lets walk-through stay selected while no couple is active between right-button presses.
 * Projection changes go through refitCameraFrustum, whose returned location must then be applied
 * to the camera node. initializeNavigationManager has to run before modes, couples or listeners
 * have an effect.
 */
#include "kernel/navigation/KydNavigationManager.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydArcballDevice.h"
#include "kernel/navigation/KydArcballMode.h"
#include "kernel/navigation/KydLaserSightDevice.h"
#include "kernel/navigation/KydLaserSightMode.h"
#include "kernel/overlays/KydGraphicsOrientation.h"
#include "kernel/overlays/ReferenceGraphicFrame.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/camera/oxGenericCameraController.h"
#include "glview/view/ox3DViewInterface.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QWidget>

#include <cmath>

using Wm4::Vector3;

namespace kyd {

namespace {

const std::string kArcBall = "ArcBall";
const std::string kLaserSight = "LaserSight";
// No couple is registered under this name, so selecting it leaves navigation without a device but
// still records the mode.
const std::string kNone = "None";

} // namespace

KydNavigationManager::KydNavigationManager(oxDMIApplication* application, QGraphicsScene* scene,
                                           float translationSpeed, float rotationSpeed)
    : mApplication(application), mOrientation(std::make_unique<KydGraphicsOrientation>(scene, application)),
      mScene(scene), mTranslationSpeed(translationSpeed), mRotationSpeed(rotationSpeed)
{
    if (oxDMManager* model = application ? application->getDMManager() : nullptr)
        connect(model, &oxDMManager::upAxeChanged, this, &KydNavigationManager::onReferenceAxisUpdated);
    connect(&mTargetTimer, &QTimer::timeout, this, &KydNavigationManager::hideTargetCOI);
    // Single shot, so each start hides the marker once, 3.5 s later.
    mTargetTimer.setSingleShot(true);
    mTargetTimer.setInterval(3500);
}

// The controller is declared before the devices and modes and therefore destroyed after them. Both
// couples must be unregistered here, or it would hold pointers to deleted objects in the meantime.
// The engine lets go of the controller and of the manager first.
KydNavigationManager::~KydNavigationManager()
{
    mReferenceFrame.reset();
    if (ox::oxEngineInterface* current = engine()) {
        if (mCameraController)
            current->removeController(mCameraController.get());
        current->removeController(this);
    }
    if (mCameraController) {
        // The filter has to come off while the couple is still current, because the device is
        // found through it.
        if (QObject* target = eventTarget())
            if (auto* device = dynamic_cast<QObject*>(mCameraController->getCurrentDevice()))
                target->removeEventFilter(device);
        // The controller keeps pointers to the couple until it goes.
        mCameraController->setCurrentCouple(std::string());
        mCameraController->unregisterCouple(kArcBall);
        mCameraController->unregisterCouple(kLaserSight);
    }
}

ox::oxEngineInterface* KydNavigationManager::engine() const
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    return renderer ? renderer->getEngine() : nullptr;
}

ox::oxCameraNode* KydNavigationManager::cameraNode() const
{
    ox::oxEngineInterface* current = engine();
    return current ? current->getCameraNode() : nullptr;
}

Vector3<float> KydNavigationManager::upAxis() const
{
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    return model ? model->getReferenceAxe() : Vector3<float>::UNIT_Z;
}

// Zero without a renderer or model root, in which case the switch to orthographic does not back
// the camera off.
float KydNavigationManager::modelRadius() const
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr;
    return root ? root->getWorldBound().getRadius() : 0.0f;
}

// The handler arrives as a void pointer, so it must have been a QObject pointer when it was
// converted to one; a pointer to another base of the object would make the cast invalid.
QObject* KydNavigationManager::eventTarget() const
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* view = gui ? gui->get3DView() : nullptr;
    // A view of the engine names the object that receives what no overlay item took.
    if (auto* engineView = dynamic_cast<ox::ox3DViewInterface*>(view))
        if (void* handler = engineView->getBackgroundEventHandler())
            return static_cast<QObject*>(handler);
    return view;
}

void KydNavigationManager::initializeNavigationManager()
{
    ox::oxEngineInterface* current = engine();
    mCameraController = std::make_unique<ox::oxGenericCameraController>();
    // Without an engine the controller starts with a null camera node.
    mCameraController->setCameraNode(current ? current->getCameraNode() : nullptr);
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    mLaserSightDevice = std::make_unique<KydLaserSightDevice>(mApplication);
    mLaserSightMode = std::make_unique<KydLaserSightMode>(mApplication, gui ? gui->get3DGraphicsView() : nullptr);
    mCameraController->registerCouple(kLaserSight, mLaserSightDevice.get(), mLaserSightMode.get(),
                                      ox::oxGenericCameraController::Translator());
    mArcballDevice = std::make_unique<KydArcballDevice>(mApplication, nullptr);
    mArcballMode = std::make_unique<KydArcballMode>(mApplication);
    mCameraController->registerCouple(kArcBall, mArcballDevice.get(), mArcballMode.get(),
                                      ox::oxGenericCameraController::Translator());
    // Possible only after registration, as the controller looks the couple up by name. It also
    // installs the arcball device as event filter.
    setCurrentCouple(kArcBall);
    mReferenceFrame = std::make_unique<ReferenceGraphicFrame>(mScene, mApplication);
}

void KydNavigationManager::onResize(int width, int height)
{
    if (!mOrientation)
        return;
    // Offsets from the bottom-right corner: an 800 x 600 view puts the cube at (710, 509).
    mOrientation->setPosition(QPoint(width - 90, height - 91));
}

// Called by KydLaserSightMode::rotate after each turn, so the cube shows the same orientation as
// the view.
void KydNavigationManager::followCamera(const Vector3<float>& direction, const Vector3<float>& up,
                                        const Vector3<float>& right)
{
    if (mOrientation)
        mOrientation->setCameraOrientation(direction, up, right);
}

void KydNavigationManager::setCurrentCouple(const std::string& name)
{
    if (!mCameraController)
        return;
    // The old device's filter is removed before the switch, since getCurrentDevice() names another
    // device, or none, afterwards. Leaving it installed would let two devices see the same events.
    QObject* target = eventTarget();
    if (target)
        if (auto* device = dynamic_cast<QObject*>(mCameraController->getCurrentDevice()))
            target->removeEventFilter(device);
    if (mCameraController->setCurrentCouple(name) && target)
        if (auto* device = dynamic_cast<QObject*>(mCameraController->getCurrentDevice()))
            target->installEventFilter(device);
    // An empty name suspends navigation without changing the mode that getNavigationMode reports.
    if (!name.empty())
        mCurrentCoupleName = name;
}

// Reports LaserSight even between right-button presses, when no couple is active. Before
// initialization the name is empty and the result is UnknownNavigation.
KydNavigationManager::NavigationMode KydNavigationManager::getNavigationMode() const
{
    if (mCurrentCoupleName == kArcBall)
        return ArcBall;
    if (mCurrentCoupleName == kLaserSight)
        return LaserSight;
    if (mCurrentCoupleName == kNone)
        return NoNavigation;
    return UnknownNavigation;
}

void KydNavigationManager::setNavigationMode(NavigationMode mode, bool turnToCentreOfInterest)
{
    if (!mCameraController)
        return;
    // UnknownNavigation maps to the empty name: the active couple is dropped, yet the recorded
    // mode stays.
    const std::string wanted = mode == LaserSight ? kLaserSight
                               : mode == ArcBall  ? kArcBall
                               : mode == NoNavigation ? kNone
                                                  : std::string();
    // Asking for the current mode again does nothing, not even the turn to the centre of interest.
    if (wanted == mCurrentCoupleName)
        return;
    setCurrentCouple(std::string());
    const Vector3<float> position = getCameraPosition();
    if (mode == LaserSight) {
        // Walk-through engages only while the right button is held.
        mCurrentCoupleName = kLaserSight;
        return;
    }
    setCurrentCouple(wanted);
    // The camera keeps its position and turns to the centre of interest within 500 ms.
    if (mode == ArcBall && turnToCentreOfInterest && mArcballMode)
        moveToFrame(position, mArcballMode->getTargetCOI(), 500);
}

// The camera controller handles input and the manager advances animated moves, so both are
// switched together.
void KydNavigationManager::setNavigationEnabled(bool enabled)
{
    if (mCameraController)
        mCameraController->setControllerEnabled(enabled);
    setControllerEnabled(enabled);
}

void KydNavigationManager::mousePressEvent(QMouseEvent* event)
{
    if (!mCameraController || !event || getNavigationMode() != LaserSight || event->button() != Qt::RightButton)
        return;
    setCurrentCouple(kLaserSight);
    // This press arrived before the filter was installed, so the device would miss it and have no
    // press position. It is passed on by hand, with no watched object.
    if (auto* device = dynamic_cast<QObject*>(mCameraController->getCurrentDevice()))
        device->eventFilter(nullptr, event);
}

void KydNavigationManager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mCameraController || !event || getNavigationMode() != LaserSight || event->button() != Qt::RightButton)
        return;
    // Only the couple is dropped; the recorded name stays LaserSight, so the next right press
    // engages it again.
    setCurrentCouple(std::string());
}

bool KydNavigationManager::isOrthographicProjection() const
{
    const ox::oxCameraNode* node = cameraNode();
    return node && node->getCamera() && !node->getCamera()->isPerspective();
}

// Does nothing without a camera or when the projection already matches. The signal comes last,
// when listeners can already read the new frustum and location.
void KydNavigationManager::setOrthographicProjection(bool orthographic)
{
    ox::oxCameraNode* node = cameraNode();
    if (!node || !node->getCamera() || orthographic == !node->getCamera()->isPerspective())
        return;
    // The camera reads the node's frame only when the scene is updated; input may have moved the node since.
    node->UpdateWorldData();
    const Vector3<float> location = refitCameraFrustum(node->editCamera(true, false), orthographic);
    ox::oxGenericCameraController::setCameraLocation(node, location, false, false);
    node->setDirty(ox::SF_CAMERA_NODE, true, false);
    emit cameraProjectionChanged(orthographic);
}

Vector3<float> KydNavigationManager::refitCameraFrustum(ox::oxCamera* camera, bool toOrthographic)
{
    if (!camera)
        return Vector3<float>::ZERO;
    // Location and direction come from the camera, not the node, so the caller has to bring the
    // node's world data up to date first.
    const Vector3<float> location = camera->GetLocation();
    const Vector3<float> direction = camera->GetDVector();
    float rMin, rMax, uMin, uMax, near, far;
    camera->GetFrustum(rMin, rMax, uMin, uMax, near, far);
    camera->setPerspective(!toOrthographic);

    // Degrees times PI / 360 is half the angle in radians: the default 27 gives tan(13.5 degrees),
    // about 0.24.
    const float t = std::tan(mPerspectiveFov * Wm4::Math<float>::PI / 360.0f);
    // Depth is measured along the view direction, so a centre of interest off to the side does not
    // lengthen it.
    const float depth = std::fabs((getTargetCoi() - location).Dot(direction));
    const float aspect = (rMax - rMin) / (uMax - uMin);
    if (toOrthographic) {
        // Half the height a perspective camera shows at that depth: about 24 for a depth of 100.
        const float h = t * depth;
        camera->SetFrustum(-h * aspect, h * aspect, -h, h, near, far);
        // Backing off keeps the whole model in front of the near plane.
        return location - direction * (2.0f * modelRadius());
    }
    camera->SetFrustum(mPerspectiveFov, aspect, near, far);
    // uMax / t is the distance at which the perspective view shows the same height. Continuing the
    // example with a model radius of 20, the camera had backed off by 40 to a depth of 140; 24 /
    // 0.24 is 100, so it advances 40 and is back where it started.
    return location + direction * (depth - uMax / t);
}

void KydNavigationManager::setCameraFrustum(float rightMin, float rightMax, float upMin, float upMax, float near,
                                            float far, bool perspective)
{
    ox::oxCameraNode* node = cameraNode();
    if (!node || !node->getCamera())
        return;
    ox::oxCamera* camera = node->editCamera(true, false);
    if (!perspective)
        camera->SetFrustum(rightMin, rightMax, upMin, upMax, near, far);
    if (camera->isPerspective() != perspective) {
        camera->setPerspective(perspective);
        // The signal carries the orthographic flag, hence the negation, and is sent only when the
        // projection really changes.
        emit cameraProjectionChanged(!perspective);
    }
}

// Without a camera the arguments keep their values, so callers should initialize them.
void KydNavigationManager::getCameraFrustum(float& rightMin, float& rightMax, float& upMin, float& upMax,
                                            float& near, float& far, bool& perspective)
{
    const ox::oxCameraNode* node = cameraNode();
    if (!node || !node->getCamera())
        return;
    node->getCamera()->GetFrustum(rightMin, rightMax, upMin, upMax, near, far);
    perspective = node->getCamera()->isPerspective();
}

void KydNavigationManager::setPerspectiveFOV(float degrees)
{
    // Stored even when the camera is orthographic, because refitCameraFrustum reads it at the next
    // switch.
    mPerspectiveFov = degrees;
    resetPerspectiveFOV();
}

void KydNavigationManager::resetPerspectiveFOV()
{
    ox::oxCameraNode* node = cameraNode();
    if (!node || !node->getCamera() || !node->getCamera()->isPerspective())
        return;
    // The angle read here is discarded; aspect, near and far are kept. When the camera returns
    // false its frustum stays as it is.
    float fov, aspect, near, far;
    if (!node->getCamera()->GetFrustum(fov, aspect, near, far))
        return;
    node->editCamera(true, false)->SetFrustum(mPerspectiveFov, aspect, near, far);
}

// Gives the node's local axes, which already include input that has not yet reached the camera.
// Without a node the arguments are left untouched.
void KydNavigationManager::getCameraFrame(Vector3<float>& direction, Vector3<float>& up, Vector3<float>& right) const
{
    const ox::oxCameraNode* node = cameraNode();
    if (!node)
        return;
    direction = node->getLocalDVector();
    up = node->getLocalUVector();
    right = node->getLocalRVector();
}

Vector3<float> KydNavigationManager::getCameraPosition()
{
    const ox::oxCameraNode* node = cameraNode();
    return node ? node->getLocalTranslate() : Vector3<float>::ZERO;
}

// Requires an engine, a camera node and a camera; unlike getCameraPosition it has no fallback
// value.
const Wm4::Matrix4<float>& KydNavigationManager::getViewInverse() const
{
    OX_ASSERT(cameraNode() && cameraNode()->getCamera());
    return cameraNode()->getCamera()->getViewInverse();
}

const Vector3<float>& KydNavigationManager::getTargetCoi() const
{
    // Static because the function returns a reference, which must stay valid when there is no
    // arcball mode yet.
    static const Vector3<float> origin = Vector3<float>::ZERO;
    return mArcballMode ? mArcballMode->getTargetCOI() : origin;
}

// Before initialization there is no controller and the listener is silently dropped, so install it
// afterwards.
void KydNavigationManager::installMovementListener(ox::oxCameraMovementListener* listener)
{
    if (mCameraController)
        mCameraController->installMovementListener(listener);
}

void KydNavigationManager::removeMovementListener(ox::oxCameraMovementListener* listener)
{
    if (mCameraController)
        mCameraController->removeMovementListener(listener);
}

} // namespace kyd
