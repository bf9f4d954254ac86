/*
 * Turns a material drop into one apply call on the selected instances or on the instance hit.
 * Anything but exactly one record is ignored.
 */
#include "viewer/picking/KydDropMaterialPickListener.h"

#include "viewer/picking/KydDropMaterialUserData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/selection/oxDMSelection.h"

#include <algorithm>

namespace kyd {

void KydDropMaterialPickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                                  KydPickingBasicUserData* userData)
{
    const auto* data = dynamic_cast<const KydDropMaterialUserData*>(userData);
    if (!mApplication || !data || records.size() != 1)
        return;
    const oxDMInstanceId hit = records.front().instanceId;
    oxDMInstanceId reference = hit;
    // An unreachable instance is looked up in the selection through its parent.
    if (const oxDMManager* manager = mApplication->getDMManager(); manager && !manager->isReachableInstance(hit))
        reference = manager->getParentInstanceId(hit);

    const std::vector<oxDMInstanceId>& selected = mApplication->getSelection().getInstances();
    std::vector<oxDMInstanceId> targets;
    if (std::find(selected.begin(), selected.end(), reference) != selected.end())
        targets = selected;
    else
        targets.push_back(hit);
    mApplication->actionApplyMaterial(data->materialId, targets);
}

} // namespace kyd
