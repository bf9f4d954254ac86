#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace ox {
class oxVertexBuffer;
}

namespace clip {

// Cuts one planar polygon of n >= 3 points into n - 2 triangles by ear
// clipping on a 2^30 integer grid, so that every orientation test is exact.
// indexMap holds the polygon's vertices (indices into vertices, whose
// positions are read), in order; the polygon is projected onto axes u and v
// (0 to 2). Zero-width bridges to holes (points repeated, running back and
// forth on one line) are accepted.
//
// True when the triangles were written to out (3 (n - 2) vertex indices, each
// triangle turning against the polygon's turning direction in (u, v): a
// polygon turning counter-clockwise about a normal gives triangles facing
// away from it). False, nothing written, for a polygon that does not turn
// exactly once, crosses itself, touches itself at a vertex inside an edge or
// has no extent.
KYD_KERNEL_API bool TriangulatePolygon(int u, int v, const ox::oxVertexBuffer* vertices, const uint32_t* indexMap,
                                       uint32_t* out, uint32_t n);

} // namespace clip
