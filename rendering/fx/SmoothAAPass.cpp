#include "rendering/fx/SmoothAAPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox::FX {

namespace {

constexpr const char* kBaseProgram = "SmoothAA";

float reciprocal(int32_t divisor)
{
    return divisor == 0 ? 0.0f : 1.0f / float(divisor);
}

} // namespace

SmoothAAPass::SmoothAAPass(const std::string& name)
    : ImageEffectPass(name, kBaseProgram, "the 8-bit RGBA image of the viewport")
{
    mSources.resize(1);
    mSources[0].descriptors = {{"OutTexture", "rgba"}};
}

SmoothAAPass::~SmoothAAPass() = default;

void SmoothAAPass::begin(bool)
{
    mPictureKept = false;
    mAreaKnown = false;
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mTextureMgr || !context->mShaderMgr)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    detail::sizeEffectTarget(*mTarget, width, height,
                             detail::resultAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR));
    mInputUsable = detail::takeNamedTexture(*context->mTextureMgr, kOutTextureName, outTextureDescriptor(width, height),
                                            mSources[0]);
    // Every texel of one colour is flat, and the flat step writes it back
    // unchanged unless its alpha is 0 in 8 bits: the empty view's frame
    // needs neither the programs nor the target, whose making and first
    // draws cost its first frame tens of milliseconds on llvmpipe.
    const Wm4::ColorRGBA& clear = context->getClearColor();
    const bool clearKept = clear.A() > 0.5f / 255.0f;
    mPictureKept = mInputUsable && clearKept && context->mClearColourPicture != 0 &&
                   context->mClearColourPicture == mSources[0].textureId;
    if (mPictureKept)
        return;
    // Around the surfaces the picture is the clear colour alone: a texel
    // there whose four neighbours are outside the surface rectangle is flat
    // and given back as it is, so the filter runs only within one texel of
    // that rectangle.
    mAreaKnown = mInputUsable && clearKept && context->mSurfaceRectangleKnown &&
                 context->mClearColourOutsideSurfaces != 0 &&
                 context->mClearColourOutsideSurfaces == mSources[0].textureId &&
                 context->getViewportOrigin().X() == 0 && context->getViewportOrigin().Y() == 0 &&
                 !glIsEnabled(GL_SCISSOR_TEST);
    if (mAreaKnown) {
        const oxSurfaceRectangle& surfaces = context->mSurfaceRectangle;
        const int32_t x0 = std::max(surfaces.x - 1, 0);
        const int32_t y0 = std::max(surfaces.y - 1, 0);
        const int32_t x1 = std::min(surfaces.x + surfaces.width + 1, width);
        const int32_t y1 = std::min(surfaces.y + surfaces.height + 1, height);
        mArea = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
        for (int i = 0; i < 4; ++i)
            mOutsideColour[i] = clear[i];
    }
    const bool changed = mLightingData.computeShaderCodeFromLightingData(mSources);
    const std::string key = kBaseProgram + mLightingData.getLightDataDescription();
    selectVariant(*context->mShaderMgr, key, std::string(), changed);
    // Most of a frame is flat: its texels are written from five reads before
    // the filter, whose edge search llvmpipe would otherwise run on every
    // texel, masked or not.
    selectFirstStep(*context->mShaderMgr, key + "FlatStep", "#define SMOOTHAA_FLAT_STEP\n", changed);
}

void SmoothAAPass::run()
{
    if (!mPictureKept)
        ImageEffectPass::run();
}

void SmoothAAPass::uploadParameters(unsigned int&)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const oxShader* shader = context->mShaderMgr->getCurrent();
    if (!shader)
        return;
    const float width = float(context->getViewportWidth());
    const float height = float(context->getViewportHeight());
    shader->setUniformNameScalarf("rt_w", &width, 1);
    shader->setUniformNameScalarf("rt_h", &height, 1);
    const float reduce = reciprocal(mDirectionReduce);
    shader->setUniformNameScalarf("FXAA_REDUCE_MUL", &reduce, 1);
    const float shift = reciprocal(mSubPixelOffset);
    shader->setUniformNameScalarf("FXAA_SUBPIX_SHIFT", &shift, 1);
}

} // namespace ox::FX
