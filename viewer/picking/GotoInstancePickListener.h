#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

namespace kyd {

class oxDMIApplication;

// A double click: frames what was hit and reveals it in the scene tree.
class KYD_VIEWER_API GotoInstancePickListener : public KydPickingListener {
public:
    explicit GotoInstancePickListener(oxDMIApplication* application) : mApplication(application) {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
