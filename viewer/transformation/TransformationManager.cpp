/*
 * Turns finished gizmo drags into records of the active view and keeps the local placements of the
 * instances in step with the records in force. An End callback passes through onManipulatorEnd to
 * recordTransformation, which pushes commands; the view's index signal then reaches
 * onTransformIndexChanged, which takes back and applies records, hands the moved instances to
 * synchronizeMeasureNode and places the gizmo again. mApplied lists the records the placements now
 * hold, mInitialTransforms the placements before the records, mMovedOutside those before a drag or
 * typed edit. storeInitialTransforms has to run before such an edit moves anything.
 */
#include "viewer/transformation/TransformationManager.h"

#include "viewer/commands/ViewContentCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationConstraint.h"
#include "viewer/transformation/TransformationHelper.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/tools/MeasurementObject.h"
#include "kernel/tools/SetPivotCommand.h"

#include "manipulation/events/oxGizmoEventsListener.h"

#include "glview/view/ox3DViewInterface.h"

#include "scenegraph/nodes/oxNode.h"

#include "system/oxAssert.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <set>

namespace kyd {

namespace {

using Transform = ox::oxGenericTransformation<float>;

// A drag that ends where it started may still carry a zero translation or a
// rotation by 0 without the identity mark: neither is a manipulation.
bool doesNothing(const Transform& t)
{
    if (t.IsIdentity())
        return true;
    // Exact comparison without a tolerance: a translation of (0.001, 0, 0) still counts as a
    // manipulation.
    return t.GetMatrix() == Wm4::Matrix3<float>::IDENTITY && t.GetTranslate() == Wm4::Vector3<float>::ZERO &&
           t.GetScale() == Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
}

// Node dirty bit that makes the gizmo place itself again on the next frame.
constexpr uint32_t kGizmoPlacementDirty = 64;

} // namespace

TransformationManager::TransformationManager(ViewerApp* controller)
    : QObject(nullptr), mController(controller), mApplication(controller ? controller->getPluginManager() : nullptr)
{
    // The application and its gizmo manager are preconditions, used below without another test.
    // The renderer, the GUI, the 3D view and the data manager may each be absent.
    OX_ASSERT(mApplication && mApplication->getGizmoManager());
    mHelper = std::make_unique<TransformationHelper>(controller);
    mConstraint = std::make_unique<TransformationConstraint>(controller);

    GizmoManager* gizmos = mApplication->getGizmoManager();
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    mEventFilter = std::make_unique<ox::oxGizmoEventsListener>(renderer ? renderer->getEngine() : nullptr);
    mEventFilter->setController(gizmos->getGizmoController());
    if (kydGUIInterface* gui = mApplication->getGUI())
        if (auto* view = dynamic_cast<ox::ox3DViewInterface*>(gui->get3DView()))
            if (auto* handler = static_cast<QObject*>(view->getBackgroundEventHandler()))
                handler->installEventFilter(mEventFilter.get());

    connect(mApplication, &oxDMIApplication::activeIllustrateChanged, this,
            &TransformationManager::onActiveIllustrateChanged);
    if (oxDMManager* manager = mApplication->getDMManager())
        connect(manager, &oxDMManager::pivotLocationChanged, this, &TransformationManager::updateGizmo);
    // A change of pivot or frame mode moves the gizmo without a change of selection, so both
    // signals lead straight to updateGizmo, which returns at once while the tool is off.
    connect(gizmos, &GizmoManager::frameModeChanged, this, &TransformationManager::updateGizmo);
    (void)mApplication->registerAppEventListener(this);
    // The three state flags start as true, so this call gets past the early return in setActive
    // and really switches off: mEffective falls to false and the gizmo is hidden. Flags that
    // started as false would leave the gizmo as it was.
    setActive(false);
    // The parameter panel looks for the new record when a drag ends, so it counts on this listener
    // being called before its own.
    gizmos->getGizmoController()->install3DManipulatorMotionListener(this);
}

TransformationManager::~TransformationManager()
{
    // The gizmo controller and the application were handed a plain pointer to this object; both
    // are told to drop it before the members go.
    if (GizmoManager* gizmos = mApplication->getGizmoManager())
        gizmos->getGizmoController()->uninstall3DManipulatorMotionListener(this);
    (void)mApplication->unregisterAppEventListener(this);
    mConstraint.reset();
    mHelper.reset();
    // Deleting the filter takes it off the view it watches.
    mEventFilter.reset();
}

// Either callback may be empty, as synchronizeMeasureNode tests each before it calls it. Without
// the first no measurement is walked or recomputed, but the second still runs.
void TransformationManager::setMeasurementRecompute(std::function<void(MeasurementObject*)> recompute,
                                                    std::function<void()> clearSelection)
{
    mRecomputeMeasurement = std::move(recompute);
    mClearMeasurementSelection = std::move(clearSelection);
}

// Returns a copy, so a caller's list stays the same even if a command it pushes changes the
// selection.
oxDMInstanceIdVector TransformationManager::selectedIds() const
{
    return mApplication->getSelection().getInstances();
}

// The selection is listened to only while the tool is on. Changes made while it is off go unheard,
// and switching on catches up through updateActiveState, which places the gizmo on the present
// selection.
void TransformationManager::setActive(bool active)
{
    if (active == mActive)
        return;
    // Set before the calls below, because updateGizmo reads it.
    mActive = active;
    oxDMSelection* selection = &mApplication->editSelection();
    if (active)
        connect(selection, &oxDMSelection::changed, this, &TransformationManager::onSelectionChanged,
                Qt::UniqueConnection);
    else
        disconnect(selection, &oxDMSelection::changed, this, &TransformationManager::onSelectionChanged);
    GizmoManager* gizmos = mApplication->getGizmoManager();
    gizmos->enableFeatureOrientationAction(gizmos->getCurrentFrameMode() == GizmoManager::Feature && active);
    updateActiveState();
    // updateGizmo has already returned early, since mActive is false by now, so the gizmo must be
    // hidden here.
    if (!active)
        gizmos->hideGizmo();
    emit isActiveChanged();
}

// A second switch beside setActive: the gizmo shows only with both on. Turning this one off hides
// the gizmo but leaves mActive and the selection connection as they are.
void TransformationManager::setUserTransformEnabled(bool enabled)
{
    if (enabled == mUserTransformEnabled)
        return;
    mUserTransformEnabled = enabled;
    updateActiveState();
    emit userTransformEnabledChanged();
}

void TransformationManager::updateActiveState()
{
    const bool effective = mActive && mUserTransformEnabled;
    // Toggling one switch while the other is off changes nothing in effect, so the gizmo is left
    // alone and no signal goes out.
    if (effective == mEffective)
        return;
    mEffective = effective;
    updateGizmo();
    if (!mApplication->getSelection().isEmpty())
        emit instanceIdsChanged();
}

// The mode is kept even while the tool is off; updateGizmo then does nothing, and the gizmo takes
// the mode up when the tool is switched on.
void TransformationManager::setTransformationMode(int mode)
{
    if (mode == mMode)
        return;
    mMode = mode;
    updateGizmo();
}

// Outside Scale mode the request is dropped, not remembered. The panel's setMode therefore sets
// the flag again from its check box when it enters Scale.
void TransformationManager::setUseUniformScale(bool uniform)
{
    if (mMode == Scale)
        mApplication->getGizmoManager()->editGizmoNode()->setUseUniformScale(uniform);
}

void TransformationManager::onSelectionChanged()
{
    if (!mActive)
        return;
    updateGizmo();
    emit instanceIdsChanged();
}

// Brings the gizmo in line with mode, selection and frame. It can be called at any time and as
// often as needed, since it works out everything again from the current state.
void TransformationManager::updateGizmo()
{
    if (!mActive)
        return;
    GizmoManager* gizmos = mApplication->getGizmoManager();
    const oxDMInstanceIdVector ids = selectedIds();
    if (!mEffective || ids.empty()) {
        if (!gizmos->isReferencedObjectEmpty())
            gizmos->hideGizmo();
        return;
    }
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    const oxDMManager* manager = mApplication->getDMManager();
    gizmos->setPivotMode(mMode == Pivot);
    std::vector<ox::oxSpatial*> objects;
    int gizmoMode = mMode;
    // In Pivot mode the gizmo holds the pivot root node instead of the instances: dragging it
    // moves that marker and leaves the parts where they are.
    if (mMode == Pivot) {
        Wm4::Vector3<float> pivot;
        (void)gizmos->getPivotLocation(ids, pivot);
        if (ox::oxNode* pivotRoot = renderer ? renderer->getPivotRoot() : nullptr) {
            pivotRoot->editLocalTransform(true).SetTranslate(pivot);
            // Brings the node's world placement up to date before the gizmo is shown on it.
            pivotRoot->UpdateGS(true);
            objects.push_back(pivotRoot);
        }
        // A pivot is dragged with the translation handles, so onTranslateManipulatorEnd has to
        // look at mMode to tell a moved pivot from moved parts.
        gizmoMode = Translate;
    } else if (manager) {
        for (const oxDMInstanceId id : ids)
            if (ox::oxSpatial* spatial = manager->getInstanceSpatial(id))
                objects.push_back(spatial);
    }
    gizmos->setGizmoMode(GizmoManager::GizmoMode(gizmoMode));
    // Empty when no selected id has a spatial, or when the renderer, pivot root or data manager
    // needed above is absent.
    if (objects.empty()) {
        gizmos->hideGizmo();
    } else {
        gizmos->editGizmoNode()->setDirty(kGizmoPlacementDirty, true, false);
        gizmos->showGizmo(objects);
    }
    // A locked frame keeps its place and orientation. Otherwise a pivot found for these ids
    // decides where the gizmo stands; without one, the Auto and Feature frames work out their
    // orientation from the new selection.
    if (!gizmos->currentFrameLocked()) {
        Wm4::Vector3<float> location;
        const bool stored = gizmos->getPivotLocation(ids, location);
        gizmos->getGizmoController()->useCustomTranslate(stored);
        if (stored)
            gizmos->setCustomTranslation(location);
        else if (gizmos->getCurrentFrameMode() == GizmoManager::Auto ||
                 gizmos->getCurrentFrameMode() == GizmoManager::Feature)
            gizmos->updateCustomOrientation();
    }
}

// Without a renderer or a model root the result is the identity, so the record frame and the world
// are then the same.
Transform TransformationManager::getModelRootTransform() const
{
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    const ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr;
    return root ? root->getLocalTransform() : Transform();
}

Transform TransformationManager::getModelRootInverse() const
{
    Transform inverse;
    getModelRootTransform().Inverse(inverse);
    return inverse;
}

// Products apply their right-hand factor first. With a root shifted by (10, 0, 0), a record that
// turns 90 degrees about Z takes the world point (11, 0, 0) to (1, 0, 0), turns it to (0, 1, 0)
// and returns (10, 1, 0): the turn is about the root's origin.
Transform TransformationManager::toWorld(const Transform& record) const
{
    Transform half;
    half.Product(record, getModelRootInverse());
    Transform world;
    world.Product(getModelRootTransform(), half);
    return world;
}

// The reverse of toWorld. With a root that scales by 2, a world shift of 4 becomes a record shift
// of 2.
Transform TransformationManager::toRecord(const Transform& world) const
{
    Transform half;
    half.Product(world, getModelRootTransform());
    Transform record;
    record.Product(getModelRootInverse(), half);
    return record;
}

void TransformationManager::recordTransformation(const Transform& world, const oxDMInstanceIdVector& ids, int kind)
{
    const IllustrateId viewId = mApplication->getActiveIllustrateId();
    const IllustrateData* view = mApplication->getIllustrateData(viewId);
    // Tested before the macro opens, so that a drag without effect leaves no empty undo step.
    if (!view || !mActive || doesNothing(world) || ids.empty())
        return;
    const int active = view->getActiveTransformIndex();
    // With five records and active index 2, records 4 and 3 are removed, the new one is added at
    // index 3 and the index is set to 3. With index -1 the whole list goes and the new record gets
    // index 0.
    mApplication->beginCommandMacro(QCoreApplication::translate("TransformationManager", "Add transformation"));
    // Each push runs the command at once: the count falls with every removal.
    while (view->getNbTransformations() > unsigned(std::max(active + 1, 0)))
        mApplication->pushCommand(
            new RemoveTransformationCommand(mApplication, viewId, view->getNbTransformations() - 1));
    // Stored in the model root's frame, so the record keeps its meaning for the model when the
    // root is placed elsewhere.
    mApplication->pushCommand(new AddTransformationCommand(mApplication, viewId, ids, toRecord(world), kind));
    // Comes after the addition: onTransformIndexChanged reads the records up to the new index, so
    // the new one must already be in the list.
    mApplication->pushCommand(new SetTransformationIndexCommand(mApplication, viewId, std::max(active, -1) + 1));
    mApplication->endCommandMacro();
}

void TransformationManager::storeInitialTransforms(const oxDMInstanceIdVector& ids)
{
    const oxDMManager* manager = mApplication->getDMManager();
    if (!manager)
        return;
    // An instance not met before has been moved by no record yet, so its present local placement
    // is the untransformed one. This holds only if the call comes before the move.
    rememberInitialTransforms(ids);
    // The first call of an edit sees the placements of the records in force;
    // later ones already see the edit.
    for (const oxDMInstanceId id : ids)
        if (const ox::oxSpatial* spatial = manager->getInstanceSpatial(id))
            mMovedOutside.emplace(id, spatial->getLocalTransform());
}

// The first placement stored for an id stays until clearInitialTransforms; later calls skip it.
// Local placements are kept because a move of a parent does not change them. The data manager must
// exist: the callers have tested it.
void TransformationManager::rememberInitialTransforms(const oxDMInstanceIdVector& ids)
{
    const oxDMManager* manager = mApplication->getDMManager();
    for (const oxDMInstanceId id : ids) {
        if (mInitialTransforms.count(id))
            continue;
        if (const ox::oxSpatial* spatial = manager->getInstanceSpatial(id))
            mInitialTransforms.emplace(id, spatial->getLocalTransform());
    }
}

void TransformationManager::storeInitialTransformsOfSelection()
{
    storeInitialTransforms(selectedIds());
}

// Puts the remembered instances back untransformed, whatever has moved them since, and notes that
// no record is in force.
void TransformationManager::restoreInitialTransforms()
{
    const oxDMManager* manager = mApplication->getDMManager();
    if (!manager)
        return;
    for (const auto& [id, local] : mInitialTransforms)
        if (ox::oxSpatial* spatial = manager->getInstanceSpatial(id))
            spatial->editLocalTransform(true) = local;
    // One update from the root after the whole loop, because the map gives parents and children in
    // no particular order.
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        if (ox::oxNode* root = renderer->getModelRoot())
            root->UpdateGS_Flags();
    mApplied.clear();
    mMovedOutside.clear();
    // Records are applied through this root placement; onTransformIndexChanged compares it with
    // the current one to see whether the placements still hold.
    mAppliedModelRoot = getModelRootTransform();
    mAppliedKnown = true;
}

void TransformationManager::clearInitialTransforms()
{
    mInitialTransforms.clear();
    mApplied.clear();
    mMovedOutside.clear();
    // Moves nothing. The next index change finds the state unknown and applies the active view's
    // records from the start.
    mAppliedKnown = false;
}

// An undoable command like the one a pivot drag pushes, with a zero location and the last argument
// true instead of false.
void TransformationManager::resetPivot()
{
    mApplication->pushCommand(new SetPivotCommand(mApplication, selectedIds(), Wm4::Vector3<float>::ZERO, true));
    updateGizmo();
}

// Moves each instance in world space, then expresses the result under its parent. With a parent at
// x = 10 and an instance at local x = 1, a shift of 5 takes the world place from 11 to 16 and the
// local one to 6.
void TransformationManager::applyRecord(const oxDMInstanceIdVector& ids, const Transform& record,
                                        oxDMInstanceIdVector& changed)
{
    const oxDMManager* manager = mApplication->getDMManager();
    rememberInitialTransforms(ids);
    // Keeps the full id list, including ids without a spatial, so that a later comparison with the
    // view's record still matches.
    AppliedRecord applied{ids, record, {}};
    applied.replaced.reserve(ids.size());
    const Transform world = toWorld(record);
    for (const oxDMInstanceId id : ids) {
        ox::oxSpatial* spatial = manager->getInstanceSpatial(id);
        if (!spatial)
            continue;
        Transform placed;
        placed.Product(world, spatial->getWorldTransform());
        Transform local = placed;
        if (const ox::oxSpatial* parent = spatial->getParent()) {
            Transform parentInverse;
            parent->getWorldTransform().Inverse(parentInverse);
            local.Product(parentInverse, placed);
        }
        // Saved before the overwrite: this is what takeBackLastRecord puts back.
        applied.replaced.emplace_back(id, spatial->getLocalTransform());
        spatial->editLocalTransform(true) = local;
        // The next record starts from where this one leaves the instance.
        spatial->UpdateGS_Flags();
    }
    changed.insert(changed.end(), ids.begin(), ids.end());
    mApplied.push_back(std::move(applied));
}

// Works on the last record only, because each saved placement includes the records before it. With
// shifts of 1 and then 2 from x = 0, the saved values are 0 and 1, so taking back the second gives
// 1 again. mApplied must not be empty.
void TransformationManager::takeBackLastRecord(oxDMInstanceIdVector& changed)
{
    OX_ASSERT(!mApplied.empty());
    const oxDMManager* manager = mApplication->getDMManager();
    const AppliedRecord& last = mApplied.back();
    // Backwards: an instance listed twice gets the placement before its first move.
    for (auto it = last.replaced.rbegin(); it != last.replaced.rend(); ++it)
        if (ox::oxSpatial* spatial = manager->getInstanceSpatial(it->first)) {
            spatial->editLocalTransform(true) = it->second;
            spatial->UpdateGS_Flags();
        }
    changed.insert(changed.end(), last.instances.begin(), last.instances.end());
    mApplied.pop_back();
}

// Has to run before records are applied, since applyRecord starts from the present placement: a
// drag of 5 left in place and then recorded would move the part by 10.
void TransformationManager::takeBackOutsideMoves(oxDMInstanceIdVector& changed)
{
    const oxDMManager* manager = mApplication->getDMManager();
    for (const auto& [id, local] : mMovedOutside)
        if (ox::oxSpatial* spatial = manager->getInstanceSpatial(id)) {
            spatial->editLocalTransform(true) = local;
            spatial->UpdateGS_Flags();
            changed.push_back(id);
        }
    mMovedOutside.clear();
}

// Makes the placements match the active index by touching only the records that differ. Going from
// index 4 to 1 keeps two records and takes back three, the last one first.
void TransformationManager::onTransformIndexChanged()
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    const oxDMManager* manager = mApplication->getDMManager();
    if (!view || !manager)
        return;
    const int active = view->getActiveTransformIndex();
    const std::list<IllustrateData::Transformation>& records = view->getTransformations();
    // The index is that of the last record in force: -1 asks for none, 2 for three. The clamp
    // keeps the walk below within the list.
    const size_t wanted = size_t(std::clamp(active + 1, 0, int(records.size())));

    oxDMInstanceIdVector changed;
    // Another view's records may hold the same placements: its measurements
    // were computed under its own and are all looked at again.
    bool wholeHistory = mSwitchingViews;
    // With the applied state unknown or the root moved, the saved placements no longer fit, so the
    // work starts again from the untransformed model. That also drops the outside moves, so they
    // need no step of their own here.
    if (!mAppliedKnown || mAppliedModelRoot != getModelRootTransform()) {
        restoreInitialTransforms();
        wholeHistory = true;
    } else {
        takeBackOutsideMoves(changed);
    }
    // Records kept: those in force before and after, unchanged.
    size_t kept = 0;
    auto record = records.begin();
    // Compares contents, not positions alone, so two views that share their first records keep
    // those applied on a switch. The test against wanted also keeps the iterator short of the end.
    while (kept < mApplied.size() && kept < wanted && record->instances == mApplied[kept].instances &&
           record->transformation == mApplied[kept].transformation) {
        ++kept;
        ++record;
    }
    while (mApplied.size() > kept)
        takeBackLastRecord(changed);
    for (; kept < wanted; ++kept, ++record)
        applyRecord(record->instances, record->transformation, changed);

    // Adds the instances of kept records too, which have not moved now but whose measurements must
    // be looked at.
    if (wholeHistory)
        for (const AppliedRecord& applied : mApplied)
            changed.insert(changed.end(), applied.instances.begin(), applied.instances.end());
    // std::unique drops equal neighbours only, hence the sort first.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Without a record in force every measurement is recomputed by force: after
    // restoreInitialTransforms the list of changed instances may be empty although parts have
    // moved.
    synchronizeMeasureNode(changed, active == -1);
    updateGizmo();
}

void TransformationManager::synchronizeMeasureNode(const oxDMInstanceIdVector& ids, bool force)
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    const oxDMManager* manager = mApplication->getDMManager();
    if (!view || !manager)
        return;
    const auto& measurements = view->getMeasurementObjects();
    // A measurement counts only with both instance ids nonzero. If none does, the walk through the
    // descendants is spared.
    const bool measured =
        mRecomputeMeasurement && std::any_of(measurements.begin(), measurements.end(), [](const auto& measurement) {
            return measurement && measurement->getFeatureInstanceIdA().id && measurement->getFeatureInstanceIdB().id;
        });
    // A measurement on any descendant of a moved assembly moved with it, not
    // only one on its direct children. Without a measurement nothing is walked.
    std::set<oxDMInstanceId> affected;
    oxDMInstanceIdVector pending;
    // With force set, the affected set is not consulted, so nothing is collected.
    if (measured && !force)
        pending = ids;
    while (!pending.empty()) {
        const oxDMInstanceId id = pending.back();
        pending.pop_back();
        // An id met before has had its children queued already; skipping it also ends the walk if
        // a child is reached twice.
        if (!affected.insert(id).second)
            continue;
        const oxDMInstanceIdVector& children = manager->getChildInstanceIds(id);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    if (measured) {
        for (const auto& measurement : measurements) {
            if (!measurement)
                continue;
            const oxDMInstanceId a = measurement->getFeatureInstanceIdA();
            const oxDMInstanceId b = measurement->getFeatureInstanceIdB();
            if (!a.id || !b.id)
                continue;
            // One moved end is enough. If assembly 1 holds 2 and 2 holds 3, moving 1 recomputes a
            // measurement between 3 and 9.
            if (force || affected.count(a) || affected.count(b))
                mRecomputeMeasurement(const_cast<MeasurementObject*>(measurement.get()));
        }
    }
    if (mClearMeasurementSelection && !mSwitchingViews)
        mClearMeasurementSelection();
}

void TransformationManager::onActiveIllustrateChanged(IllustrateId current, IllustrateId previous)
{
    if (IllustrateData* old = mApplication->editIllustrateData(previous))
        disconnect(old, &IllustrateData::activeTransformIndexChanged, this,
                   &TransformationManager::onTransformIndexChanged);
    if (IllustrateData* view = mApplication->editIllustrateData(current)) {
        // Unique because this also runs for the view already connected, when a load or busy phase
        // ends.
        connect(view, &IllustrateData::activeTransformIndexChanged, this,
                &TransformationManager::onTransformIndexChanged, Qt::UniqueConnection);
        // The measurement selector clears itself on a switch of views and
        // deselects a stored measurement; clearing it from here first would
        // leave it active with nothing selected.
        mSwitchingViews = previous != IllustrateId(0) && previous != current;
        // Runs with the flag set, which this call and synchronizeMeasureNode read; it is lowered
        // again right after, so later index changes count as ordinary ones.
        onTransformIndexChanged();
        mSwitchingViews = false;
    }
}

// Loading and busy phases start from the untransformed model, and their ends apply the records
// again.
void TransformationManager::onAppEvent(kydAppEvent event)
{
    switch (event) {
    case kydAppEventSimplificationApplied:
        if (mActive)
            updateGizmo();
        break;
    case kydAppEventLoading:
    case kydAppEventBusy: restoreInitialTransforms(); break;
    case kydAppEventLoadTakenOver:
    // Previous id 0 means no switch between views, so the measurement picking is cleared as after
    // an ordinary index change.
    case kydAppEventLeftBusy: onActiveIllustrateChanged(mApplication->getActiveIllustrateId(), IllustrateId(0)); break;
    default: break;
    }
}

// Nothing to do while the drag goes on: its End callback delivers the whole transformation.
void TransformationManager::on3DManipulatorMoved(ox::oxGizmoNode*)
{}

void TransformationManager::onTranslateManipulatorStart()
{
    storeInitialTransformsOfSelection();
}

// Also called by the panel for typed positions. Outside Translate mode the end of a translation is
// taken as a moved pivot, whose place is read from the pivot root node, not from the argument.
void TransformationManager::onTranslateManipulatorEnd(const Transform& translation)
{
    if (mMode == Translate) {
        onManipulatorEnd(translation, 0);
        return;
    }
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    const ox::oxNode* pivotRoot = renderer ? renderer->getPivotRoot() : nullptr;
    if (!pivotRoot)
        return;
    mApplication->pushCommand(
        new SetPivotCommand(mApplication, selectedIds(), pivotRoot->getWorldTransform().GetTranslate(), false));
}

void TransformationManager::onRotateManipulatorStart()
{
    storeInitialTransformsOfSelection();
}

void TransformationManager::onRotateManipulatorEnd(const Transform& rotation)
{
    onManipulatorEnd(rotation, 1);
}

void TransformationManager::onScaleManipulatorStart()
{
    storeInitialTransformsOfSelection();
}

void TransformationManager::onScaleManipulatorEnd(const Transform& scaling)
{
    onManipulatorEnd(scaling, 2);
}

// The kind goes into the record as given: 0 for a translation, 1 for a rotation, 2 for a scaling.
void TransformationManager::onManipulatorEnd(const Transform& world, int kind)
{
    const oxDMInstanceIdVector ids = selectedIds();
    const oxDMManager* manager = mApplication->getDMManager();
    if (ids.empty() || !manager)
        return;
    // Records only if the gizmo holds the selection itself. The first id stands for the rest, as
    // updateGizmo hands the selection over as a whole.
    if (mApplication->getGizmoManager()->isReferencedObject(manager->getInstanceSpatial(ids.front())))
        recordTransformation(world, ids, kind);
}

} // namespace kyd
