#include "rendering/device/oxSurfaceRectangle.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace ox {

namespace {

// The far plane's depth, as the clear leaves it, above the stencil byte.
constexpr uint32_t kFarDepth = 0xFFFFFFu;

bool nearerThanFar(uint32_t pixel)
{
    return (pixel >> 8) != kFarDepth;
}

} // namespace

oxSurfaceRectangle FindSurfaceRectangle(const uint32_t* depthStencil, int32_t width, int32_t height)
{
    oxSurfaceRectangle found;
    if (!depthStencil || width <= 0 || height <= 0)
        return found;
    int32_t left = width;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t top = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = depthStencil + std::size_t(y) * std::size_t(width);
        const uint32_t* first = std::find_if(row, row + width, nearerThanFar);
        if (first == row + width)
            continue;
        // The row's last surface pixel, searched from its end.
        const uint32_t* last = row + width - 1;
        while (!nearerThanFar(*last))
            --last;
        left = std::min(left, int32_t(first - row));
        right = std::max(right, int32_t(last - row));
        if (bottom < 0)
            bottom = y;
        top = y;
    }
    if (bottom < 0)
        return found;
    found.x = left;
    found.y = bottom;
    found.width = right - left + 1;
    found.height = top - bottom + 1;
    return found;
}

bool ReadSurfaceRectangle(int32_t width, int32_t height, oxSurfaceRectangle& rectangle)
{
    if (width <= 0 || height <= 0)
        return false;
    std::vector<uint32_t> pixels(std::size_t(width) * std::size_t(height));
    GLint packBuffer = 0;
    GLint alignment = 4;
    GLint rowLength = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, pixels.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    rectangle = FindSurfaceRectangle(pixels.data(), width, height);
    return true;
}

} // namespace ox
