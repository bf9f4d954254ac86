#include "scenegraph/engine/oxGenericMetaPass.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"

namespace ox {

oxGenericMetaPass::oxGenericMetaPass(const std::string& applicationName) : oxGenericPass(applicationName) {}

oxGenericMetaPass::~oxGenericMetaPass()
{
    if (mOwnsSubPipeline)
        delete mSubPipeline;
}

void oxGenericMetaPass::setSubPipeline(oxGenericPassPipeline* pipeline, bool own)
{
    if (mSubPipeline && mOwnsSubPipeline && mSubPipeline != pipeline)
        delete mSubPipeline;
    mSubPipeline = pipeline;
    mOwnsSubPipeline = own;
}

void oxGenericMetaPass::drawWithSubPipeline(oxGenericRenderingContext* context)
{
    if (mSubPipeline)
        mSubPipeline->draw(context, true);
}

void oxGenericMetaPass::compilePass(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPass::compilePass(context);
    if (!mSubPipeline)
        return;
    oxGenericPassPipelineCompileContext subContext;
    if (mUseParentContext)
        subContext.merge(context);
    declareGlobalVariableForSubPipeline(mSubPipeline, &subContext);
    oxGenericPassPipeline::Configuration* configuration =
        mSubPipeline->editConfiguration(mSubPipeline->getActiveConfiguration());
    if (!configuration)
        return;
    subContext.merge(&mSubPipeline->editGlobalCompileContext());
    mSubPipeline->initializeConfiguration(configuration);
    // A meta pass whose sub-pipeline cannot draw cannot do its step: the
    // failure is the parent's too, so its configuration is not drawn half.
    if (!mSubPipeline->compileConfiguration(configuration, &subContext)) {
        context->mLog += "Sub-pipeline configuration " + configuration->getName() + " failed to compile\n";
        context->mSuccess = false;
    }
}

} // namespace ox
