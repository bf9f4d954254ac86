#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// A pixel buffer through which a texture is read into client memory (or
// written from it) without stalling on the copy. The GL buffer lives as long
// as the object; a pixel size of 0 or less gives a buffer without storage.
class OX_RENDERING_API oxPixelBufferObject {
public:
    oxPixelBufferObject(int32_t bytesPerPixel, int32_t width, int32_t height, uint32_t usage);
    ~oxPixelBufferObject();
    oxPixelBufferObject(const oxPixelBufferObject&) = delete;
    oxPixelBufferObject& operator=(const oxPixelBufferObject&) = delete;

    void resize(int32_t width, int32_t height);
    void enable(uint32_t target);
    void disable();
    // Maps the buffer on the target given to enable; null when mapping fails.
    void* lock(uint32_t access);
    void unlock();
    void writeTextureFromGLToPBO(uint32_t target, uint32_t format, uint32_t type, uint32_t texture);
    void writeTextureFromPBOToGL(uint32_t target, uint32_t format, uint32_t type, uint32_t texture, int32_t width,
                                 int32_t height);

    uint32_t getBufferName() const { return mBuffer; }
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    int32_t getBytesPerPixel() const { return mBytesPerPixel; }
    bool hasStorage() const { return mBytesPerPixel > 0 && mWidth > 0 && mHeight > 0; }

    // Bytes of one pixel read as (format, type); -1 for a pair it does not know.
    static int32_t PixelSize(uint32_t format, uint32_t type);

private:
    void create();

    uint32_t mBuffer = 0;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mBytesPerPixel;
    uint32_t mUsage;
    uint32_t mTarget = 0;
};

} // namespace ox
