/*
 * Feeds the occlusion pass with textures looked up by name in the context's texture pool at
 * viewport size. Normals, specular colours and positions go to slots 0, 1 and 2, and a texture
 * that is not found becomes a source with id 0 and size 0 x 0 instead of stopping the pass.
 */
#include "rendering/testsupport/oxTestLayoutSSAOPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ox::test {

namespace {

// Through the pool's public requests only: benchmarks link the shared
// library, whose effect internals are not exported.
void takeNamed(TextureManager& pool, const std::string& name, const TextureDescriptor& description,
               LightingDataSource& source)
{
    const TextureReference texture = pool.tryRequestNamedTexture(name, description);
    // Only the GL id is passed on, not the reference, so the source itself holds no claim on the
    // texture.
    source.textureId = texture.isValid() ? texture.getTextureId() : 0;
    source.width = texture.isValid() ? uint32_t(description.width) : 0;
    source.height = texture.isValid() ? uint32_t(description.height) : 0;
}

} // namespace

// The slots are assigned, not appended, so `sources` must already hold at least three elements.
void TestLayoutSSAOPass::fetchLightingDataTextures(std::vector<LightingDataSource>& sources)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    TextureManager& pool = *context->mTextureMgr;
    const char* names[2] = {kGBufferNormal, kGBufferSpecular};
    // Both attachments share one colour description, so only the name tells them apart.
    for (std::size_t i = 0; i < 2; ++i)
        takeNamed(pool, names[i], gbufferColorDescription(width, height), sources[i]);
    // The view-space positions, static: they outlive the frame.
    takeNamed(pool, kReconstructedDepthName,
              TextureDescriptor(TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST,
                                GL_NEAREST, 0),
              sources[2]);
}

} // namespace ox::test
