#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

namespace kyd {

class FeatureManager;
class oxDMIApplication;

// A click or rubber band: the picked instances replace (by the modifiers'
// rule) the selection, unless the click lands on an instance whose features
// are being processed, which moves the picked point feature instead.
class KYD_VIEWER_API KydSelectionPickListener : public KydPickingListener {
public:
    KydSelectionPickListener(oxDMIApplication* application, FeatureManager* features)
        : mApplication(application), mFeatures(features)
    {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    oxDMIApplication* mApplication;
    FeatureManager* mFeatures;
};

} // namespace kyd
