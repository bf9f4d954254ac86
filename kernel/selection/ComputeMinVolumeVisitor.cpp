/*
 * Collects the instances with small bounding spheres by a parallel walk from the model's root,
 * setting the threshold between prepare and run.
 */
#include "kernel/selection/ComputeMinVolumeVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::MinVolumeRule>;

ComputeMinVolumeVisitor::ComputeMinVolumeVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

ComputeMinVolumeVisitor::~ComputeMinVolumeVisitor() = default;

void ComputeMinVolumeVisitor::getAllInstanceIds(float threshold, std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    // The negated comparison also catches NaN, which compares false with 0; a plain threshold <= 0
    // would let it through.
    if (!(threshold > 0.0f) || !prepare(pool, root, true)) {
        out.clear();
        return;
    }
    mMaster->editContext().threshold = threshold;
    mMaster->run(*pool, {root}, out, true);
}

} // namespace kyd
