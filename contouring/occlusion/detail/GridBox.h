#pragma once

#include "addons/box/oxBBox.h"
#include "contouring/exact/BakedVertex.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace ctr::impl {

// Grid coordinates reach 2^30, beyond the 24 bits a float holds exactly: a
// pruning box must round outward, or an occluder touching the edge's box by
// one step would be skipped.
inline float floatAtOrBelow(int64_t v)
{
    float f = float(v);
    if (int64_t(f) > v)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

inline float floatAtOrAbove(int64_t v)
{
    float f = float(v);
    if (int64_t(f) < v)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The box of grid points lo .. hi on each axis, rounded outward to floats.
inline ox::oxBBox gridBox(const int64_t lo[3], const int64_t hi[3])
{
    return ox::oxBBox::Make(floatAtOrBelow(lo[0]), floatAtOrBelow(lo[1]), floatAtOrBelow(lo[2]), floatAtOrAbove(hi[0]),
                            floatAtOrAbove(hi[1]), floatAtOrAbove(hi[2]));
}

// The box of some grid vertices, grown by margin steps on every side.
inline ox::oxBBox gridBoxOf(std::initializer_list<BakedVertex> vertices, int64_t margin = 0)
{
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    int64_t hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (const BakedVertex& v : vertices) {
        const int64_t c[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = c[a] < lo[a] ? c[a] : lo[a];
            hi[a] = c[a] > hi[a] ? c[a] : hi[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        lo[a] -= margin;
        hi[a] += margin;
    }
    return gridBox(lo, hi);
}

// Separated on x or y (touching does not separate).
inline bool separatedXY(const ox::oxBBox& node, const ox::oxBBox& query)
{
    return node.xMin() > query.xMax() || query.xMin() > node.xMax() || node.yMin() > query.yMax() ||
           query.yMin() > node.yMax();
}

} // namespace ctr::impl
