#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Moves the manipulator on to its next reference frame, round the five.
class KYD_VIEWER_API ToggleTransformationModeAction : public kydAction {
    Q_OBJECT
public:
    explicit ToggleTransformationModeAction(oxDMIApplication* application);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
