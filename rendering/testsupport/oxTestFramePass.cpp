/*
 * Produces a finished frame without rendering: run() takes a texture from the context's pool,
 * fills it with mColor on the CPU and locks it under the output name.
 */
#include "rendering/testsupport/oxTestFramePass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include <GL/glew.h>

#include <vector>

namespace ox::test {

oxTestFramePass::oxTestFramePass() : oxOpenGLPass("TestFrame") {}

void oxTestFramePass::run()
{
    // Counted before the check, so a run without a context or texture pool still shows.
    ++mRuns;
    if (!mCurrentContext || !mCurrentContext->mTextureMgr)
        return;
    mLastWidth = mCurrentContext->getViewportWidth();
    mLastHeight = mCurrentContext->getViewportHeight();
    // Each side is forced by itself: a forced width of 5 and height of 0 in a 64 x 32 viewport
    // give 5 x 32.
    const int32_t width = mForcedWidth > 0 ? mForcedWidth : mLastWidth;
    const int32_t height = mForcedHeight > 0 ? mForcedHeight : mLastHeight;
    TextureManager& pool = *mCurrentContext->mTextureMgr;
    TextureReference texture = pool.requestTexture(outTextureDescriptor(width, height));
    std::vector<uint8_t> texels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = mColor[i % 4];
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    pool.lockTextureWithName(texture, kOutTextureName);
}

} // namespace ox::test
