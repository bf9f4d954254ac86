/*
 * Turns a mouse drag on a gizmo axis into a scale about the gizmo centre. Picking, the drag plane
 * and the projection of the mouse onto the axis come from the translate controller; added here are
 * the handle vector, the factor and a separate listener list. A hover sets the picked axis, the
 * press fixes the start frame and the handle tip, each move works out the whole scale from them
 * again, and the release clears the pick.
 */
#include "manipulation/drag/oxGizmoControllerScale.h"

#include "manipulation/drag/detail/oxGizmoPicking.h"
#include "manipulation/drag/detail/oxListenerList.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "system/oxLog.h"

namespace ox {

using Vec3 = Wm4::Vector3<float>;

oxGizmoControllerScale::oxGizmoControllerScale() = default;

oxGizmoControllerScale::~oxGizmoControllerScale() = default;

bool oxGizmoControllerScale::install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::addOnce(mScaleListeners, listener);
}

bool oxGizmoControllerScale::uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener)
{
    return detail::removeFrom(mScaleListeners, listener);
}

bool oxGizmoControllerScale::updateScaleHover(oxGizmoNode* node, const oxCamera* camera,
                                              const Wm4::Vector2<float>& p, float tolerance, int width, int height)
{
    return updateTranslateHover(node, camera, p, tolerance, width, height);
}

void oxGizmoControllerScale::setMouseScalePressed(oxGizmoNode* node, const oxCamera* camera,
                                                  const Wm4::Vector2<float>& p)
{
    // Notifies the translate list, which stays empty for a scale controller.
    setMousePressed(node, camera, p);
    // Tested only after the press above, which drops the pick when the mouse ray meets neither
    // drag plane.
    if (node && mPickedAxis >= 0)
        node->setActiveState(uint32_t(mPickedAxis), true);
    if (node)
        node->setScaleReference(Vec3(1.0f, 1.0f, 1.0f));
    // Kept from the press, so that each move measures against the same handle length.
    mAxisEnd = getCurrentWorldPointPosition(node);
    mScaleTransformation.MakeIdentity();
    const std::vector<ox3DManipulatorMotionListener*> listeners = mScaleListeners;
    for (ox3DManipulatorMotionListener* listener : listeners)
        listener->onScaleManipulatorStart();
}

void oxGizmoControllerScale::setMouseScalePos(oxGizmoNode* node, const oxCamera* camera,
                                              const Wm4::Vector2<float>& p)
{
    if (mPickedAxis < 0 || !node || !detail::insideView(p))
        return;
    Vec3 point;
    float displacement = 0.0f;
    if (!getProjectedPoint(camera, p, node->shouldRestrictPositionBetweenNearFar(), point, displacement))
        return;
    const Vec3& centre = mStartFrame.GetTranslate();
    const Vec3 handle = mAxisEnd - centre;
    // A handle of no length (a gizmo scaled to nothing) gives no factor.
    if (!(handle.SquaredLength() > 0.0f))
        return;
    // The displacement along the axis in handle lengths.
    const float lengths = handle.Dot(point - mStartPoint) / handle.SquaredLength();
    // With a handle of length 2, moving 2 outwards gives lengths 1 and factor 2, and moving 2
    // inwards gives lengths -1 and factor 1/2. The reciprocal keeps the factor positive however
    // far the mouse goes past the centre, so the objects are not mirrored.
    const float factor = lengths >= 0.0f ? 1.0f + lengths : 1.0f / (1.0f - lengths);
    if (!mStartFrame.IsRSMatrix()) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "The gizmo must have an RS matrix (oxGizmoControllerScale::setMouseScalePos)";
        return;
    }
    // Without the uniform flag, a factor of 2 on Y becomes (1, 2, 1).
    const Vec3 factors = node->shouldUseUniformScale() ? Vec3(factor, factor, factor) : getResultingScale(factor);
    oxGizmoNode::ComputeHomotheticTransform(factors, mStartFrame.GetRotate(), centre, mScaleTransformation);
    node->applyWorldTransformForReferencedObjects(mScaleTransformation);
    node->setScaleReference(factors);
}

void oxGizmoControllerScale::setMouseScaleReleased(oxGizmoNode* node, const oxCamera* camera,
                                                   const Wm4::Vector2<float>& p)
{
    if (node && mPickedAxis >= 0)
        node->setActiveState(uint32_t(mPickedAxis), false);
    // Must run before the pick is cleared, or this last move would be ignored. When the move is
    // refused, the listeners get the last scale that was worked out.
    setMouseScalePos(node, camera, p);
    mPickedAxis = -1;
    const std::vector<ox3DManipulatorMotionListener*> listeners = mScaleListeners;
    for (ox3DManipulatorMotionListener* listener : listeners)
        listener->onScaleManipulatorEnd(mScaleTransformation);
}

} // namespace ox
