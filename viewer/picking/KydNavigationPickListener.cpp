/*
 * Moves the navigation's centre of interest to the first hit of a pick.
 */
#include "viewer/picking/KydNavigationPickListener.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"

namespace kyd {

void KydNavigationPickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                                KydPickingBasicUserData* userData)
{
    if (!mApplication || records.empty() || !userData)
        return;
    // An empty pick has already returned, so front() is valid and a miss leaves the centre
    // unchanged.
    if (KydNavigationManager* navigation = mApplication->getNavigationManager())
        navigation->moveToCenterOfInterest(records.front().position, kMoveDurationMs, true);
}

} // namespace kyd
