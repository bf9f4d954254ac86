#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

namespace kyd {

class oxDMIApplication;

// A material dropped on the view: applied to the whole selection when the
// hit belongs to it, else to the instance hit alone.
class KYD_VIEWER_API KydDropMaterialPickListener : public KydPickingListener {
public:
    explicit KydDropMaterialPickListener(oxDMIApplication* application) : mApplication(application) {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
