#include "kernel/selection/oxDMSelection.h"

#include "kernel/application/oxDMIApplication.h"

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

} // namespace kyd
