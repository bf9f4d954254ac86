#pragma once

#include "kernel/clip/clipData.h"

#include <cstdint>
#include <vector>

namespace clip::detail {

// The kept pieces of the cut triangles of one call, flat: piece k has
// sizes[k] points, stored after those of the pieces before it.
struct PieceList {
    std::vector<Point> points;
    std::vector<uint32_t> sizes;
};

// The plane value of a point. One expression for every caller, so that a
// vertex shared by several triangles gets the same value in each of them.
inline float PlaneValue(const Plane& plane, const Point& p)
{
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// The crossing of edge A -> B with the plane of values sA, sB. Bit-identical
// whichever way the edge is run, which is what lets neighbouring triangles
// meet exactly.
inline Point Crossing(const Point& a, float sA, const Point& b, float sB)
{
    const float r = 1.0f / (sA - sB);
    const float wb = r * sA;
    const float wa = r * sB;
    return Point(b[0] * wb - a[0] * wa, b[1] * wb - a[1] * wa, b[2] * wb - a[2] * wa);
}

// Clips the triangle through every group of the set. 1: kept whole and
// unchanged (nothing appended); 0: cut, its kept pieces appended to pieces
// (when pieces is not null); -1: removed whole. The buffer must be sized for
// the set. With stopAtFirst the walk ends at the first polygon that comes
// through (the answer is then 1 or 0 as far as known).
int ClipTriangle(const Point& p0, const Point& p1, const Point& p2, const PEqCNF& planes, PolygonBuffer& buffer,
                 PieceList* pieces, bool stopAtFirst = false);

// Cuts a convex piece of n >= 3 points into n - 2 triangles turning the way
// the piece turns, thin triangles last. Writes indices base + k.
void TriangulatePiece(const Point* points, uint32_t n, uint32_t base, uint32_t* out);

} // namespace clip::detail
