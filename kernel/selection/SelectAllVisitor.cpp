#include "kernel/selection/SelectAllVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

SelectAllVisitor::SelectAllVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::SelectAllRule>>())
{}

SelectAllVisitor::~SelectAllVisitor() = default;

void SelectAllVisitor::getAllInstanceIds(const ox::oxSpatial* root, std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::globalPool();
    if (!root || !pool || !detail::fillFromApplication(mApplication, context))
        return;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, false);
}

} // namespace kyd
