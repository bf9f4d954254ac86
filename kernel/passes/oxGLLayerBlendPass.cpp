/*
 * Mixes the lit opaque picture, and the ghost picture in frames with ghosts, into the frame's
 * output texture. begin describes the target and fetches the two programs; run takes the input
 * pictures from the texture pool by name, picks a program and draws one full-screen quad. begin
 * also decides whether the target can share the scene depth and leaves that choice in
 * mOnSceneDepth, so it must come before run in each frame. With the shared depth, run clears to
 * the background, shades only in front of surfaces, and records in the context which texture holds
 * plain background.
 */
#include "kernel/passes/oxGLLayerBlendPass.h"

#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/lights/oxDisplayTone.h"

#include <GL/glew.h>

namespace kyd {

namespace {

// The unit number serves twice, as the offset from GL_TEXTURE0 and as the sampler's value: unit 2
// binds to GL_TEXTURE2 and sets the sampler to 2. run makes the program current before calling
// this.
void bindUnit(const ox::oxShader& program, const char* sampler, int32_t unit, uint32_t texture)
{
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    program.setUniformNameScalari(sampler, &unit, 1);
}

// Leaves its unit active: run unbinds downwards, so that unit 0 is the active one afterwards.
void unbindUnit(int32_t unit)
{
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

oxGLLayerBlendPass::oxGLLayerBlendPass(const std::string& applicationName, const std::string& opaqueName,
                                       const std::string& ghostName, const std::string& opaqueDepthName,
                                       const std::string& ghostBatchesName, float lerpFactor)
    : oxOpenGLPass(applicationName),
      mOpaqueName(opaqueName),
      mGhostName(ghostName),
      mOpaqueDepthName(opaqueDepthName),
      mGhostBatchesName(ghostBatchesName),
      mLerpFactor(lerpFactor),
      mFrameBuffer(new ox::FrameBufferObject(false))
{}

oxGLLayerBlendPass::~oxGLLayerBlendPass() = default;

void oxGLLayerBlendPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    // mGBuffer may stay null: begin then gives the target a depth of its own, and run draws
    // nothing.
    ox::oxGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                    reinterpret_cast<void**>(&mGBuffer), context, false);
    ox::oxGenericPassPipeline::ResolveInputVariable(mGhostBatchesName, "oxBatchContexts",
                                                    reinterpret_cast<void**>(&mGhostBatches), context, false);
}

void oxGLLayerBlendPass::begin(bool nested)
{
    oxOpenGLPass::begin(nested);
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    // The scene depth covers the picture's pixels only when the viewport
    // fills its context.
    const ox::FBOColorDescriptor* sceneDepth = mGBuffer ? mGBuffer->getDepthDescriptor() : nullptr;
    // A shared depth is tested pixel for pixel, so a viewport of 640 by 480 in a context of 1280
    // by 960, or one moved off the origin, gets its own depth instead.
    const bool onSceneDepth = sceneDepth && context->getViewportOrigin().X() == 0 &&
                              context->getViewportOrigin().Y() == 0 && width == context->getContextWidth() &&
                              height == context->getContextHeight();
    const ox::FBOColorDescriptor* depth = mFrameBuffer->getDescriptor().getDepthDescriptor();
    // The depth's texture name tells which kind of target is in place: the scene depth's name when
    // shared, empty when private. A full description is built only on first use or when the kind
    // changes; otherwise only the size is set.
    const bool described =
        depth && (onSceneDepth ? depth->textureName == sceneDepth->lockName : depth->textureName.empty());
    mOnSceneDepth = onSceneDepth;
    if (described) {
        mFrameBuffer->setDescriptorTextureSize(width, height);
    } else {
        // The engine shows and reads back exactly this description.
        const ox::TextureDescriptor frame = ox::outTextureDescriptor(width, height);
        ox::FBODescriptor description(width, height, GL_TEXTURE_2D);
        ox::FBOColorDescriptor color(frame.mode, frame.contextSized, frame.internalFormat, frame.format, frame.type,
                                     frame.magFilter, frame.minFilter, frame.maxLevel);
        color.lockName = ox::kOutTextureName;
        description.editColorDescriptors().push_back(color);
        if (onSceneDepth) {
            // The background is cleared to its colour and the programs run
            // where the scene depth holds a surface only, tested against it.
            ox::FBOColorDescriptor shared(sceneDepth->mode, true, sceneDepth->internalFormat, sceneDepth->format,
                                          sceneDepth->type, GL_NEAREST, GL_NEAREST, 0);
            // Naming the published texture as the one to attach makes the target use the scene
            // depth itself rather than a new texture.
            shared.textureName = sceneDepth->lockName;
            shared.lockName = sceneDepth->lockName;
            description.setDepthDescriptor(shared);
        } else {
            description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24,
                                                                  GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                                  GL_NEAREST, 0));
        }
        mFrameBuffer->setDescriptor(description);
    }
    ox::oxShaderMgr* shaders = context->mShaderMgr;
    if (!shaders)
        return;
    if (!mPlainProgram)
        mPlainProgram = shaders->get(kLayerBlendProgram);
    if (!mBlendingProgram)
        mBlendingProgram =
            shaders->createShader(kLayerBlendMixProgram, kLayerBlendProgram, "#define USE_BLENDING\n", 0);
}

void oxGLLayerBlendPass::run()
{
    // Reset before the early returns, so that neither wasBlending nor the context's two texture
    // ids speak of an earlier frame when this one draws nothing.
    mBlended = false;
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (context) {
        context->mClearColourPicture = 0;
        context->mClearColourOutsideSurfaces = 0;
    }
    auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
    if (!context || !context->mTextureMgr || !mGBuffer || !mGBuffer->getDepthDescriptor())
        return;
    ox::TextureManager& pool = *context->mTextureMgr;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    const ox::TextureReference opaque = pool.requestNamedTexture(mOpaqueName, LitPictureDescription(width, height));
    // Without ghosts the ghost lighting left no picture: none is read.
    const bool ghosts = FrameHasGhosts(mGhostBatches);
    const ox::TextureReference ghost =
        ghosts ? pool.requestNamedTexture(mGhostName, GhostPictureDescription(width, height)) : ox::TextureReference();
    const ox::FBOColorDescriptor& gbufferDepth = *mGBuffer->getDepthDescriptor();
    const ox::TextureReference depth =
        pool.requestNamedTexture(gbufferDepth.lockName, GBufferDepthDescription(gbufferDepth.mode, width, height));
    ox::oxShaderMgr* shaders = context->mShaderMgr;
    if (!renderer || !shaders || !mPlainProgram || !mBlendingProgram || !opaque.isValid() ||
        (ghosts && !ghost.isValid()) || !depth.isValid())
        return;

    ox::TextureReference opaqueDepth;
    if (ghosts)
        opaqueDepth = pool.requestNamedTexture(mOpaqueDepthName, OpaqueDepthDescription(width, height));
    // opaqueDepth is requested only with ghosts, so blending implies a valid ghost picture. If
    // ghosts exist but that depth is missing, the plain program still shows the opaque layer.
    const bool blending = opaqueDepth.isValid();
    ox::oxShader* program = blending ? mBlendingProgram : mPlainProgram;
    if (!shaders->use(program))
        return;
    shaders->activateCurrent();
    const Wm4::ColorRGBA& background = context->getClearColor();
    const float backgroundColor[4] = {background.R(), background.G(), background.B(), background.A()};
    program->setUniformNameVec4f("uBackgroundColor", backgroundColor, 1);
    const float tone[3] = {ox::kDisplayToneExposure, ox::kDisplayToneKnee, ox::kDisplayToneContrast};
    program->setUniformNameVec3f("uDisplayTone", tone, 1);
    bindUnit(*program, "uOpaqueTexMap", 0, opaque.getTextureId());
    // With ghosts the scene depth also holds ghost surfaces, so the opaque layer is judged by the
    // depth kept under mOpaqueDepthName, and the scene depth serves as the ghosts'. Without ghosts
    // the scene depth is the opaque depth.
    bindUnit(*program, "uOpaqueDepth", 1, blending ? opaqueDepth.getTextureId() : depth.getTextureId());
    if (blending) {
        bindUnit(*program, "uGhostTexMap", 2, ghost.getTextureId());
        bindUnit(*program, "uGhostDepth", 3, depth.getTextureId());
        program->setUniformNameScalarf("uLerpFactor", &mLerpFactor, 1);
    }

    if (mOnSceneDepth) {
        // The programs give the background colour wherever the scene depth
        // is clear, with or without ghosts (a ghost's depth is in the scene
        // depth): a clear writes it there, and the draw, all at depth 1,
        // passes only in front of a surface. llvmpipe ran the program on
        // every pixel of the background; a frame without a surface has
        // nothing more to draw.
        mFrameBuffer->beginCapture(false, 0);
        // A scissor in force (a frame of the highlight alone) leaves the
        // pixels around it as they were.
        const bool clearedWhole = !glIsEnabled(GL_SCISSOR_TEST);
        glClearBufferfv(GL_COLOR, 0, backgroundColor);
        if (context->mSceneDepthEmpty) {
            context->mClearColourPicture = mFrameBuffer->getBoundTexture(0).getTextureId();
        } else {
            // The draw passes only in front of a surface, all of which lie
            // in the surface rectangle when it is known.
            if (clearedWhole && context->mSurfaceRectangleKnown)
                context->mClearColourOutsideSurfaces = mFrameBuffer->getBoundTexture(0).getTextureId();
            // Depth writes are off because the attached depth is the scene depth, which the
            // program samples at the same time: the quad must be tested against it without
            // changing it. The mask is put back afterwards, as it would also stop later depth
            // clears.
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            const ox::oxGLRenderer::InFrontOfSurfaces inFront =
                ox::oxGLRenderer::beginDrawInFrontOfSurfaces(context);
            renderer->drawFullScreenTextureQuad(context);
            ox::oxGLRenderer::endDrawInFrontOfSurfaces(inFront);
            glDepthMask(GL_TRUE);
        }
        mFrameBuffer->endCapture();
    } else {
        // The target's own depth is not cleared here and holds nothing to test against, so the
        // quad covers the whole viewport, background included.
        glDisable(GL_DEPTH_TEST);
        mFrameBuffer->beginCapture(false, 0);
        renderer->drawFullScreenTextureQuad(context);
        mFrameBuffer->endCapture();
    }
    glEnable(GL_DEPTH_TEST);
    shaders->desactivateCurrent();
    // Textures are unbound before they go back to the pool, so that no unit still samples one that
    // a later pass may draw into.
    if (blending) {
        unbindUnit(3);
        unbindUnit(2);
    }
    unbindUnit(1);
    unbindUnit(0);
    mBlended = blending;

    pool.releaseTexture(opaque);
    if (ghost.isValid())
        pool.releaseTexture(ghost);
    if (opaqueDepth.isValid())
        pool.releaseTexture(opaqueDepth);
}

} // namespace kyd
