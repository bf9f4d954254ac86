#include "kernel/selection/oxDMSelection.h"

#include "kernel/application/oxDMIApplication.h"

#include <algorithm>

namespace kyd {

oxDMSelection::oxDMSelection() = default;

oxDMSelection::~oxDMSelection() = default;

void oxDMSelection::setApplication(oxDMIApplication* application)
{
    if (!mApplication)
        mApplication = application;
}

void oxDMSelection::clearSelection()
{
    mInstances.clear();
    if (mApplication)
        mApplication->clearAllInstanceState(oxDMIApplication::Selected);
    emit changed();
}

void oxDMSelection::setSelectionInstances(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers, bool notify,
                                          bool)
{
    mInstances = ids;
    std::sort(mInstances.begin(), mInstances.end());
    mInstances.erase(std::unique(mInstances.begin(), mInstances.end()), mInstances.end());
    if (mApplication) {
        mApplication->clearAllInstanceState(oxDMIApplication::Selected);
        std::vector<uint64_t>& words = mApplication->editInstanceState();
        for (const oxDMInstanceId id : mInstances) {
            if (words.size() <= id.id / 16)
                words.resize(id.id / 16 + 1, 0);
            words[id.id / 16] |= uint64_t(oxDMIApplication::Selected) << ((id.id % 16) * 4);
        }
        mApplication->markInstanceStatesDirty();
    }
    if (notify)
        emit changed();
}

} // namespace kyd
