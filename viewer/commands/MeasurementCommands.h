/*
 * Undo commands that create and remove a measurement, built as mirror images on one base: what is
 * undo for one is redo for the other. The base holds the record and both steps, and a derived
 * class only has to fill the record in its constructor. That must be done before the command is
 * pushed, because pushing runs redo() at once.
 */
#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

#include "measure/measurement/oxMeasurementObject.h"
#include "measure/features/oxSingleFeature.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtWidgets/QUndoCommand>

namespace kyd {

class oxDMIApplication;
using MeasurementId = unsigned;

// Adds or removes one measurement of a view named at construction. The
// command keeps what rebuilds the measurement (features, instances, points,
// value, mode), so that a removal undone gives it back under its own id.
class KYD_VIEWER_API AddRemoveMeasurementCommandInterface : public QUndoCommand {
public:
    using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

    ~AddRemoveMeasurementCommandInterface() override;

protected:
    AddRemoveMeasurementCommandInterface(oxDMIApplication* application, const IllustrateId& view,
                                         const MeasurementId& measurement);

    // Both steps do nothing when an id is 0 or the view no longer exists.
    void addMeasurement();
    void removeMeasurement();

    oxDMIApplication* mApplication;
    // Kept as an id and looked up at each step, so the command still edits this view after another
    // one became active.
    IllustrateId mView;
    MeasurementId mMeasurement;
    oxDMInstanceId mInstanceA;
    oxDMInstanceId mInstanceB;
    // Held through oxPointer because the measurement object that also refers to the features may
    // be gone between undo and redo.
    ox::oxPointer<const ox::oxSingleFeature> mFeatureA;
    ox::oxPointer<const ox::oxSingleFeature> mFeatureB;
    Wm4::Vector3<float> mPointA{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mPointB{0.0f, 0.0f, 0.0f};
    float mValue = 0.0f;
    Mode mMode = Mode(0);
};

class KYD_VIEWER_API CreateMeasurementCommand : public AddRemoveMeasurementCommandInterface {
public:
    // The caller chooses the measurement id; the command neither makes one nor checks that it is
    // free.
    CreateMeasurementCommand(oxDMIApplication* application, const IllustrateId& view,
                             const MeasurementId& measurement, oxDMInstanceId instanceA,
                             const ox::oxSingleFeature* featureA, oxDMInstanceId instanceB,
                             const ox::oxSingleFeature* featureB, const Wm4::Vector3<float>& pointA,
                             const Wm4::Vector3<float>& pointB, float value, Mode mode);
    void undo() override { removeMeasurement(); }
    void redo() override { addMeasurement(); }
};

// Reads the measurement from the view when built.
class KYD_VIEWER_API RemoveMeasurementCommand : public AddRemoveMeasurementCommandInterface {
public:
    RemoveMeasurementCommand(oxDMIApplication* application, const IllustrateId& view,
                             const MeasurementId& measurement);
    void undo() override { addMeasurement(); }
    void redo() override { removeMeasurement(); }
};

} // namespace kyd
