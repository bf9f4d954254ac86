/*
 * Keeps a description per texture name, written and erased by the two notifications and read back
 * by getTextureDescription. It makes no GL calls and knows only the textures reported to it.
 */
#include "rendering/device/oxGLMemoryObserver.h"

#include <GL/glew.h>

namespace ox {

void oxGLMemoryObserver::onTextureCreated(uint32_t name, uint32_t target, uint32_t internalFormat, uint32_t format,
                                          uint32_t type, int32_t width, int32_t height)
{
    // A name reported again replaces its earlier description.
    mTextures[name] = Description{target, internalFormat, format, type, width, height};
}

void oxGLMemoryObserver::onTextureDeleted(uint32_t name)
{
    mTextures.erase(name);
}

void oxGLMemoryObserver::getTextureDescription(uint32_t name, uint32_t& target, uint32_t& internalFormat,
                                               uint32_t& format, uint32_t& type) const
{
    auto it = mTextures.find(name);
    // An unknown name leaves all four outputs untouched, so callers should set them beforehand to
    // recognise this case.
    if (it == mTextures.end())
        return;
    target = it->second.target;
    internalFormat = it->second.internalFormat;
    format = it->second.format;
    type = it->second.type;
}

// Channels times bits over 8: GL_RGB16F is 3 x 16 / 8 = 6. A result of 0 means the format is not
// listed.
uint32_t oxGLMemoryObserver::getBytesPerPixel(uint32_t internalFormat)
{
    switch (internalFormat) {
    case GL_RGB:
    case GL_DEPTH_COMPONENT24:
        return 3;
    case GL_RGBA8:
    case GL_RG16F:
    case GL_DEPTH24_STENCIL8:
        return 4;
    case GL_RGB16F:
        return 6;
    case GL_RG32F:
    case GL_RGBA16F:
        return 8;
    case GL_RGB32F:
        return 12;
    case GL_RGBA32F:
        return 16;
    default:
        return 0;
    }
}

} // namespace ox
