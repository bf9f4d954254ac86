/*
 * Copies the finished opaque lighting of a whole frame into a kept texture and publishes its id in
 * the shared highlight region, for later frames of the highlight alone to start from. It has to
 * run after that lighting is drawn and before anything else is drawn over it.
 */
#include "kernel/passes/kydKeptLightingPass.h"

#include "kernel/passes/kydHighlightRegion.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"

#include <GL/glew.h>

namespace kyd {

kydKeptLightingPass::kydKeptLightingPass(const std::string& applicationName) : oxOpenGLPass(applicationName) {}

kydKeptLightingPass::~kydKeptLightingPass() = default;

void kydKeptLightingPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    // Fills in mRegion; run still allows for it being null.
    ox::oxGenericPassPipeline::ResolveInputVariable(kHighlightRegionName, "kydHighlightRegion",
                                                    reinterpret_cast<void**>(&mRegion), context, true);
}

void kydKeptLightingPass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context)
        return;
    // The marks were the opaque lighting's; the ghost fill makes its own.
    context->mKeptLighting = 0;
    context->mLayerStencilBit = 0;
    // A frame of the highlight alone leaves the kept lighting and its id as they are, as the next
    // such frame may need them again.
    if (!mRegion || mRegion->active)
        return;
    // Cleared before the remaining checks, so that each early return below reports no lighting
    // instead of an outdated one.
    mRegion->keptLighting = 0;
    if (!mRegion->keepLighting || !context->mTextureMgr || !glCopyImageSubData)
        return;
    ox::TextureManager& pool = *context->mTextureMgr;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    const ox::TextureReference lit =
        pool.tryRequestNamedTexture(ox::kOutTextureName, LitPictureDescription(width, height));
    if (!lit.isValid() || lit.getTextureId() == 0)
        return;
    const ox::TextureReference kept = KeptTexture(pool, kKeptLightingName, KeptLightingDescription(width, height));
    if (!kept.isValid())
        return;
    // Copies level 0 texel for texel, without a draw; both textures are requested at the
    // viewport's size.
    glCopyImageSubData(lit.getTextureId(), GL_TEXTURE_2D, 0, 0, 0, 0, kept.getTextureId(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       width, height, 1);
    mRegion->keptLighting = kept.getTextureId();
}

} // namespace kyd
