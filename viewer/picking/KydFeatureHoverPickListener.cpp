/*
 * Forwards a finished hover pick to the feature manager as a mouse move without buttons, then
 * reports that the answer has arrived.
 */
#include "viewer/picking/KydFeatureHoverPickListener.h"

#include "viewer/picking/KydSelectionPickListener.h"

#include "kernel/tools/FeatureManager.h"

#include <utility>

namespace kyd {

KydFeatureHoverPickListener::KydFeatureHoverPickListener(FeatureManager* features, std::function<void()> answered)
    : mFeatures(features), mAnswered(std::move(answered))
{}

void KydFeatureHoverPickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                                  KydPickingBasicUserData* userData)
{
    if (mFeatures && userData) {
        const FeatureManager::VisibleSurface surface = KydSelectionPickListener::SurfaceOf(records);
        mFeatures->onMouseMove(Qt::NoButton, userData->x, userData->y, records.empty() ? nullptr : &surface);
    }
    // Kept outside the check above, so the callback runs even when the feature manager is gone.
    if (mAnswered)
        mAnswered();
}

} // namespace kyd
