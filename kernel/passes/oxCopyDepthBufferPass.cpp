/*
 * Draws the G-buffer's depth texture through a full-screen quad into the depth attachment of a
 * frame buffer this pass owns. Variable resolution supplies the G-buffer description and the ghost
 * batches, begin() shapes or resizes the target, and run() fills it. A frame with ghosts whose
 * program or source texture cannot be used gets a cleared depth instead.
 */
#include "kernel/passes/oxCopyDepthBufferPass.h"

#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"

#include <GL/glew.h>

namespace kyd {

oxCopyDepthBufferPass::oxCopyDepthBufferPass(const std::string& applicationName, const std::string& depthCopyName,
                                             const std::string& ghostBatchesName)
    : oxOpenGLPass(applicationName),
      mDepthCopyName(depthCopyName),
      mGhostBatchesName(ghostBatchesName),
      mFrameBuffer(new ox::FrameBufferObject(false)),
      mUnusedFrameBuffer(new ox::FrameBufferObject(false))
{}

oxCopyDepthBufferPass::~oxCopyDepthBufferPass() = default;

void oxCopyDepthBufferPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    // The addresses of the members are handed over, so both pointers may still be null afterwards;
    // run() tests the G-buffer one before using it.
    ox::oxGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                    reinterpret_cast<void**>(&mGBuffer), context, false);
    ox::oxGenericPassPipeline::ResolveInputVariable(mGhostBatchesName, "oxBatchContexts",
                                                    reinterpret_cast<void**>(&mGhostBatches), context, false);
}

void oxCopyDepthBufferPass::begin(bool nested)
{
    oxOpenGLPass::begin(nested);
    if (!mCurrentContext)
        return;
    const int32_t width = mCurrentContext->getViewportWidth();
    const int32_t height = mCurrentContext->getViewportHeight();
    // A depth descriptor shows that an earlier begin() already built the description, so only the
    // size follows the viewport: after a first frame at 800x600, one at 1024x768 just resizes.
    if (mFrameBuffer->getDescriptor().getDepthDescriptor()) {
        mFrameBuffer->setDescriptorTextureSize(width, height);
        return;
    }
    ox::FBODescriptor description(width, height, GL_TEXTURE_2D);
    // Colour writes are off while copying; a frame buffer is only complete
    // with a colour attachment on some drivers.
    description.editColorDescriptors().emplace_back(ox::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT,
                                                    GL_NEAREST, GL_NEAREST, 0);
    ox::FBOColorDescriptor depth(ox::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                                 GL_NEAREST, GL_NEAREST, 0);
    depth.lockName = mDepthCopyName;
    description.setDepthDescriptor(depth);
    mFrameBuffer->setDescriptor(description);
}

void oxCopyDepthBufferPass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
    if (!context || !renderer || !context->mTextureMgr || !mGBuffer || !mGBuffer->getDepthDescriptor())
        return;
    const ox::FBOColorDescriptor& gbufferDepth = *mGBuffer->getDepthDescriptor();
    const ox::TextureReference depth = context->mTextureMgr->requestNamedTexture(
        gbufferDepth.lockName,
        GBufferDepthDescription(gbufferDepth.mode, context->getViewportWidth(), context->getViewportHeight()));
    // Returning here, ahead of lockTextures(), leaves no lock to release.
    if (!FrameHasGhosts(mGhostBatches))
        return;

    mFrameBuffer->lockTextures();
    // A missing manager, program or valid depth texture, or a failed use(), all lead to the
    // clearing branch.
    ox::oxShader* program = context->mShaderMgr ? context->mShaderMgr->get(kCopyDepthProgram) : nullptr;
    if (program && depth.isValid() && context->mShaderMgr->use(program)) {
        context->mShaderMgr->activateCurrent();
        // The sampler uniform takes the index of the texture unit, 0 for GL_TEXTURE0, not the
        // texture's id.
        const int32_t unit = 0;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
        program->setUniformNameScalari("depth", &unit, 1);
        renderer->setGlColorMask(0, 0, 0, 0);
        // OpenGL writes no depth while the depth test is off, so it is enabled with a function
        // that passes every fragment; GL_LESS would keep nearer values left in the target.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
        mFrameBuffer->bindFBO(false, 0);
        renderer->drawFullScreenTextureQuad(context);
        mFrameBuffer->unbindFBO();
        glDepthFunc(GL_LESS);
        renderer->setGlColorMask(1, 1, 1, 1);
        glBindTexture(GL_TEXTURE_2D, 0);
        context->mShaderMgr->desactivateCurrent();
        // Counts drawn copies only; the clearing branch leaves the number alone.
        ++mCopies;
    } else {
        // Without its program the copy is at least cleared, never a depth
        // left over from another frame.
        mFrameBuffer->bindFBO(true, GL_DEPTH_BUFFER_BIT);
        mFrameBuffer->unbindFBO();
    }
    // Both branches end here, so each lockTextures() above is matched by one release.
    mFrameBuffer->releaseTextures();
}

} // namespace kyd
