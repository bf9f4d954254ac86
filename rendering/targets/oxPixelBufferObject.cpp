#include "rendering/targets/oxPixelBufferObject.h"

#include <GL/glew.h>

namespace ox {

namespace {

// Tightly packed rows for the transfers of the buffer: its size has no room
// for row padding.
class PackedTransfer {
public:
    PackedTransfer()
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &mPack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &mUnpack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~PackedTransfer()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, mPack);
        glPixelStorei(GL_UNPACK_ALIGNMENT, mUnpack);
    }
    PackedTransfer(const PackedTransfer&) = delete;
    PackedTransfer& operator=(const PackedTransfer&) = delete;

private:
    GLint mPack = 4;
    GLint mUnpack = 4;
};

} // namespace

oxPixelBufferObject::oxPixelBufferObject(int32_t bytesPerPixel, int32_t width, int32_t height, uint32_t usage)
    : mWidth(width), mHeight(height), mBytesPerPixel(bytesPerPixel), mUsage(usage)
{
    create();
}

oxPixelBufferObject::~oxPixelBufferObject()
{
    if (mBuffer)
        glDeleteBuffers(1, &mBuffer);
}

void oxPixelBufferObject::create()
{
    glGenBuffers(1, &mBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffer);
    if (hasStorage())
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(mBytesPerPixel) * mWidth * mHeight, nullptr, mUsage);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void oxPixelBufferObject::resize(int32_t width, int32_t height)
{
    if (mBuffer)
        glDeleteBuffers(1, &mBuffer);
    mBuffer = 0;
    mWidth = width;
    mHeight = height;
    create();
}

void oxPixelBufferObject::enable(uint32_t target)
{
    mTarget = target;
    glBindBuffer(target, mBuffer);
}

void oxPixelBufferObject::disable()
{
    if (mTarget)
        glBindBuffer(mTarget, 0);
}

void* oxPixelBufferObject::lock(uint32_t access)
{
    if (!mTarget || !hasStorage())
        return nullptr;
    return glMapBuffer(mTarget, access);
}

void oxPixelBufferObject::unlock()
{
    if (mTarget)
        glUnmapBuffer(mTarget);
}

void oxPixelBufferObject::writeTextureFromGLToPBO(uint32_t target, uint32_t format, uint32_t type, uint32_t texture)
{
    const PackedTransfer packed;
    glBindTexture(target, texture);
    glGetTexImage(target, 0, format, type, nullptr);
    glBindTexture(target, 0);
}

void oxPixelBufferObject::writeTextureFromPBOToGL(uint32_t target, uint32_t format, uint32_t type, uint32_t texture,
                                                  int32_t width, int32_t height)
{
    const PackedTransfer packed;
    glBindTexture(target, texture);
    glTexSubImage2D(target, 0, 0, 0, width, height, format, type, nullptr);
    glBindTexture(target, 0);
}

int32_t oxPixelBufferObject::PixelSize(uint32_t format, uint32_t type)
{
    switch (type) {
    case GL_UNSIGNED_INT_24_8:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return 4;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_4_4_4_4: return 2;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    default: break;
    }
    int32_t component = 0;
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: component = 1; break;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: component = 2; break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: component = 4; break;
    default: return -1;
    }
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_INTENSITY:
    case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX:
    case GL_RED_INTEGER: return component;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
    case GL_RG_INTEGER: return 2 * component;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB_INTEGER: return 3 * component;
    case GL_RGBA:
    case GL_BGRA:
    case GL_RGBA_INTEGER: return 4 * component;
    default: return -1;
    }
}

} // namespace ox
