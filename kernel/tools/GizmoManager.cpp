/*
 * Places one gizmo node on chosen scene objects and decides which frame its controller manipulates
 * in. A frame mode maps to an orientation reference; the custom references use
 * mCustomTransformation, which is handed to the controller after each change and follows the node
 * during drags. Locking freezes the current frame as a custom one, and unlocking puts the saved
 * reference back. Set the gizmo mode before showGizmo, which enables the axes of the mode in force
 * at that moment.
 */
#include "kernel/tools/GizmoManager.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

#include <iostream>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// A culling change: shown or hidden, with its bound.
constexpr uint32_t kCullingDirty = 0x70000;

// Indexed by tFrameMode, so the entries must keep that enum's order: Auto, 2, gives CUSTOM and
// Feature, 4, gives CUSTOM_FEATURE.
const ox::oxGizmoController::OrientationReference kReferenceOfMode[] = {
    ox::oxGizmoController::LOCAL, ox::oxGizmoController::WORLD, ox::oxGizmoController::CUSTOM,
    ox::oxGizmoController::VIEW, ox::oxGizmoController::CUSTOM_FEATURE};

bool isCustom(ox::oxGizmoController::OrientationReference reference)
{
    return reference == ox::oxGizmoController::CUSTOM || reference == ox::oxGizmoController::CUSTOM_FEATURE;
}

} // namespace

GizmoManager::GizmoManager(oxDMIApplication* application)
    : mApplication(application), mRenderer(application ? application->getDMRenderer() : nullptr),
      mController(std::make_unique<ox::oxGizmoController>())
{
    // With WORLD already in the controller, the nested setOrientationReference returns at once.
    // mFrameMode starts at Local, so the World call still passes its equality test.
    mController->setOrientationReference(ox::oxGizmoController::WORLD);
    setCurrentFrameMode(World);
    ox::oxNode* root = mRenderer ? mRenderer->getAllFeaturesRoot() : nullptr;
    mController->setRootNode(root);
    mGizmoNode = new ox::oxGizmoNode;
    // The manager's own reference, given back in the destructor: the node lives even when there is
    // no features root to attach it to.
    mGizmoNode->IncrementReferences();
    mGizmoNode->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    if (root)
        root->attachChild(mGizmoNode);
    mController->edit3DManipulators().push_back(mGizmoNode);
    mGizmoNode->loadGPUResources();
    mController->install3DManipulatorMotionListener(this);
}

GizmoManager::~GizmoManager()
{
    // No motion callback may reach a half-destroyed manager. mController is freed after this body,
    // so the engine must drop it here; mRenderer is null when the renderer went first.
    mController->uninstall3DManipulatorMotionListener(this);
    if (mRenderer && mRenderer->getEngine())
        mRenderer->getEngine()->removeController(mController.get());
    if (auto* parent = dynamic_cast<ox::oxNode*>(mGizmoNode->editParent()))
        parent->removeChild(mGizmoNode);
    mController->edit3DManipulators().clear();
    mGizmoNode->DecrementReferences();
}

void GizmoManager::showGizmo(const std::vector<ox::oxSpatial*>& objects)
{
    mGizmoNode->setReferenceObjects(objects);
    // Zeroing all three masks drops what an earlier showing enabled; updateGizmoEnabledAxis then
    // opens the current mode's. Under NONE, as hideGizmo leaves it, all stay 0.
    for (const GizmoMode mode : {ox::oxGizmoNode::TRANSLATE, ox::oxGizmoNode::ROTATE, ox::oxGizmoNode::SCALE})
        mGizmoNode->setEnabledAxis(mode, 0);
    mGizmoNode->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    mGizmoNode->setDirty(kCullingDirty, false, false);
    mGizmoNode->storeOriginalTransform();
    updateGizmoEnabledAxis();
}

void GizmoManager::hideGizmo()
{
    mGizmoNode->setReferenceObjects({});
    mGizmoNode->setMode(ox::oxGizmoNode::NONE);
    mGizmoNode->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    mGizmoNode->setDirty(kCullingDirty, false, false);
}

void GizmoManager::setGizmoMode(GizmoMode mode)
{
    if (mGizmoNode->getMode() != mode)
        mGizmoNode->setMode(mode);
}

void GizmoManager::setGizmoEnabled()
{
    if (mController->isEnabled())
        return;
    mController->clearControllerEvents();
    mController->setEnabled(true);
}

void GizmoManager::setGizmoDisabled()
{
    if (!mController->isEnabled())
        return;
    mController->clearControllerEvents();
    mController->setEnabled(false);
}

bool GizmoManager::isReferencedObjectEmpty() const
{
    return mGizmoNode->getReferenceObjects().empty();
}

bool GizmoManager::isReferencedObject(const ox::oxSpatial* object) const
{
    for (const ox::oxSpatial* reference : mGizmoNode->getReferenceObjects())
        if (reference == object)
            return true;
    return false;
}

// Translation under VIEW gets 3, the two lowest bits, instead of 255, all eight, so this must run
// again whenever the reference changes. NONE writes nothing.
void GizmoManager::updateGizmoEnabledAxis()
{
    const GizmoMode mode = mGizmoNode->getMode();
    if (mode == ox::oxGizmoNode::TRANSLATE)
        mGizmoNode->setEnabledAxis(mode, getOrientationReference() == ox::oxGizmoController::VIEW ? 3 : 255);
    else if (mode == ox::oxGizmoNode::ROTATE || mode == ox::oxGizmoNode::SCALE)
        mGizmoNode->setEnabledAxis(mode, 255);
}

void GizmoManager::setOrientationReference(OrientationReference reference)
{
    if (mController->getOrientationReference() == reference)
        return;
    mController->setOrientationReference(reference);
    // The controller is switched first because updateCustomOrientation returns unless the
    // reference is already custom. CUSTOM_FEATURE computes nothing and keeps the stored
    // transformation.
    if (reference == ox::oxGizmoController::CUSTOM)
        updateCustomOrientation();
    if (mGizmoNode)
        updateGizmoEnabledAxis();
}

void GizmoManager::setCurrentFrameMode(tFrameMode mode)
{
    if (mode == mFrameMode)
        return;
    // A locked controller holds CUSTOM. Going from a locked World frame to Auto without unlocking
    // would find CUSTOM already set and compute no frame. The signal at the end serves for both
    // changes, hence no notification here.
    if (mFrameLocked)
        setCurrentFrameLocked(false, false);
    mFrameMode = mode;
    if (mode >= Local && mode <= Feature)
        setOrientationReference(kReferenceOfMode[mode]);
    enableFeatureOrientationAction(mode == Feature);
    emit frameModeChanged();
}

void GizmoManager::setCurrentFrameLocked(bool lock, bool notify)
{
    if (lock == mFrameLocked)
        return;
    mFrameLocked = lock;
    if (lock) {
        // Both are read before the switch to CUSTOM, which changes what the controller reports.
        mSavedReference = mController->getOrientationReference();
        mCustomTransformation = mController->getCurrentTransformation();
        handCustomTransformation();
        mController->setOrientationReference(ox::oxGizmoController::CUSTOM);
    } else {
        // mCustomTransformation is not restored and keeps the frozen frame.
        mController->setOrientationReference(mSavedReference);
    }
    if (mGizmoNode)
        updateGizmoEnabledAxis();
    if (notify)
        emit frameModeChanged();
}

const Mat3& GizmoManager::getCurrentOrientation() const
{
    if (getOrientationReference() == ox::oxGizmoController::VIEW)
        return mGizmoNode->getLocalTransform().GetRotate();
    return mCustomTransformation.GetRotate();
}

void GizmoManager::handCustomTransformation()
{
    mController->setCustomTransformation(mCustomTransformation);
}

void GizmoManager::setCustomTranslation(const Vec3& translation)
{
    mCustomTransformation.SetTranslate(translation);
    handCustomTransformation();
}

void GizmoManager::setCustomOrientation(const Mat3& rotation)
{
    mCustomTransformation.SetRotate(rotation);
    handCustomTransformation();
}

// Merges the rotation systems of the reference objects, each placed by its world transform, into
// one best frame. Objects without that metadata add nothing. A locked frame is left alone, or the
// freeze would be lost.
void GizmoManager::updateCustomOrientation()
{
    if (!isCustom(getOrientationReference()) || mFrameLocked || !mGizmoNode)
        return;
    ox::oxAutoRotationSystem system;
    for (const ox::oxSpatial* object : mGizmoNode->getReferenceObjects()) {
        if (!object)
            continue;
        if (const auto* metadata = dynamic_cast<const ox::oxAutoRotationSystemMD*>(
                object->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId)))
            system.addTransformedSystem(metadata->getAutoRotationSystem(), object->getWorldTransform());
    }
    Vec3 axes[3];
    system.computeBestFrame(axes[0], axes[1], axes[2]);
    for (Vec3& axis : axes)
        axis.Normalize();
    mCustomTransformation.SetRotate(Mat3(axes, true));
    // getPivotLocation also fills pivot when it has bound centres alone, but then returns false,
    // and the gizmo node's own centre is taken instead.
    Vec3 pivot;
    if (mApplication && getPivotLocation(mApplication->getSelection().getInstances(), pivot))
        mCustomTransformation.SetTranslate(pivot);
    else
        mCustomTransformation.SetTranslate(mGizmoNode->getCenterReferences());
    handCustomTransformation();
}

void GizmoManager::on3DManipulatorMoved(ox::oxGizmoNode* node)
{
    if (!isCustom(getOrientationReference()) || !node)
        return;
    mCustomTransformation.SetTranslate(node->getLocalTransform().GetTranslate());
    handCustomTransformation();
}

void GizmoManager::applyWorldTransformForReferencedObjects(const ox::oxGenericTransformation<float>& transformation)
{
    if (isCustom(getOrientationReference())) {
        // A separate result keeps Product from overwriting mCustomTransformation while it is still
        // an operand.
        ox::oxGenericTransformation<float> moved;
        moved.Product(transformation, mCustomTransformation);
        mCustomTransformation = moved;
        handCustomTransformation();
    }
    mGizmoNode->applyWorldTransformForReferencedObjects(transformation);
}

// For a stored pivot (2,0,0), a bound centre (4,0,0) and an unloaded instance, the sum is (6,0,0),
// counted is 2 and out is (3,0,0), with true returned. Two bound centres would still set out to
// their mean but return false; out is zero when nothing was counted.
bool GizmoManager::getPivotLocation(const std::vector<oxDMInstanceId>& ids, Vec3& out) const
{
    out = Vec3::ZERO;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (ids.empty() || !manager)
        return false;
    bool stored = false;
    uint32_t counted = 0;
    Vec3 sum = Vec3::ZERO;
    for (const oxDMInstanceId id : ids) {
        if (const Vec3* pivot = manager->getPivotLocation(id)) {
            sum += *pivot;
            stored = true;
            ++counted;
        } else if (const ox::oxSpatial* object = manager->getInstanceSpatial(id)) {
            sum += object->getWorldBound().getCenter();
            ++counted;
        }
        // An instance that is not loaded has no bound: counting it would
        // pull the mean towards the origin.
    }
    if (counted == 0)
        return false;
    out = sum / float(counted);
    return stored;
}

void GizmoManager::enableFeatureOrientationAction(bool enable)
{
    // Triggering a checkable action flips it, so a call with the state already right would undo
    // it.
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    kydAction* action = actions ? actions->getActionByName(QStringLiteral("SetFeatureOrientationAction")) : nullptr;
    if (action && action->isChecked() != enable)
        action->trigger();
}

} // namespace kyd
