/*
 * Darkens the current image with ambient occlusion in two full-screen draws. begin sizes both
 * targets, takes the input textures and picks three programs: one for the occlusion map and two
 * alternatives for composing it. run draws the map into one target, then composes map and image
 * into the other. The map's texture stays locked from the first draw until the second has read it,
 * and without the needed programs or the image neither draw takes place.
 */
#include "rendering/fx/SSAOPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"

#include <GL/glew.h>

namespace ox::FX {

namespace {

// The incrustation mode decides which of the two composes the map; begin asks for both, so a
// change of mode needs no new program.
constexpr const char* kIncrustationProgram = "composeSSAOIncr";
constexpr const char* kPlainProgram = "composeSSAO";

} // namespace

SSAOPass::SSAOPass(const std::string& name)
    : oxOpenGLPass(name), mOcclusionTarget(new FrameBufferObject(false)), mComposeTarget(new FrameBufferObject(false))
{
    mOcclusionData.sendTextureStorageSize(true);
    // The compose stage has the image as its only source here; the occlusion map is bound by hand
    // in runComposeStage.
    mComposeSources.resize(1);
    mComposeSources[0].descriptors = {{"OutTexture", "rgba"}};
}

SSAOPass::~SSAOPass() = default;

// Hands the address of the member pointer to the pipeline to fill. fetchLightingDataTextures
// checks for null, as the G-buffer may not be there.
void SSAOPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::ResolveInputVariable(
        pipelinevar::kGBufferDescriptor, pipelinevar::kGBufferDescriptorType,
        reinterpret_cast<void**>(const_cast<FBODescriptor**>(&mGBufferDescriptor)), context, false);
}

// Appends three sources in the order fetchLightingDataTextures fills them: 0 and 1 from the
// G-buffer's colour attachments, 2 from the reconstructed positions.
void SSAOPass::initLightingData(std::vector<LightingDataSource>& sources)
{
    for (const char* channel : {"Normal", "InstanceID", "ReconstructedDepth"}) {
        LightingDataSource source;
        source.descriptors = {{channel, "rgb"}};
        sources.push_back(source);
    }
}

// Needs a G-buffer with exactly two colour attachments, because they are matched to the first two
// sources by index. Otherwise it returns early and leaves the sources as they were.
void SSAOPass::fetchLightingDataTextures(std::vector<LightingDataSource>& sources)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!mGBufferDescriptor || mGBufferDescriptor->getColorDescriptors().size() != 2 || sources.size() < 3)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    TextureManager& pool = *context->mTextureMgr;
    for (std::size_t i = 0; i < 2; ++i) {
        // Each lookup asks for a viewport-sized float image under the attachment's own lock name,
        // with only the mode taken from the attachment.
        const FBOColorDescriptor& attachment = mGBufferDescriptor->getColorDescriptors()[i];
        TextureDescriptor description = detail::floatImageDescription(width, height);
        description.mode = attachment.mode;
        detail::takeNamedTexture(pool, attachment.lockName, description, sources[i]);
    }
    detail::takeNamedTexture(pool, kReconstructedDepthName, detail::reconstructedDepthDescription(width, height),
                             sources[2]);
}

// The key is the base name followed by the helper's description of its inputs, so the two compose
// programs stay apart although they share one helper.
oxShader* SSAOPass::getFXPassLightingBasedShader(const std::string& baseName, const oxLightingDataHelper& helper)
{
    std::string code;
    helper.addLightingDataShaderCommands(code);
    return detail::lightingDataVariant(*getCurrentContext()->mShaderMgr, baseName,
                                       baseName + helper.getLightDataDescription(), code, mFailedKey);
}

void SSAOPass::begin(bool)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mTextureMgr || !context->mShaderMgr)
        return;
    // initLightingData appends, so a second call would leave six sources instead of three; the
    // flag limits it to the first frame that has a context.
    if (!mLightingDataInitialized) {
        initLightingData(mOcclusionSources);
        mLightingDataInitialized = true;
    }
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    // Both targets are 16-bit float images of the viewport size. This one is described as a
    // result, while the occlusion map below is described as private, being read only by the
    // compose stage.
    detail::sizeEffectTarget(*mComposeTarget, width, height,
                             detail::resultAttachment(GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST));
    detail::sizeEffectTarget(*mOcclusionTarget, width, height,
                             detail::privateAttachment(GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST));
    fetchLightingDataTextures(mOcclusionSources);
    // The image alone decides whether the pass runs; what the lookups for the occlusion inputs
    // found is not tested.
    mInputUsable = detail::takeNamedTexture(*context->mTextureMgr, kOutTextureName,
                                            detail::floatImageDescription(width, height), mComposeSources[0]);
    // Variants for an image that is not there would be built for nothing.
    if (!mInputUsable)
        return;

    // Both helpers must run every frame before the tests below, hence two separate calls: joined
    // in one condition, the second could be skipped and miss a change.
    const bool occlusionChanged = mOcclusionData.computeShaderCodeFromLightingData(mOcclusionSources);
    const bool composeChanged = mComposeData.computeShaderCodeFromLightingData(mComposeSources);
    // One failure key serves all three programs. It is cleared before any of them is asked for, so
    // that changed code gets a new attempt.
    if (occlusionChanged || composeChanged)
        mFailedKey.clear();
    // A null program is asked for again each frame, even when the code has not changed.
    if (occlusionChanged || !mOcclusionShader)
        mOcclusionShader = getFXPassLightingBasedShader(mSSAOShaderName, mOcclusionData);
    // The two compose programs are fetched as a pair: when either is null, both are asked for
    // again.
    if (composeChanged || !mIncrustationShader || !mPlainShader) {
        mIncrustationShader = getFXPassLightingBasedShader(kIncrustationProgram, mComposeData);
        mPlainShader = getFXPassLightingBasedShader(kPlainProgram, mComposeData);
    }
}

void SSAOPass::run()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mShaderMgr || !context->mTextureMgr)
        return;
    oxShader* compose = getComposeShader();
    // The name reported is the occlusion program's when that one is null, else that of the compose
    // program for the current mode, also when only the image is missing.
    if (!mOcclusionShader || !compose || !mInputUsable) {
        // A map never drawn, or a cleared result, would be composed into a
        // frame that nothing explains: the image in force stays published.
        const std::string program = !mOcclusionShader   ? mSSAOShaderName
                                    : mIncrustationMode ? kIncrustationProgram
                                                        : kPlainProgram;
        mFallback.passThrough(*context->mShaderMgr, mInputUsable, getApplicationName(), program,
                              "a 16-bit float RGBA image of the viewport");
        return;
    }
    mFallback.clear();
    // Holds the map's texture for the target through both stages. The release must stay after the
    // compose stage, which samples that texture.
    mOcclusionTarget->lockTextures();
    runOcclusionStage(*context);
    runComposeStage(*context, *compose);
    mOcclusionTarget->releaseTextures();
}

void SSAOPass::runOcclusionStage(oxOpenGLPassRenderingContext& context)
{
    // The callback reads the viewport and the members while drawing, so changed parameters show in
    // the next frame without a new program.
    detail::drawEffect(
        context, *mOcclusionShader, *mOcclusionTarget, mOcclusionData,
        [&] {
            const oxShader* shader = mOcclusionShader;
            // One pixel in texture coordinates: a viewport of 1000 x 500 gives 0.001 and 0.002.
            const float viewportInverse[2] = {1.0f / float(context.getViewportWidth()),
                                              1.0f / float(context.getViewportHeight())};
            shader->setUniformNameVec2f("viewportInv", viewportInverse, 1);
            shader->setUniformNameScalarf("sample_rad", &mRadiusSample, 1);
            shader->setUniformNameScalarf("intensity", &mIntensity, 1);
            shader->setUniformNameScalarf("scale", &mScale, 1);
            shader->setUniformNameScalarf("bias", &mBias, 1);
            shader->setUniformNameScalarf("sceneUnit", &mSceneUnit, 1);
        },
        0, true);
}

void SSAOPass::runComposeStage(oxOpenGLPassRenderingContext& context, oxShader& program)
{
    // Fetched before the draw starts and used inside the callback; run keeps the texture locked
    // for that long.
    const TextureReference map = mOcclusionTarget->getBoundTexture(0);
    // The image always goes to unit 1, whether or not the map was bound.
    detail::drawEffect(
        context, program, *mComposeTarget, mComposeData,
        [&] {
            // The member is a percentage: 40 reaches the shader as 0.4.
            const float opacity = float(mOpacity) * 0.01f;
            program.setUniformNameScalarf("Opacity", &opacity, 1);
            // Without a valid map neither the binding nor the SSAOMap uniform is touched, yet the
            // draw still goes on.
            if (map.isValid()) {
                // Unit 0 is free for the map because the draw is told, by the 1 passed last, to
                // start the helper's textures at unit 1. With 0 there, map and image would compete
                // for one unit.
                const int32_t unit = 0;
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, map.getTextureId());
                program.setUniformNameScalari("SSAOMap", &unit, 1);
            }
        },
        1);
    // The map was bound by hand, so it is unbound by hand. Otherwise it would still be bound on
    // unit 0 after run releases it, and the next frame draws into that target again.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace ox::FX
