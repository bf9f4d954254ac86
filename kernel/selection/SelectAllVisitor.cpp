/*
 * Collects the leaf instances under a root chosen by the caller, in parallel on the global pool; a
 * null root gives an empty result.
 */
#include "kernel/selection/SelectAllVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::SelectAllRule>;

SelectAllVisitor::SelectAllVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

SelectAllVisitor::~SelectAllVisitor() = default;

void SelectAllVisitor::getAllInstanceIds(const ox::oxSpatial* root, std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::globalPool();
    if (!prepare(pool, root, true)) {
        out.clear();
        return;
    }
    // The last argument is false here, while the walks that promise sorted ids pass true.
    mMaster->run(*pool, {root}, out, false);
}

} // namespace kyd
