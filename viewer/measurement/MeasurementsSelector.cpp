/*
 * Turns picks in the 3D view into a measured and drawn result, and switches between that working
 * measurement and the stored ones of the active view. While the tool is active, a changed
 * selection goes to the feature manager, whose signals come back to store the picked feature as A
 * or B, compute the distance and redraw. mSelectedId steers all of this: 0 means the working
 * measurement, and any other id stops picking from the selection. clearPicking() sets it back to
 * 0, so code that still needs the id must save it first or set it afterwards.
 */
#include "viewer/measurement/MeasurementsSelector.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/MeasurementObject.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include <memory>

namespace kyd {

namespace {

using Transform = ox::oxGenericTransformation<float>;
using Holder = std::shared_ptr<ox::oxGeometryHolder>;

// A whole-geometry feature measures against the instance's triangles; the
// other kinds carry their geometry in themselves.
Holder holderFor(const ox::oxSingleFeature* feature, const ox::oxSpatial* spatial)
{
    // An empty holder is a normal result here: for a point measured against a whole geometry, only
    // the geometry's side gets one.
    if (!feature || feature->getFeatureType() != ox::FEATURE_GEOMETRY || !spatial)
        return Holder();
    if (spatial->IsDerived(ox::oxNode::TYPE))
        return ox::oxMeasureCache::CreateGeometryHolder(static_cast<const ox::oxNode*>(spatial), true);
    if (spatial->IsDerived(ox::oxTriMesh::TYPE))
        return ox::oxMeasureCache::CreateGeometryHolder(static_cast<const ox::oxTriMesh*>(spatial), true, nullptr);
    return Holder();
}

} // namespace

// A null application is accepted: the working measurement and the node still exist, but nothing is
// attached or connected.
MeasurementsSelector::MeasurementsSelector(oxDMIApplication* application) : mApplication(application)
{
    // Id 0 is kept for the working measurement; stored ones are numbered from 1 by
    // acquireNextMeasurementId().
    mWorking = new MeasurementObject(application, MeasurementId(0));
    // A new measurement holds a zero result in mode 0: the working one starts
    // as not computed, so that nothing reads as a measured zero.
    mWorking->clearMeasure();
    mMeasureNode = new ox::oxNode;
    // The single slot is what keeps one measurement drawn at a time: showMeasurement() replaces
    // child 0 instead of adding another.
    mMeasureNode->setNbChildren(1);
    if (oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr) {
        mMeasurementsRoot = renderer->getMeasurementsRoot();
        if (mMeasurementsRoot)
            mMeasurementsRoot->attachChild(mMeasureNode.get());
    }
    if (application) {
        connect(application, &oxDMIApplication::activeIllustrateChanged, this,
                &MeasurementsSelector::onActiveIllustrateChanged);
        connect(&application->editSelection(), &oxDMSelection::changed, this,
                &MeasurementsSelector::onSelectionChanged);
    }
}

// The order matters. Leaving the active view may select and show the working measurement, so it
// has to run while mWorking and mMeasureNode still exist; the node leaves the renderer's root
// last.
MeasurementsSelector::~MeasurementsSelector()
{
    if (mApplication)
        onActiveIllustrateChanged(IllustrateId(0), mApplication->getActiveIllustrateId());
    clearPicking();
    connectFeatureManager(false);
    mWorking = nullptr;
    if (mMeasurementsRoot)
        mMeasurementsRoot->removeChild(mMeasureNode.get());
}

// Each step may give null: a null application, one that is no PluginManager, or one without a
// ViewerApp all end in a null result.
MeasurementsSelector* MeasurementsSelector::Of(oxDMIApplication* application)
{
    const auto* app = dynamic_cast<PluginManager*>(application);
    const ViewerApp* controller = app ? app->getViewerApp() : nullptr;
    return controller ? controller->getMeasurementsSelector() : nullptr;
}

IllustrateData* MeasurementsSelector::activeView() const
{
    return mApplication ? mApplication->editIllustrateData(mApplication->getActiveIllustrateId()) : nullptr;
}

const MeasurementObject* MeasurementsSelector::getSelectedMeasurement() const
{
    if (mSelectedId == 0)
        return mWorking.get();
    const IllustrateData* view = activeView();
    return view ? view->getMeasurementObject(mSelectedId) : nullptr;
}

MeasurementObject* MeasurementsSelector::editSelectedMeasurement()
{
    if (mSelectedId == 0)
        return mWorking.get();
    IllustrateData* view = activeView();
    return view ? view->editMeasurementObject(mSelectedId) : nullptr;
}

// Goes back to an empty working measurement without emitting a signal; callers that must tell
// others do so themselves. The selected flag on a stored measurement is not touched here but in
// setSelectedMeasurement().
void MeasurementsSelector::clearPicking()
{
    if (FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr)
        features->clearAll();
    mSelectedId = 0;
    if (mWorking)
        mWorking->clearMeasure();
    mMeasureNode->replaceChildAt(0, nullptr);
}

// The id sent is 0, since clearPicking() has just reset it.
void MeasurementsSelector::clearSelection(bool notify)
{
    clearPicking();
    if (notify)
        emit measurementSelectedChanged(int(mSelectedId));
}

void MeasurementsSelector::clearFeatures()
{
    if (FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr)
        features->clearAll();
}

// The feature manager is listened to only while the tool is active. Qt::UniqueConnection keeps a
// repeated call from running the slots twice per signal.
void MeasurementsSelector::connectFeatureManager(bool on)
{
    FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    if (!features)
        return;
    if (on) {
        connect(features, &FeatureManager::selectedFeatureChanged, this,
                &MeasurementsSelector::onSelectedFeatureChanged, Qt::UniqueConnection);
        connect(features, &FeatureManager::processingFinished, this, &MeasurementsSelector::onProcessingFinished,
                Qt::UniqueConnection);
    } else {
        disconnect(features, &FeatureManager::selectedFeatureChanged, this,
                   &MeasurementsSelector::onSelectedFeatureChanged);
        disconnect(features, &FeatureManager::processingFinished, this, &MeasurementsSelector::onProcessingFinished);
    }
}

void MeasurementsSelector::setActive(bool active)
{
    if (active == mActive)
        return;
    // Set before the calls below, because onSelectionChanged() reads it: on activation it
    // processes what is already selected, on deactivation it returns at once.
    mActive = active;
    if (!active)
        clearSelection(true);
    connectFeatureManager(active);
    onSelectionChanged();
    emit activeChanged(active);
}

// Switching on computes at once from the features already held. Switching off keeps one feature,
// always in A, and sends the next picks there.
void MeasurementsSelector::setBetweenMode(bool between)
{
    if (between == mBetweenMode)
        return;
    mBetweenMode = between;
    if (between) {
        onGeometryInstanceReady();
        return;
    }
    mPickingFeatureA = true;
    // B moves over only when A is empty. With both set, A stays and B is dropped.
    if (!mWorking->getFeatureA() && mWorking->getFeatureB()) {
        // Held across the swap: setFeatureB below drops the measurement's
        // own reference.
        const ox::oxPointer<const ox::oxSingleFeature> feature = mWorking->getFeatureB();
        mWorking->setFeatureA(feature.get(), mWorking->getFeatureInstanceIdB());
    }
    mWorking->setFeatureB(nullptr, oxDMInstanceId());
}

// Ignored while a stored measurement is selected, so that selecting instances does not start new
// picking over it.
void MeasurementsSelector::onSelectionChanged()
{
    if (!mActive || mSelectedId != 0)
        return;
    FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    if (!features)
        return;
    // Cleared before the test for an empty selection, so that deselecting everything also removes
    // the old features.
    features->clearAll();
    const std::vector<oxDMInstanceId>& ids = mApplication->getSelection().getInstances();
    if (ids.empty())
        return;
    features->processGeometry(ids);
    emit featureProcessing();
}

void MeasurementsSelector::onProcessingFinished()
{
    onGeometryInstanceReady();
    updateMeasureNode();
    emit featureProcessed();
}

void MeasurementsSelector::onSelectedFeatureChanged()
{
    FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    // Only the first selected feature is taken. An empty list leaves A and B as they were, and the
    // side being picked does not advance by itself: setPickingFeatureA() chooses it.
    if (features && !features->getSelectedFeatures().empty()) {
        const FeatureManager::SelectedFeature& picked = features->getSelectedFeatures().front();
        if (mPickingFeatureA)
            mWorking->setFeatureA(picked.feature.get(), picked.instanceId);
        else
            mWorking->setFeatureB(picked.feature.get(), picked.instanceId);
    }
    if (!mBetweenMode && mApplication)
        mApplication->editActivityReport().updateCount("authoring/measure/computed", 1, true);
    onGeometryInstanceReady();
    updateMeasureNode();
    emit featureProcessed();
}

// Computes the working measurement from A and B and chooses the mode itself, unlike
// computeMeasurement(), which is given one.
void MeasurementsSelector::onGeometryInstanceReady()
{
    // Dropped before the checks, so that each early return below leaves no distance from former
    // features standing.
    mWorking->clearComputedDistance();
    if (!mBetweenMode)
        return;
    const ox::oxSingleFeature* a = mWorking->getFeatureA();
    const ox::oxSingleFeature* b = mWorking->getFeatureB();
    if (!a || !b)
        return;
    // Two arcs are measured from center to center; any other pair, such as an arc and a line, by
    // the minimum distance.
    const Mode mode =
        a->getFeatureType() == ox::FEATURE_ARC_OF_CIRCLE && b->getFeatureType() == ox::FEATURE_ARC_OF_CIRCLE
            ? Mode::COMPUTATION_CENTER_CENTER
            : Mode::COMPUTATION_MINIMUM;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const ox::oxSpatial* spatialA = manager ? manager->getInstanceSpatial(mWorking->getFeatureInstanceIdA()) : nullptr;
    const ox::oxSpatial* spatialB = manager ? manager->getInstanceSpatial(mWorking->getFeatureInstanceIdB()) : nullptr;
    // This also covers a null application: the manager is then null and so are both spatials, so
    // mApplication is not dereferenced below.
    if (!spatialA || !spatialB)
        return;
    Holder holderA = holderFor(a, spatialA);
    Holder holderB = holderFor(b, spatialB);
    (void)mWorking->computeMeasure(mApplication->getMeasureCache(), a, spatialA->getWorldTransform(), holderA, b,
                                   spatialB->getWorldTransform(), holderB, mode);
}

// Unlike onGeometryInstanceReady(), this clears nothing up front, which is how the previous result
// survives the early returns.
void MeasurementsSelector::computeMeasurement(MeasurementObject* measurement, Mode mode)
{
    if (!measurement || !mApplication)
        return;
    const ox::oxSingleFeature* a = measurement->getFeatureA();
    const ox::oxSingleFeature* b = measurement->getFeatureB();
    const oxDMManager* manager = mApplication->getDMManager();
    ox::oxMeasureCache* cache = mApplication->getMeasureCache();
    const ox::oxSpatial* spatialA =
        manager ? manager->getInstanceSpatial(measurement->getFeatureInstanceIdA()) : nullptr;
    const ox::oxSpatial* spatialB =
        manager ? manager->getInstanceSpatial(measurement->getFeatureInstanceIdB()) : nullptr;
    if (!a || !b || !spatialA || !spatialB)
        return;
    const Transform Ta = spatialA->getWorldTransform();
    const Transform Tb = spatialB->getWorldTransform();
    if (!ox::oxMeasureCache::IsMeasureRelevant(a, b, Ta, Tb, mode))
        return;
    // Holders are built only for the two modes listed here; the others are computed with empty
    // ones, even for whole geometries.
    const bool withGeometry = mode == Mode::COMPUTATION_MINIMUM || mode == Mode::COMPUTATION_TO_CENTER;
    Holder holderA = withGeometry ? holderFor(a, spatialA) : Holder();
    Holder holderB = withGeometry ? holderFor(b, spatialB) : Holder();
    (void)measurement->computeMeasure(cache, a, Ta, holderA, b, Tb, holderB, mode);
}

// Keeps the measurement's own mode and reads the instances' present transformations, so it brings
// the result up to date after they have moved.
void MeasurementsSelector::recomputeMeasurement(MeasurementObject* measurement)
{
    if (measurement)
        computeMeasurement(measurement, measurement->getComputationMode());
}

// Refreshes the measurement's display node and moves it into slot 0, in place of what was drawn
// there. Without a display node the slot stays as it is.
void MeasurementsSelector::showMeasurement(MeasurementObject* measurement)
{
    if (!measurement)
        return;
    measurement->updateMeasurementRepresentation();
    ox::oxNode* display = measurement->getMeasureRepresentation();
    if (!display)
        return;
    ox::oxSpatial* parent = display->editParent();
    // Already in the slot: removing and adding it again would change nothing.
    if (parent == mMeasureNode.get())
        return;
    // Held while it moves: its old parent may hold the only other reference.
    const ox::oxPointer<ox::oxNode> held = display;
    if (auto* other = dynamic_cast<ox::oxNode*>(parent))
        other->removeChild(display);
    mMeasureNode->replaceChildAt(0, display);
}

void MeasurementsSelector::updateMeasureNode()
{
    showMeasurement(editSelectedMeasurement());
}

// Selecting the id that is already selected does nothing, not even a signal. A stored id also
// activates the tool, and going back to 0 deactivates it.
void MeasurementsSelector::setSelectedMeasurement(const MeasurementId& id)
{
    if (id == mSelectedId)
        return;
    IllustrateData* view = activeView();
    if (!view && id != 0)
        return;
    // Has to come before the assignment, as it resets mSelectedId to 0.
    clearPicking();
    mSelectedId = id;
    // Visits the whole view, so that the flag of the formerly selected measurement is cleared in
    // the same pass.
    if (view)
        for (const auto& measurement : view->editMeasurementObjects())
            if (measurement)
                measurement->setSelected(measurement->getId() == mSelectedId);
    showMeasurement(editSelectedMeasurement());
    // Comes after mSelectedId is set: with id 7, the onSelectionChanged() inside setActive() sees
    // a stored selection and starts no feature processing.
    setActive(mSelectedId != 0);
    emit measurementSelectedChanged(int(mSelectedId));
}

// Moves the selector from one view to the other: signals, display flags and the id counter follow
// the view, and a stored selection ends. Either id may yield no view; that half is then skipped.
void MeasurementsSelector::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous)
{
    const MeasurementId remembered = mSelectedId;
    clearPicking();
    clearFeatures();
    // Skips null measurements and those without a display node yet.
    auto refresh = [](MeasurementObject* measurement, bool ignore) {
        if (ox::oxNode* display = measurement ? measurement->getMeasureRepresentation() : nullptr) {
            oxDMIApplication::IgnoreSpatial(display, ignore);
            display->setDirty(0x1, true, false);
        }
    };
    if (IllustrateData* old = mApplication ? mApplication->editIllustrateData(previous) : nullptr) {
        disconnect(old, &IllustrateData::rootOrientationChanged, this, &MeasurementsSelector::onRootOrientationChanged);
        for (const auto& measurement : old->editMeasurementObjects())
            refresh(measurement.get(), true);
    }
    // Restarts for each view and ends at its highest id: with stored ids 2 and 5 the next one is
    // 6, in an empty view 1.
    mLastMeasurementId = 0;
    if (IllustrateData* view = mApplication ? mApplication->editIllustrateData(current) : nullptr) {
        connect(view, &IllustrateData::rootOrientationChanged, this, &MeasurementsSelector::onRootOrientationChanged,
                Qt::UniqueConnection);
        for (const auto& measurement : view->editMeasurementObjects()) {
            if (!measurement)
                continue;
            refresh(measurement.get(), false);
            measurement->setApplication(mApplication);
            mLastMeasurementId = std::max<std::uint32_t>(mLastMeasurementId, measurement->getId());
        }
    }
    // clearPicking() has zeroed the id, and setSelectedMeasurement(0) would return at once on an
    // equal one. Putting the old id back lets it reset the flags, deactivate the tool and notify.
    // If the id was 0 already, an active tool stays active.
    mSelectedId = remembered;
    setSelectedMeasurement(MeasurementId(0));
}

// Reached only for the view connected last, since onActiveIllustrateChanged() disconnects the one
// it leaves.
void MeasurementsSelector::onRootOrientationChanged(const Wm4::Matrix3<float>&)
{
    clearPicking();
}

// Increments first, so that the first id handed out is 1 and does not collide with the working
// measurement's 0.
MeasurementId MeasurementsSelector::acquireNextMeasurementId()
{
    return MeasurementId(++mLastMeasurementId);
}

} // namespace kyd
