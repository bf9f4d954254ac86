/*
 * Collects instances by attribute value with a parallel walk from the model's root. prepare resets
 * the walk's context, so the criteria are written after it and before run.
 */
#include "kernel/selection/AttributeSelectorVisitor.h"

#include "kernel/selection/detail/SceneWalkVisitorImpl.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

// The header only declares the base's members; this emits them for this rule.
template class SceneWalkVisitor<detail::AttributeRule>;

AttributeSelectorVisitor::AttributeSelectorVisitor(oxDMIApplication* application) : SceneWalkVisitor(application)
{}

AttributeSelectorVisitor::~AttributeSelectorVisitor() = default;

void AttributeSelectorVisitor::getAllInstanceIds(const std::string& name, const std::set<std::string>& values,
                                                 bool componentFields, std::vector<oxDMInstanceId>& out)
{
    ox::ConcurrentPool* pool = detail::workerPoolOf(mApplication);
    const ox::oxSpatial* root = detail::modelRootOf(mApplication);
    if (name.empty() || values.empty() || !prepare(pool, root, true)) {
        out.clear();
        return;
    }
    detail::WalkContext& context = mMaster->editContext();
    // Name and values are passed by address and must stay unchanged while the walk reads them.
    context.attributeName = &name;
    context.values = &values;
    context.componentFields = componentFields;
    mMaster->run(*pool, {root}, out, true);
}

} // namespace kyd
