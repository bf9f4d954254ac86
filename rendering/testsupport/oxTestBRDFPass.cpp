/*
 * Supplies the lighting pass with its input textures: the list of sources is set up from the test
 * layout, and a fetch then fills in the id and size of each from the texture pool. The two steps
 * are tied by index, since source i is looked up under the lock name of colour attachment i.
 */
#include "rendering/testsupport/oxTestBRDFPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"

namespace ox::test {

oxTestBRDFPass::oxTestBRDFPass(const std::string& environmentMapDirectory, bool privatePositions)
    : oxOpenGLPassBRDF("BRDF", environmentMapDirectory, privatePositions, kReconstructedDepthName)
{}

void oxTestBRDFPass::initLightingData(std::vector<LightingDataSource>& sources)
{
    ++mInitCalls;
    sources = gbufferLightingSources();
}

void oxTestBRDFPass::fetchLightingDataTextures(std::vector<LightingDataSource>& sources)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const FBODescriptor* gbuffer = getGBufferDescriptor();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        LightingDataSource& source = sources[i];
        // Cleared first, so a source that finds no texture does not keep an id from an earlier
        // fetch.
        source.textureId = source.width = source.height = 0;
        // Skips instead of returning, so the remaining sources are cleared too.
        if (!context || !context->mTextureMgr || !gbuffer || i >= gbuffer->getColorDescriptors().size())
            continue;
        const int32_t width = context->getViewportWidth();
        const int32_t height = context->getViewportHeight();
        // The lookup needs the viewport's exact size: a texture published at 24 by 24 is not found
        // with a 32 by 32 viewport.
        const TextureReference texture = context->mTextureMgr->tryRequestNamedTexture(
            gbuffer->getColorDescriptors()[i].lockName, gbufferColorDescription(width, height));
        if (!texture.isValid())
            continue;
        source.textureId = texture.getTextureId();
        source.width = uint32_t(width);
        source.height = uint32_t(height);
    }
}

} // namespace ox::test
