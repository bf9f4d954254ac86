#include "kernel/passes/kydKeptPicturePass.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/kydHighlightRegion.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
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
    mRegion = nullptr;
    mCleanGBuffer = nullptr;
    mEnds = PulseEnds();
    ox::oxGenericPassPipeline::ResolveInputVariable(kHighlightRegionName, "kydHighlightRegion",
                                                    reinterpret_cast<void**>(&mRegion), context, true);
    ox::oxGenericPassPipeline::ResolveInputVariable("CleanGBuffer", "bool", reinterpret_cast<void**>(&mCleanGBuffer),
                                                    context, true);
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

bool kydKeptPicturePass::drawBlend(ox::oxOpenGLPassRenderingContext& context, uint32_t to, uint32_t marks,
                                   uint32_t low, uint32_t high, float weight, float scale,
                                   const std::vector<ox::oxSurfaceRectangle>& rectangles)
{
    auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
    ox::oxShaderMgr* shaders = context.mShaderMgr;
    if (!renderer || !shaders || to == 0)
        return false;
    if (!mBlendProgram)
        mBlendProgram = shaders->get(kPulseBlendProgram);
    if (!mBlendProgram || !shaders->use(mBlendProgram))
        return false;
    if (!mDrawFrameBuffer)
        glGenFramebuffers(1, &mDrawFrameBuffer);
    GLint draw = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mDrawFrameBuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, marks, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (marks) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, kydHighlightRegion::kItemMark, kydHighlightRegion::kItemMark);
            glStencilMask(0u);
        }
        glViewport(0, 0, context.getViewportWidth(), context.getViewportHeight());
        shaders->activateCurrent();
        const int32_t lowUnit = 0;
        const int32_t highUnit = 1;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, high);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, low);
        mBlendProgram->setUniformNameScalari("uLow", &lowUnit, 1);
        mBlendProgram->setUniformNameScalari("uHigh", &highUnit, 1);
        mBlendProgram->setUniformNameScalarf("uWeight", &weight, 1);
        mBlendProgram->setUniformNameScalarf("uScale", &scale, 1);
        // One quad per rectangle, each cut to its own: the renderer's own
        // rectangles belong to the fill's frame.
        renderer->clearQuadScissors();
        glEnable(GL_SCISSOR_TEST);
        for (const ox::oxSurfaceRectangle& r : rectangles) {
            glScissor(r.x, r.y, r.width, r.height);
            renderer->drawFullScreenTextureQuad(&context);
        }
        glDisable(GL_SCISSOR_TEST);
        shaders->desactivateCurrent();
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (marks) {
            glStencilMask(~0u);
            glDisable(GL_STENCIL_TEST);
        }
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
    }
    // Detached again: the pool may drop either texture before the next draw.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    return complete;
}

bool kydKeptPicturePass::makePulseFrame(ox::oxOpenGLPassRenderingContext& context)
{
    // The engine marks a frame of the highlight alone only when nothing
    // else asked for one: with the view the ends were drawn in, they still
    // hold every pixel the frame could change. A frozen pulse shows the
    // highlight as a whole frame draws it, which lies between the ends'
    // pictures only as they were before the low one was darkened.
    if (!mRegion || !mPulseSource || !mPulseSource->getPulseEnabled() || !mEnds.valid || !context.mHighlightOnly ||
        context.mKeepSurfaceDraws || (mCleanGBuffer && !*mCleanGBuffer) || !context.mTextureMgr || !glBlitFramebuffer ||
        mRegion->keptPicture == 0 || mRegion->blended.empty() || !(mEnds.view == kydKeptView::Of(context)))
        return false;
    ox::TextureManager& pool = *context.mTextureMgr;
    const int32_t width = context.getViewportWidth();
    const int32_t height = context.getViewportHeight();
    const ox::TextureDescriptor description = KeptPictureDescription(width, height);
    const ox::TextureReference kept = pool.tryRequestNamedTexture(kKeptPictureName, description);
    if (!kept.isValid() || kept.getTextureId() != mRegion->keptPicture)
        return false;
    for (int end = 0; end < 2; ++end) {
        const ox::TextureReference picture = pool.tryRequestNamedTexture(kPulseEndPictureNames[end], description);
        if (mRegion->pulseEnds[size_t(end)] == 0 || !picture.isValid() ||
            picture.getTextureId() != mRegion->pulseEnds[size_t(end)])
            return false;
    }
    // Where the engine finds the frame to show; what it held may be gone
    // since the last frame (the pool lends its textures for one frame), so
    // the picture is made whole: the kept one, and the blend over it.
    const ox::TextureReference picture =
        KeptTexture(pool, ox::kOutTextureName, ox::outTextureDescriptor(width, height));
    if (!picture.isValid() || picture.getTextureId() == 0)
        return false;
    const float low = kydMaterialManager::PulseEnd(0);
    const float high = kydMaterialManager::PulseEnd(1);
    const float weight = std::clamp((mPulseSource->getPulse() - low) / (high - low), 0.0f, 1.0f);
    copy(kept.getTextureId(), picture.getTextureId(), 0, 0, width, height);
    if (!drawBlend(context, picture.getTextureId(), 0, mRegion->pulseEnds[0], mRegion->pulseEnds[1], weight, 1.0f,
                   mRegion->blended))
        return false;
    context.mSceneDepthEmpty = mEnds.sceneDepthEmpty;
    context.mSurfaceRectangleKnown = mEnds.surfaceRectangleKnown;
    context.mSurfaceRectangle = mEnds.surfaceRectangle;
    context.mSceneDepthOfDrawnItems = true;
    // Outside the blended rectangles the picture is the kept one, as the
    // frame before it: the view shows their bounds alone again.
    int32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (const ox::oxSurfaceRectangle& r : mRegion->blended) {
        x0 = std::min(x0, std::max(r.x, 0));
        y0 = std::min(y0, std::max(r.y, 0));
        x1 = std::max(x1, std::min(r.x + r.width, width));
        y1 = std::max(y1, std::min(r.y + r.height, height));
    }
    if (x1 > x0 && y1 > y0)
        context.mChangedArea = {x0, y0, x1 - x0, y1 - y0};
    ++mBlendedFrames;
    return true;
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
            // The material's pulse moves a toned highlight near full
            // brightness by a level or two: darkened after toning, the low
            // end stands apart from the high one whatever the tone curve.
            if (end == 0 && mRegion->itemMarks != 0)
                (void)drawBlend(*context, aside.getTextureId(), mRegion->itemMarks, picture.getTextureId(),
                                picture.getTextureId(), 0.0f, kLowEndShade, mRegion->copied);
            mRegion->pulseEnds[size_t(end)] = aside.getTextureId();
            mEnds.valid = true;
            mEnds.view = kydKeptView::Of(*context);
            mEnds.sceneDepthEmpty = context->mSceneDepthEmpty;
            mEnds.surfaceRectangleKnown = context->mSurfaceRectangleKnown;
            mEnds.surfaceRectangle = context->mSurfaceRectangle;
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
        mEnds = PulseEnds();
    }
    mRegion->keptPicture = kept.getTextureId();
}

} // namespace kyd
