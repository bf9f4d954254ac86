/*
 * Sorts the visible set into opaque and transparent batches through one builder.
 * inOutVariableResolution publishes the addresses of the builder's two lists and obtains the
 * pointer to the visible set, and run refills the lists from it with the current camera and shader
 * manager.
 */
#include "rendering/batching/oxOpenGLPassBuildLightingBatches.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"

namespace ox {

oxOpenGLPassBuildLightingBatches::oxOpenGLPassBuildLightingBatches(const std::string& name) : oxOpenGLPass(name) {}

oxOpenGLPassBuildLightingBatches::~oxOpenGLPassBuildLightingBatches() = default;

void oxOpenGLPassBuildLightingBatches::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    // Readers hold the address of a list inside mBuilder, so this pass has to live as long as they
    // use it. The const_cast only fits the list to the untyped variable.
    oxGenericPassPipeline::DeclareOutputVariable("GBufferBatches", "oxBatchContexts",
                                                 const_cast<oxBatchContexts*>(&mBuilder.getBatches()), context);
    oxGenericPassPipeline::DeclareOutputVariable("TransparentBufferBatches", "oxBatchContexts",
                                                 const_cast<oxBatchContexts*>(&mBuilder.getTransparentBatches()),
                                                 context);
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType,
                                                reinterpret_cast<void**>(&mVisibleSet), context, false);
}

void oxOpenGLPassBuildLightingBatches::run()
{
    // With either input missing the build is skipped, and both lists keep their previous contents.
    if (!mVisibleSet || !mCurrentContext)
        return;
    mBuilder.buildCustomRenderingSet(*mVisibleSet, mCurrentContext->getCamera(), mCurrentContext->mShaderMgr, 0);
}

} // namespace ox
