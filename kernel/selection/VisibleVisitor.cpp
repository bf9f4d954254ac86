#include "kernel/selection/VisibleVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

VisibleVisitor::VisibleVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::VisibleRule>>())
{}

VisibleVisitor::~VisibleVisitor() = default;

void VisibleVisitor::computeVisibleBoundingBox(const ox::oxSpatial* root, ox::oxBoundingVolume& out)
{
    out.makeEmptyBox();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::globalPool();
    if (!root || !pool)
        return;
    if (const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
        context.visibleSpace = renderer->getVisibleSpace();
    mMaster->run(*pool, {root});
    out = mMaster->getResult();
}

} // namespace kyd
