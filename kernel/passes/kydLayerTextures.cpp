/*
 * Builds the texture descriptions the passes share and gets textures from the pool that outlast a
 * frame. The kept descriptions are the per-frame ones with only the mode turned to static, so
 * their format and size follow those of the picture they copy.
 */
#include "kernel/passes/kydLayerTextures.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include <GL/glew.h>

namespace kyd {

ox::TextureDescriptor LitPictureDescription(int32_t width, int32_t height)
{
    return ox::TextureDescriptor(ox::TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT,
                                 GL_NEAREST, GL_NEAREST, 0);
}

ox::TextureDescriptor GhostPictureDescription(int32_t width, int32_t height)
{
    return ox::TextureDescriptor(ox::TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT,
                                 GL_NEAREST, GL_NEAREST, 0);
}

ox::TextureDescriptor GBufferDepthDescription(ox::TextureMode mode, int32_t width, int32_t height)
{
    return ox::TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
                                 GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0);
}

ox::TextureDescriptor OpaqueDepthDescription(int32_t width, int32_t height)
{
    return ox::TextureDescriptor(ox::TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_DEPTH_COMPONENT24,
                                 GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
}

ox::TextureDescriptor KeptLightingDescription(int32_t width, int32_t height)
{
    ox::TextureDescriptor description = LitPictureDescription(width, height);
    description.mode = ox::TM_STATIC;
    return description;
}

// The caller isn't told whether the texture was found or newly made, so it must not count on the
// contents unless it recognises the id. When the viewport changes size the description differs as
// well, and a new texture is made.
ox::TextureReference KeptTexture(ox::TextureManager& pool, const char* name, const ox::TextureDescriptor& description)
{
    ox::TextureReference kept = pool.tryRequestNamedTexture(name, description);
    if (kept.isValid() && kept.getTextureId() != 0)
        return kept;
    kept = pool.requestTexture(description);
    if (!kept.isValid() || kept.getTextureId() == 0)
        return ox::TextureReference();
    // Locking under the name is what lets the lookup above find this texture in the next call.
    pool.lockTextureWithName(kept, name);
    return kept;
}

ox::TextureDescriptor KeptPictureDescription(int32_t width, int32_t height)
{
    ox::TextureDescriptor description = ox::outTextureDescriptor(width, height);
    description.mode = ox::TM_STATIC;
    return description;
}

bool FrameHasGhosts(const ox::oxBatchContexts* ghostBatches)
{
    // The order of the tests guards front() against an empty list and a null batch. Items held
    // only by later batches don't count.
    return ghostBatches && ghostBatches->mUsed > 0 && !ghostBatches->mBatches.empty() &&
           ghostBatches->mBatches.front() && !ghostBatches->mBatches.front()->mObjects.empty();
}

} // namespace kyd
