/*
 * Turns a pick into a selection change, trying three takers in order. A pickable feature comes
 * first, then an instance the feature manager is already processing, and last the selection
 * itself; the first to accept ends the handling.
 */
#include "viewer/picking/KydSelectionPickListener.h"

#include "viewer/picking/KydSelectionUserData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/FeatureManager.h"

#include <QtCore/QPoint>

#include <algorithm>

namespace kyd {

FeatureManager::VisibleSurface KydSelectionPickListener::SurfaceOf(const std::vector<KydPickingResult>& records)
{
    // The empty surface is a mere placeholder: callers test the records themselves and pass a null
    // pointer for a miss.
    if (records.empty())
        return {};
    return {records.front().position, records.front().normal};
}

void KydSelectionPickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                               KydPickingBasicUserData* userData)
{
    if (!mApplication || !userData)
        return;
    oxDMSelection& selection = mApplication->editSelection();
    if (!selection.isPickingEnabled())
        return;
    // A feature is taken before the surface under it, but only one in front
    // of what the pick found there: an edge hidden behind a face is no pick.
    if (mFeatures && userData->pointPick && mFeatures->hasPickableFeatures()) {
        const FeatureManager::VisibleSurface surface = SurfaceOf(records);
        if (mFeatures->pickAt(QPoint(userData->x, userData->y), records.empty() ? nullptr : &surface))
            return;
    }

    std::vector<oxDMInstanceId> ids;
    ids.reserve(records.size());
    for (const KydPickingResult& record : records)
        ids.push_back(record.instanceId);
    // unique removes neighbouring duplicates only, so the ids are sorted first: 7, 3, 7 becomes 3,
    // 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    if (mFeatures && !selection.isEmpty() && !ids.empty()) {
        const std::vector<oxDMInstanceId>& processed = mFeatures->getProcessGeometryIds();
        if (std::find(processed.begin(), processed.end(), ids.front()) != processed.end()) {
            mFeatures->updateFeatureToPoint(ids.front(), records.front().position, records.front().normal);
            return;
        }
    }

    const auto* data = dynamic_cast<const KydSelectionUserData*>(userData);
    // User data of another type counts as no modifier keys held. An empty id list is passed on as
    // well, leaving the selection to decide what a miss means.
    const Qt::KeyboardModifiers modifiers = data ? data->modifiers : Qt::KeyboardModifiers();
    selection.setSelectionInstances(ids, modifiers, userData->pointPick, true);
}

} // namespace kyd
