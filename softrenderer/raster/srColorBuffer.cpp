#include "softrenderer/raster/srColorBuffer.h"

#include <algorithm>

namespace sr {

srColorBuffer::~srColorBuffer() = default;

void srColorBuffer::resize(unsigned width, unsigned height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    mData.allocate(std::size_t(width) * height);
}

void srColorBuffer::clear(const Wm4::ColorRGBA& color)
{
    if (mData.empty())
        return;
    auto channel = [](float c) {
        // NaN falls to 0 rather than reaching the integer conversion.
        const float scaled = c * 255.0f;
        return std::uint32_t(scaled > 0.0f ? std::min(scaled, 255.0f) : 0.0f);
    };
    const std::uint32_t pixel = channel(color.A()) << 24 | channel(color.R()) << 16 | channel(color.G()) << 8 |
                                channel(color.B());
    // The block is padded to whole groups of four pixels.
    std::fill_n(mData.data(), mData.byteSize() / 4, pixel);
}

} // namespace sr
