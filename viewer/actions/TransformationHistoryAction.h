#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Shows or hides the main window's transformation history panel, when it has one.
class KYD_VIEWER_API TransformationHistoryAction : public kydAction {
    Q_OBJECT
public:
    explicit TransformationHistoryAction(oxDMIApplication* application);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
