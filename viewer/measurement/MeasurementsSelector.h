#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

#include <QtCore/QObject>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "measure/measurement/oxMeasurementObject.h"
#include "scenegraph/core/oxPointer.h"
#endif

#include "platform/wm4/Wm4Matrix3.h"

#include <cstdint>

namespace ox {
class oxNode;
} // namespace ox

namespace kyd {

class IllustrateData;
class MeasurementObject;
class oxDMIApplication;
using MeasurementId = unsigned;

// The measurement tool's state: the working measurement built from the
// features picked in the 3D view, which of its two features the next pick
// replaces, the distance computations, and the stored measurement of the
// active view that is selected. Exactly one measurement is drawn at a time,
// under a node of the selector's own below the renderer's measurements root.
// GUI thread only; extraction and computation results come back as signals.
class KYD_VIEWER_API MeasurementsSelector : public QObject {
    Q_OBJECT
public:
    using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

    explicit MeasurementsSelector(oxDMIApplication* application);
    ~MeasurementsSelector() override;

    // The selector of the viewer's application object, or null (another
    // application, or before the workflows are built).
    static MeasurementsSelector* Of(oxDMIApplication* application);

    // The working measurement while no stored one is selected, else the
    // selected one of the active view (null when the view lacks it).
    const MeasurementObject* getSelectedMeasurement() const;
    MeasurementObject* editSelectedMeasurement();
    MeasurementId getSelectedMeasurementId() const { return mSelectedId; }
    // A stored measurement of the active view, or the working one with 0.
    // Without an active view only the null id is taken: there is nothing
    // a stored id could name.
    void setSelectedMeasurement(const MeasurementId& id);
    void clearSelection(bool notify);
    void clearSelection() { clearSelection(true); }

    void setActive(bool active);
    bool isActive() const { return mActive; }
    void setBetweenMode(bool between);
    bool isBetweenMode() const { return mBetweenMode; }
    void setPickingFeatureA(bool pickingA) { mPickingFeatureA = pickingA; }
    bool isPickingFeatureA() const { return mPickingFeatureA; }
    void clearFeatures();

    MeasurementId acquireNextMeasurementId();
    // Nothing when a feature or an instance is missing, or when the mode
    // does not hold for the features: the previous result stays.
    void computeMeasurement(MeasurementObject* measurement, Mode mode);
    void recomputeMeasurement(MeasurementObject* measurement);
    void updateMeasureNode();

    // The node the one drawn measurement hangs under (slot 0).
    const ox::oxNode* getMeasureNode() const { return mMeasureNode.get(); }
    const MeasurementObject* getWorkingMeasurement() const { return mWorking.get(); }
    MeasurementObject* editWorkingMeasurement() { return mWorking.get(); }

public slots:
    void onGeometryInstanceReady();
    void onSelectionChanged();
    void onSelectedFeatureChanged();
    void onProcessingFinished();
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);
    void onRootOrientationChanged(const Wm4::Matrix3<float>& orientation);

signals:
    void measurementSelectedChanged(int id);
    void activeChanged(bool active);
    void featureProcessing();
    void featureProcessed();

private:
    void clearPicking();
    void showMeasurement(MeasurementObject* measurement);
    void connectFeatureManager(bool on);
    IllustrateData* activeView() const;

    oxDMIApplication* mApplication;
    ox::oxPointer<MeasurementObject> mWorking;
    ox::oxPointer<ox::oxNode> mMeasureNode;
    // The renderer's root the node was attached to: the renderer may be gone
    // by the time the selector is.
    ox::oxPointer<ox::oxNode> mMeasurementsRoot;
    MeasurementId mSelectedId = 0;
    std::uint32_t mLastMeasurementId = 0;
    bool mPickingFeatureA = true;
    bool mBetweenMode = true;
    bool mActive = false;
};

} // namespace kyd
