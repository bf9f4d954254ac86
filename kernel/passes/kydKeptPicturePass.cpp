#include "kernel/passes/kydKeptPicturePass.h"

#include "kernel/passes/kydHighlightRegion.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"

#include <GL/glew.h>

#include <algorithm>

namespace kyd {

kydKeptPicturePass::kydKeptPicturePass(const std::string& applicationName) : oxOpenGLPass(applicationName) {}

kydKeptPicturePass::~kydKeptPicturePass()
{
    // Deleted only with a context: the pipeline goes before the renderer.
    if (glDeleteFramebuffers && (mReadFrameBuffer || mDrawFrameBuffer)) {
        glDeleteFramebuffers(1, &mReadFrameBuffer);
        glDeleteFramebuffers(1, &mDrawFrameBuffer);
    }
}

void kydKeptPicturePass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    ox::oxGenericPassPipeline::ResolveInputVariable(kHighlightRegionName, "kydHighlightRegion",
                                                    reinterpret_cast<void**>(&mRegion), context, true);
}

void kydKeptPicturePass::copy(uint32_t from, uint32_t to, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!mReadFrameBuffer)
        glGenFramebuffers(1, &mReadFrameBuffer);
    if (!mDrawFrameBuffer)
        glGenFramebuffers(1, &mDrawFrameBuffer);
    GLint read = 0;
    GLint draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mReadFrameBuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mDrawFrameBuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to, 0);
    glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detached again: the pool may drop either texture before the next copy.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
}

void kydKeptPicturePass::run()
{
    // The fill's scissor ends here, whatever comes of the copy.
    glDisable(GL_SCISSOR_TEST);
    if (auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer()))
        renderer->clearQuadScissors();
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!mRegion)
        return;
    const bool highlightOnly = mRegion->active;
    mRegion->active = false;
    mRegion->keptPicture = 0;
    if (!context || !context->mTextureMgr || !glBlitFramebuffer)
        return;
    ox::TextureManager& pool = *context->mTextureMgr;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    const ox::TextureReference picture =
        pool.tryRequestNamedTexture(ox::kOutTextureName, ox::outTextureDescriptor(width, height));
    if (!picture.isValid() || picture.getTextureId() == 0)
        return;
    // A frame of the highlight alone is only drawn over a kept picture.
    const ox::TextureDescriptor description = KeptPictureDescription(width, height);
    const ox::TextureReference kept = highlightOnly ? pool.tryRequestNamedTexture(kKeptPictureName, description)
                                                    : KeptTexture(pool, kKeptPictureName, description);
    if (!kept.isValid() || kept.getTextureId() == 0)
        return;
    const int end = highlightOnly ? mRegion->drawnEnd : -1;
    if (end == 0 || end == 1) {
        // The kept picture with the highlight at this end of the pulse goes
        // aside for the blends; the view keeps showing the kept picture.
        const ox::TextureReference aside = KeptTexture(pool, kPulseEndPictureNames[end], description);
        if (aside.isValid() && aside.getTextureId() != 0) {
            copy(kept.getTextureId(), aside.getTextureId(), 0, 0, width, height);
            for (const ox::oxSurfaceRectangle& r : mRegion->copied) {
                copy(picture.getTextureId(), aside.getTextureId(), r.x, r.y, r.width, r.height);
                if (std::find(mRegion->blended.begin(), mRegion->blended.end(), r) == mRegion->blended.end())
                    mRegion->blended.push_back(r);
            }
            mRegion->pulseEnds[size_t(end)] = aside.getTextureId();
        }
        copy(kept.getTextureId(), picture.getTextureId(), 0, 0, width, height);
    } else if (highlightOnly) {
        for (const ox::oxSurfaceRectangle& r : mRegion->copied)
            copy(picture.getTextureId(), kept.getTextureId(), r.x, r.y, r.width, r.height);
        copy(kept.getTextureId(), picture.getTextureId(), 0, 0, width, height);
    } else {
        copy(picture.getTextureId(), kept.getTextureId(), 0, 0, width, height);
        // Drawn over another picture: the next frames of the highlight alone
        // draw their own.
        mRegion->pulseEnds = {0, 0};
        mRegion->blended.clear();
    }
    mRegion->keptPicture = kept.getTextureId();
}

} // namespace kyd
