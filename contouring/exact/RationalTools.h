#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/exact/BakedVertex.h"

#include <cstdint>

namespace ctr {

// Exact predicates on grid vertices. Differences of coordinates and their
// products fit in 64 bits for every grid the projection space accepts;
// rationals are compared through exact unsigned 128-bit cross products.
class OX_CONTOURING_API RationalTools {
public:
    enum OccludedSide : int32_t {
        OS_OUTSIDE = 0,       // parallel to the triangle edge, wholly on its outer side
        OS_ON_EDGE_SAME = 1,  // on the triangle edge's line, same direction
        OS_ON_EDGE_OTHER = 2, // on the triangle edge's line, other direction (or degenerate)
        OS_OTHER = 3,         // every other case
    };

    // +1 when a > b, -1 when a < b, 0 when equal. Exact for numerators and
    // denominators in 0 .. 2^63 - 1; a negative numerator of a is always smaller.
    static int GreaterThan(const Rational& a, const Rational& b)
    {
        if (a[0] < 0)
            return -1;
        // Sorting and fusing occlusion intervals compares rationals millions
        // of times: defined here so that every caller inlines it.
        const unsigned __int128 left = static_cast<unsigned __int128>(static_cast<uint64_t>(a[0])) *
                                       static_cast<uint64_t>(b[1]);
        const unsigned __int128 right = static_cast<unsigned __int128>(static_cast<uint64_t>(b[0])) *
                                        static_cast<uint64_t>(a[1]);
        return (left > right) - (left < right);
    }
    // Twice the signed area on x/y: positive when counter-clockwise.
    static int64_t TriangleIsCCW(const BakedVertex& v0, const BakedVertex& v1, const BakedVertex& v2);
    // (V1 - V0) x (V2 - V0).
    static Vector3i64 ComputeTriangleNormal(const BakedVertex& v0, const BakedVertex& v1, const BakedVertex& v2);
    static bool VectorsAreColinear(const Vector3i64& a, const Vector3i64& b);
    static int64_t SafeDot64(const Vector3i64& a, const Vector3i64& b);
    // The part of the edge P0->P1 that the counter-clockwise triangle T0 T1 T2
    // (normal n towards the viewer) hides; true only for a part of positive
    // length, which is then written to out.
    static bool ComputeTriangleOcclusionInterval(const BakedVertex& p0, const BakedVertex& p1, const BakedVertex& t0,
                                                 const BakedVertex& t1, const BakedVertex& t2, const Vector3i64& n,
                                                 RationalInterval& out);
    // The grid point at or below V0 + t (V1 - V0) on every axis (0 <= t <= 1):
    // the same point from either end of the edge.
    static BakedVertex ComputePointLerpApproximation(const BakedVertex& v0, const BakedVertex& v1, const Rational& t);

private:
    static OccludedSide UpdateOcclusionIntervalWithTriangleEdge(RationalInterval& interval, const BakedVertex& p0,
                                                                const BakedVertex& p1, const BakedVertex& a,
                                                                const BakedVertex& b);
    static void LargeIntegerProduct(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low);
};

} // namespace ctr
