#pragma once

#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <emmintrin.h>

namespace ox::detail {

// The nearest point by the Voronoi regions of the corners and edges, from
// dot products of the edges with the query only: slower, but it inverts no
// Gram matrix, so slivers keep their accuracy in float.
inline Wm4::Vector3<float> nearestTrianglePointByRegions(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                                         const Wm4::Vector3<float>& c, const Wm4::Vector3<float>& p)
{
    const Wm4::Vector3<float> ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Wm4::Vector3<float> bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Wm4::Vector3<float> cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// The nearest point of a non-degenerate triangle from its record: the
// unconstrained barycentric weights of the nearest plane point, moved onto an
// edge or corner by the record's projection factors. The four-lane form below
// runs the same operations in the same order, so both agree to the bit.
inline Wm4::Vector3<float> nearestTrianglePoint(const oxSurfacicDistanceField::tUVMatrix& record,
                                                const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                                const Wm4::Vector3<float>& p2, const Wm4::Vector3<float>& q)
{
    if (record.isSliver())
        return nearestTrianglePointByRegions(p0, p1, p2, q);
    const float* r = record.m;
    const float bx = p1.X() - p0.X(), by = p1.Y() - p0.Y(), bz = p1.Z() - p0.Z();
    const float cx = p0.X() - p2.X(), cy = p0.Y() - p2.Y(), cz = p0.Z() - p2.Z();
    const float dx = q.X() - p0.X(), dy = q.Y() - p0.Y(), dz = q.Z() - p0.Z();
    const float cd = cx * dx + cy * dy + cz * dz;
    const float bd = bx * dx + by * dy + bz * dz;
    float w = r[4] * cd + r[5] * bd;
    float v = -r[4] * bd - r[3] * cd;
    if (!record.isObtuse()) {
        if (w < 0.0f) {
            v = v + w * r[6];
            w = 0.0f;
        }
    } else if (w < 0.0f) {
        // Behind the obtuse corner's edge to P2: that edge when its
        // projection lies past P0, else the edge to P1 (or P0 itself).
        const float onEdge = w * r[6] + v;
        if (onEdge >= 0.0f) {
            v = onEdge;
            w = 0.0f;
        } else {
            w = w + v * r[7];
            v = 0.0f;
        }
    }
    if (v < 0.0f)
        w = w + v * r[7];
    const float vp = std::max(0.0f, v);
    float wp = std::max(0.0f, w);
    const float u = 1.0f - vp - wp;
    if (u < 0.0f)
        wp = std::min(1.0f, std::max(0.0f, u * r[8] + wp));
    const float up = std::max(0.0f, u);
    const float rest = 1.0f - wp - up;
    return Wm4::Vector3<float>(up * p0.X() + wp * p1.X() + rest * p2.X(), up * p0.Y() + wp * p1.Y() + rest * p2.Y(),
                               up * p0.Z() + wp * p1.Z() + rest * p2.Z());
}

inline __m128 selectPS(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Whether triangle t takes a sample from triangle held at equal squared
// distance: the smaller index wins, so that a sample's answer is the same
// whatever order its triangles are met in (seeds, walk, batch membership).
inline bool winsTie(unsigned t, unsigned held)
{
    return t < held;
}

// The lanes of ties (bits) that t wins from the triangles the lanes hold.
inline int tiesWon(int ties, const unsigned* held, unsigned t)
{
    int won = 0;
    for (int m = ties; m != 0; m &= m - 1) {
        const int lane = std::countr_zero(unsigned(m));
        if (winsTie(t, held[lane]))
            won |= 1 << lane;
    }
    return won;
}

// One non-degenerate triangle against count samples, four lanes at a time
// (the padding lanes of the last group too): where the nearest point comes
// closer than the lane's squared distance, or as close with t below the
// lane's triangle, the vector to it, the squared distance and t are stored.
// Without triangles (null), ties stay with the triangle met first. With
// groupMask, only the groups of four whose bit is set are evaluated (the
// first 64 groups at most). With changedGroups (and groupMask), the bits of
// the groups some lane of which was taken are added to it.
inline void nearestToSamplesFourLanes(const oxSurfacicDistanceField::tUVMatrix& record, const Wm4::Vector3<float>& p0,
                                      const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2, unsigned t,
                                      const float* sx, const float* sy, const float* sz, float* vx, float* vy,
                                      float* vz, float* squared, unsigned* triangles, unsigned count,
                                      const std::uint64_t* groupMask = nullptr, std::uint64_t* changedGroups = nullptr)
{
    const unsigned groups = (count + 3) / 4;
    // Calls body(k) for each group k to evaluate.
    auto forGroups = [&](auto&& body) {
        if (groupMask) {
            for (std::uint64_t m = *groupMask; m != 0; m &= m - 1)
                body(unsigned(std::countr_zero(m)));
        } else {
            for (unsigned k = 0; k < groups; ++k)
                body(k);
        }
    };
    if (record.isSliver()) {
        forGroups([&](unsigned k) {
            for (unsigned i = 4 * k; i < 4 * k + 4; ++i) {
                const Wm4::Vector3<float> q(sx[i], sy[i], sz[i]);
                const Wm4::Vector3<float> e = nearestTrianglePointByRegions(p0, p1, p2, q) - q;
                const float s = e.X() * e.X() + e.Y() * e.Y() + e.Z() * e.Z();
                if (s < squared[i] || (triangles && s == squared[i] && winsTie(t, triangles[i]))) {
                    if (changedGroups)
                        *changedGroups |= std::uint64_t(1) << k;
                    squared[i] = s;
                    vx[i] = e.X();
                    vy[i] = e.Y();
                    vz[i] = e.Z();
                    if (triangles)
                        triangles[i] = t;
                }
            }
        });
        return;
    }
    const float* r = record.m;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 p0x = _mm_set1_ps(p0.X()), p0y = _mm_set1_ps(p0.Y()), p0z = _mm_set1_ps(p0.Z());
    const __m128 p1x = _mm_set1_ps(p1.X()), p1y = _mm_set1_ps(p1.Y()), p1z = _mm_set1_ps(p1.Z());
    const __m128 p2x = _mm_set1_ps(p2.X()), p2y = _mm_set1_ps(p2.Y()), p2z = _mm_set1_ps(p2.Z());
    const __m128 bx = _mm_set1_ps(p1.X() - p0.X()), by = _mm_set1_ps(p1.Y() - p0.Y()),
                 bz = _mm_set1_ps(p1.Z() - p0.Z());
    const __m128 cx = _mm_set1_ps(p0.X() - p2.X()), cy = _mm_set1_ps(p0.Y() - p2.Y()),
                 cz = _mm_set1_ps(p0.Z() - p2.Z());
    const __m128 r3 = _mm_set1_ps(r[3]), r4 = _mm_set1_ps(r[4]), r5 = _mm_set1_ps(r[5]), r6 = _mm_set1_ps(r[6]),
                 r7 = _mm_set1_ps(r[7]), r8 = _mm_set1_ps(r[8]), mr4 = _mm_set1_ps(-r[4]);
    const bool obtuse = record.isObtuse();
    forGroups([&](unsigned k) {
        const unsigned i = 4 * k;
        const __m128 qx = _mm_load_ps(sx + i), qy = _mm_load_ps(sy + i), qz = _mm_load_ps(sz + i);
        const __m128 dx = _mm_sub_ps(qx, p0x), dy = _mm_sub_ps(qy, p0y), dz = _mm_sub_ps(qz, p0z);
        const __m128 cd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, dx), _mm_mul_ps(cy, dy)), _mm_mul_ps(cz, dz));
        const __m128 bd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(bx, dx), _mm_mul_ps(by, dy)), _mm_mul_ps(bz, dz));
        __m128 w = _mm_add_ps(_mm_mul_ps(r4, cd), _mm_mul_ps(r5, bd));
        __m128 v = _mm_sub_ps(_mm_mul_ps(mr4, bd), _mm_mul_ps(r3, cd));
        const __m128 wNeg = _mm_cmplt_ps(w, zero);
        if (!obtuse) {
            v = selectPS(wNeg, _mm_add_ps(v, _mm_mul_ps(w, r6)), v);
            w = selectPS(wNeg, zero, w);
        } else {
            const __m128 onEdge = _mm_add_ps(_mm_mul_ps(w, r6), v);
            const __m128 edgeToP1 = _mm_and_ps(wNeg, _mm_cmplt_ps(onEdge, zero));
            const __m128 edgeToP2 = _mm_andnot_ps(_mm_cmplt_ps(onEdge, zero), wNeg);
            const __m128 wToP1 = _mm_add_ps(w, _mm_mul_ps(v, r7));
            v = selectPS(edgeToP1, zero, selectPS(edgeToP2, onEdge, v));
            w = selectPS(edgeToP1, wToP1, selectPS(edgeToP2, zero, w));
        }
        w = selectPS(_mm_cmplt_ps(v, zero), _mm_add_ps(w, _mm_mul_ps(v, r7)), w);
        const __m128 vp = _mm_max_ps(zero, v);
        __m128 wp = _mm_max_ps(zero, w);
        const __m128 u = _mm_sub_ps(_mm_sub_ps(one, vp), wp);
        wp = selectPS(_mm_cmplt_ps(u, zero), _mm_min_ps(one, _mm_max_ps(zero, _mm_add_ps(_mm_mul_ps(u, r8), wp))), wp);
        const __m128 up = _mm_max_ps(zero, u);
        const __m128 rest = _mm_sub_ps(_mm_sub_ps(one, wp), up);
        const __m128 xx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(up, p0x), _mm_mul_ps(wp, p1x)), _mm_mul_ps(rest, p2x));
        const __m128 xy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(up, p0y), _mm_mul_ps(wp, p1y)), _mm_mul_ps(rest, p2y));
        const __m128 xz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(up, p0z), _mm_mul_ps(wp, p1z)), _mm_mul_ps(rest, p2z));
        const __m128 ex = _mm_sub_ps(xx, qx), ey = _mm_sub_ps(xy, qy), ez = _mm_sub_ps(xz, qz);
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
        const __m128 current = _mm_load_ps(squared + i);
        __m128 closer = _mm_cmplt_ps(s, current);
        int lanes = _mm_movemask_ps(closer);
        if (triangles) {
            // Exact ties are rare (a shared corner or edge nearest): the
            // index comparison stays off the common path.
            const int ties = _mm_movemask_ps(_mm_cmpeq_ps(s, current));
            if (ties != 0) {
                lanes |= tiesWon(ties, triangles + i, t);
                const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
                closer = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(lanes), bits), bits));
            }
        }
        if (lanes == 0)
            return;
        if (changedGroups)
            *changedGroups |= std::uint64_t(1) << k;
        _mm_store_ps(squared + i, selectPS(closer, s, current));
        _mm_store_ps(vx + i, selectPS(closer, ex, _mm_load_ps(vx + i)));
        _mm_store_ps(vy + i, selectPS(closer, ey, _mm_load_ps(vy + i)));
        _mm_store_ps(vz + i, selectPS(closer, ez, _mm_load_ps(vz + i)));
        if (triangles)
            for (int lane = 0; lane < 4; ++lane)
                if (lanes & (1 << lane))
                    triangles[i + unsigned(lane)] = t;
    });
}

// The same, eight lanes at a time where two neighbouring groups of four are
// both evaluated, each lane running the four-lane form's operations in the
// same order (no fused multiply-add), so both agree to the bit. Only on
// processors with AVX2: see hasEightLanes.
void nearestToSamplesEightLanes(const oxSurfacicDistanceField::tUVMatrix& record, const Wm4::Vector3<float>& p0,
                                const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2, unsigned t,
                                const float* sx, const float* sy, const float* sz, float* vx, float* vy, float* vz,
                                float* squared, unsigned* triangles, unsigned count,
                                const std::uint64_t* groupMask = nullptr, std::uint64_t* changedGroups = nullptr);

// Whether this processor runs the eight-lane form.
bool hasEightLanes();

// The widest form this processor runs.
inline void nearestToSamples(const oxSurfacicDistanceField::tUVMatrix& record, const Wm4::Vector3<float>& p0,
                             const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2, unsigned t, const float* sx,
                             const float* sy, const float* sz, float* vx, float* vy, float* vz, float* squared,
                             unsigned* triangles, unsigned count, const std::uint64_t* groupMask = nullptr,
                             std::uint64_t* changedGroups = nullptr)
{
    static const bool eight = hasEightLanes();
    if (eight)
        nearestToSamplesEightLanes(record, p0, p1, p2, t, sx, sy, sz, vx, vy, vz, squared, triangles, count, groupMask,
                                   changedGroups);
    else
        nearestToSamplesFourLanes(record, p0, p1, p2, t, sx, sy, sz, vx, vy, vz, squared, triangles, count, groupMask,
                                  changedGroups);
}

} // namespace ox::detail
