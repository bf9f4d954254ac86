/*
 * Finds the current lit picture in the pool and locks that same texture under a second name,
 * without copying pixels.
 */
#include "kernel/passes/kydOutTextureRegisterPass.h"

#include "kernel/passes/kydLayerTextures.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

namespace kyd {

kydOutTextureRegisterPass::kydOutTextureRegisterPass(const std::string& applicationName, const std::string& outputName)
    : oxOpenGLPass(applicationName), mOutputName(outputName)
{}

kydOutTextureRegisterPass::~kydOutTextureRegisterPass() = default;

void kydOutTextureRegisterPass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context || !context->mTextureMgr)
        return;
    ox::TextureManager& pool = *context->mTextureMgr;
    // The description has to equal the one the lighting published under, viewport size included,
    // which is why both sides take it from the same function.
    const ox::TextureReference lit = pool.requestNamedTexture(
        ox::kOutTextureName, LitPictureDescription(context->getViewportWidth(), context->getViewportHeight()));
    if (lit.isValid())
        pool.lockTextureWithName(lit, mOutputName);
}

} // namespace kyd
