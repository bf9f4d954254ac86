#include "softrenderer/raster/srRasterizerWorkers.h"

#include <cmath>

namespace sr {

namespace {

// Stands for an unbounded extent; still converts to a 32-bit integer.
constexpr float kUnbounded = 2147479552.0f;

} // namespace

bool triangleTileBounds(const float* p0, const float* p1, const float* p2, std::uint32_t behind, int maxCoord,
                        std::uint32_t* xmin, std::uint32_t* ymin, std::uint32_t* xmax, std::uint32_t* ymax)
{
    const float* p[3] = {p0, p1, p2};
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    if (behind < 7) {
        bool first = true;
        for (int i = 0; i < 3; ++i) {
            if (behind & (1u << i))
                continue;
            if (first) {
                x0 = x1 = p[i][0];
                y0 = y1 = p[i][1];
                first = false;
            } else {
                x0 = std::fmin(x0, p[i][0]);
                x1 = std::fmax(x1, p[i][0]);
                y0 = std::fmin(y0, p[i][1]);
                y1 = std::fmax(y1, p[i][1]);
            }
        }
        // The image of an edge from a corner in front towards one behind
        // leaves the screen on the side away from the behind corner's image.
        for (int f = 0; f < 3 && behind; ++f) {
            if (behind & (1u << f))
                continue;
            for (int k = 0; k < 3; ++k) {
                if (!(behind & (1u << k)))
                    continue;
                if (p[f][0] < p[k][0])
                    x0 = -kUnbounded;
                if (p[f][0] > p[k][0])
                    x1 = kUnbounded;
                if (p[f][1] < p[k][1])
                    y0 = -kUnbounded;
                if (p[f][1] > p[k][1])
                    y1 = kUnbounded;
            }
        }
    }
    // A corner at an infinite or undefined position counts as unbounded, so no
    // such value reaches the integer conversion.
    if (!(x0 > -kUnbounded))
        x0 = -kUnbounded;
    if (!(y0 > -kUnbounded))
        y0 = -kUnbounded;
    if (!(x1 < kUnbounded))
        x1 = kUnbounded;
    if (!(y1 < kUnbounded))
        y1 = kUnbounded;
    const float last = float(maxCoord);
    if (x1 < 0.0f || x0 > last || y1 < 0.0f || y0 > last)
        return false;
    // Samples sit at integer positions: a span inside one open unit interval holds none.
    if (std::floor(x0) >= std::floor(x1) || std::floor(y0) >= std::floor(y1))
        return false;
    x0 = std::fmax(x0, 0.0f);
    y0 = std::fmax(y0, 0.0f);
    x1 = std::fmin(x1, last);
    y1 = std::fmin(y1, last);
    *xmin = std::uint32_t(x0);
    *ymin = std::uint32_t(y0);
    *xmax = std::uint32_t(x1);
    *ymax = std::uint32_t(y1);
    return true;
}

} // namespace sr
