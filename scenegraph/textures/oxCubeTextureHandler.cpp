/*
 * Gathers from a cube texture the sampling parameters, sizes and per-face layouts that an upload
 * needs. Every field the handler declares is overwritten, so it can be filled again from another
 * texture without keeping old values.
 */
#include "scenegraph/textures/oxCubeTextureHandler.h"

#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"

namespace ox {

uint32_t oxCubeTextureHandler::getResourceHandlerType() const
{
    return oxCubeTexture::GetResourceHandlerType();
}

void oxCubeTextureHandler::setCubeTextureHandler(const oxCubeTexture& texture)
{
    dimension = uint32_t(texture.getDimension());
    // Face 0 alone decides the level count, as it does the format, so the other faces are expected
    // to match it. Without a mip-mapped face 0 the count is 0.
    const auto* first = oxStaticCast<oxMipMapImage>(static_cast<const oxRttiInterface*>(texture.getCubeImage(0).get()));
    extraLevels = first ? uint32_t(first->getMaxLevel()) : 0;
    anisotropy = texture.GetAnisotropyValue();
    wrapS = uint32_t(texture.GetWrapType(0));
    wrapT = uint32_t(texture.GetWrapType(1));
    wrapR = uint32_t(texture.GetWrapType(2));
    filter = uint32_t(texture.GetFilterType());
    borderColor = texture.GetBorderColor();
    format = uint32_t(texture.getFormat());
    setGPUSize(texture.GetGPUSize());
    uint64_t cpuSize = 0;
    for (int i = 0; i < 6; ++i) {
        const auto* face =
            oxStaticCast<oxMipMapImage>(static_cast<const oxRttiInterface*>(texture.getCubeImage(i).get()));
        faces[size_t(i)] = face ? oxMipMapImageHandler(*face) : oxMipMapImageHandler();
        // The CPU size is the sum over the six entries.
        cpuSize += faces[size_t(i)].getCPUSize();
    }
    setCPUSize(cpuSize);
}

} // namespace ox
