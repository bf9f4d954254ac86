#include "kernel/passes/BRDFPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureManager.h"

#include <GL/glew.h>

namespace kyd {

BRDFPass::BRDFPass(const std::string& applicationName, const std::string& environmentMapFolder, bool privatePositions,
                   const std::string& reconstructedDepthName)
    : oxOpenGLPassBRDF(applicationName, environmentMapFolder, privatePositions, reconstructedDepthName)
{}

BRDFPass::~BRDFPass() = default;

void BRDFPass::initLightingData(std::vector<ox::LightingDataSource>& sources)
{
    sources.clear();
    sources.reserve(3);
    sources.resize(3);
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].descriptors = {{"Specular", "rgb"}, {"Flags", "a"}};
    sources[2].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
}

void BRDFPass::fetchLightingDataTextures(std::vector<ox::LightingDataSource>& sources)
{
    const ox::FBODescriptor* gbuffer = getGBufferDescriptor();
    ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!gbuffer || gbuffer->getColorDescriptors().size() != 3 || !gbuffer->getDepthDescriptor() || !context ||
        !context->mTextureMgr || sources.size() < 3)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    for (std::size_t i = 0; i < 3; ++i) {
        const ox::FBOColorDescriptor& attachment = gbuffer->getColorDescriptors()[i];
        const ox::TextureReference texture = context->mTextureMgr->requestNamedTexture(
            attachment.lockName,
            ox::TextureDescriptor(attachment.mode, width, height, true, GL_TEXTURE_2D, attachment.internalFormat,
                                  attachment.format, attachment.type, GL_NEAREST, GL_NEAREST, 0));
        if (!texture.isValid())
            continue;
        sources[i].textureId = texture.getTextureId();
        sources[i].width = uint32_t(width);
        sources[i].height = uint32_t(height);
    }
}

} // namespace kyd
