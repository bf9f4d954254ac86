#include "kernel/passes/oxGhostPostProcessPass.h"

#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"

#include <GL/glew.h>

namespace kyd {

oxGhostPostProcessPass::oxGhostPostProcessPass(const std::string& environmentMapFolder)
    : BRDFPass(kGhostPipeName, environmentMapFolder, false, ox::kReconstructedDepthName), mOutputName(kGhostTextureName)
{}

oxGhostPostProcessPass::~oxGhostPostProcessPass() = default;

void oxGhostPostProcessPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    BRDFPass::inOutVariableResolution(context);
    // Optional: a pipeline without the list lights every frame, as before.
    mGhostBatches = nullptr;
    ox::oxGenericPassPipeline::ResolveInputVariable(
        kGhostBatchesName, "oxBatchContexts",
        reinterpret_cast<void**>(const_cast<ox::oxBatchContexts**>(&mGhostBatches)), context, true);
}

void oxGhostPostProcessPass::run()
{
    if (mGhostBatches && !FrameHasGhosts(mGhostBatches))
        return;
    // The blend reads the ghost picture only where a ghost lies in front of
    // the opaque surface, where the ghost fill marked the stencil: the rest
    // of the G-buffer holds the opaque layer, already lit.
    const ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    setLayerStencilBit(context ? context->mLayerStencilBit : 0);
    BRDFPass::run();
}

void oxGhostPostProcessPass::begin(bool nested)
{
    ox::FrameBufferObject* output = getAccumLightingFBO();
    const bool existed = !output->getDescriptor().getColorDescriptors().empty();
    BRDFPass::begin(nested);
    if (existed || output->getDescriptor().getColorDescriptors().empty())
        return;
    // Otherwise the ghost light would land in "OUT_TEXTURE", where the
    // opaque picture is still wanted by the blend.
    ox::FBOColorDescriptor ghost(ox::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_NEAREST, GL_NEAREST, 0);
    ghost.lockName = mOutputName;
    output->editDescriptor().editColorDescriptors().front() = ghost;
}

} // namespace kyd
