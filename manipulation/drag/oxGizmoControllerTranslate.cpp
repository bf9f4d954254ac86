/*
 * Moves objects along one gizmo axis by intersecting the mouse ray with a plane through that axis
 * and keeping only the part along the axis. The hover picks the axis in pixel space and leaves it
 * in mPickedAxis, which the press, the moves and the release all depend on, so a hover has to come
 * before the press. The press stores the node, the start frame, the start point and the drag
 * plane; each move then derives the full translation since the press. The scale controller reuses
 * the same pick and projection.
 */
#include "manipulation/drag/oxGizmoControllerTranslate.h"

#include "manipulation/drag/detail/oxGizmoPicking.h"
#include "manipulation/drag/detail/oxListenerList.h"
#include "manipulation/gizmo/detail/oxGizmoAxes.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/camera/oxCamera.h"

#include "platform/wm4/Wm4IntrLine3Plane3.h"

#include <algorithm>
#include <cmath>

namespace ox {

using detail::gizmoAxis;
using Vec3 = Wm4::Vector3<float>;

namespace {

// A mode outside the range TRANSLATE to SCALE gives an empty mask, so no axis can be picked in it.
uint8_t maskOfMode(const oxGizmoNode& node)
{
    const oxGizmoNode::GizmoMode mode = node.getMode();
    return mode >= oxGizmoNode::TRANSLATE && mode <= oxGizmoNode::SCALE ? node.getEnabledAxis(mode) : uint8_t(0);
}

// The axis within the tolerance nearest the mouse (the later one on ties), -1 for none.
int pickAxis(const oxGizmoNode& node, const oxCamera& camera, const Wm4::Vector2<float>& p, float tolerance,
             int width, int height, uint8_t mask, bool firstIsEnough)
{
    const oxGenericTransformation<float>& world = node.getWorldTransform();
    const detail::Vec2 mouse = detail::mousePixel(p, width, height);
    const detail::Vec2 origin = detail::projectToPixels(camera, world.GetTranslate(), width, height);
    int picked = -1;
    for (uint32_t i = 0; i < 3; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const detail::Vec2 tip =
            detail::projectToPixels(camera, world.ApplyForward(gizmoAxis(i), true), width, height);
        const float distance = detail::distanceToSegment(mouse, origin, tip);
        // Each hit tightens the tolerance to its own distance: with 8 allowed and distances of 5,
        // 6 and 3, X is taken, Y is refused and Z replaces X.
        if (distance <= tolerance) {
            picked = int(i);
            tolerance = distance;
            if (firstIsEnough)
                break;
        }
    }
    return picked;
}

} // namespace

oxGizmoControllerTranslate::oxGizmoControllerTranslate() = default;

oxGizmoControllerTranslate::~oxGizmoControllerTranslate() = default;

bool oxGizmoControllerTranslate::install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::addOnce(mListeners, listener);
}

bool oxGizmoControllerTranslate::uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::removeFrom(mListeners, listener);
}

Vec3 oxGizmoControllerTranslate::getPickedWorldAxe()
{
    if (mPickedAxis < 0 || !mNode)
        return Vec3::ZERO;
    return getWorldOrientation(gizmoAxis(uint32_t(mPickedAxis)));
}

Vec3 oxGizmoControllerTranslate::getWorldOrientation(const Vec3& local) const
{
    if (!mNode)
        return Vec3::ZERO;
    // The matrix alone leaves the translation out, and normalising takes off the gizmo's scale, so
    // displacements measured along the result are world lengths.
    Vec3 direction = mNode->getWorldTransform().GetMatrix() * local;
    direction.Normalize();
    return direction;
}

Vec3 oxGizmoControllerTranslate::getResultingScale(float factor) const
{
    if (mPickedAxis < 0)
        return Vec3::ZERO;
    Vec3 scale(1.0f, 1.0f, 1.0f);
    scale[mPickedAxis] *= factor;
    return scale;
}

Vec3 oxGizmoControllerTranslate::getCurrentWorldPointPosition(const oxGizmoNode* node) const
{
    if (mPickedAxis < 0 || !node)
        return Vec3::ZERO;
    // The handle tip is the unit axis point taken through the full transform, so it follows the
    // gizmo's position and scale.
    return node->getWorldTransform().ApplyForward(gizmoAxis(uint32_t(mPickedAxis)), true);
}

bool oxGizmoControllerTranslate::updateTranslateHover(oxGizmoNode* node, const oxCamera* camera,
                                                      const Wm4::Vector2<float>& p, float tolerance, int width,
                                                      int height)
{
    return updateTranslateHover(node, camera, p, tolerance, width, height, node ? maskOfMode(*node) : uint8_t(0));
}

bool oxGizmoControllerTranslate::updateTranslateHover(oxGizmoNode* node, const oxCamera* camera,
                                                      const Wm4::Vector2<float>& p, float tolerance, int width,
                                                      int height, uint8_t mask)
{
    // Cleared first, so that a null node or camera leaves no old pick for the next press. A hover
    // in the middle of a drag would likewise replace the dragged axis.
    mPickedAxis = -1;
    if (!node || !camera)
        return false;
    mPickedAxis = pickAxis(*node, *camera, p, tolerance, width, height, mask, false);
    if (mPickedAxis >= 0)
        node->highlight(uint32_t(mPickedAxis));
    else
        node->applyDefaultColors();
    return mPickedAxis >= 0;
}

bool oxGizmoControllerTranslate::isOver(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                                        float tolerance, int width, int height) const
{
    return node && camera && pickAxis(*node, *camera, p, tolerance, width, height, maskOfMode(*node), true) >= 0;
}

void oxGizmoControllerTranslate::setMousePressed(oxGizmoNode* node, const oxCamera* camera,
                                                 const Wm4::Vector2<float>& p)
{
    // Stored before the directions are worked out, because getWorldOrientation reads the node from
    // here and gives zero without it.
    mNode = node;
    if (mPickedAxis < 0 || !node || !camera)
        return;
    const uint32_t axis = uint32_t(mPickedAxis);
    node->storeOriginalTransform();
    // The drag plane passes through this centre, which is kept in the start frame and so stays put
    // while the objects move.
    const Vec3 centre = node->getCenterReferences();
    mStartFrame.MakeIdentity();
    mStartFrame.SetRotate(node->getWorldTransform().GetRotate());
    mStartFrame.SetTranslate(centre);
    const Vec3 direction = getWorldOrientation(gizmoAxis(axis));
    // Of the two planes that hold the axis, the one the ray meets most squarely.
    float best = -1.0f;
    // For a picked X axis the candidates are the plane with normal Y and the plane with normal Z.
    // A ray running along Z is edge-on to the first and square to the second, so the second is
    // kept.
    for (uint32_t k = 1; k <= 2; ++k) {
        const Vec3 normal = getWorldOrientation(gizmoAxis(axis + k));
        Vec3 hit, ray;
        if (!detail::pickPlane(*camera, p, normal, centre, hit, &ray))
            continue;
        const float facing = std::fabs(normal.Dot(ray));
        // best starts below zero, so the first plane that is hit is taken whatever its angle; the
        // strict comparison keeps it on a tie.
        if (best < facing) {
            best = facing;
            mSecondPlane = k == 2;
            // Drops the part of the hit that lies off the axis: with centre (1, 0, 0), hit (3,
            // 0.2, 0) and direction X, the start point is (3, 0, 0).
            mStartPoint = centre + direction * (hit - centre).Dot(direction);
        }
    }
    // Neither plane was hit, so there is no start point to measure from; without a pick the moves
    // that follow do nothing.
    if (best < 0.0f)
        mPickedAxis = -1;
    mDragTransformation.MakeIdentity();
    // Also when the pick was just dropped: the end call then reports the identity.
    const std::vector<ox3DManipulatorMotionListener*> listeners = mListeners;
    for (ox3DManipulatorMotionListener* listener : listeners)
        listener->onTranslateManipulatorStart();
}

bool oxGizmoControllerTranslate::getProjectedPoint(const oxCamera* camera, const Wm4::Vector2<float>& p,
                                                   bool restrict, Vec3& point, float& displacement) const
{
    if (mPickedAxis < 0 || !camera)
        return false;
    const uint32_t axis = uint32_t(mPickedAxis);
    const Vec3 direction = getWorldOrientation(gizmoAxis(axis));
    const Vec3& centre = mStartFrame.GetTranslate();
    // The plane chosen at the press is used for the whole drag, since changing to the other one
    // midway could make the point jump.
    const Vec3 normal = getWorldOrientation(gizmoAxis(axis + (mSecondPlane ? 2 : 1)));
    Vec3 hit;
    if (!detail::pickPlane(*camera, p, normal, centre, hit))
        return false;
    point = centre + direction * (hit - centre).Dot(direction);
    // Signed: negative when the mouse has gone against the axis direction since the press.
    displacement = (point - mStartPoint).Dot(direction);
    if (restrict) {
        const Vec3& eye = camera->GetLocation();
        const Vec3& d = camera->GetDVector();
        const Wm4::Line3<float> line(mStartPoint, direction);
        Wm4::IntrLine3Plane3<float> nearPlane(line, Wm4::Plane3<float>(d, eye + d * camera->GetDMin()));
        Wm4::IntrLine3Plane3<float> farPlane(line, Wm4::Plane3<float>(d, eye + d * camera->GetDMax()));
        // The line starts at the press point and has a unit direction, so its parameters at the
        // two planes compare directly with the displacement. An axis that runs beside the planes
        // without crossing them is left unrestricted.
        if (nearPlane.Find() && farPlane.Find()) {
            const float t1 = nearPlane.GetLineT();
            const float t2 = farPlane.GetLineT();
            // The axis may point towards or away from the viewer, so either plane can have the
            // smaller parameter, and clamp needs its bounds in order: 3 for near and -10 for far
            // gives the range -10 to 3.
            displacement = std::clamp(displacement, std::min(t1, t2), std::max(t1, t2));
            point = mStartPoint + direction * displacement;
        }
    }
    return true;
}

void oxGizmoControllerTranslate::setMousePos(oxGizmoNode* node, const oxCamera* camera,
                                             const Wm4::Vector2<float>& p)
{
    if (mPickedAxis < 0 || !node || !detail::insideView(p))
        return;
    Vec3 point;
    float displacement = 0.0f;
    if (!getProjectedPoint(camera, p, node->shouldRestrictPositionBetweenNearFar(), point, displacement))
        return;
    // No displacement from the press point: nothing to do unless an earlier
    // step of this drag moved the objects, which then go back to their start
    // (with parallel rays the press pixel gives exactly 0).
    if (displacement == 0.0f && mDragTransformation.IsIdentity())
        return;
    // Rebuilt from the press point on each move, not added to the previous step, so rounding does
    // not build up over a long drag.
    mDragTransformation.MakeIdentity();
    if (displacement != 0.0f)
        mDragTransformation.SetTranslate(point - mStartPoint);
    node->applyWorldTransformForReferencedObjects(mDragTransformation);
}

void oxGizmoControllerTranslate::setMouseReleased(oxGizmoNode* node, const oxCamera* camera,
                                                  const Wm4::Vector2<float>& p)
{
    // Takes in the release position while the pick still exists; once it is cleared, setMousePos
    // returns at once.
    setMousePos(node, camera, p);
    mPickedAxis = -1;
    // Iterating over a copy lets a listener install or uninstall listeners during its call without
    // upsetting the loop.
    const std::vector<ox3DManipulatorMotionListener*> listeners = mListeners;
    for (ox3DManipulatorMotionListener* listener : listeners)
        listener->onTranslateManipulatorEnd(mDragTransformation);
}

} // namespace ox
