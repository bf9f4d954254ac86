#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

#include <QtCore/QPointer>

#include <functional>

namespace kyd {

class FeatureManager;

// The pointer moving over the view while features are shown: the feature
// under it is highlighted as a click would take it, in front of what the
// pick finds at the cursor. `answered` runs after every answer, so that the
// view can ask again for a pointer that has moved on while this one waited.
class KYD_VIEWER_API KydFeatureHoverPickListener : public KydPickingListener {
public:
    KydFeatureHoverPickListener(FeatureManager* features, std::function<void()> answered);
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    QPointer<FeatureManager> mFeatures;
    std::function<void()> mAnswered;
};

} // namespace kyd
