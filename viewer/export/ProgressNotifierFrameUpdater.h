#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydFrameUpdater.h"

namespace ox {
class oxProgressNotifierInterface;
}

namespace kyd {

class oxDMIApplication;

// Shows the progress of a background job in the main window on every frame
// and passes the user's cancel on to the job. Owns neither the application
// nor the notifier.
class KYD_VIEWER_API ProgressNotifierFrameUpdater : public kydFrameUpdater {
public:
    ProgressNotifierFrameUpdater(oxDMIApplication* application, ox::oxProgressNotifierInterface* notifier)
        : mApplication(application), mNotifier(notifier)
    {}

    void onFrameUpdate() override;
    void cancelTreatment() override;

private:
    oxDMIApplication* mApplication;
    ox::oxProgressNotifierInterface* mNotifier;
};

} // namespace kyd
