/*
 * Passes the instances of a pick to the application's goto call, keeping order and duplicates.
 */
#include "viewer/picking/GotoInstancePickListener.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/selection/oxDMSelection.h"

namespace kyd {

void GotoInstancePickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                               KydPickingBasicUserData* userData)
{
    if (!mApplication || !userData)
        return;
    std::vector<oxDMInstanceId> ids;
    ids.reserve(records.size());
    for (const KydPickingResult& record : records)
        ids.push_back(record.instanceId);
    mApplication->gotoInstances(ids, true);
    // Runs even for an empty pick; KydSelectionPickListener ignores its results while this flag is
    // off.
    mApplication->editSelection().setPickingEnabled(true);
}

} // namespace kyd
