#pragma once

#include "rendering/oxRenderingApi.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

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

// A rectangle holding every pixel that draws of world boxes may reach on a
// view of width x height pixels (origin at the bottom left), found from the
// boxes alone under the view-projection matrix the programs take (row
// vectors): no read of what the GPU drew. It holds each pixel a triangle
// inside an added box covers, with a pixel of margin for lines and the
// rounding of the transform. A box wholly beside the view or behind the eye
// adds nothing; one with a corner at or behind the eye (crossing the near
// plane, or holding the eye) makes it the whole view.
class OX_RENDERING_API oxSurfaceBound {
public:
    oxSurfaceBound(const Wm4::Matrix4<float>& viewProjection, int32_t width, int32_t height);

    // False once the rectangle is the whole view: no later box can widen it.
    bool add(const Wm4::Vector3<float>& low, const Wm4::Vector3<float>& high);
    // For what no box describes (an item without a valid bound).
    void addWholeView();
    bool isWholeView() const { return mWhole; }
    // Empty when no box reached the view.
    oxSurfaceRectangle rectangle() const;

private:
    Wm4::Matrix4<float> mViewProjection;
    int32_t mWidth;
    int32_t mHeight;
    float mMinX;
    float mMinY;
    float mMaxX;
    float mMaxY;
    bool mWhole = false;
};

} // namespace ox
