#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// A rectangle of a frame buffer's pixels, origin at the bottom left as GL
// counts them; empty when its width or height is 0.
struct oxSurfaceRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const oxSurfaceRectangle& other) const = default;
};

// The smallest rectangle holding every pixel of a packed depth and stencil
// image (24-bit depth above 8-bit stencil, rows bottom to top, width x height
// pixels) whose depth is nearer than the far plane: the pixels a draw tested
// to pass only in front of a surface can reach. Empty when there is none.
OX_RENDERING_API oxSurfaceRectangle FindSurfaceRectangle(const uint32_t* depthStencil, int32_t width,
                                                         int32_t height);

// The same over the depth and stencil attachment of the frame buffer bound
// for reading, of width x height pixels from its origin. False, leaving the
// rectangle alone, when GL cannot read it.
[[nodiscard]] OX_RENDERING_API bool ReadSurfaceRectangle(int32_t width, int32_t height,
                                                         oxSurfaceRectangle& rectangle);

} // namespace ox
