/*
 * Collects the instances inside or touching a volume with a parallel walk from the model's root.
 * The volume is checked first, then prepare resets the context, and only then are the criteria
 * stored for run.
 */
#include "kernel/selection/ComputeBoxingVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::BoxingRule>;

ComputeBoxingVisitor::ComputeBoxingVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

ComputeBoxingVisitor::~ComputeBoxingVisitor() = default;

void ComputeBoxingVisitor::getAllInstanceIds(const ox::oxBoundingVolume& volume, bool overlapped,
                                             std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (!volume.isValid() || !prepare(pool, root, true)) {
        // Leaves no ids of an earlier call in out when there is nothing to walk.
        out.clear();
        return;
    }
    mMaster->editContext().boxing = volume;
    mMaster->editContext().overlapped = overlapped;
    mMaster->run(*pool, {root}, out, true);
}

} // namespace kyd
