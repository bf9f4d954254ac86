#include "kernel/selection/InvertVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

InvertVisitor::InvertVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::InvertRule>>())
{}

InvertVisitor::~InvertVisitor() = default;

void InvertVisitor::getComplementaryInstanceIds(const std::vector<oxDMInstanceId>& selected, std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::globalPool();
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (!root || !pool || !detail::fillFromApplication(mApplication, context))
        return;
    context.ids = &selected;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, true);
}

} // namespace kyd
