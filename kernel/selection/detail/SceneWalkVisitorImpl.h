/*
 * Defines the SceneWalkVisitor members, for source files that instantiate the template with a
 * rule.
 */
#pragma once

#include "kernel/selection/SceneWalkVisitor.h"
#include "kernel/selection/detail/kydSelectionWalk.h"
#include "kernel/selection/detail/kydSelectionWalkApplication.h"

namespace kyd {

template <class Rule>
SceneWalkVisitor<Rule>::SceneWalkVisitor(oxDMIApplication* application)
    : mApplication(application), mMaster(std::make_unique<detail::WalkWorker<Rule>>())
{}

template <class Rule>
SceneWalkVisitor<Rule>::~SceneWalkVisitor() = default;

// Starts from a fresh context, so no field of an earlier walk survives. With needsModel false, a
// missing model is accepted and the tables stay null.
template <class Rule>
bool SceneWalkVisitor<Rule>::prepare(ox::ConcurrentPool* pool, const ox::oxSpatial* root, bool needsModel)
{
    detail::WalkContext& context = mMaster->editContext();
    context = detail::WalkContext();
    if (!pool || !root)
        return false;
    return detail::fillFromApplication(mApplication, context) || !needsModel;
}

} // namespace kyd
