#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateId.h"

namespace kyd {

class ViewerApp;

// Removes the measurement the measurement panel points it at, as one undo
// step; nothing when its view is gone.
class KYD_VIEWER_API DeleteMeasurementAction : public kydAction {
    Q_OBJECT
public:
    explicit DeleteMeasurementAction(ViewerApp* controller);

    void setMeasurement(const IllustrateId& view, const MeasurementId& measurement);

public slots:
    void onTriggered();

private:
    ViewerApp* mController;
    IllustrateId mView = 0;
    MeasurementId mMeasurement = 0;
};

} // namespace kyd
