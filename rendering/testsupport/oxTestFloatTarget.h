#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ox::test {

// RGBA32F colour targets of a frame buffer, made bound with their viewport,
// depth testing and blending off; optionally with a 24-bit depth texture, as
// the G-buffer has. Made before the textures of unit 0, whose 2D binding it
// clears.
class oxTestFloatTarget {
public:
    explicit oxTestFloatTarget(int width = 1, int height = 1, int attachments = 1, bool depth = false);
    ~oxTestFloatTarget();
    oxTestFloatTarget(const oxTestFloatTarget&) = delete;
    oxTestFloatTarget& operator=(const oxTestFloatTarget&) = delete;

    // Binds the frame buffer with its draw buffers and viewport.
    void bind() const;
    // Colour to -1 (a discarded fragment shows), depth to 1.
    void clear() { clear({-1.0f, -1.0f, -1.0f, -1.0f}); }
    void clear(const std::array<float, 4>& colour);
    std::array<float, 4> read(int x = 0, int y = 0, int attachment = 0) const;
    // Every texel of an attachment, rows bottom to top, 4 floats each.
    std::vector<float> readAll(int attachment = 0) const;

    uint32_t colorTexture(int attachment = 0) const { return mColors[std::size_t(attachment)]; }
    // 0 without depth.
    uint32_t depthTexture() const { return mDepth; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    int mWidth;
    int mHeight;
    uint32_t mFramebuffer = 0;
    uint32_t mDepth = 0;
    std::vector<uint32_t> mColors;
};

} // namespace ox::test
