#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/tools/FeatureManager.h"

namespace kyd {

class oxDMIApplication;

// A click or rubber band: the picked instances replace (by the modifiers'
// rule) the selection, unless a click takes a feature in sight at the
// cursor, or lands on an instance whose features are being processed, which
// moves the picked point feature instead.
class KYD_VIEWER_API KydSelectionPickListener : public KydPickingListener {
public:
    KydSelectionPickListener(oxDMIApplication* application, FeatureManager* features)
        : mApplication(application), mFeatures(features)
    {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;
    // The surface a point pick hit first; meaningless for no records.
    static FeatureManager::VisibleSurface SurfaceOf(const std::vector<KydPickingResult>& records);

private:
    oxDMIApplication* mApplication;
    FeatureManager* mFeatures;
};

} // namespace kyd
