/*
 * Adds a measurement to a view or takes it out, from a record held by the command. The two
 * constructors differ in where that record comes from: creation receives it from the caller,
 * removal reads it from the existing measurement. After that both use the same pair of steps in
 * opposite directions. View and measurement are looked up by id at each step, so no pointer to
 * either is kept between undo and redo.
 */
#include "viewer/commands/MeasurementCommands.h"

#include "viewer/measurement/MeasurementsSelector.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/MeasurementObject.h"

#include <QtCore/QCoreApplication>

namespace kyd {

// Sets the ids only. The rest of the record keeps its member defaults until the derived
// constructor fills it.
AddRemoveMeasurementCommandInterface::AddRemoveMeasurementCommandInterface(oxDMIApplication* application,
                                                                           const IllustrateId& view,
                                                                           const MeasurementId& measurement)
    : mApplication(application), mView(view), mMeasurement(measurement)
{}

AddRemoveMeasurementCommandInterface::~AddRemoveMeasurementCommandInterface() = default;

void AddRemoveMeasurementCommandInterface::addMeasurement()
{
    // Id 0 stands for no view or no measurement; either one turns the step into a no-op.
    if (mView == IllustrateId(0) || mMeasurement == 0)
        return;
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    // A new object is built on each call, under the same id, so pointers to an earlier one must
    // not be kept across undo and redo. It is filled and named before the view receives it, and
    // nothing here deletes it afterwards.
    auto* measurement = new MeasurementObject(mApplication, mMeasurement);
    // The whole record also for one feature: a new measurement's own result
    // (zero in mode 0) would read as a computed distance.
    measurement->setComputation(mInstanceA, mFeatureA.get(), mInstanceB, mFeatureB.get(), mPointA, mPointB, mValue,
                                mMode);
    measurement->updateDefaultName();
    view->addMeasurementObject(measurement);
}

// Takes the measurement out by id. The record in the command is not touched, so addMeasurement()
// can rebuild from it any number of times.
void AddRemoveMeasurementCommandInterface::removeMeasurement()
{
    if (mView == IllustrateId(0) || mMeasurement == 0)
        return;
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    // The selector would otherwise keep drawing and naming a measurement
    // that is gone.
    if (MeasurementsSelector* selector = MeasurementsSelector::Of(mApplication))
        selector->setSelectedMeasurement(MeasurementId(0));
    view->removeMeasurementObject(mMeasurement);
}

CreateMeasurementCommand::CreateMeasurementCommand(oxDMIApplication* application, const IllustrateId& view,
                                                   const MeasurementId& measurement, oxDMInstanceId instanceA,
                                                   const ox::oxSingleFeature* featureA, oxDMInstanceId instanceB,
                                                   const ox::oxSingleFeature* featureB,
                                                   const Wm4::Vector3<float>& pointA,
                                                   const Wm4::Vector3<float>& pointB, float value, Mode mode)
    : AddRemoveMeasurementCommandInterface(application, view, measurement)
{
    setText(QCoreApplication::translate("CreateMeasurementCommand", "create measurement"));
    mInstanceA = instanceA;
    mInstanceB = instanceB;
    mFeatureA = featureA;
    mFeatureB = featureB;
    mPointA = pointA;
    mPointB = pointB;
    mValue = value;
    mMode = mode;
}

// Must be built while the measurement is still in the view, since redo() removes the source of
// these values.
RemoveMeasurementCommand::RemoveMeasurementCommand(oxDMIApplication* application, const IllustrateId& view,
                                                   const MeasurementId& measurement)
    : AddRemoveMeasurementCommandInterface(application, view, measurement)
{
    setText(QCoreApplication::translate("RemoveMeasurementCommand", "remove measurement"));
    if (view == IllustrateId(0) || measurement == 0)
        return;
    const IllustrateData* owner = application->getIllustrateData(view);
    const MeasurementObject* object = owner ? owner->getMeasurementObject(measurement) : nullptr;
    // With no such view or measurement the record stays at its defaults: null features, zero
    // points and mode 0.
    if (!object)
        return;
    mFeatureA = object->getFeatureA();
    mFeatureB = object->getFeatureB();
    mInstanceA = object->getFeatureInstanceIdA();
    mInstanceB = object->getFeatureInstanceIdB();
    // Point 0 belongs to side A and point 1 to side B, the same order in which setComputation()
    // receives them later.
    mPointA = object->getComputedDistancePoint(0);
    mPointB = object->getComputedDistancePoint(1);
    mValue = object->getComputedDistanceError();
    mMode = object->getComputationMode();
}

} // namespace kyd
