/*
 * Collects what a selection leaves out, by a parallel walk over the whole model on the global
 * pool.
 */
#include "kernel/selection/InvertVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::InvertRule>;

InvertVisitor::InvertVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

InvertVisitor::~InvertVisitor() = default;

void InvertVisitor::getComplementaryInstanceIds(const std::vector<oxDMInstanceId>& selected,
                                                std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::globalPool();
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (!prepare(pool, root, true)) {
        out.clear();
        return;
    }
    // Passed by address after prepare's reset, so selected must not change during run. An empty
    // selection is walked like any other.
    mMaster->editContext().ids = &selected;
    mMaster->run(*pool, {root}, out, true);
}

} // namespace kyd
