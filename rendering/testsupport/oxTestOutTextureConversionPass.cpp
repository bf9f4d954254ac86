/*
 * Redraws the float lighting result into an 8-bit texture of the same name with a full-screen
 * quad. Each run looks up the float texture at viewport size and returns before touching GL state
 * when the renderer, the context, a manager, the texture or the program is missing. Otherwise it
 * describes the target, locks its textures, draws, and lets go of everything in the reverse order.
 */
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxLog.h"

#include <GL/glew.h>

namespace ox::test {

oxTestOutTextureConversionPass::oxTestOutTextureConversionPass(const std::string& name)
    : oxOpenGLPass(name), mTarget(new FrameBufferObject(false))
{}

oxTestOutTextureConversionPass::~oxTestOutTextureConversionPass() = default;

void oxTestOutTextureConversionPass::run()
{
    // The cast gives null both when no renderer is installed and when the installed one is of
    // another type.
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!renderer || !context || !context->mTextureMgr || !context->mShaderMgr)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    TextureReference source = context->mTextureMgr->tryRequestNamedTexture(kOutTextureName,
                                                                            accumulationDescription(width, height));
    if (!source.isValid()) {
        // The count grows with each miss, while the message is written only by the one that still
        // finds 0.
        if (mMissedFrames++ == 0)
            oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr)
                << "No 16-bit float " << kOutTextureName << " of " << width << " x " << height << " to convert";
        return;
    }
    // A missing program also ends the run, but does not count as a missed frame.
    oxShader* copy = context->mShaderMgr->get("Copy");
    if (!copy)
        return;

    FBODescriptor description(width, height, GL_TEXTURE_2D);
    const TextureDescriptor target = outTextureDescriptor(width, height);
    FBOColorDescriptor color(target.mode, target.contextSized, target.internalFormat, target.format, target.type,
                             target.magFilter, target.minFilter, target.maxLevel);
    // Only the colour attachment carries the published name; the depth attachment below gets none.
    color.lockName = kOutTextureName;
    description.editColorDescriptors().push_back(color);
    // The frame buffer needs a depth attachment to be built at all.
    description.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                      GL_UNSIGNED_INT, GL_NEAREST, GL_NEAREST, 0));
    mTarget->setDescriptor(description);
    mTarget->lockTextures();

    // The quad has to replace every pixel, whatever the depth attachment holds and without mixing
    // in old colours. The depth test is put back at the end; blending stays off for whatever draws
    // next.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    mTarget->bindFBO(false, 0);
    context->mShaderMgr->use(copy);
    context->mShaderMgr->activateCurrent();
    // A sampler uniform takes the index of a texture unit, not a texture name: 0 goes with
    // GL_TEXTURE0 below.
    const int32_t unit = 0;
    copy->setUniformNameScalari("InTexture", &unit, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.getTextureId());
    renderer->drawFullScreenTextureQuad(context);
    glBindTexture(GL_TEXTURE_2D, 0);
    context->mShaderMgr->desactivateCurrent();
    // The frame buffer is unbound before its textures are released, so nothing can still draw into
    // them.
    mTarget->unbindFBO();
    mTarget->releaseTextures();
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
}

} // namespace ox::test
