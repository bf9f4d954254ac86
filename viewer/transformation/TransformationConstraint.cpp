/*
 * Aligns selected instances by turning and moving them so that a feature picked on them meets a
 * second picked feature, and records the result on the undo stack. Selection changes supply the
 * objects, feature changes supply the origin and then the target, and setStep does the work of
 * each step it enters. Entering Preview computes and records the transformation; flip, offset and
 * the rotation switch then undo that record, change one value and record again. Picked features
 * and their display nodes sit in two lists with matching indexes, 0 for the origin and 1 for the
 * target.
 */
#include "viewer/transformation/TransformationConstraint.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"

#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "manipulation/gizmo/oxGizmoNode.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtWidgets/QUndoStack>

#include <cmath>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;

// Pushed after an undo, it drops the undone steps and leaves nothing of its
// own: a taken-back preview cannot be redone into the view again.
class DropRedoCommand : public QUndoCommand {
public:
    // QUndoStack::push deletes the commands above the current index, calls redo, and then deletes
    // an obsolete command instead of storing it.
    void redo() override { setObsolete(true); }
};

} // namespace

TransformationConstraint::TransformationConstraint(ViewerApp* controller)
    : QObject(nullptr), mController(controller), mApplication(controller ? controller->getPluginManager() : nullptr)
{
    // This connection lasts as long as the object, so onFeatureChanged checks mEnabled itself; the
    // selection is connected only while the mode is on.
    if (FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr)
        connect(features, &FeatureManager::selectedFeatureChanged, this, &TransformationConstraint::onFeatureChanged);
}

TransformationConstraint::~TransformationConstraint()
{
    clearFeatureDisplays();
}

void TransformationConstraint::setEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    // Switching off does not undo a recorded preview; it only removes the displays and the offered
    // features.
    mEnabled = enabled;
    oxDMSelection* selection = &mApplication->editSelection();
    if (!enabled) {
        disconnect(selection, &oxDMSelection::changed, this, &TransformationConstraint::onSelectionChanged);
        clearFeatureDisplays();
        if (FeatureManager* features = mApplication->getFeatureManager())
            features->clearAll();
        return;
    }
    connect(selection, &oxDMSelection::changed, this, &TransformationConstraint::onSelectionChanged,
            Qt::UniqueConnection);
    // Step 0 is always entered and signalled.
    mStep = Preview;
    // setStep ignores a step already in force, so without the assignment above a start from
    // SelectObjects would neither reset the state nor signal.
    setStep(SelectObjects);
    // Takes over what was selected before the mode was switched on.
    onSelectionChanged();
}

void TransformationConstraint::onSelectionChanged()
{
    const std::vector<oxDMInstanceId> ids = mApplication->getSelection().getInstances();
    if (FeatureManager* features = mApplication->getFeatureManager())
        features->processGeometry(ids);
    // Objects are taken in the first step only. Later selections just offer their features, so
    // selecting the target instance does not replace the objects to move.
    if (mStep == SelectObjects) {
        mObjects = ids;
        setStep(PickOrigin);
    }
}

void TransformationConstraint::setStep(int step)
{
    // Loops because a step can redirect to another: PickOrigin without objects signals 1, then
    // falls back and signals 0. The signal goes out before the step's own work, so a listener
    // still sees the former values.
    while (step != mStep) {
        mStep = step;
        emit constraintStepChanged(step);
        switch (step) {
        case SelectObjects:
            clearFeatureDisplays();
            // Flip and offset start afresh for each alignment, while mOnlyTranslation carries over
            // to the next one.
            mFlipAngle = 0.0f;
            mOffset = 0.0f;
            mObjects.clear();
            // A preview left here stays as it was recorded.
            mPreviewRecorded = false;
            mPreviewTransformation = Transform();
            return;
        case PickOrigin:
            if (mObjects.empty())
                step = SelectObjects;
            break;
        case Preview:
            if (FeatureManager* features = mApplication->getFeatureManager())
                features->clearAll();
            mFlipAngle = defaultFlipAngle();
            applyPreview();
            return;
        default: return;
        }
    }
}

float TransformationConstraint::defaultFlipAngle() const
{
    // Two picked points are two faces, each normal pointing to the side the
    // user picked it from: the faces meet, the origin's normal against the
    // target's, whichever way they faced. Turning only when they faced the
    // same way would turn a bolt whose underside already faces the plate
    // upside down, through to the plate's far side.
    if (mOriginKind == ox::FEATURE_POINT && mTargetKind == ox::FEATURE_POINT)
        return kPi;
    // Two arcs get no flip, so their normals end up pointing the same way.
    if (mOriginKind == ox::FEATURE_ARC_OF_CIRCLE && mTargetKind == ox::FEATURE_ARC_OF_CIRCLE)
        return 0.0f;
    // For other pairs, equal directions (dot 1) give a half turn, leaving the origin opposed to
    // the target; opposite ones (dot -1) give no flip, and the preview's own rotation brings the
    // origin onto the target.
    return mOriginDirection.Dot(mTargetDirection) >= 0.0f ? kPi : 0.0f;
}

bool TransformationConstraint::ReadFeature(const ox::oxSingleFeature& feature, const Transform& world, Vec3& point,
                                           Vec3& direction)
{
    Vec3 p, d;
    switch (feature.getFeatureType()) {
    case ox::FEATURE_POINT: {
        const auto* f = dynamic_cast<const ox::oxPointFeature*>(&feature);
        if (!f)
            return false;
        p = f->getPointData().position;
        d = f->getPointData().normal;
        break;
    }
    case ox::FEATURE_STRAIGHT_LINE: {
        const auto* f = dynamic_cast<const ox::oxLineFeature*>(&feature);
        if (!f)
            return false;
        p = (f->getLineData().start + f->getLineData().end) * 0.5f;
        d = f->getLineData().end - f->getLineData().start;
        break;
    }
    case ox::FEATURE_ARC_OF_CIRCLE: {
        const auto* f = dynamic_cast<const ox::oxArcOfCircleFeature*>(&feature);
        if (!f)
            return false;
        p = f->getCircleData().center;
        d = f->getCircleData().normal;
        break;
    }
    default: return false;
    }
    // Feature records lie in the space the feature was taken in.
    Transform placed;
    // The inverse is applied first, taking the feature back to the instance's own space; the given
    // placement then puts it where the instance is now.
    placed.Product(world, feature.getWorldInverse());
    point = placed.ApplyForward(p, true);
    // The false flag treats d as a direction, so the placement's translation does not shift it.
    direction = placed.ApplyForward(d, false);
    direction.Normalize();
    return true;
}

void TransformationConstraint::onFeatureChanged()
{
    if (!mEnabled)
        return;
    FeatureManager* features = mApplication->getFeatureManager();
    if (!features || features->getSelectedFeatures().size() != 1)
        return;
    // A copy, because clearing the selection or the features below can change the manager's list
    // while the pick is still needed.
    const FeatureManager::SelectedFeature picked = features->getSelectedFeatures().front();
    const oxDMManager* manager = mApplication->getDMManager();
    const ox::oxSpatial* spatial = manager ? manager->getInstanceSpatial(picked.instanceId) : nullptr;
    if (!picked.feature || !spatial)
        return;
    Vec3 point, direction;
    if (!ReadFeature(*picked.feature, spatial->getWorldTransform(), point, direction))
        return;
    const int kind = int(picked.feature->getFeatureType());
    if (mStep == PickOrigin) {
        setOrigin(point, direction, kind);
        mPicked.push_back(picked);
        mDisplays.emplace_back();
        displayFeature(0);
        // Cleared while the step is still PickOrigin, so the resulting selection change cannot
        // overwrite mObjects with an empty list.
        mApplication->editSelection().clearSelection();
        setStep(PickTarget);
    } else if (mStep == PickTarget) {
        setTarget(point, direction, kind);
        mPicked.push_back(picked);
        mDisplays.emplace_back();
        displayFeature(1);
        features->processGeometry({});
        setStep(Preview);
    }
}

void TransformationConstraint::setOrigin(const Vec3& point, const Vec3& direction, int kind)
{
    mOriginPoint = point;
    mOriginDirection = direction;
    mOriginKind = kind;
}

void TransformationConstraint::setTarget(const Vec3& point, const Vec3& direction, int kind)
{
    mTargetPoint = point;
    mTargetDirection = direction;
    mTargetKind = kind;
}

// Records a new step without undoing an earlier one. The origin was read before the objects moved,
// so callers take the former preview back first; otherwise the new transformation would add to the
// old one.
void TransformationConstraint::applyPreview()
{
    if (mStep != Preview || mObjects.empty())
        return;
    const Vec3& o = mOriginDirection;
    const Vec3& t = mTargetDirection;
    Vec3 axis = o.Cross(t);
    // The angle from origin to target direction, 0 to pi. Parallel and opposite directions both
    // give a zero cross product, yet atan2 still tells them apart: 0 for dot 1, pi for dot -1.
    const float theta = std::atan2(axis.Length(), o.Dot(t));
    axis.Normalize();
    if (axis.Length() <= 0.001f) {
        axis = o.Dot(Vec3::UNIT_X) < 0.95f ? o.Cross(Vec3::UNIT_X) : o.Cross(Vec3::UNIT_Y);
        axis.Normalize();
    }
    // The flip adds to the alignment about the same axis. Two points with opposed normals give pi
    // + pi, a full turn, so the objects keep their orientation.
    const float angle = (mOnlyTranslation ? 0.0f : theta) + mFlipAngle;
    Transform rotation;
    ox::oxGizmoNode::ComputeRotation(axis, angle, mTargetPoint, rotation);
    Transform translation;
    translation.SetTranslate(mTargetPoint - mOriginPoint + o * mOffset);
    // The translation acts first, bringing the origin point to the target, and the rotation then
    // turns about that point. The offset therefore follows the turned origin direction: with both
    // directions +Z, a flip of pi and offset 2, the origin ends 2 below the target.
    mPreviewTransformation.Product(rotation, translation);

    QUndoStack* stack = mController->getUndoStack();
    const int before = stack->index();
    if (TransformationManager* manager = mController->getTransformationManager())
        manager->recordTransformation(mPreviewTransformation, mObjects, 4);
    // An unchanged index means nothing was pushed, so there is no step for undoPreview to take
    // back.
    mPreviewRecorded = stack->index() != before;
    mPreviewStackIndex = stack->index();
    // The origin lies on the moved objects, so its display is rebuilt at their new place. The list
    // is empty when the points came from setOrigin and setTarget directly.
    if (!mPicked.empty())
        displayFeature(0);
}

bool TransformationConstraint::undoPreview()
{
    QUndoStack* stack = mController->getUndoStack();
    // Only the preview's own step, and only while it is the last one done.
    const bool undo = mPreviewRecorded && stack->index() == mPreviewStackIndex && stack->canUndo();
    // With the preview at index 5, a later command makes the index 6 and the user's own undo makes
    // it 4; in both cases the stack is left alone.
    if (undo) {
        stack->undo();
        stack->push(new DropRedoCommand);
    }
    mPreviewRecorded = false;
    return undo;
}

void TransformationConstraint::replacePreview()
{
    if (mStep != Preview)
        return;
    applyPreview();
}

void TransformationConstraint::flip()
{
    undoPreview();
    // Only 0 and kPi are ever stored here, so the exact comparison holds. A flip made before
    // Preview is lost, since entering that step sets the default.
    mFlipAngle = mFlipAngle == 0.0f ? kPi : 0.0f;
    replacePreview();
}

void TransformationConstraint::setSkipRotation(int state)
{
    undoPreview();
    mOnlyTranslation = state == Qt::Checked;
    replacePreview();
}

// An offset given while the features are still being picked is kept and used by the first preview.
void TransformationConstraint::setOffset(float offset)
{
    undoPreview();
    mOffset = offset;
    replacePreview();
}

void TransformationConstraint::cancel()
{
    // Must precede setStep, which clears mPreviewRecorded and would leave the step on the stack.
    undoPreview();
    setStep(SelectObjects);
}

void TransformationConstraint::validate()
{
    mPreviewRecorded = false;
    setStep(SelectObjects);
}

void TransformationConstraint::displayFeature(size_t index)
{
    if (index >= mPicked.size() || !mPicked[index].feature)
        return;
    const oxDMManager* manager = mApplication->getDMManager();
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    ox::oxNode* root = renderer ? renderer->getHelperRoot() : nullptr;
    const ox::oxSpatial* spatial = manager ? manager->getInstanceSpatial(mPicked[index].instanceId) : nullptr;
    if (!spatial || !root)
        return;
    if (mDisplays.size() <= index)
        mDisplays.resize(index + 1);
    // Built at the instance's present world placement, so calling again after a move refreshes the
    // display.
    ox::oxSpatial* node = mPicked[index].feature->instanciateGeometry(spatial->getWorldTransform());
    if (!node)
        return;
    // The old node is needed to find its place under the root, so the list entry is overwritten
    // only afterwards.
    if (mDisplays[index])
        (void)root->replaceChild(mDisplays[index].get(), node);
    else
        root->attachChild(node);
    mDisplays[index] = node;
    // The guides leave the helper root undrawn between drags; a picked
    // feature shows whatever the last drag did.
    root->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    root->UpdateGS(true);
}

void TransformationConstraint::clearFeatureDisplays()
{
    const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxNode* root = renderer ? renderer->getHelperRoot() : nullptr;
    // The nodes must leave the helper root before the list is cleared, or the root would go on
    // showing them with nothing here left to remove them by.
    for (const ox::oxPointer<ox::oxSpatial>& display : mDisplays)
        if (display && root)
            (void)root->removeChild(display.get());
    mDisplays.clear();
    mPicked.clear();
}

} // namespace kyd
