/*
 * Rotates the objects of a gizmo by dragging one of its three rings. Hovering picks the nearest
 * ring and stores its axis; a press freezes the centre and the grabbed point, and each move turns
 * the objects by the angle swept since then, in steps of 5 degrees. The release applies the final
 * position, may snap the gizmo's own axes, and reports the rotation. Hover must run before a
 * press, because the press uses the axis it stored; a picked axis of -1 makes all later drag steps
 * do nothing.
 */
#include "manipulation/drag/oxGizmoControllerRotate.h"

#include "manipulation/drag/detail/oxGizmoPicking.h"
#include "manipulation/drag/detail/oxListenerList.h"
#include "manipulation/gizmo/detail/oxGizmoAxes.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/camera/oxCamera.h"
#include "system/oxLog.h"

#include <cmath>
#include <limits>

namespace ox {

using detail::gizmoAxis;
using Vec3 = Wm4::Vector3<float>;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Drag steps and snapped angles are whole multiples of 5 degrees.
constexpr float kStep = float(kPi / 36.0);
// Within this many pixels of the projected centre the swept angle is noise.
constexpr float kDeadZone = 1.6f;

// Yaw and pitch of a direction, each rounded to a whole step, back to a unit direction.
Vec3 snapDirection(const Vec3& v)
{
    const double horizontal = std::sqrt(double(v.X()) * v.X() + double(v.Y()) * v.Y());
    // A vertical direction has no horizontal part to divide by, so its pitch is set directly to
    // plus or minus 90 degrees.
    double pitch = horizontal == 0.0 ? (v.Z() < 0.0f ? -kPi / 2.0 : kPi / 2.0) : std::atan(v.Z() / horizontal);
    const double cosPitch = std::cos(pitch);
    double yaw = cosPitch == 0.0 ? 0.0 : std::atan2(v.Y() / cosPitch, v.X() / cosPitch);
    // Counts in steps of 5 degrees and rounds with floor: 47 degrees is 9.4 steps, plus 0.5 is
    // 9.9, floored to 9, which is 45 degrees. Exact halves go upwards, so 2.5 becomes 5 but -2.5
    // becomes 0.
    pitch = std::floor(pitch * 36.0 / kPi + 0.5) * kPi / 36.0;
    yaw = std::floor(yaw * 36.0 / kPi + 0.5) * kPi / 36.0;
    return Vec3(float(std::cos(yaw) * std::cos(pitch)), float(std::sin(yaw) * std::cos(pitch)),
                float(std::sin(pitch)));
}

} // namespace

oxGizmoControllerRotate::oxGizmoControllerRotate()
{
    initRotate();
}

oxGizmoControllerRotate::~oxGizmoControllerRotate() = default;

void oxGizmoControllerRotate::initRotate()
{
    for (int k = 0; k < kCirclePoints; ++k) {
        const double angle = 2.0 * k * kPi / kCirclePoints;
        mCircle[std::size_t(k)] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    // The first point is repeated at the end, so neighbours can be joined up to index
    // kCirclePoints without wrapping.
    mCircle[kCirclePoints] = mCircle[0];
}

bool oxGizmoControllerRotate::install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::addOnce(mListeners, listener);
}

bool oxGizmoControllerRotate::uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::removeFrom(mListeners, listener);
}

Vec3 oxGizmoControllerRotate::getPickedWorldAxe()
{
    // mNode is set by a press and cleared by the release, so a ring that is merely hovered gives
    // the zero vector.
    if (mPickedAxis < 0 || !mNode)
        return Vec3::ZERO;
    return getWorldNormal(gizmoAxis(uint32_t(mPickedAxis)), mNode);
}

Vec3 oxGizmoControllerRotate::getWorldNormal(const Vec3& local, const oxGizmoNode* node) const
{
    if (!node)
        return Vec3::ZERO;
    const oxGenericTransformation<float>& world = node->getWorldTransform();
    // The rotation can only be read from a matrix kept as rotation and scale; otherwise the zero
    // vector is returned after logging.
    if (!world.IsRSMatrix()) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "The gizmo must have an RS matrix (oxGizmoControllerRotate::getWorldNormal)";
        return Vec3::ZERO;
    }
    Vec3 normal = world.GetRotate() * local;
    normal.Normalize();
    return normal;
}

float oxGizmoControllerRotate::getNearestDistCirclePoint(const oxGizmoNode* node, uint32_t axis,
                                                         const oxCamera* camera, const Wm4::Vector2<float>& mouse,
                                                         int width, int height) const
{
    // Carries the unit circle around the axis into the world, keeps the points on the camera's
    // side and returns the pixel distance from the mouse to the line through them. The far half is
    // left out so that it can't be picked through the gizmo.
    const oxGenericTransformation<float>& world = node->getWorldTransform();
    Vec3 points[kCirclePoints + 1];
    Vec3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k <= kCirclePoints; ++k) {
        const float a = mCircle[std::size_t(k)][0];
        const float b = mCircle[std::size_t(k)][1];
        const Vec3 local = axis == 0 ? Vec3(0.0f, a, b) : (axis == 1 ? Vec3(a, 0.0f, b) : Vec3(a, b, 0.0f));
        if (k < kCirclePoints)
            sum += local;
        points[k] = world.ApplyForward(local, true);
    }
    // Points all around a circle cancel out, so the sum is about zero and this is the gizmo's
    // origin in the world.
    const Vec3 centre = world.ApplyForward(sum * 0.025f, true);
    Vec3 view = centre - camera->GetLocation();
    view.Normalize();
    // The direction from the centre is compared with the viewing direction. A ring seen face on
    // gives values near 0, so all of it passes; one seen edge on keeps about half.
    auto front = [&](int k) {
        Vec3 out = points[k] - centre;
        out.Normalize();
        // On the camera's side of the ring, or on its silhouette.
        return out.Dot(view) <= 0.01f;
    };
    auto pixel = [&](int k) { return detail::projectToPixels(*camera, points[k], width, height); };

    // One past the first front point, so start - 1 is where the line begins. If no point faces the
    // camera it stays at kCirclePoints, the loop below is skipped and the distance remains the
    // largest float, which no tolerance reaches.
    int start = kCirclePoints;
    for (int k = 0; k < kCirclePoints - 1; ++k) {
        if (front(k)) {
            start = k + 1;
            break;
        }
    }
    float distance = std::numeric_limits<float>::max();
    detail::Vec2 end = pixel(start - 1);
    for (int k = start; k < kCirclePoints; ++k) {
        // Back points are skipped without ending the line. When the front half runs across index
        // 0, the segment over this gap is the chord between its two ends.
        if (!front(k))
            continue;
        const detail::Vec2 next = pixel(k);
        distance = std::min(distance, detail::distanceToSegment(mouse, end, next));
        end = next;
    }
    // The chord back to the first end closes the half ring.
    if (front(start))
        distance = std::min(distance, detail::distanceToSegment(mouse, end, pixel(start)));
    return distance;
}

bool oxGizmoControllerRotate::pickCircle(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                                         float tolerance, int width, int height)
{
    // Reset first, so every failure leaves no axis picked.
    mPickedAxis = -1;
    if (!node || !camera)
        return false;
    const uint8_t mask = node->getEnabledAxis(oxGizmoNode::ROTATE);
    const detail::Vec2 mouse = detail::mousePixel(p, width, height);
    for (uint32_t i = 0; i < 3; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const float distance = getNearestDistCirclePoint(node, i, camera, mouse, width, height);
        // The tolerance shrinks to the best distance so far, so the nearest ring wins. With a
        // tolerance of 10 and distances 6, 4 and 9, axis 0 is taken, then axis 1, and axis 2 fails
        // against 4. On a tie the later axis wins.
        if (distance <= tolerance) {
            mPickedAxis = int32_t(i);
            tolerance = distance;
        }
    }
    return mPickedAxis >= 0;
}

bool oxGizmoControllerRotate::updateRotateHover(oxGizmoNode* node, const oxCamera* camera,
                                                const Wm4::Vector2<float>& p, float tolerance, int width, int height)
{
    const bool picked = pickCircle(node, camera, p, tolerance, width, height);
    if (node) {
        if (picked)
            node->highlight(uint32_t(mPickedAxis));
        else
            node->applyDefaultColors();
    }
    return picked;
}

bool oxGizmoControllerRotate::isOver(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                                     float tolerance, int width, int height) const
{
    if (!node || !camera)
        return false;
    const uint8_t mask = node->getEnabledAxis(oxGizmoNode::ROTATE);
    const detail::Vec2 mouse = detail::mousePixel(p, width, height);
    // Any enabled ring within reach is enough here; the nearest isn't sought and the picked axis
    // of a running drag stays untouched.
    for (uint32_t i = 0; i < 3; ++i)
        if ((mask & (1u << i)) && getNearestDistCirclePoint(node, i, camera, mouse, width, height) <= tolerance)
            return true;
    return false;
}

bool oxGizmoControllerRotate::inDeadZone(const oxCamera* camera, const Wm4::Vector2<float>& p, int width,
                                         int height) const
{
    // Reads the centre stored by the press, so mStartFrame must be filled before this is called.
    const detail::Vec2 centre = detail::projectToPixels(*camera, mStartFrame.GetTranslate(), width, height);
    const detail::Vec2 mouse = detail::mousePixel(p, width, height);
    return std::fabs(mouse.X() - centre.X()) < kDeadZone && std::fabs(mouse.Y() - centre.Y()) < kDeadZone;
}

void oxGizmoControllerRotate::setMousePressed(oxGizmoNode* node, const oxCamera* camera,
                                              const Wm4::Vector2<float>& p, int width, int height)
{
    // The cast turns -1 into a huge number, so one comparison rejects both no axis and an index
    // above 2.
    if (uint32_t(mPickedAxis) > 2 || !node || !camera)
        return;
    mNode = node;
    node->storeOriginalTransform();
    // The world centre: the rotation turns the objects about it in world space.
    const oxGenericTransformation<float>& world = node->getWorldTransform();
    mStartFrame.MakeIdentity();
    mStartFrame.SetRotate(world.GetRotate());
    mStartFrame.SetTranslate(world.GetTranslate());
    if (inDeadZone(camera, p, width, height)) {
        // Dropping the axis cancels the whole drag: moves and release then do nothing, and
        // listeners get neither a start nor an end.
        mPickedAxis = -1;
        return;
    }
    const Vec3 normal = getWorldNormal(gizmoAxis(uint32_t(mPickedAxis)), node);
    Vec3 hit;
    if (!detail::pickPlane(*camera, p, normal, mStartFrame.GetTranslate(), hit)) {
        mPickedAxis = -1;
        return;
    }
    mStartPoint = hit;
    node->setActiveState(uint32_t(mPickedAxis), true);
    // A release without a successful move then reports the identity rather than the previous drag.
    mDragTransformation.MakeIdentity();
    const std::vector<ox3DManipulatorMotionListener*> listeners = mListeners;
    for (ox3DManipulatorMotionListener* listener : listeners)
        listener->onRotateManipulatorStart();
}

void oxGizmoControllerRotate::setMousePos(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                                          int width, int height)
{
    // Outside the view or too near the centre, the last angle is kept.
    if (mPickedAxis < 0 || !node || !camera || !detail::insideView(p) || inDeadZone(camera, p, width, height))
        return;
    const Vec3& centre = mStartFrame.GetTranslate();
    const Vec3 normal = getWorldNormal(gizmoAxis(uint32_t(mPickedAxis)), node);
    Vec3 hit;
    if (!detail::pickPlane(*camera, p, normal, centre, hit))
        return;
    Vec3 b = hit - centre;
    b.Normalize();
    Vec3 a = mStartPoint - centre;
    a.Normalize();
    // The signed angle about the normal from the grabbed point to the current one, between -180
    // and 180 degrees. It is measured from the press, not from the last move, so rounding doesn't
    // add up; turning on past 180 continues from the negative side, 185 being read as -175.
    const float angle = std::atan2(normal.Dot(a.Cross(b)), a.Dot(b));
    // Halves round away from zero.
    const float steps = std::round(angle / kStep);
    oxGizmoNode::ComputeRotation(normal, steps * kStep, centre, mDragTransformation);
    node->applyWorldTransformForReferencedObjects(mDragTransformation);
}

void oxGizmoControllerRotate::setMouseReleased(oxGizmoNode* node, const oxCamera* camera,
                                               const Wm4::Vector2<float>& p, int width, int height)
{
    if (mPickedAxis >= 0 && node) {
        // The release position counts as a last move. The snapping that follows changes the
        // gizmo's local transform but not mDragTransformation, so the listeners receive the
        // rotation without it.
        setMousePos(node, camera, p, width, height);
        onEndPos(node);
        node->setActiveState(uint32_t(mPickedAxis), false);
        const std::vector<ox3DManipulatorMotionListener*> listeners = mListeners;
        for (ox3DManipulatorMotionListener* listener : listeners)
            listener->onRotateManipulatorEnd(mDragTransformation);
    }
    mPickedAxis = -1;
    mNode = nullptr;
}

void oxGizmoControllerRotate::onEndPos(oxGizmoNode* node)
{
    if (mPickedAxis < 0 || !node || !node->shouldSnapRotationToAxis())
        return;
    oxGenericTransformation<float>& local = node->editLocalTransform(true);
    if (local.IsRSMatrix()) {
        const Wm4::Matrix3<float>& rotation = local.GetRotate();
        const Vec3 first = snapDirection(rotation.GetColumn(0));
        Vec3 second = snapDirection(rotation.GetColumn(1));
        // Snapped on their own, the two columns are no longer quite at right
        // angles: the frame would be skewed without this.
        second -= first * second.Dot(first);
        // The first column keeps its snapped direction, the second is made perpendicular to it and
        // the third follows from the cross product, which keeps the frame right-handed. A second
        // column with no length left gives no usable axis, and the old rotation stays.
        if (second.Normalize() > 0.0f)
            local.SetRotate(Wm4::Matrix3<float>(first, second, first.Cross(second), true));
    } else {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "The gizmo must have an RS matrix (oxGizmoControllerRotate::onEndPos)";
    }
    node->UpdateGS_Flags();
}

} // namespace ox
