/*
 * Reduces a list of ids to its topmost nodes by walking the scene under the given root on the
 * global pool.
 */
#include "kernel/selection/SelectionReducer.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

template class SceneWalkVisitor<detail::ReducerRule>;

SelectionReducer::SelectionReducer(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

SelectionReducer::~SelectionReducer() = default;

void SelectionReducer::reduceSelection(const ox::oxSpatial* root, const std::vector<oxDMInstanceId>& ids,
                                       std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::globalPool();
    // Passes false for needsModel, unlike the other walks: the ids come from the caller.
    if (!prepare(pool, root, false)) {
        out.clear();
        return;
    }
    // Set after prepare, which resets the context; ids must stay unchanged during run.
    mMaster->editContext().ids = &ids;
    mMaster->run(*pool, {root}, out, true);
}

} // namespace kyd
