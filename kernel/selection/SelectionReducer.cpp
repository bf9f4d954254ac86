#include "kernel/selection/SelectionReducer.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

SelectionReducer::SelectionReducer(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::ReducerRule>>())
{}

SelectionReducer::~SelectionReducer() = default;

void SelectionReducer::reduceSelection(const ox::oxSpatial* root, const std::vector<oxDMInstanceId>& ids,
                         std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::globalPool();
    if (!root || !pool)
        return;
    context.ids = &ids;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, true);
}

} // namespace kyd
