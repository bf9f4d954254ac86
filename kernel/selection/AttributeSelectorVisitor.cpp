#include "kernel/selection/AttributeSelectorVisitor.h"

#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

AttributeSelectorVisitor::AttributeSelectorVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<detail::AttributeRule>>())
{}

AttributeSelectorVisitor::~AttributeSelectorVisitor() = default;

void AttributeSelectorVisitor::getAllInstanceIds(const std::string& name, const std::set<std::string>& values, bool componentFields,
                           std::vector<oxDMInstanceId>& out)
{
    out.clear();
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (name.empty() || values.empty() || !root || !pool || !detail::fillFromApplication(mApplication, context))
        return;
    context.attributeName = &name;
    context.values = &values;
    context.componentFields = componentFields;
    mMaster->run(*pool, {root});
    detail::sortedIds(mMaster->getResult(), out, true);
}

} // namespace kyd
