/*
 * Defines the G-buffer layout once for both sides: the format for the pass that creates the
 * attachments, and the descriptions and source list for the passes that read them. The two must
 * change together, or lookups by name stop matching.
 */
#include "rendering/testsupport/oxTestDeferredTextures.h"

#include <GL/glew.h>

namespace ox::test {

GBufferFormat gbufferFormat()
{
    GBufferFormat format;
    format.depthFormat = GL_DEPTH24_STENCIL8;
    format.colorPrecision = 0;
    format.colorChannels = 4;
    // The loop order fixes the attachment indices: normal 0, specular 1, colour 2.
    // gbufferLightingSources relies on it.
    for (const char* name : {kGBufferNormal, kGBufferSpecular, kGBufferColor})
        format.colorAttachments.emplace_back(TM_DYNAMIC, name);
    format.depthTextureMode = TM_DYNAMIC;
    format.depthTextureName = kGBufferDepthName;
    return format;
}

TextureDescriptor gbufferColorDescription(int32_t width, int32_t height)
{
    return TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT,
                             GL_NEAREST, GL_NEAREST, 0);
}

TextureDescriptor gbufferDepthDescription(int32_t width, int32_t height)
{
    // The internal format has to equal the depthFormat set in gbufferFormat.
    return TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
                             GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0);
}

TextureDescriptor accumulationDescription(int32_t width, int32_t height)
{
    return gbufferColorDescription(width, height);
}

std::vector<LightingDataSource> gbufferLightingSources()
{
    // One entry per colour attachment, each splitting its texture into an rgb value and a separate
    // one in alpha.
    std::vector<LightingDataSource> sources(3);
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].descriptors = {{"Specular", "rgb"}, {"Flags", "a"}};
    sources[2].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
    return sources;
}

} // namespace ox::test
