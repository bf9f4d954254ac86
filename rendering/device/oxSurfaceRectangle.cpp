#include "rendering/device/oxSurfaceRectangle.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ox {

namespace {

// The far plane's depth, as the clear leaves it, above the stencil byte.
constexpr uint32_t kFarDepth = 0xFFFFFFu;
// Pixels tested together: the test of a block compiles to a few vector
// operations, where most of a row's pixels are the far plane's.
constexpr int32_t kBlock = 16;

bool nearerThanFar(uint32_t pixel)
{
    return (pixel >> 8) != kFarDepth;
}

// Whether any of kBlock pixels is nearer than the far plane: with its
// stencil byte set, a far pixel is all ones. Two pixels to a word.
bool anyNearer(const uint32_t* pixels)
{
    uint64_t all = ~uint64_t(0);
    for (int32_t i = 0; i < kBlock; i += 2) {
        uint64_t pair;
        std::memcpy(&pair, pixels + i, sizeof(pair));
        all &= pair | 0x000000FF000000FFull;
    }
    return all != ~uint64_t(0);
}

// The first pixel of [begin, end) nearer than the far plane, or end.
const uint32_t* firstNearer(const uint32_t* begin, const uint32_t* end)
{
    while (end - begin >= kBlock && !anyNearer(begin))
        begin += kBlock;
    while (begin != end && !nearerThanFar(*begin))
        ++begin;
    return begin;
}

// The last pixel of [begin, end) nearer than the far plane, or end when
// there is none.
const uint32_t* lastNearer(const uint32_t* begin, const uint32_t* end)
{
    const uint32_t* stop = end;
    while (stop - begin >= kBlock && !anyNearer(stop - kBlock))
        stop -= kBlock;
    while (stop != begin) {
        --stop;
        if (nearerThanFar(*stop))
            return stop;
    }
    return end;
}

} // namespace

oxSurfaceRectangle FindSurfaceRectangle(const uint32_t* depthStencil, int32_t width, int32_t height)
{
    oxSurfaceRectangle found;
    if (!depthStencil || width <= 0 || height <= 0)
        return found;
    const auto row = [&](int32_t y) { return depthStencil + std::size_t(y) * std::size_t(width); };
    int32_t left = width;
    int32_t right = -1;
    // Widens the columns by what the row holds in [from, to) on the left and
    // past the right column; true when that part of the row shows a surface.
    const auto widen = [&](int32_t y, int32_t from, int32_t to) {
        const uint32_t* pixels = row(y);
        const uint32_t* first = firstNearer(pixels + from, pixels + to);
        const bool seen = first != pixels + to;
        if (seen)
            left = std::min(left, int32_t(first - pixels));
        const uint32_t* last = lastNearer(pixels + std::max(right + 1, from), pixels + width);
        if (last != pixels + width)
            right = std::max(right, int32_t(last - pixels));
        return seen;
    };
    int32_t bottom = 0;
    while (bottom < height && !widen(bottom, 0, width))
        ++bottom;
    if (bottom == height)
        return found;
    int32_t top = height - 1;
    while (top > bottom && !widen(top, 0, width))
        --top;
    // Between the first and the last row with a surface, only the pixels
    // outside the columns found can widen them.
    for (int32_t y = bottom + 1; y < top; ++y)
        widen(y, 0, left);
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
    // Kept from frame to frame: read at every frame, the image would
    // otherwise be cleared and, freshly mapped, faulted in page by page first.
    thread_local std::vector<uint32_t> pixels;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (pixels.size() < count)
        pixels.resize(count);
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

oxSurfaceBound::oxSurfaceBound(const Wm4::Matrix4<float>& viewProjection, int32_t width, int32_t height)
    : mViewProjection(viewProjection),
      mWidth(std::max(width, 0)),
      mHeight(std::max(height, 0)),
      mMinX(std::numeric_limits<float>::infinity()),
      mMinY(std::numeric_limits<float>::infinity()),
      mMaxX(-std::numeric_limits<float>::infinity()),
      mMaxY(-std::numeric_limits<float>::infinity())
{}

void oxSurfaceBound::addWholeView()
{
    mWhole = true;
}

bool oxSurfaceBound::add(const Wm4::Vector3<float>& low, const Wm4::Vector3<float>& high)
{
    if (mWhole)
        return false;
    const Wm4::Matrix4<float>& m = mViewProjection;
    float clip[8][4];
    int behind = 0;
    int left = 0;
    int right = 0;
    int below = 0;
    int above = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) ? high.X() : low.X(), (corner & 2) ? high.Y() : low.Y(),
                            (corner & 4) ? high.Z() : low.Z()};
        float* c = clip[corner];
        for (int j = 0; j < 4; ++j)
            c[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
        // A box of no finite place says nothing of where its items draw.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[3])) {
            mWhole = true;
            return false;
        }
        behind += !(c[3] > 1e-6f);
        left += c[0] < -c[3];
        right += c[0] > c[3];
        below += c[1] < -c[3];
        above += c[1] > c[3];
    }
    // All corners beyond one plane: every point of the box is too, and the
    // clipping leaves nothing of it. Behind the eye is beyond the near
    // plane, whichever depth range the projection maps to.
    if (behind == 8 || left == 8 || right == 8 || below == 8 || above == 8)
        return true;
    // Part of it behind the eye: its projection is unbounded.
    if (behind > 0) {
        mWhole = true;
        return false;
    }
    for (const float* c : clip) {
        const float x = c[0] / c[3];
        const float y = c[1] / c[3];
        mMinX = std::min(mMinX, x);
        mMaxX = std::max(mMaxX, x);
        mMinY = std::min(mMinY, y);
        mMaxY = std::max(mMaxY, y);
    }
    if (mMinX <= -1.0f && mMinY <= -1.0f && mMaxX >= 1.0f && mMaxY >= 1.0f) {
        mWhole = true;
        return false;
    }
    return true;
}

oxSurfaceRectangle oxSurfaceBound::rectangle() const
{
    if (mWhole)
        return {0, 0, mWidth, mHeight};
    if (!(mMinX <= mMaxX) || !(mMinY <= mMaxY) || mMinX > 1.0f || mMinY > 1.0f || mMaxX < -1.0f ||
        mMaxY < -1.0f)
        return {};
    // Held to the view before the conversion: a corner near the eye
    // projects far beyond any integer.
    const auto toPixel = [](float ndc, int32_t size) {
        return std::floor((std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * float(size));
    };
    const int32_t x0 = std::max(int32_t(toPixel(mMinX, mWidth)) - 1, 0);
    const int32_t y0 = std::max(int32_t(toPixel(mMinY, mHeight)) - 1, 0);
    const int32_t x1 = std::min(int32_t(toPixel(mMaxX, mWidth)) + 2, mWidth);
    const int32_t y1 = std::min(int32_t(toPixel(mMaxY, mHeight)) + 2, mHeight);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace ox
