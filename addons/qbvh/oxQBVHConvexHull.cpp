/*
 * Answers whether some triangle of the hierarchy reaches into the region inside a set of planes.
 * The query allocates one scratch block and descends from the root, or scans the quadruplets
 * directly when there are no nodes. A node step tests four child boxes against the planes, drops
 * those outside one plane and ends the search when a box is inside them all. Leaves settle the
 * rest by clipping their triangles against plane after plane. The first hit stops the search.
 */
#include "addons/qbvh/oxQBVH.h"

#include <emmintrin.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

namespace ox {

namespace {

// The scratch block of one query: seven rows of (planes + 3) four-lane
// vertices (a triangle clipped by n planes keeps at most n + 3 corners): the
// current polygons' x, y, z, the clipped polygons' x, y, z and the plane values.
struct ClipRows {
    float* x;
    float* y;
    float* z;
    float* clippedX;
    float* clippedY;
    float* clippedZ;
    float* values;
};

// Splits the block into seven equal rows; the allocation in intersectConvexHull must match this
// layout. For 6 planes a row is 4 * 9 = 36 floats and the seven take 252 floats, the 1008 bytes
// that (7 * 6 + 21) * 16 gives.
ClipRows clipRows(float* scratch, unsigned planes)
{
    const std::size_t row = 4 * (std::size_t(planes) + 3);
    return {scratch, scratch + row, scratch + 2 * row, scratch + 3 * row, scratch + 4 * row, scratch + 5 * row,
            scratch + 6 * row};
}

} // namespace

bool oxQBVH::intersectConvexHull(const tSOASinglePlaneEqn* planes, unsigned count) const
{
    if (!(mFlags & eTrianglesVertices)) {
        std::cerr << "error: QBVH is not built with the right data type (should be oxQBVH::eTrianglesVertices)"
                  << std::endl;
        return false;
    }
    const std::size_t bytes = (7 * std::size_t(count) + 21) * 16;
    std::unique_ptr<float, void (*)(void*)> scratch(static_cast<float*>(std::aligned_alloc(16, bytes)), std::free);
    if (!scratch)
        throw std::bad_alloc();
    if (mNodeCount > 0)
        return traverseHull(planes, count, scratch.get(), 0);
    return leafHull(planes, count, scratch.get(), 0, mQuadrupletCount);
}

bool oxQBVH::traverseHull(const tSOASinglePlaneEqn* planes, unsigned count, float* scratch, std::uint32_t index) const
{
    const Node& node = mNodes[index];
    const __m128 minX = _mm_load_ps(node.minX), minY = _mm_load_ps(node.minY), minZ = _mm_load_ps(node.minZ);
    const __m128 maxX = _mm_load_ps(node.maxX), maxY = _mm_load_ps(node.maxY), maxZ = _mm_load_ps(node.maxZ);
    const __m128 zero = _mm_setzero_ps();
    __m128 outside = zero;
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (unsigned p = 0; p < count; ++p) {
        const __m128 nx = _mm_load_ps(planes[p].nx), ny = _mm_load_ps(planes[p].ny), nz = _mm_load_ps(planes[p].nz);
        const __m128 ax = _mm_mul_ps(nx, minX), bx = _mm_mul_ps(nx, maxX);
        const __m128 ay = _mm_mul_ps(ny, minY), by = _mm_mul_ps(ny, maxY);
        const __m128 az = _mm_mul_ps(nz, minZ), bz = _mm_mul_ps(nz, maxZ);
        const __m128 d = _mm_load_ps(planes[p].d);
        // Taking the larger product on each axis gives the plane value at the box corner farthest
        // along the normal, whatever the normal's signs. For n = (1, 0, 0), d = -2 and a box with
        // x from 0 to 1 that is -1, so the whole box is outside.
        const __m128 largest =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_max_ps(ax, bx), _mm_max_ps(ay, by)), _mm_max_ps(az, bz)), d);
        const __m128 smallest =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_min_ps(ax, bx), _mm_min_ps(ay, by)), _mm_min_ps(az, bz)), d);
        outside = _mm_or_ps(outside, _mm_cmplt_ps(largest, zero));
        inside = _mm_and_ps(inside, _mm_cmpgt_ps(smallest, zero));
    }
    // Empty slots and leaves of no triangle hold nothing to meet.
    const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i*>(node.count));
    const __m128 present =
        _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(counts, _mm_setzero_si128()), _mm_set1_epi32(-1)));
    // A box wholly inside every plane holds at least the triangles it bounds.
    if (_mm_movemask_ps(_mm_and_ps(present, inside)) != 0)
        return true;
    const int visit = _mm_movemask_ps(_mm_andnot_ps(outside, present));
    for (int slot = 0; slot < 4; ++slot) {
        if (!(visit & (1 << slot)))
            continue;
        // A negative count marks an inner child. The recursion can share one scratch block because
        // only leafHull writes to it, refilling it for each quadruplet.
        const bool met = node.count[slot] < 0
                             ? traverseHull(planes, count, scratch, std::uint32_t(node.index[slot]))
                             : leafHull(planes, count, scratch, std::uint32_t(node.index[slot]),
                                        std::uint32_t(node.count[slot]));
        if (met)
            return true;
    }
    return false;
}

bool oxQBVH::leafHull(const tSOASinglePlaneEqn* planes, unsigned count, float* scratch, std::uint32_t first,
                      std::uint32_t quadruplets) const
{
    ClipRows rows = clipRows(scratch, count);
    for (std::uint32_t q = first; q < first + quadruplets; ++q) {
        const TriangleVertices& v = mVertices[q];
        const TriangleIds& ids = mIds[q];
        // Vertex k of lane i sits at [4k + i] of each row.
        int corners[4];
        for (int lane = 0; lane < 4; ++lane) {
            // An empty lane starts with no corners, so the planes skip it and it cannot report a
            // hit.
            corners[lane] = ids.id[lane] < 0 ? 0 : 3;
            rows.x[lane] = v.px[lane], rows.y[lane] = v.py[lane], rows.z[lane] = v.pz[lane];
            rows.x[4 + lane] = v.qx[lane], rows.y[4 + lane] = v.qy[lane], rows.z[4 + lane] = v.qz[lane];
            rows.x[8 + lane] = v.rx[lane], rows.y[8 + lane] = v.ry[lane], rows.z[8 + lane] = v.rz[lane];
        }
        for (unsigned p = 0; p < count; ++p) {
            const float nx = planes[p].nx[0], ny = planes[p].ny[0], nz = planes[p].nz[0], d = planes[p].d[0];
            for (int lane = 0; lane < 4; ++lane) {
                const int n = corners[lane];
                if (n == 0)
                    continue;
                for (int k = 0; k < n; ++k) {
                    const int at = 4 * k + lane;
                    rows.values[at] = nx * rows.x[at] + ny * rows.y[at] + nz * rows.z[at] + d;
                }
                // Sutherland-Hodgman, starting with the edge from the last
                // corner to the first; a value of exactly 0 is outside.
                int out = 0;
                int previous = n - 1;
                for (int k = 0; k < n; ++k) {
                    const int a = 4 * previous + lane, b = 4 * k + lane;
                    const float va = rows.values[a], vb = rows.values[b];
                    if ((va > 0.0f) != (vb > 0.0f)) {
                        // The two values lie on different sides, so they differ and the divisor is
                        // not 0. With va = 1 and vb = -3, s is 0.25; with va = 0 and vb = 2, s is
                        // 0 and the corner on the plane itself becomes the crossing point.
                        const float s = va / (va - vb);
                        const int o = 4 * out++ + lane;
                        rows.clippedX[o] = rows.x[a] + (rows.x[b] - rows.x[a]) * s;
                        rows.clippedY[o] = rows.y[a] + (rows.y[b] - rows.y[a]) * s;
                        rows.clippedZ[o] = rows.z[a] + (rows.z[b] - rows.z[a]) * s;
                    }
                    // The crossing goes in before corner b, which keeps the corners in order
                    // around the polygon. With only the first corner of a triangle inside, the
                    // result is crossing, corner, crossing: three corners again.
                    if (vb > 0.0f) {
                        const int o = 4 * out++ + lane;
                        rows.clippedX[o] = rows.x[b];
                        rows.clippedY[o] = rows.y[b];
                        rows.clippedZ[o] = rows.z[b];
                    }
                    previous = k;
                }
                corners[lane] = out;
            }
            // The clipped polygons become the input of the next plane. All four lanes swap
            // together, which suits the skipped lanes since their count stays 0.
            std::swap(rows.x, rows.clippedX);
            std::swap(rows.y, rows.clippedY);
            std::swap(rows.z, rows.clippedZ);
        }
        for (int lane = 0; lane < 4; ++lane)
            if (corners[lane] > 2)
                return true;
    }
    return false;
}

} // namespace ox
