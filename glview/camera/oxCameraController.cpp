/*
 * Turns recorded mouse and key input into camera movement, one step per update. eventFilter stores
 * the input in the shared State, and triggerOrStopUpdate tells the updater when movement begins or
 * ends. updateController then measures the elapsed time, lets updateFly or updateArcBall act on
 * the stored input, and steps an animated move while a lock is held. Rotations and arcball poses
 * are applied at once, while Fly's shifts are summed and applied near the end. The head and body
 * locks decide which part of the pose setFrame may write.
 */
#include "glview/camera/oxCameraController.h"

#include "glview/camera/detail/oxRecordedInput.h"
#include "glview/camera/oxGenericCameraController.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxCameraUpdater.h"

#include "platform/wm4/Wm4Quaternion.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

const Wm4::Vector3<float> kUnitZ(0.0f, 0.0f, 1.0f);

// Builds the quaternion, w first, for a turn of angle radians about axis, which must have unit
// length because it is not normalised here. A quarter turn about Z gives about (0.707, 0, 0,
// 0.707).
Wm4::Quaternion<float> turn(float angle, const Wm4::Vector3<float>& axis)
{
    const float s = std::sin(angle * 0.5f);
    return Wm4::Quaternion<float>(std::cos(angle * 0.5f), s * axis[0], s * axis[1], s * axis[2]);
}

// Exact comparison is enough: the translation starts as literal zeros and keeps them when no
// handler adds to it.
bool isZero(const Wm4::Vector3<float>& v)
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

} // namespace

struct oxCameraController::State {
    const QPaintDevice* paintDevice = nullptr;
    float defaultTranslationSpeed = 0.0f;
    float defaultRotationSpeed = 0.0f;
    detail::oxRecordedInput input;
    // Sum of wheel deltas not yet used. updateArcBall takes it and sets it back to zero.
    int wheel = 0;
    int64_t lastUpdateMs = 0;
    Clock clock = detail::monotonicClock();
    MovementBehaviour behaviour = Fly;
    Wm4::Vector3<float> centre{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> arcballAxis{0.0f, 0.0f, 1.0f};
    // Zero or less means not fixed: updateArcBall then measures the camera's present distance from
    // centre.
    float arcballDistance = 0.0f;
    QPropertyAnimation animation;
    bool followCameraDirection = false;
    // Gathers the changes made during an update, so that updateController marks the node dirty
    // once at its end.
    bool cameraDirty = false;
    // Asks updateArcBall to bring centre straight ahead first; the request stays pending while the
    // behaviour is Fly.
    bool recentreRequested = false;
    // While set, setFrame writes the orientation, and rotate and resetRoll do nothing.
    bool headLocked = false;
    // While set, setFrame writes the position, and updateController drops the translation summed
    // from input.
    bool bodyLocked = false;
    // True from the start report in triggerOrStopUpdate until its stop report, so that a start is
    // reported once per movement.
    bool updating = false;
    bool rollEnabled = true;
    bool allButtonsForArcball = false;
    bool rotateOnLeftClickInFly = true;
};

oxCameraController::oxCameraController(oxCameraUpdater* updater, const QPaintDevice* paintDevice,
                                       float translationSpeed, float rotationSpeed, bool followCameraDirection,
                                       MovementBehaviour behaviour, QObject* parent)
    : QObject(parent), mState(std::make_unique<State>())
{
    mState->paintDevice = paintDevice;
    // The defaults are kept apart from the current speeds, because pressing Plus and Minus
    // together goes back to them.
    mState->defaultTranslationSpeed = translationSpeed;
    mState->defaultRotationSpeed = rotationSpeed;
    mState->followCameraDirection = followCameraDirection;
    mState->behaviour = behaviour;
    setCameraUpdater(updater);
    setTranslationSpeed(translationSpeed);
    setRotationSpeed(rotationSpeed);
    connect(&mState->animation, &QPropertyAnimation::finished, this, &oxCameraController::moveToFinished);
}

oxCameraController::oxCameraController(QObject* parent) : QObject(parent), mState(std::make_unique<State>())
{
    setTranslationSpeed(0.0f);
    setRotationSpeed(0.0f);
}

oxCameraController::~oxCameraController()
{
    mState->animation.stop();
    // Names the base version, so that this class's override, which also changes the animation's
    // target, does not run here.
    oxCameraControllerInterface::setCameraNode(nullptr);
}

void oxCameraController::setClock(Clock clock)
{
    mState->clock = std::move(clock);
}

// Detaches the animation from its target before the node changes. With a null node it stays
// without a target, and moveTo then does not start it.
void oxCameraController::setCameraNode(oxCameraNode* node)
{
    mState->animation.setTargetObject(nullptr);
    mState->animation.setPropertyName(QByteArray());
    oxCameraControllerInterface::setCameraNode(node);
    if (!node)
        return;
    oxCameraFrame::Register();
    mState->animation.setTargetObject(this);
    // The animation writes the frame property, so its values arrive through setFrame and obey the
    // locks.
    mState->animation.setPropertyName("frame");
    node->setDirty(0, true, false);
    mState->cameraDirty = true;
}

void oxCameraController::setEnabled(bool enabled)
{
    if (enabled == isControllerEnabled())
        return;
    setControllerEnabled(enabled);
    // Runs for both directions of the change, so keys held before the switch do not carry on
    // moving the camera after it.
    stopCurrentMove();
}

// Stores the values for the next arcball update. The axis should have unit length, since turn uses
// it as given. A distance of zero or less leaves the distance to be measured from the camera.
void oxCameraController::setArcballParameters(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& axis,
                                              float distance)
{
    mState->centre = centre;
    mState->arcballAxis = axis;
    mState->arcballDistance = distance;
    mState->recentreRequested = true;
}

const Wm4::Vector3<float>& oxCameraController::getCOI() const
{
    return mState->centre;
}

void oxCameraController::setMovementBehaviour(MovementBehaviour behaviour)
{
    // Only the change into ArcBall recentres; setting ArcBall again leaves the camera where it is.
    if (behaviour == ArcBall && mState->behaviour != ArcBall)
        mState->recentreRequested = true;
    mState->behaviour = behaviour;
    // Wheel turns gathered during Fly are dropped here, as they would otherwise zoom the first
    // arcball step.
    clearEvents();
}

oxCameraController::MovementBehaviour oxCameraController::getMovementBehaviour() const
{
    return mState->behaviour;
}

void oxCameraController::followCameraDirection(bool follow)
{
    mState->followCameraDirection = follow;
}

void oxCameraController::useAllButtonsForArcball(bool all)
{
    mState->allButtonsForArcball = all;
}

void oxCameraController::enableCameraRotationOnMouseLeftClickForFly(bool enable)
{
    mState->rotateOnLeftClickInFly = enable;
}

void oxCameraController::setRollEnabled(bool enabled)
{
    mState->rollEnabled = enabled;
}

void oxCameraController::clearEvents()
{
    detail::oxRecordedInput& input = mState->input;
    mState->wheel = 0;
    input.buttons = 0;
    input.pressPoint = QPoint();
    input.currentPoint = QPoint();
    input.keys.clear();
}

// Forgets the held buttons, keys and modifiers. The locks and the animation are left alone, so
// this does not cancel a moveTo.
void oxCameraController::stopCurrentMove()
{
    detail::oxRecordedInput& input = mState->input;
    input.buttons = 0;
    input.modifiers = 0;
    input.currentPoint = QPoint();
    input.keys.clear();
    if (oxCameraUpdater* updater = getCameraUpdater())
        updater->setCameraMoving(false);
    triggerOrStopUpdate();
}

bool oxCameraController::isHeadLocked() const
{
    return mState->headLocked;
}

bool oxCameraController::isBodyLocked() const
{
    return mState->bodyLocked;
}

void oxCameraController::setHeadLocked(bool locked)
{
    mState->headLocked = locked;
    triggerOrStopUpdate();
}

void oxCameraController::setBodyLocked(bool locked)
{
    mState->bodyLocked = locked;
    triggerOrStopUpdate();
}

// Starts from the present pose and takes over the body lock, plus the head lock on request. With
// lockHead false only the position is animated, and the user can still turn the camera.
// updateController releases both locks at the end.
void oxCameraController::moveTo(const oxCameraFrame& target, int durationMs, bool lockHead)
{
    mState->bodyLocked = true;
    mState->headLocked = lockHead;
    const oxCameraFrame start = frame();
    QPropertyAnimation& animation = mState->animation;
    animation.stop();
    animation.setStartValue(start.toVariant());
    animation.setEndValue(target.toVariant());
    if (durationMs < 0) {
        const float speed = getTranslationSpeed();
        // Covering 100 units at 0.5 units per millisecond takes 200 ms. A change of orientation
        // alone has distance 0 and so takes no time, as does a speed of zero.
        const float distance = (target.mPosition - start.mPosition).Length();
        durationMs = speed > 0.0f ? int(distance / speed) : 0;
    }
    animation.setDuration(durationMs);
    animation.setCurrentTime(0);
    if (animation.targetObject())
        animation.start();
    triggerOrStopUpdate();
}

oxCameraFrame oxCameraController::frame() const
{
    const oxCameraNode* node = getCameraNode();
    if (!node || !node->getCamera())
        return oxCameraFrame();
    return oxCameraFrame(*node->getCamera());
}

// The locks act as a mask: position is written only with the body locked, axes only with the head
// locked. With neither lock the call changes nothing.
void oxCameraController::setFrame(const oxCameraFrame& frame)
{
    if (!getCameraNode())
        return;
    if (mState->bodyLocked) {
        applyLocation(frame.mPosition, false);
        mState->cameraDirty = true;
    }
    if (mState->headLocked) {
        Wm4::Vector3<float> direction, up, right;
        frame.getCamVectors(direction, up, right);
        applyAxes(direction, up, right, false);
        mState->cameraDirty = true;
    }
}

// Goes through the updater when there is one, and otherwise writes to the node directly, so the
// controller also works without an updater. applyAxes does the same.
void oxCameraController::applyLocation(const Wm4::Vector3<float>& position, bool local)
{
    if (oxCameraUpdater* updater = getCameraUpdater())
        updater->setCameraLocation(getCameraNode(), position, local);
    else
        oxGenericCameraController::setCameraLocation(getCameraNode(), position, local, false);
}

void oxCameraController::applyAxes(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                                   const Wm4::Vector3<float>& right, bool local)
{
    if (oxCameraUpdater* updater = getCameraUpdater())
        updater->setCameraAxes(getCameraNode(), direction, up, right, local);
    else
        oxGenericCameraController::setCameraAxes(getCameraNode(), direction, up, right, local, false);
}

float oxCameraController::getMouseStep(int pixels) const
{
    return detail::mouseStep(mState->paintDevice, pixels);
}

// Turns all three local axes by the same quaternion, which keeps the angles between them. Does
// nothing while an animated move owns the orientation.
void oxCameraController::rotate(float angle, const Wm4::Vector3<float>& axis)
{
    oxCameraNode* node = getCameraNode();
    if (mState->headLocked || !node)
        return;
    const Wm4::Quaternion<float> q = turn(angle, axis);
    applyAxes(q.Rotate(node->getLocalDVector()), q.Rotate(node->getLocalUVector()), q.Rotate(node->getLocalRVector()),
              true);
    mState->cameraDirty = true;
}

namespace {

// Without follow the move stays in the horizontal plane (a vertical axis
// gives no move at all).
void moveAlong(Wm4::Vector3<float> axis, float step, bool follow, Wm4::Vector3<float>& translation)
{
    // Normalising after dropping Z keeps the speed independent of the pitch: the axis (0.6, 0,
    // -0.8) becomes (1, 0, 0), so a step of 2 still covers 2 units instead of 1.2.
    if (!follow) {
        axis[2] = 0.0f;
        axis.Normalize();
    }
    translation += axis * step;
}

} // namespace

// Needs a camera node, as strafe does. updateController checks for it before calling updateFly.
void oxCameraController::forward(float step, bool follow, Wm4::Vector3<float>& translation)
{
    moveAlong(getCameraNode()->getLocalDVector(), step, follow, translation);
}

void oxCameraController::strafe(float step, bool follow, Wm4::Vector3<float>& translation)
{
    moveAlong(getCameraNode()->getLocalRVector(), step, follow, translation);
}

// Offsets of up to 10 pixels either way are a dead zone, so a slightly shaky click does not turn
// the view: 10 does nothing, 11 rotates.
void oxCameraController::mouseRotate(int pixels, long dt, float factor, const Wm4::Vector3<float>& axis)
{
    if (std::abs(pixels) <= 10)
        return;
    rotate(getRotationSpeed() * float(dt) * getMouseStep(pixels) * factor, axis);
}

// Levels the view by taking right as the direction crossed with world Z, which has no Z part. A
// direction of (0, 1, 0) gives a right of (1, 0, 0).
void oxCameraController::resetRoll()
{
    oxCameraNode* node = getCameraNode();
    if (mState->headLocked || !node)
        return;
    const Wm4::Vector3<float> d = node->getLocalDVector();
    // The plain cross product: the caller's direction keeps its length.
    const Wm4::Vector3<float> right(d[1] * kUnitZ[2] - d[2] * kUnitZ[1], d[2] * kUnitZ[0] - d[0] * kUnitZ[2],
                                    d[0] * kUnitZ[1] - d[1] * kUnitZ[0]);
    applyAxes(d, kUnitZ, right, true);
    mState->cameraDirty = true;
}

// Must run after every change to the locks, buttons or keys that should start or end movement. Any
// lock, held button or held key counts as moving; the stop is reported only when none is left.
void oxCameraController::triggerOrStopUpdate()
{
    const detail::oxRecordedInput& input = mState->input;
    oxCameraUpdater* updater = getCameraUpdater();
    if (mState->bodyLocked || mState->headLocked || input.buttons != 0 || !input.keys.empty()) {
        if (!mState->updating) {
            // Restarts the time base on the change from still to moving, so the first step does
            // not count the time since a long past update. Doing it on later calls would lose time
            // in the middle of a movement.
            mState->lastUpdateMs = mState->clock();
            if (updater)
                updater->setCameraMoving(true);
            mState->updating = true;
        }
        return;
    }
    if (updater)
        updater->setCameraMoving(false);
    mState->updating = false;
}

// Order matters here: input is handled first, then the animated frame is written over the locked
// parts, and then Fly's translation is added if the body is free.
void oxCameraController::updateController(oxGenericRenderingContext*)
{
    oxCameraNode* node = getCameraNode();
    if (!isControllerEnabled() || !node)
        return;
    const int64_t now = mState->clock();
    const int dt = detail::cappedElapsedMs(now, mState->lastUpdateMs);
    // Alt slows movement from input to a quarter; the animated move below ignores it.
    const float factor = mState->input.hasModifier(Qt::AltModifier) ? 0.25f : 1.0f;
    Wm4::Vector3<float> translation(0.0f, 0.0f, 0.0f);
    if (mState->behaviour == Fly)
        updateFly(dt, factor, translation);
    else if (mState->behaviour == ArcBall)
        updateArcBall(dt, factor, translation);

    QPropertyAnimation& animation = mState->animation;
    // Read after the handlers, because updateArcBall may just have begun a recentring move that
    // locks the body.
    const bool locked = mState->bodyLocked || mState->headLocked;
    if (locked) {
        // Qt limits the current time to the duration, so the end test below is met even when dt
        // overshoots.
        animation.setCurrentTime(animation.currentTime() + dt);
        const QVariant value = animation.currentValue();
        if (value.canConvert<oxCameraFrame>())
            setFrame(value.value<oxCameraFrame>());
    }
    // updateArcBall leaves the translation at zero because it places the camera itself, so this
    // step serves Fly.
    if (!mState->bodyLocked && !isZero(translation)) {
        applyLocation(node->getLocalTranslate() + translation, true);
        mState->cameraDirty = true;
    }
    mState->lastUpdateMs = now;
    if (locked && animation.currentTime() >= animation.duration()) {
        // Both locks are off before the signal goes out, so a slot that starts another moveTo does
        // not have its new locks cleared here. Input still held keeps the camera reported as
        // moving.
        mState->headLocked = false;
        triggerOrStopUpdate();
        mState->bodyLocked = false;
        triggerOrStopUpdate();
        emit lockedMoveFinished();
    }
    if (mState->cameraDirty) {
        node->setDirty(0, true, false);
        mState->cameraDirty = false;
    }
}

// Rotations take effect at once through rotate, while shifts are added to translation for the
// caller to apply. Held keys and a mouse drag work together within one update.
void oxCameraController::updateFly(long dt, float factor, Wm4::Vector3<float>& translation)
{
    oxCameraNode* node = getCameraNode();
    const detail::oxRecordedInput& input = mState->input;
    // At 0.01 units per millisecond, 16 ms with Alt held gives 0.01 * 16 * 0.25 = 0.04 units.
    const float step = getTranslationSpeed() * float(dt) * factor;
    const float angle = getRotationSpeed() * float(dt) * factor;
    const bool ctrl = input.hasModifier(Qt::ControlModifier);
    const bool roll = input.hasModifier(Qt::ShiftModifier) && mState->rollEnabled;
    const bool follow = mState->followCameraDirection;
    // A copy: rotating never changes the keys, but the set must not be walked
    // while a handler could edit it.
    const std::set<int> keys = input.keys;
    // Each held key adds its own step, so Up with Right moves diagonally, and Up with Down cancel
    // out. Ctrl is tested before Shift and wins when both are held.
    for (int key : keys) {
        switch (key) {
        case Qt::Key_Left:
            if (ctrl)
                rotate(angle, node->getLocalUVector());
            else if (roll)
                rotate(-angle, node->getLocalUVector());
            else
                strafe(-step, follow, translation);
            break;
        case Qt::Key_Up:
            if (ctrl)
                rotate(angle, node->getLocalRVector());
            else
                forward(step, follow, translation);
            break;
        case Qt::Key_Right:
            if (ctrl)
                rotate(-angle, node->getLocalUVector());
            else if (roll)
                rotate(angle, node->getLocalUVector());
            else
                strafe(step, follow, translation);
            break;
        case Qt::Key_Down:
            if (ctrl)
                rotate(-angle, node->getLocalRVector());
            else
                forward(-step, follow, translation);
            break;
        case Qt::Key_PageUp:
            // Climbs along world Z whatever the camera's tilt and the follow setting.
            translation += kUnitZ * step;
            break;
        case Qt::Key_PageDown:
            translation += kUnitZ * -step;
            break;
        default:
            break;
        }
    }
    if (input.buttons == 0)
        return;
    // The offset from the press point acts as a joystick while held.
    const int a = input.pressPoint.x() - input.currentPoint.x();
    // Qt's y grows downwards, so b is positive when the pointer is above the press point.
    const int b = input.pressPoint.y() - input.currentPoint.y();
    const bool left = input.holdsButton(Qt::LeftButton);
    const bool right = input.holdsButton(Qt::RightButton);
    if (left) {
        // With left-click rotation switched off, the left button rotates only while the right one
        // is held too.
        if (!mState->rotateOnLeftClickInFly && !right)
            return;
        if (roll) {
            mouseRotate(-a, dt, factor, node->getLocalDVector());
        } else {
            // Yaw uses world Z and not the camera's up vector, so turning sideways while looking
            // up or down does not tilt the horizon.
            mouseRotate(a, dt, factor, kUnitZ);
            mouseRotate(b, dt, factor, node->getLocalRVector());
        }
        return;
    }
    strafe(-(getTranslationSpeed() * float(dt) * getMouseStep(a) * factor), follow, translation);
    const float s = getTranslationSpeed() * float(dt) * getMouseStep(b) * factor;
    // Ctrl keeps the right-button move in the horizontal plane even when following the camera
    // direction. Other buttons move along the camera's own up vector.
    if (right)
        forward(s, ctrl ? false : follow, translation);
    else
        translation += node->getLocalUVector() * s;
}

// Keeps the camera at a distance from centre, looking at it. Input is reduced to one rotation and
// one change of distance, from which the whole pose is computed and applied directly.
void oxCameraController::updateArcBall(long dt, float factor, Wm4::Vector3<float>& translation)
{
    oxCameraNode* node = getCameraNode();
    const oxCamera* camera = node->getCamera();
    if (!camera)
        return;
    detail::oxRecordedInput& input = mState->input;
    const Wm4::Vector3<float> location = camera->GetLocation();
    const Wm4::Vector3<float> d = camera->GetDVector();
    const Wm4::Vector3<float> u = camera->GetUVector();
    const Wm4::Vector3<float> r = camera->GetRVector();
    const float distance =
        mState->arcballDistance > 0.0f ? mState->arcballDistance : (location - mState->centre).Length();
    translation = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);

    if (mState->recentreRequested) {
        oxCameraFrame target = frame();
        // Keeps the orientation and shifts the camera until centre lies straight ahead: with
        // centre at the origin, d = (0, 1, 0) and distance 5, the target is (0, -5, 0). Other
        // input waits for a later update.
        target.mPosition = mState->centre - d * distance;
        moveTo(target, 500, false);
        mState->recentreRequested = false;
        return;
    }

    const float angle = getRotationSpeed() * float(dt) * factor;
    const float step = getTranslationSpeed() * float(dt) * factor;
    Wm4::Quaternion<float> rotation = Wm4::Quaternion<float>::IDENTITY;
    float change = 0.0f;
    bool moving = false;
    // Of the arrows, the highest key code held decides.
    for (int key : input.keys) {
        switch (key) {
        case Qt::Key_Left:
            rotation = turn(-angle, mState->arcballAxis);
            moving = true;
            break;
        case Qt::Key_Up:
            rotation = turn(-angle, r);
            moving = true;
            break;
        case Qt::Key_Right:
            rotation = turn(angle, mState->arcballAxis);
            moving = true;
            break;
        case Qt::Key_Down:
            rotation = turn(angle, r);
            moving = true;
            break;
        case Qt::Key_PageUp:
            // A larger distance moves the camera away from centre. This assignment is separate
            // from the rotation, so paging and orbiting combine.
            change = step;
            moving = true;
            break;
        case Qt::Key_PageDown:
            change = -step;
            moving = true;
            break;
        default:
            break;
        }
    }
    if (mState->wheel != 0) {
        // The wheel is a finished amount, not a held state, so neither dt nor Alt scales it. A
        // delta of 120 at speed 0.01 brings the camera 1.2 units closer.
        change -= float(mState->wheel) * getTranslationSpeed();
        mState->wheel = 0;
        moving = true;
    }
    const bool left = input.holdsButton(Qt::LeftButton);
    const bool right = input.holdsButton(Qt::RightButton);
    if (input.buttons != 0 && (mState->allButtonsForArcball ? (left || right) : left)) {
        const int a = input.pressPoint.x() - input.currentPoint.x();
        const int b = input.pressPoint.y() - input.currentPoint.y();
        const float base = getRotationSpeed() * float(dt) * factor;
        const bool roll = input.hasModifier(Qt::ShiftModifier) && mState->rollEnabled;
        const float gain = roll ? 65.0f : 85.0f;
        const Wm4::Quaternion<float> q1 = turn(base * getMouseStep(a) * gain, mState->arcballAxis);
        const Wm4::Quaternion<float> q2 = turn(base * getMouseStep(b) * gain, roll ? d : r);
        // The tilt or roll q2 acts first, then the turn about the arcball axis. The product
        // replaces a rotation set by the arrow keys.
        rotation = q1 * q2;
        // Moves the reference point along, so each update turns only by the latest pointer
        // movement and the orbit rests when the pointer does. In Fly the press point stays fixed.
        input.pressPoint = input.currentPoint;
        moving = true;
    }
    if (!moving)
        return;
    // Stops at centre instead of passing through to the other side: distance 3 with a change of -5
    // gives 0.
    const float kept = std::max(0.0f, distance + change);
    const Wm4::Vector3<float> newD = rotation.Rotate(d);
    applyAxes(newD, rotation.Rotate(u), rotation.Rotate(r), false);
    // Uses the same newD as the axes, which is what keeps centre straight ahead after the turn.
    applyLocation(mState->centre - newD * kept, false);
    mState->cameraDirty = true;
    // Remembered for the next update, which measures the distance again only if this is zero.
    mState->arcballDistance = kept;
}

// Returns false on every path, so the watched object still receives its events. Apart from speed
// changes and resetRoll, it only records input for updateController.
bool oxCameraController::eventFilter(QObject*, QEvent* event)
{
    if (!isControllerEnabled())
        return false;
    detail::oxRecordedInput& input = mState->input;
    using Change = detail::oxRecordedInput::MouseChange;
    const Change change = input.recordMouse(*event);
    // A press alone starts nothing: the first move with a button held does.
    if (change == Change::Released || change == Change::Moved)
        triggerOrStopUpdate();
    switch (event->type()) {
    case QEvent::Wheel:
        mState->wheel += static_cast<QWheelEvent*>(event)->angleDelta().y();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Skipping repeats makes one long press of Plus double the speed once, not over and over.
        if (input.isRepeatWhileHeld(*key))
            break;
        input.modifiers |= int(key->modifiers());
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Minus: {
            const bool plus = key->key() == Qt::Key_Plus;
            const int opposite = plus ? Qt::Key_Minus : Qt::Key_Plus;
            // With a default of 1, three presses of Plus give 8; pressing Minus while the last
            // Plus is still down returns to 1 instead of halving to 4. Ctrl selects the rotation
            // speed.
            if (input.holds(opposite)) {
                // The pair resets the speed to its default.
                input.keys.erase(opposite);
                if (ctrl)
                    setRotationSpeed(mState->defaultRotationSpeed);
                else
                    setTranslationSpeed(mState->defaultTranslationSpeed);
                triggerOrStopUpdate();
                break;
            }
            const float factor = plus ? 2.0f : 0.5f;
            if (ctrl)
                setRotationSpeed(getRotationSpeed() * factor);
            else
                setTranslationSpeed(getTranslationSpeed() * factor);
            // Recorded so that the opposite key can find it. The update handlers ignore it, though
            // it counts as held input.
            input.keys.insert(key->key());
            triggerOrStopUpdate();
            break;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            input.keys.insert(key->key());
            triggerOrStopUpdate();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // When this reports true the new arrow is not recorded either, so the pair levels the
            // camera instead of moving it.
            if (input.dropsOppositeArrow(*key)) {
                resetRoll();
            } else {
                input.keys.insert(key->key());
            }
            triggerOrStopUpdate();
            break;
        default:
            // Other keys are not stored, but their modifiers were merged above and affect the next
            // update.
            triggerOrStopUpdate();
            break;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (input.isRepeatWhileHeld(*key))
            break;
        input.releaseKey(*key);
        triggerOrStopUpdate();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace ox
