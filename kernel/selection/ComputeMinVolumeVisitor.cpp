#include "kernel/selection/ComputeMinVolumeVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

ComputeMinVolumeVisitor::ComputeMinVolumeVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::MinVolumeRule>>())
{}

ComputeMinVolumeVisitor::~ComputeMinVolumeVisitor() = default;

void ComputeMinVolumeVisitor::getAllInstanceIds(float threshold, std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (!(threshold > 0.0f) || !root || !pool || !detail::fillFromApplication(mApplication, context))
        return;
    context.threshold = threshold;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, true);
}

} // namespace kyd
