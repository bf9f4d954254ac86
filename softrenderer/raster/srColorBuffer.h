#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/raster/srAlignedArray.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <utility>

namespace sr {

// 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory): tiled in Morton
// order inside a draw buffer, row-major for a displayed frame.
class OX_SOFTWARERENDERER_API srColorBuffer {
public:
    srColorBuffer() = default;
    virtual ~srColorBuffer();
    srColorBuffer(const srColorBuffer&) = delete;
    srColorBuffer& operator=(const srColorBuffer&) = delete;

    // A new size reallocates the pixels, not cleared.
    void resize(unsigned width, unsigned height);
    void clear() { mData.zero(); }
    // Exchanges the pixels of two buffers of one size.
    void swapPixels(srColorBuffer& other) { std::swap(mData, other.mData); }
    // Each channel times 255, held to 0 ... 255 and truncated.
    void clear(const Wm4::ColorRGBA& color);

    const unsigned char* getData() const { return reinterpret_cast<const unsigned char*>(mData.data()); }
    unsigned char* editData() { return reinterpret_cast<unsigned char*>(mData.data()); }
    unsigned getBufferWidth() const { return mWidth; }
    unsigned getBufferHeight() const { return mHeight; }

private:
    srAlignedArray<std::uint32_t> mData;
    unsigned mWidth = 0;
    unsigned mHeight = 0;
};

} // namespace sr
