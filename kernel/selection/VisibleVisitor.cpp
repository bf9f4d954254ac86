/*
 * Computes the bound of the visible end nodes under a root by running the shared walk with
 * VisibleRule on the global pool.
 */
#include "kernel/selection/VisibleVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::VisibleRule>;

VisibleVisitor::VisibleVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

VisibleVisitor::~VisibleVisitor() = default;

void VisibleVisitor::computeVisibleBoundingBox(const ox::oxSpatial* root, ox::oxBoundingVolume& out)
{
    // Emptied first, so that the early return below leaves an empty volume and not the caller's
    // old one.
    out.makeEmptyBox();
    ox::ConcurrentPool* pool = detail::globalPool();
    if (!prepare(pool, root, false))
        return;
    // Only the visible space: the walk reads no table.
    if (const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
        mMaster->editContext().visibleSpace = renderer->getVisibleSpace();
    // run blocks until the walk is over, so the result can be read next.
    mMaster->run(*pool, {root});
    out = mMaster->getResult();
}

} // namespace kyd
