/*
 * Rebuilds the early depth batches from the visible set each time the pass runs.
 * inOutVariableResolution connects the pass to the pipeline by publishing the address of the
 * builder's list and receiving pointers to the switch and the visible set; run then reads through
 * those pointers.
 */
#include "rendering/batching/oxOpenGLPassBuildEarlyZPassBatches.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"

namespace ox {

oxOpenGLPassBuildEarlyZPassBatches::oxOpenGLPassBuildEarlyZPassBatches(const std::string& name) : oxOpenGLPass(name)
{}

oxOpenGLPassBuildEarlyZPassBatches::~oxOpenGLPassBuildEarlyZPassBatches() = default;

void oxOpenGLPassBuildEarlyZPassBatches::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    // The published list is only read: the pipeline's variables are untyped.
    oxGenericPassPipeline::DeclareOutputVariable("GBufferEarlyZBatches", "oxBatchContexts",
                                                 const_cast<oxBatchContexts*>(&mBuilder.getBatches()), context);
    // Resolution stores a pointer to the switch, not its value, so run sees a later change without
    // resolving again.
    oxGenericPassPipeline::ResolveInputVariable("enableEarlyZCulling", pipelinevar::kBoolType,
                                                reinterpret_cast<void**>(&mEnableEarlyZCulling), context, false);
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType,
                                                reinterpret_cast<void**>(&mVisibleSet), context, false);
}

void oxOpenGLPassBuildEarlyZPassBatches::run()
{
    // An unresolved switch counts as off. Cleaning here keeps readers of the published list from
    // drawing batches of an earlier frame.
    if (!mEnableEarlyZCulling || !*mEnableEarlyZCulling) {
        mBuilder.cleanBatch();
        return;
    }
    // Without a visible set or a context the list stays as the last run left it.
    if (!mVisibleSet || !mCurrentContext)
        return;
    mBuilder.buildCustomRenderingSet(*mVisibleSet, mCurrentContext->getCamera(), mCurrentContext->mShaderMgr, 0);
}

} // namespace ox
