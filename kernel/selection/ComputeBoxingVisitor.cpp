#include "kernel/selection/ComputeBoxingVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

ComputeBoxingVisitor::ComputeBoxingVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::BoxingRule>>())
{}

ComputeBoxingVisitor::~ComputeBoxingVisitor() = default;

void ComputeBoxingVisitor::getAllInstanceIds(const ox::oxBoundingVolume& volume, bool overlapped, std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (!volume.isValid() || !root || !pool || !detail::fillFromApplication(mApplication, context))
        return;
    context.boxing = volume;
    context.overlapped = overlapped;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, true);
}

} // namespace kyd
