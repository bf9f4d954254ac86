/*
 * Copies a texture's sampling parameters, image bounds and sizes into plain fields, which do not
 * follow later changes to the texture. Filling from a texture also asks its image for a handler,
 * which this object then owns. Copying a texture handler clones that image handler, so no two
 * share one.
 */
#include "scenegraph/textures/oxTextureHandler.h"

#include "scenegraph/images/oxImageHandler.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

// Defined here, where oxImageHandler is a complete type, because the unique_ptr member has to be
// able to delete it.
oxTextureHandler::oxTextureHandler() = default;
oxTextureHandler::~oxTextureHandler() = default;

oxTextureHandler::oxTextureHandler(const oxTextureHandler& other) : oxDynamicLoadingResourceHandler(other)
{
    *this = other;
}

oxTextureHandler& oxTextureHandler::operator=(const oxTextureHandler& other)
{
    if (this == &other)
        return *this;
    oxDynamicLoadingResourceHandler::operator=(other);
    dimension = other.dimension;
    mipNumber = other.mipNumber;
    anisotropy = other.anisotropy;
    width = other.width;
    height = other.height;
    depth = other.depth;
    mipmapMode = other.mipmapMode;
    format = other.format;
    filter = other.filter;
    wrapS = other.wrapS;
    wrapT = other.wrapT;
    wrapR = other.wrapR;
    borderColor = other.borderColor;
    mImageHandler.reset(other.mImageHandler ? new oxImageHandler(*other.mImageHandler) : nullptr);
    return *this;
}

uint32_t oxTextureHandler::getResourceHandlerType() const
{
    return oxTexture::GetResourceHandlerType();
}

void oxTextureHandler::setTextureHandler(const oxTexture& texture)
{
    const oxImage* image = texture.GetImage();
    mImageHandler.reset();
    if (image) {
        std::unique_ptr<oxDynamicLoadingResourceHandler> created(image->createHandler());
        // Ownership moves only once the cast succeeds; a handler of another type is deleted with
        // created, and mImageHandler stays null.
        if (auto* plain = dynamic_cast<oxImageHandler*>(created.get())) {
            created.release();
            mImageHandler.reset(plain);
        }
    }
    dimension = uint32_t(texture.getDimension());
    format = uint32_t(texture.getFormat());
    mipNumber = uint32_t(texture.getMipNumber());
    width = image ? uint32_t(image->GetBound(0)) : 0;
    height = image ? uint32_t(image->GetBound(1)) : 0;
    depth = image ? uint32_t(image->GetBound(2)) : 0;
    anisotropy = texture.GetAnisotropyValue();
    borderColor = texture.GetBorderColor();
    filter = uint32_t(texture.GetFilterType());
    wrapS = uint32_t(texture.GetWrapType(0));
    wrapT = uint32_t(texture.GetWrapType(1));
    wrapR = uint32_t(texture.GetWrapType(2));
    // Relies on the enum's order: NEAREST (0) and LINEAR (1) come before the mip-map filters.
    // LINEAR_LINEAR (5) gives MM_PROVIDED over an oxMipMapImage, MM_GENERATED over another image
    // or none.
    if (texture.GetFilterType() < oxTexture::NEAREST_NEAREST)
        mipmapMode = MM_NONE;
    else
        mipmapMode = image && image->IsDerived(oxMipMapImage::TYPE) ? MM_PROVIDED : MM_GENERATED;
    setCPUSize(image ? image->getCPUSize() : 0);
    setGPUSize(texture.getGPUSize());
}

} // namespace ox
