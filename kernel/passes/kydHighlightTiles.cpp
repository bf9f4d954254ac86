/*
 * Turns the places a highlight touches into pixel rectangles to draw in. ProjectBox gives the
 * pixel bounds of a world box on the view; CoverWithTiles takes such areas, grows them by a margin
 * and covers them with few disjoint rectangles made of whole tiles. Its helper cover does one
 * attempt at a fixed tile size. Neither keeps any state between calls.
 */
#include "kernel/passes/kydHighlightTiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyd {

namespace {

std::vector<ox::oxSurfaceRectangle> cover(const std::vector<ox::oxSurfaceRectangle>& areas, int32_t margin,
                                          int32_t tile, int32_t width, int32_t height)
{
    // Rounded up, so a partial tile at the far edge counts: a width of 100 with tiles of 32 gives
    // 4 columns, the last one 4 pixels wide.
    const int32_t columns = (width + tile - 1) / tile;
    const int32_t rows = (height + tile - 1) / tile;
    std::vector<uint8_t> marked(std::size_t(columns) * std::size_t(rows), 0);
    for (const ox::oxSurfaceRectangle& area : areas) {
        if (area.empty())
            continue;
        const int32_t x0 = std::max(0, area.x - margin);
        const int32_t y0 = std::max(0, area.y - margin);
        // The far bounds are exclusive, hence the - 1 when the last tile is looked up; without it
        // an area ending on a tile's edge would mark the next tile too.
        const int32_t x1 = std::min(width, area.x + area.width + margin);
        const int32_t y1 = std::min(height, area.y + area.height + margin);
        if (x0 >= x1 || y0 >= y1)
            continue;
        for (int32_t r = y0 / tile; r <= (y1 - 1) / tile; ++r)
            for (int32_t c = x0 / tile; c <= (x1 - 1) / tile; ++c)
                marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)] = 1;
    }
    // Runs of marked tiles row by row; a run of the row below with the same
    // span grows upwards instead of starting a rectangle.
    std::vector<ox::oxSurfaceRectangle> out;
    // Positions in out of the rectangles that reach up to the current row. Positions rather than
    // pointers, because out may reallocate as it grows.
    std::vector<std::size_t> open;
    for (int32_t r = 0; r < rows; ++r) {
        std::vector<std::size_t> next;
        for (int32_t c = 0; c < columns;) {
            if (!marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)]) {
                ++c;
                continue;
            }
            const int32_t start = c;
            while (c < columns && marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)])
                ++c;
            const int32_t x = start * tile;
            const int32_t w = std::min(width, c * tile) - x;
            const int32_t y = r * tile;
            const int32_t h = std::min(height, y + tile) - y;
            const auto below = std::find_if(open.begin(), open.end(), [&](std::size_t k) {
                return out[k].x == x && out[k].width == w && out[k].y + out[k].height == y;
            });
            if (below != open.end()) {
                out[*below].height += h;
                next.push_back(*below);
            } else {
                out.push_back({x, y, w, h});
                next.push_back(out.size() - 1);
            }
        }
        // A rectangle not continued in this row drops out here, so a gap of one row ends it for
        // good.
        open.swap(next);
    }
    return out;
}

} // namespace

std::vector<ox::oxSurfaceRectangle> CoverWithTiles(const std::vector<ox::oxSurfaceRectangle>& areas, int32_t margin,
                                                   int32_t tile, int32_t width, int32_t height,
                                                   std::size_t maxRectangles)
{
    if (width <= 0 || height <= 0 || tile <= 0)
        return {};
    margin = std::max(0, margin);
    for (;;) {
        std::vector<ox::oxSurfaceRectangle> out = cover(areas, margin, tile, width, height);
        // A limit of 0 is treated as 1, since any marked tile needs a rectangle. The loop ends at
        // the latest when one tile spans the view: from 64 on a 1920 x 1080 view that is five
        // doublings, to 2048.
        if (out.size() <= std::max<std::size_t>(1, maxRectangles) || (tile >= width && tile >= height))
            return out;
        tile *= 2;
    }
}

// Takes the bounds of the eight projected corners. These enclose the whole box only because each
// corner lies in front of the eye, which is checked first. Depth is not tested, and pixels is
// written only for Shown.
BoxOnView ProjectBox(const Wm4::Vector3<float>& low, const Wm4::Vector3<float>& high,
                     const Wm4::Matrix4<float>& viewProjection, int32_t width, int32_t height,
                     ox::oxSurfaceRectangle& pixels)
{
    const Wm4::Matrix4<float>& m = viewProjection;
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose the side per axis: corner 5 is high X, low Y, high Z.
        const float p[3] = {(corner & 1) ? high.X() : low.X(), (corner & 2) ? high.Y() : low.Y(),
                            (corner & 4) ? high.Z() : low.Z()};
        float clip[4];
        for (int j = 0; j < 4; ++j)
            clip[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
        // Written as a negation so that a NaN also ends as Unknown.
        if (!(clip[3] > 1e-6f))
            return BoxOnView::Unknown;
        minX = std::min(minX, clip[0] / clip[3]);
        maxX = std::max(maxX, clip[0] / clip[3]);
        minY = std::min(minY, clip[1] / clip[3]);
        maxY = std::max(maxY, clip[1] / clip[3]);
    }
    if (minX > 1.0f || minY > 1.0f || maxX < -1.0f || maxY < -1.0f)
        return BoxOnView::Outside;
    const auto toPixel = [](float ndc, int32_t size) {
        return int32_t(std::floor((std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * float(size)));
    };
    const int32_t x0 = toPixel(minX, width);
    const int32_t y0 = toPixel(minY, height);
    // One past the pixel that holds the far edge, kept inside the view. On a width of 100, -0.5 to
    // 0.5 gives x0 = 25 and x1 = 76, so 51 pixels; a far edge at 1 gives 100, not 101.
    const int32_t x1 = std::min(width, toPixel(maxX, width) + 1);
    const int32_t y1 = std::min(height, toPixel(maxY, height) + 1);
    pixels = {x0, y0, x1 - x0, y1 - y0};
    return BoxOnView::Shown;
}

} // namespace kyd
