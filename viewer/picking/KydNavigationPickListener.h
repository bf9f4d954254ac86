#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

namespace kyd {

class oxDMIApplication;

// A middle click in arcball mode: the hit becomes the centre of interest.
class KYD_VIEWER_API KydNavigationPickListener : public KydPickingListener {
public:
    static constexpr int kMoveDurationMs = 350;

    explicit KydNavigationPickListener(oxDMIApplication* application) : mApplication(application) {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
