#include "scenegraph/engine/oxGenericPass.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"
#include "system/oxTypeName.h"

#include <iostream>

namespace ox {

oxGenericPass::oxGenericPass(const std::string& applicationName) : mApplicationName(applicationName) {}

oxGenericPass::~oxGenericPass()
{
    if (mOwnerPipeline && !mOwnerPipeline->isDestroyingPasses(this))
        std::cerr << "Warning you try to destroy a pass outside of it's pipeline\n";
}

std::string oxGenericPass::getTypeName() const
{
    return demangledTypeName(*this);
}

void oxGenericPass::initializePass()
{
    if (mInitialized)
        return;
    initializeImplementation();
    mInitialized = true;
}

void oxGenericPass::additionalInOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    for (const InputPipelineObject& input : mInputs)
        (void)oxGenericPassPipeline::ResolveInputVariable(input.name, input.type, input.address, context,
                                                          input.optional);
    for (const OutputPipelineObject& output : mOutputs) {
        if (output.overwrite)
            (void)oxGenericPassPipeline::OverWriteOutputVariable(output.name, output.type, output.address, context);
        else
            (void)oxGenericPassPipeline::DeclareOutputVariable(output.name, output.type, output.address, context);
    }
}

void oxGenericPass::compilePass(oxGenericPassPipelineCompileContext* context)
{
    additionalInOutVariableResolution(context);
    inOutVariableResolution(context);
}

void oxGenericPass::setPipeline(oxGenericPassPipeline* pipeline)
{
    if (mOwnerPipeline && mOwnerPipeline != pipeline)
        std::cerr << "Error this pass is already used in an other pipeline\n";
    mOwnerPipeline = pipeline;
}

} // namespace ox
