/*
 * Turns held keys and mouse drags into motion of one scene node. eventFilter only records what is
 * held; updateController then scales that state by the elapsed time, so the speed depends neither
 * on the frame rate nor on key repeat. updateControlled adds up the key translation for its
 * caller, but applies a mouse turn to the node directly.
 */
#include "glview/camera/oxSpatialController.h"

#include "glview/camera/detail/oxRecordedInput.h"

#include "scenegraph/nodes/oxSpatial.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Quaternion.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <cmath>

namespace ox {

struct oxSpatialController::State {
    float translationSpeed = 0.0f;
    float rotationSpeed = 0.0f;
    detail::oxRecordedInput input;
    int64_t lastUpdateMs = 0;
    Clock clock = detail::monotonicClock();
    const QPaintDevice* paintDevice = nullptr;
    oxSpatial* controlled = nullptr;
};

oxSpatialController::oxSpatialController(const QPaintDevice* paintDevice, float translationSpeed,
                                         float rotationSpeed, QObject* parent)
    : QObject(parent), mState(std::make_unique<State>())
{
    mState->paintDevice = paintDevice;
    // Speeds are kept per millisecond to match the elapsed times: 500 units per second become 0.5,
    // which moves 8 units in a 16 ms frame, or 2 with Alt held.
    mState->translationSpeed = translationSpeed / 1000.0f;
    mState->rotationSpeed = rotationSpeed / 1000.0f;
}

oxSpatialController::oxSpatialController(QObject* parent) : QObject(parent), mState(std::make_unique<State>()) {}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
oxSpatialController::~oxSpatialController() = default;

void oxSpatialController::setClock(Clock clock)
{
    mState->clock = std::move(clock);
}

void oxSpatialController::setControlledSpatial(oxSpatial* spatial)
{
    mState->controlled = spatial;
}

bool oxSpatialController::eventFilter(QObject*, QEvent* event)
{
    if (!isControllerEnabled())
        return false;
    detail::oxRecordedInput& input = mState->input;
    input.recordMouse(*event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat of a held key brings nothing new, as the key already counts in each update
        // until its release.
        if (input.isRepeatWhileHeld(*key))
            break;
        input.modifiers |= int(key->modifiers());
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            input.keys.insert(key->key());
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (!input.dropsOppositeArrow(*key))
                input.keys.insert(key->key());
            break;
        default:
            break;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!input.isRepeatWhileHeld(*key))
            input.releaseKey(*key);
        break;
    }
    default:
        break;
    }
    // False in every case, so the watched object still receives each event.
    return false;
}

void oxSpatialController::updateController(oxGenericRenderingContext*)
{
    oxSpatial* spatial = mState->controlled;
    // Returning here leaves lastUpdateMs as it was, so the next active update measures the whole
    // pause; cappedElapsedMs takes that span.
    if (!isControllerEnabled() || !spatial)
        return;
    const int64_t now = mState->clock();
    const int dt = detail::cappedElapsedMs(now, mState->lastUpdateMs);
    const float factor = mState->input.hasModifier(Qt::AltModifier) ? 0.25f : 1.0f;
    Wm4::Vector3<float> translation(0.0f, 0.0f, 0.0f);
    updateControlled(dt, factor, translation);
    // Opposite keys held together, such as Up and Down, cancel to zero, and the node's transform
    // is then not edited.
    if (translation[0] != 0.0f || translation[1] != 0.0f || translation[2] != 0.0f) {
        // Read after updateControlled, which may just have turned the node; only the translation
        // is replaced, so that turn is kept.
        const Wm4::Vector3<float> moved = spatial->getLocalTransform().GetTranslate() + translation;
        spatial->editLocalTransform(true).SetTranslate(moved);
    }
    mState->lastUpdateMs = now;
}

void oxSpatialController::updateControlled(long dt, float factor, Wm4::Vector3<float>& translation)
{
    const detail::oxRecordedInput& input = mState->input;
    const float step = float(dt) * mState->translationSpeed * factor;
    for (int key : input.keys) {
        switch (key) {
        case Qt::Key_Left:
            translation += Wm4::Vector3<float>::UNIT_X * -step;
            break;
        case Qt::Key_Up:
            translation += Wm4::Vector3<float>::UNIT_Y * step;
            break;
        case Qt::Key_Right:
            translation += Wm4::Vector3<float>::UNIT_X * step;
            break;
        case Qt::Key_Down:
            translation += Wm4::Vector3<float>::UNIT_Y * -step;
            break;
        case Qt::Key_PageUp:
            translation += Wm4::Vector3<float>::UNIT_Z * step;
            break;
        case Qt::Key_PageDown:
            translation += Wm4::Vector3<float>::UNIT_Z * -step;
            break;
        default:
            break;
        }
    }
    // Dragging left of the press point gives a positive count, dragging right a negative one,
    // which turns the other way.
    if (input.holdsButton(Qt::LeftButton) && input.holdsButton(Qt::RightButton))
        mouseRotate(input.pressPoint.x() - input.currentPoint.x(), dt, factor, Wm4::Vector3<float>::UNIT_Z);
}

void oxSpatialController::mouseRotate(int pixels, long dt, float factor, const Wm4::Vector3<float>& axis)
{
    // A dead zone around the press point: 10 pixels do nothing, 11 start to turn. The distance
    // sets a speed, not an angle, so the node keeps turning while the buttons are held, even with
    // the mouse at rest.
    if (std::abs(pixels) <= 10)
        return;
    rotate(getMouseStep(pixels) * float(dt) * mState->rotationSpeed * factor, axis);
}

float oxSpatialController::getMouseStep(int pixels) const
{
    return detail::mouseStep(mState->paintDevice, pixels);
}

// The axis must have unit length, or the quaternion built from it is no pure rotation. The angle
// is in radians.
void oxSpatialController::rotate(float angle, const Wm4::Vector3<float>& axis)
{
    oxSpatial* spatial = mState->controlled;
    if (!spatial)
        return;
    // A quaternion holds half the angle: a quarter turn about Z gives w = z = 0.707 and x = y = 0.
    const float s = std::sin(angle * 0.5f);
    const Wm4::Quaternion<float> q(std::cos(angle * 0.5f), s * axis[0], s * axis[1], s * axis[2]);
    Wm4::Matrix3<float> matrix;
    q.ToRotationMatrix(matrix);
    oxGenericTransformation<float> rotation;
    rotation.SetRotate(matrix);
    // The rotation applies first: the node turns about its own axis and origin.
    oxGenericTransformation<float> turned;
    turned.Product(spatial->getLocalTransform(), rotation);
    spatial->editLocalTransform(true) = turned;
}

// Uses the axis of the Up and Down keys; a negative step goes back. Only the caller's sum changes,
// not the node.
void oxSpatialController::forward(float step, Wm4::Vector3<float>& translation)
{
    translation += Wm4::Vector3<float>::UNIT_Y * step;
}

// Uses the axis of the Left and Right keys; a negative step goes left.
void oxSpatialController::strafe(float step, Wm4::Vector3<float>& translation)
{
    translation += Wm4::Vector3<float>::UNIT_X * step;
}

} // namespace ox
