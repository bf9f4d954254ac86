/*
 * Keeps the programs of an image effect and decides each frame how it is drawn. A derived pass
 * calls selectVariant, and selectFirstStep after it if wanted, once its inputs are known; run then
 * leaves the input published, reports through the fallback, or draws in one or two steps.
 */
#include "rendering/fx/ImageEffectPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"

#include <utility>

namespace ox::FX {

ImageEffectPass::ImageEffectPass(const std::string& name, std::string baseProgram, std::string expectedInput)
    : oxOpenGLPass(name),
      mTarget(new FrameBufferObject(false)),
      mBaseProgram(std::move(baseProgram)),
      mExpectedInput(std::move(expectedInput))
{}

ImageEffectPass::~ImageEffectPass() = default;

void ImageEffectPass::selectVariant(oxShaderMgr& shaders, const std::string& key, const std::string& extraDefines,
                                    bool codeChanged)
{
    // A remembered failure belongs to the old code; the same key may build with the new one.
    if (codeChanged)
        mFailedKey.clear();
    // The program's name is its key, so an unchanged frame returns here without assembling any
    // code.
    if (!codeChanged && mShader && mShader->getShaderName() == key)
        return;
    std::string code;
    mLightingData.addLightingDataShaderCommands(code);
    mShader = detail::lightingDataVariant(shaders, mBaseProgram, key, code + extraDefines, mFailedKey);
}

void ImageEffectPass::selectFirstStep(oxShaderMgr& shaders, const std::string& key, const std::string& extraDefines,
                                      bool codeChanged)
{
    // The first step has a failure key of its own, so its failure does not touch the main
    // variant's.
    if (codeChanged)
        mFirstStepFailedKey.clear();
    // A first step is of no use without the main program, so one from an earlier frame is dropped.
    if (!mShader) {
        mFirstStep = nullptr;
        return;
    }
    if (!codeChanged && mFirstStep && mFirstStep->getShaderName() == key)
        return;
    std::string code;
    mLightingData.addLightingDataShaderCommands(code);
    mFirstStep = detail::lightingDataVariant(shaders, mBaseProgram, key, code + extraDefines, mFirstStepFailedKey);
}

void ImageEffectPass::run()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mShaderMgr || !context->mTextureMgr)
        return;
    // No surface to draw on: the input, which a draw on surfaces only would
    // have copied nowhere that is read, stays the published image.
    if (mInputUsable && mSurfacesOnly && context->mSceneDepthEmpty)
        return;
    // Must stay after the empty-depth test: a derived pass may pick no variant for such a frame,
    // and the null program would be reported here as a failure.
    if (!mShader || !mInputUsable) {
        mFallback.passThrough(*context->mShaderMgr, mInputUsable, getApplicationName(), mBaseProgram, mExpectedInput);
        return;
    }
    mFallback.clear();
    // Units are counted from 0 again at each call.
    const auto upload = [this] {
        unsigned int unit = 0;
        uploadParameters(unit);
    };
    // Tested before the first step, because mFirstStep may still hold a program from an earlier
    // frame that drew the background.
    if (mSurfacesOnly)
        detail::drawEffectOnSurfaces(*context, *mShader, *mTarget, mLightingData, upload);
    else if (mFirstStep)
        detail::drawEffectInTwoSteps(*context, *mFirstStep, *mShader, *mTarget, mLightingData, upload,
                                     mAreaKnown ? &mArea : nullptr, mOutsideColour);
    else
        detail::drawEffect(*context, *mShader, *mTarget, mLightingData, upload);
}

} // namespace ox::FX
