/*
 * Prepares the edge outline effect that ImageEffectPass::run draws. Each frame begin sizes the
 * target, takes the image, positions and normals from the texture pool and picks the program
 * variant for them; run later calls back into uploadParameters for the uniforms. Everything hangs
 * on one choice made in begin: draw on surfaces alone against the shared scene depth, or draw the
 * whole viewport with a separate background step.
 */
#include "rendering/fx/EdgeHighlightPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"

#include <GL/glew.h>

namespace ox::FX {

namespace {

constexpr const char* kBaseProgram = "edgeHighlight";

// The returned word serves both as part of the variant's key and as the macro defined in its code,
// so the two modes never share a program. A value other than EH_EDGE_AND_FLAT counts as EH_BASIC.
const char* modeDefine(EdgeHighlightPass::EdgeHighlightMode mode)
{
    return mode == EdgeHighlightPass::EH_EDGE_AND_FLAT ? "EH_EDGE_AND_FLAT" : "EH_BASIC";
}

} // namespace

EdgeHighlightPass::EdgeHighlightPass(const std::string& name)
    : ImageEffectPass(name, kBaseProgram, "a 16-bit float RGBA image of the viewport")
{
    // begin fills these by index: 0 is the image, 1 the positions, 2 the normals. The order here
    // and there must change together.
    mSources.resize(3);
    mSources[0].descriptors = {{"OutTexture", "rgba"}};
    mSources[1].descriptors = {{"ReconstructedDepth", "rgb"}};
    mSources[2].descriptors = {{"Normal", "rgb"}};
}

EdgeHighlightPass::~EdgeHighlightPass() = default;

// Hands over the address of the member pointer for the pipeline to fill; the casts only fit a
// pointer to const into the void** parameter. begin copes with a descriptor that is still null.
void EdgeHighlightPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::ResolveInputVariable(
        pipelinevar::kGBufferDescriptor, pipelinevar::kGBufferDescriptorType,
        reinterpret_cast<void**>(const_cast<FBODescriptor**>(&mGBufferDescriptor)), context, false);
}

void EdgeHighlightPass::begin(bool)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mTextureMgr || !context->mShaderMgr)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    const FBOColorDescriptor result = detail::resultAttachment(GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST);
    // The scene depth covers the positions' pixels only when the viewport
    // fills its context.
    const FBOColorDescriptor* sceneDepth = mGBufferDescriptor ? mGBufferDescriptor->getDepthDescriptor() : nullptr;
    // Four things must hold: the background is not wanted, the G-buffer has a depth, the viewport
    // starts at 0,0 and it is as large as the context. A 400 x 300 viewport in an 800 x 600
    // context fails on size, so the whole viewport is drawn with the target's own depth.
    const bool surfacesOnly = !mBackgroundDrawn && sceneDepth && context->getViewportOrigin().X() == 0 &&
                              context->getViewportOrigin().Y() == 0 &&
                              width == context->getContextWidth() && height == context->getContextHeight();
    if (surfacesOnly)
        detail::sizeEffectTargetOnSceneDepth(*mTarget, width, height, result, *sceneDepth);
    else if (mTarget->getDescriptor().getDepthDescriptor() &&
             !mTarget->getDescriptor().getDepthDescriptor()->textureName.empty())
        // Back from the shared depth: described afresh with its own.
        mTarget->setDescriptor(FBODescriptor());
    // Must follow the reset above, because a target that has just lost its shared depth gets its
    // new description here.
    if (!surfacesOnly)
        detail::sizeEffectTarget(*mTarget, width, height, result);
    // Set before the early returns below, since run reads the flag even in frames where no variant
    // is picked.
    setDrawnOnSurfacesOnly(surfacesOnly);

    // Taken before run publishes the result under the same name.
    TextureManager& pool = *context->mTextureMgr;
    mInputUsable =
        detail::takeNamedTexture(pool, kOutTextureName, detail::floatImageDescription(width, height), mSources[0]);
    // Variants for an image that is not there, or for a frame without a
    // surface to draw on, would be built for nothing.
    if (!mInputUsable || (surfacesOnly && context->mSceneDepthEmpty))
        return;
    // The result is not tested: only the image in slot 0 decides whether the effect draws.
    detail::takeNamedTexture(pool, kReconstructedDepthName, detail::reconstructedDepthDescription(width, height),
                             mSources[1]);
    // Cleared first because the branch below may be skipped; without a G-buffer colour attachment
    // the slot would otherwise keep the texture of an earlier frame.
    mSources[2].textureId = 0;
    if (mGBufferDescriptor && !mGBufferDescriptor->getColorDescriptors().empty()) {
        const FBOColorDescriptor& normals = mGBufferDescriptor->getColorDescriptors().front();
        TextureDescriptor description = detail::floatImageDescription(width, height);
        description.mode = normals.mode;
        detail::takeNamedTexture(pool, normals.lockName, description, mSources[2]);
    }

    const bool changed = mLightingData.computeShaderCodeFromLightingData(mSources);
    // In the basic mode the key starts with "edgeHighlightEH_BASIC", followed by the helper's
    // description of the inputs, so a change of mode or inputs leads to another program.
    const std::string key = kBaseProgram + std::string(modeDefine(mMode)) + mLightingData.getLightDataDescription();
    const std::string modeCode = std::string("#define ") + modeDefine(mMode) + "\n";
    // Has to come before selectFirstStep, which drops its own program when this call leaves none.
    selectVariant(*context->mShaderMgr, key, modeCode, changed);
    // The background is written first from one read of its position: the
    // edge test's eight reads and its arithmetic then run on surfaces only.
    // Without a background to write there is no first step.
    if (!surfacesOnly)
        selectFirstStep(*context->mShaderMgr, key + "BackgroundStep", modeCode + "#define EH_BACKGROUND_STEP\n",
                        changed);
}

// Sets uniforms on the program the shader manager has current, not on the one selectVariant kept,
// so the same code can serve a first step as well.
void EdgeHighlightPass::uploadParameters(unsigned int&)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const oxShader* shader = context->mShaderMgr->getCurrent();
    if (!shader)
        return;
    const float width = float(context->getViewportWidth());
    const float height = float(context->getViewportHeight());
    // Used as they are when there is no camera; near and far then still differ, and
    // pixelViewSizeAtNear is not set at all.
    float nearFar[2] = {1.0f, 2.0f};
    if (const oxCamera* camera = context->getCamera()) {
        // Height of one pixel on the near plane in view units: a view from -0.3 to 0.3 over 600
        // pixels gives 0.6 / 600 = 0.001.
        const float pixelAtNear = (camera->GetUMax() - camera->GetUMin()) / height;
        shader->setUniformNameScalarf("pixelViewSizeAtNear", &pixelAtNear, 1);
        nearFar[0] = camera->GetDMin();
        nearFar[1] = camera->GetDMax();
    }
    shader->setUniformNameVec2f("nearFar", nearFar, 1);
    // The step from one pixel to the next in texture coordinates: 800 x 600 gives 0.00125 and
    // about 0.00167.
    const float viewportInverse[2] = {1.0f / width, 1.0f / height};
    shader->setUniformNameVec2f("viewportInv", viewportInverse, 1);
    shader->setUniformNameScalarf("sceneUnit", &mSceneUnit, 1);
    shader->setUniformNameScalarf("scale", &mScale, 1);
    const float colour[3] = {mEdgeColor.R(), mEdgeColor.G(), mEdgeColor.B()};
    shader->setUniformNameVec3f("edgeColor", colour, 1);
}

} // namespace ox::FX
