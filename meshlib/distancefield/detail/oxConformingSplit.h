#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ox::detail {

using tSplitEdges = std::map<std::pair<uint32_t, uint32_t>, uint32_t>;

inline std::pair<uint32_t, uint32_t> sortedEdge(uint32_t a, uint32_t b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Writes the pieces of one triangle (f, g, h) whose split edges have their
// midpoint vertex in `split`, keeping its orientation; pieces is the number
// of pieces (1 + split edges, 4 for three). Returns the pieces written. A
// quadrilateral of a two-edge split is cut from f to the midpoint of (g, h).
inline unsigned writeConformingPieces(std::array<uint32_t, 3> c, unsigned pieces, const tSplitEdges& split,
                                      uint32_t* out)
{
    auto midpoint = [&](uint32_t a, uint32_t b) -> const uint32_t* {
        auto it = split.find(sortedEdge(a, b));
        return it == split.end() ? nullptr : &it->second;
    };
    auto rotate = [&c] { c = {c[1], c[2], c[0]}; };
    auto put = [&out](uint32_t a, uint32_t b, uint32_t d) {
        *out++ = a;
        *out++ = b;
        *out++ = d;
    };
    switch (pieces) {
    case 2: {
        for (int k = 0; k < 2 && !midpoint(c[0], c[1]); ++k)
            rotate();
        const uint32_t m = *midpoint(c[0], c[1]);
        put(c[0], m, c[2]);
        put(m, c[1], c[2]);
        return 2;
    }
    case 3: {
        for (int k = 0; k < 2 && midpoint(c[0], c[1]); ++k)
            rotate();
        const uint32_t p = *midpoint(c[1], c[2]), q = *midpoint(c[2], c[0]);
        put(c[0], c[1], p);
        put(c[0], p, q);
        put(p, c[2], q);
        return 3;
    }
    case 4: {
        const uint32_t p = *midpoint(c[0], c[1]), q = *midpoint(c[1], c[2]), r = *midpoint(c[2], c[0]);
        put(c[0], p, r);
        put(p, c[1], q);
        put(q, c[2], r);
        put(p, q, r);
        return 4;
    }
    default: put(c[0], c[1], c[2]); return 1;
    }
}

} // namespace ox::detail
