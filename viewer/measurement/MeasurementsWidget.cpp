/*
 * Drives a Qt panel that measures one feature or the distance between two. Button slots change the
 * measurement selector, whose signals come back to other slots that update the two feature rows,
 * and refreshUI rebuilds labels, visibility and enabled states from the selected measurement. A
 * selected id of 0 stands for the measurement being made, which can be edited; another id is a
 * stored one, shown read-only. mChoosingType is kept by the panel itself and switches between the
 * start frame and the measurement content.
 */
#include "viewer/measurement/MeasurementsWidget.h"

#include "ui_MeasurementsWidget.h"

#include "viewer/actions/DeleteMeasurementAction.h"
#include "viewer/commands/MeasurementCommands.h"
#include "viewer/measurement/MeasurementFeatureWidget.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/tools/MeasurementObject.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxLineFeature.h"

#include "scenegraph/nodes/oxSpatial.h"

#include "system/oxAssert.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;
using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

// Plane normals whose directions differ by less than this count as parallel.
constexpr float kParallelDot = 0.98f;

// Where a feature lies now: its instance's world transformation after the
// inverse of the space it was extracted in. False without a loaded instance.
bool featureToWorld(oxDMIApplication* application, const ox::oxSingleFeature* feature, oxDMInstanceId instance,
                    Transform& out)
{
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    const ox::oxSpatial* spatial = manager && instance.id != 0 ? manager->getInstanceSpatial(instance) : nullptr;
    // Checked before out is written, so on false the caller's transformation keeps the value it
    // had; refreshUI relies on this for its display frame.
    if (!feature || !spatial)
        return false;
    out.Product(spatial->getWorldTransform(), feature->getWorldInverse());
    return true;
}

// Without a loaded instance the result is the zero vector. Its dot product with another normal is
// 0, so fillComputeModes then treats the pair as not parallel.
Vec3 worldPlaneNormal(oxDMIApplication* application, const ox::oxSingleFeature* feature, oxDMInstanceId instance)
{
    Transform toWorld;
    if (!featureToWorld(application, feature, instance, toWorld))
        return Vec3::ZERO;
    Vec3 normal = toWorld.ApplyNormal(ox::oxMeasurementObject::GetPlanePlaneNormal(feature));
    // A scaled transformation can change the length, and fillComputeModes compares the dot product
    // as a cosine, so unit length is needed here.
    normal.Normalize();
    return normal;
}

// The modes offered for two kinds, smaller kind first, in the order shown.
std::vector<Mode> modesFor(int low, int high, bool parallel)
{
    // The match is ordered, so callers must sort the kinds. Kinds 2 and 0 arrive as low 0 and high
    // 2 and get the minimum and centre modes, plus plane to plane when parallel. A pair without a
    // branch, such as 0 and 1, keeps the minimum alone.
    auto pair = [low, high](int a, int b) { return low == a && high == b; };
    std::vector<Mode> modes{Mode::COMPUTATION_MINIMUM};
    if (pair(0, 0)) {
        if (parallel)
            modes.push_back(Mode::COMPUTATION_PLANE_PLANE);
    } else if (pair(0, 2)) {
        modes.push_back(Mode::COMPUTATION_TO_CENTER);
        if (parallel)
            modes.push_back(Mode::COMPUTATION_PLANE_PLANE);
    } else if (pair(0, 3) || pair(1, 3)) {
        modes.push_back(Mode::COMPUTATION_TO_BOX);
    } else if (pair(1, 2)) {
        modes.push_back(Mode::COMPUTATION_TO_CENTER);
    } else if (pair(2, 2)) {
        modes.push_back(Mode::COMPUTATION_CENTER_CENTER);
        if (parallel) {
            modes.push_back(Mode::COMPUTATION_AXIS_AXIS);
            modes.push_back(Mode::COMPUTATION_PLANE_PLANE);
        }
    } else if (pair(2, 3)) {
        modes.push_back(Mode::COMPUTATION_TO_CENTER);
        modes.push_back(Mode::COMPUTATION_TO_BOX);
        modes.push_back(Mode::COMPUTATION_CENTER_BOX);
    } else if (pair(3, 3)) {
        modes.push_back(Mode::COMPUTATION_BOX_BOX);
    }
    return modes;
}

} // namespace

MeasurementsWidget::MeasurementsWidget(ViewerApp* controller, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::MeasurementsWidget>()), mController(controller)
{
    // These pointers are used below, and later through selector(), without further null checks.
    OX_ASSERT(controller && controller->getPluginManager() && controller->getMeasurementsSelector());
    // setupUi also connects the on_<object>_<signal> slots by name, which is why no connect call
    // for the buttons or the mode list appears here. Renaming a form object or such a slot breaks
    // the link without a compile error.
    mForm->setupUi(this);
    mForm->scrollArea->viewport()->setCursor(Qt::ArrowCursor);
    PluginManager* app = mController->getPluginManager();
    MeasurementsSelector* measurements = selector();

    mRowA = new MeasurementFeatureWidget(app, this);
    mRowB = new MeasurementFeatureWidget(app, this);
    connect(mRowA, &MeasurementFeatureWidget::selectFeatureWidget, this, &MeasurementsWidget::onFeatureWidgetSelected);
    connect(mRowB, &MeasurementFeatureWidget::selectFeatureWidget, this, &MeasurementsWidget::onFeatureWidgetSelected);
    mRowA->setSelected(true);

    // The measurement being made, also when the panel comes while a stored
    // one is selected: the selection's rows follow through the selector.
    MeasurementObject* working = measurements->editWorkingMeasurement();
    if (working) {
        // The row slots read the selected measurement, not the sender. A change to the working
        // measurement while a stored one is selected therefore leaves the stored features in the
        // rows.
        connect(working, &MeasurementObject::featureAChanged, this, &MeasurementsWidget::updateFeatureAWidget);
        connect(working, &MeasurementObject::featureBChanged, this, &MeasurementsWidget::updateFeatureBWidget);
        connect(working, &MeasurementObject::cleared, this, &MeasurementsWidget::refreshUI);
        connect(working, &MeasurementObject::distanceComputed, this, &MeasurementsWidget::onDistanceComputed);
        connect(working, &MeasurementObject::computingDistance, this, &MeasurementsWidget::onFeatureProcessing);
        // The signals report later changes only, so features picked before the panel existed are
        // copied in by hand.
        mRowA->setFeature(working->getFeatureA(), working->getFeatureInstanceIdA());
        mRowB->setFeature(working->getFeatureB(), working->getFeatureInstanceIdB());
    }
    connect(app, &oxDMIApplication::unitsChanged, this, &MeasurementsWidget::onUnitsChanged);
    mForm->selectedFeatureWidgetA->layout()->addWidget(mRowA);
    mForm->selectedFeatureWidgetB->layout()->addWidget(mRowB);

    connect(measurements, &MeasurementsSelector::measurementSelectedChanged, this,
            &MeasurementsWidget::onMeasurementFeatureChanged);
    connect(measurements, &MeasurementsSelector::featureProcessing, this, &MeasurementsWidget::onFeatureProcessing);
    connect(measurements, &MeasurementsSelector::featureProcessed, this, &MeasurementsWidget::onFeatureProcessed);
    if (!measurements->isBetweenMode())
        measurements->setBetweenMode(true);
    // Runs last because it reads the rows, the form and the selector's mode, all of which must be
    // set up by now.
    refreshUI();
}

// The rows are deleted before the QWidget base destroys its children. A deleted QObject leaves its
// parent's child list, so they are not destroyed twice.
MeasurementsWidget::~MeasurementsWidget()
{
    delete mRowA;
    delete mRowB;
}

MeasurementsSelector* MeasurementsWidget::selector() const
{
    return mController->getMeasurementsSelector();
}

// Starts measuring a single feature. Both rows end up unselected, and for an unstored measurement
// refreshUI answers that by selecting row A and directing picks to it, even if row B was the
// active one before.
void MeasurementsWidget::on_itemMeasureButton_clicked()
{
    MeasurementsSelector* measurements = selector();
    measurements->setActive(true);
    measurements->setBetweenMode(false);
    // Unchecked directly: checking through the rows would select instances.
    for (MeasurementFeatureWidget* row : {mRowA, mRowB})
        if (row->isSelected()) {
            const QSignalBlocker blocker(row);
            row->setSelected(false);
        }
    // Set after the selector calls: should one of them report a selection change,
    // onMeasurementFeatureChanged would turn the flag back on for id 0.
    mChoosingType = false;
    refreshUI();
}

// Leaves the row selection as it is, so picking goes on with the row chosen earlier; refreshUI
// falls back to row A when neither is selected.
void MeasurementsWidget::on_betweenMeasureButton_clicked()
{
    MeasurementsSelector* measurements = selector();
    measurements->setActive(true);
    measurements->setBetweenMode(true);
    mChoosingType = false;
    refreshUI();
}

void MeasurementsWidget::on_computeMode_currentIndexChanged(int index)
{
    // Qt reports -1 when the list has no current entry, and there is no mode to compute then.
    if (index < 0)
        return;
    MeasurementsSelector* measurements = selector();
    // The mode is read from the item's data because positions shift with the feature kinds: index
    // 1 is the centre mode for kinds 0 and 2 but the box mode for kinds 0 and 3.
    measurements->computeMeasurement(measurements->editSelectedMeasurement(),
                                     Mode(mForm->computeMode->itemData(index).toInt()));
}

// Copies the selected measurement into the active view through a command, then selects the copy by
// its id. Nothing happens without an active view that has data, or without a measurement.
void MeasurementsWidget::on_keepMeasureButton_clicked()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateId view = app->getActiveIllustrateId();
    if (view == IllustrateId(0) || !app->getIllustrateData(view))
        return;
    MeasurementsSelector* measurements = selector();
    const MeasurementObject* current = measurements->getSelectedMeasurement();
    if (!current)
        return;
    // Taken after the early returns, so a click that stores nothing uses up no id.
    const MeasurementId id = measurements->acquireNextMeasurementId();
    Vec3 pointA = Vec3::ZERO;
    Vec3 pointB = Vec3::ZERO;
    Mode mode = current->getComputationMode();
    // With one feature there is no distance: both points stay zero and the measurement's own mode
    // is kept. With two, the mode comes from the list, or is 0 when the list has no current entry.
    if (current->getFeatureB()) {
        pointA = current->getComputedDistancePoint(0);
        pointB = current->getComputedDistancePoint(1);
        const QVariant data = mForm->computeMode->currentData();
        mode = Mode(data.isValid() ? data.toInt() : 0);
    }
    app->pushCommand(new CreateMeasurementCommand(
        app, view, id, current->getFeatureInstanceIdA(), current->getFeatureA(), current->getFeatureInstanceIdB(),
        current->getFeatureB(), pointA, pointB, current->getComputedDistanceError(), mode));
    // Comes after the push, since it refers to the measurement by the id handed to the command.
    measurements->setSelectedMeasurement(id);
}

void MeasurementsWidget::on_deleteButton_clicked()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateId view = app->getActiveIllustrateId();
    if (view == IllustrateId(0) || !app->editIllustrateData(view))
        return;
    // The deletion is left to the registered action. A missing action, or one of another type,
    // makes the cast yield null and the click does nothing.
    kydActionManager* actions = app->getActionManager();
    auto* action = actions ? qobject_cast<DeleteMeasurementAction*>(
                                 actions->getActionByName(QStringLiteral("DeleteMeasurementAction")))
                           : nullptr;
    if (!action)
        return;
    // The action must be told its view and measurement before it is triggered.
    action->setMeasurement(view, selector()->getSelectedMeasurementId());
    action->trigger();
}

// Returns to the start frame. With id 0 the unfinished picks are cleared; with a stored
// measurement selected, selecting id 0 merely deselects it.
void MeasurementsWidget::on_resetButton_clicked()
{
    mChoosingType = true;
    MeasurementsSelector* measurements = selector();
    measurements->setActive(false);
    if (measurements->getSelectedMeasurementId() == 0)
        measurements->clearSelection(true);
    else
        measurements->setSelectedMeasurement(MeasurementId(0));
    refreshUI();
}

void MeasurementsWidget::onMeasurementFeatureChanged()
{
    updateFeatureAWidget();
    updateFeatureBWidget();
    MeasurementsSelector* measurements = selector();
    auto* current = const_cast<MeasurementObject*>(measurements->getSelectedMeasurement());
    // Moves the distanceComputed link to the measurement now selected. If the old one was deleted,
    // the QPointer is null and Qt has already dropped its connections.
    if (mTracked != current) {
        if (mTracked)
            disconnect(mTracked, &MeasurementObject::distanceComputed, this, &MeasurementsWidget::onDistanceComputed);
        mTracked = current;
        // The constructor may have linked this same measurement already. Without UniqueConnection,
        // onDistanceComputed would then run twice for one signal.
        if (current)
            connect(current, &MeasurementObject::distanceComputed, this, &MeasurementsWidget::onDistanceComputed,
                    Qt::UniqueConnection);
    }
    // Selecting a stored measurement leaves the start frame; falling back to id 0 brings it up
    // again.
    mChoosingType = measurements->getSelectedMeasurementId() == 0;
    refreshUI();
}

// With no measurement the row is given a null feature and a default instance id. In between mode
// the rest of the panel is not rebuilt here; that is left to slots such as onDistanceComputed.
void MeasurementsWidget::updateFeatureAWidget()
{
    const MeasurementObject* current = selector()->getSelectedMeasurement();
    mRowA->setFeature(current ? current->getFeatureA() : nullptr,
                      current ? current->getFeatureInstanceIdA() : oxDMInstanceId());
    if (!selector()->isBetweenMode())
        refreshUI();
}

void MeasurementsWidget::updateFeatureBWidget()
{
    const MeasurementObject* current = selector()->getSelectedMeasurement();
    mRowB->setFeature(current ? current->getFeatureB() : nullptr,
                      current ? current->getFeatureInstanceIdB() : oxDMInstanceId());
    if (!selector()->isBetweenMode())
        refreshUI();
}

void MeasurementsWidget::onDistanceComputed()
{
    mForm->scrollArea->setEnabled(true);
    refreshUI();
}

// Locks the content while a feature or distance is being worked out. onDistanceComputed or
// onFeatureProcessed must follow to unlock it.
void MeasurementsWidget::onFeatureProcessing()
{
    mForm->scrollArea->setEnabled(false);
}

void MeasurementsWidget::onFeatureProcessed()
{
    mForm->scrollArea->setEnabled(true);
    refreshUI();
}

void MeasurementsWidget::onFeatureWidgetSelected()
{
    // sender() is valid only inside a slot called by a signal. In a direct call it is null, and
    // the pick would go to row B.
    const bool pickingA = sender() == mRowA;
    selector()->setPickingFeatureA(pickingA);
    mRowA->setSelected(pickingA);
    mRowB->setSelected(!pickingA);
}

void MeasurementsWidget::onUnitsChanged()
{
    mRowA->refresh();
    mRowB->refresh();
    refreshUI();
}

// Both features must be set, as they are used unchecked; refreshUI tests them before calling.
void MeasurementsWidget::fillComputeModes(const MeasurementObject& measurement)
{
    oxDMIApplication* app = mController->getPluginManager();
    const ox::oxSingleFeature* a = measurement.getFeatureA();
    const ox::oxSingleFeature* b = measurement.getFeatureB();
    const int kindA = int(a->getFeatureType());
    const int kindB = int(b->getFeatureType());
    const Vec3 normalA = worldPlaneNormal(app, a, measurement.getFeatureInstanceIdA());
    const Vec3 normalB = worldPlaneNormal(app, b, measurement.getFeatureInstanceIdB());
    // The absolute value lets opposite normals count as parallel. Normals 10 degrees apart give
    // about 0.985 and pass; at 12 degrees the value is about 0.978 and they do not.
    const bool parallel = std::fabs(normalA.Dot(normalB)) > kParallelDot;

    QComboBox* combo = mForm->computeMode;
    // Filling the list changes its current index. Unblocked, that would reach
    // on_computeMode_currentIndexChanged and start a computation whose result refreshes the panel
    // and fills the list again.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const Mode mode : modesFor(std::min(kindA, kindB), std::max(kindA, kindB), parallel))
        combo->addItem(MeasurementObject::GetComputationName(mode, a->getFeatureType(), b->getFeatureType()),
                       int(mode));
    // findData gives -1 when the measurement's mode is not offered for these kinds, which leaves
    // the list without a current entry.
    combo->setCurrentIndex(combo->findData(int(measurement.getComputationMode())));
    combo->show();
}

void MeasurementsWidget::refreshUI()
{
    MeasurementsSelector* measurements = selector();
    const bool stored = measurements->getSelectedMeasurementId() != 0;
    const MeasurementObject* measurement = measurements->getSelectedMeasurement();
    if (!measurement)
        return;
    oxDMIApplication* app = mController->getPluginManager();
    auto units = [app](float value) { return app->getSceneUnitsString(value, true); };

    mForm->noMeasureFrame->setVisible(mChoosingType);
    mForm->scrollArea->setVisible(!mChoosingType);
    mForm->resetButton->setVisible(!mChoosingType);

    bool between = measurements->isBetweenMode();
    mRowA->setEnabled(!stored);
    mRowB->setEnabled(!stored);
    mForm->computeMode->setEnabled(!stored);
    if (stored) {
        mRowA->setSelected(false);
        mRowB->setSelected(false);
        // A stored measurement tells its type by its second feature, whatever mode the selector is
        // in.
        between = measurement->getFeatureB() != nullptr;
    } else if (!mRowA->isSelected() && !mRowB->isSelected()) {
        measurements->setPickingFeatureA(true);
        mRowA->setSelected(true);
    }

    const ox::oxSingleFeature* a = measurement->getFeatureA();
    const ox::oxSingleFeature* b = measurement->getFeatureB();
    // An instance that is not loaded has no place: its details stay in the
    // feature's own frame.
    Transform display;
    if (a && measurement->getFeatureInstanceIdA().id != 0)
        (void)featureToWorld(app, a, measurement->getFeatureInstanceIdA(), display);

    mForm->selectedFeatureWidgetB->setVisible(between);
    mForm->distanceComputationContent->setVisible(between);
    // -1 stands for no feature and matches none of the kinds below, so the detail groups stay
    // hidden.
    const int kindA = a ? int(a->getFeatureType()) : -1;
    mForm->extra_geometryInfo->setVisible(!between && kindA == ox::FEATURE_GEOMETRY);
    mForm->extra_lineInfo->setVisible(!between && kindA == ox::FEATURE_STRAIGHT_LINE);
    mForm->extra_circleInfo->setVisible(!between && kindA == ox::FEATURE_ARC_OF_CIRCLE);
    // Hidden on each refresh; fillComputeModes shows it again once there is a distance to display.
    mForm->computeMode->hide();

    if (between) {
        // A stored measurement is shown from its points without the validity test that one in
        // progress must pass.
        if (!a || !b || (!measurement->isComputedDistanceValid() && !stored)) {
            mForm->distanceValueField->setText(QCoreApplication::translate("", "n/a"));
            mForm->distanceXValue->clear();
            mForm->distanceYValue->clear();
            mForm->distanceZValue->clear();
        } else {
            fillComputeModes(*measurement);
            // Runs from A to B, so components can be negative while the length cannot. Points (1,
            // 2, 3) and (4, 6, 3) give 3, 4 and 0, with length 5.
            const Vec3 d = measurement->getComputedDistancePoint(1) - measurement->getComputedDistancePoint(0);
            mForm->distanceValueField->setText(units(d.Length()));
            mForm->distanceXValue->setText(units(d.X()));
            mForm->distanceYValue->setText(units(d.Y()));
            mForm->distanceZValue->setText(units(d.Z()));
        }
    }

    if (mForm->extra_circleInfo->isVisible()) {
        if (const auto* arc = dynamic_cast<const ox::oxArcOfCircleFeature*>(a)) {
            const Vec3 c = display.ApplyForward(arc->getCircleData().center, true);
            mForm->cx->setText(units(c.X()));
            mForm->cy->setText(units(c.Y()));
            mForm->cz->setText(units(c.Z()));
            mForm->arcAngle->setText(QStringLiteral("%1 \u00B0").arg(arc->getCircleData().angle, 0, 'g', 6));
        }
    } else if (mForm->extra_lineInfo->isVisible()) {
        if (const auto* line = dynamic_cast<const ox::oxLineFeature*>(a)) {
            const Vec3 start = display.ApplyForward(line->getLineData().start, true);
            const Vec3 end = display.ApplyForward(line->getLineData().end, true);
            // Start fields fill slots 0 to 2 and end fields 3 to 5, so i = 1 writes both y values.
            QLabel* fields[6] = {mForm->pA_x, mForm->pA_y, mForm->pA_z, mForm->pB_x, mForm->pB_y, mForm->pB_z};
            for (int i = 0; i < 3; ++i) {
                fields[i]->setText(units(start[i]));
                fields[3 + i]->setText(units(end[i]));
            }
        }
    } else if (mForm->extra_geometryInfo->isVisible()) {
        if (const auto* geometry = dynamic_cast<const ox::oxGeometryFeature*>(a)) {
            // The size is taken in the feature's own axes, without the display transformation, so
            // turning the instance does not change it.
            const Vec3 size = geometry->getGeometryData().boxMax - geometry->getGeometryData().boxMin;
            mForm->largeur->setText(units(size.X()));
            mForm->longueur->setText(units(size.Y()));
            mForm->hauteur->setText(units(size.Z()));
        }
    }

    mForm->deleteButton->setVisible(stored);
    mForm->keepMeasureButton->setVisible(!stored && !mChoosingType);
    // A distance needs both features, a single measurement just the first.
    mForm->keepMeasureButton->setEnabled(stored || (between ? (a && b) : a != nullptr));
}

} // namespace kyd
