/*
 * Finds by integer arithmetic which part of an edge a triangle hides, and places grid points at a
 * fraction of an edge. ComputeTriangleOcclusionInterval checks both end points against the
 * triangle's plane, lets UpdateOcclusionIntervalWithTriangleEdge narrow the whole edge once per
 * side, then cuts the rest to the stretch behind the plane. Fractions built on the way keep
 * positive denominators, because GreaterThan multiplies crosswise without checking their sign.
 */
#include "contouring/exact/RationalTools.h"

#include <cmath>

namespace ctr {

namespace {

using u128 = unsigned __int128;

int64_t dx(const BakedVertex& a, const BakedVertex& b)
{
    return int64_t(a.x) - int64_t(b.x);
}

int64_t dy(const BakedVertex& a, const BakedVertex& b)
{
    return int64_t(a.y) - int64_t(b.y);
}

int64_t dz(const BakedVertex& a, const BakedVertex& b)
{
    return int64_t(a.z) - int64_t(b.z);
}

// A rational with a positive denominator for num / den, den != 0.
Rational positiveRatio(int64_t num, int64_t den)
{
    return den > 0 ? Rational(num, den) : Rational(-num, -den);
}

uint64_t magnitude(int64_t v)
{
    // Through unsigned arithmetic: -INT64_MIN does not exist as a signed value.
    return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
}

// Floor of the coordinate lo + |k| f / d, counted from lo (the end the
// fraction f / d is measured from).
int32_t lerpAxis(int32_t lo, uint64_t k, uint64_t f, uint64_t d)
{
    const u128 target = u128(k) * f;
    // A double estimate, corrected by exact comparisons: no 128-bit division.
    double estimate = std::trunc(double(k) * (double(f) / double(d)));
    // Clamping to 0 .. k keeps the conversion in range; the loops below then settle on the largest
    // q with q * d <= k * f, whichever way the estimate was off.
    uint64_t q = estimate <= 0.0 ? 0 : estimate >= double(k) ? k : uint64_t(estimate);
    while (u128(q + 1) * d <= target)
        ++q;
    while (q > 0 && u128(q) * d > target)
        --q;
    return int32_t(int64_t(lo) + int64_t(q));
}

int32_t lerpCoordinate(int32_t a, int32_t b, const Rational& t)
{
    const int64_t k = int64_t(b) - int64_t(a);
    if (k == 0)
        return a;
    const uint64_t n = uint64_t(t[0]);
    const uint64_t d = uint64_t(t[1]);
    // A negative step is walked from the other end with the complementary
    // fraction, so that both directions of an edge round to the same point.
    if (k > 0)
        return lerpAxis(a, uint64_t(k), n, d);
    // From 10 to 3 at 1/3 this gives 3 + floor(7 * 2 / 3) = 7, as does 3 to 10 at 2/3. t must not
    // exceed 1, or d - n wraps round.
    return lerpAxis(b, magnitude(k), d - n, d);
}

} // namespace

void RationalTools::LargeIntegerProduct(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low)
{
    const u128 product = u128(a) * b;
    high = uint64_t(product >> 64);
    low = uint64_t(product);
}

int64_t RationalTools::TriangleIsCCW(const BakedVertex& v0, const BakedVertex& v1, const BakedVertex& v2)
{
    // The second dy takes its arguments the other way round, which supplies the minus sign of the
    // cross product.
    return dx(v1, v0) * dy(v2, v0) + dy(v0, v1) * dx(v2, v0);
}

Vector3i64 RationalTools::ComputeTriangleNormal(const BakedVertex& v0, const BakedVertex& v1, const BakedVertex& v2)
{
    const int64_t e1x = dx(v1, v0), e1y = dy(v1, v0), e1z = dz(v1, v0);
    const int64_t e2x = dx(v2, v0), e2y = dy(v2, v0), e2z = dz(v2, v0);
    return Vector3i64(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x);
}

bool RationalTools::VectorsAreColinear(const Vector3i64& a, const Vector3i64& b)
{
    const auto signMask = [](const Vector3i64& v) {
        return (v[0] < 0 ? 1 : 0) | (v[1] < 0 ? 2 : 0) | (v[2] < 0 ? 4 : 0);
    };
    // The products below see magnitudes only: (1, 1, 0) and (1, -1, 0) would pass them, but their
    // masks 0 and 2 differ.
    const int maskA = signMask(a);
    const int maskB = signMask(b);
    if (maskA != maskB && (maskA ^ maskB) != 7)
        return false;
    const uint64_t ax = magnitude(a[0]), ay = magnitude(a[1]), az = magnitude(a[2]);
    const uint64_t bx = magnitude(b[0]), by = magnitude(b[1]), bz = magnitude(b[2]);
    if (u128(ax) * by != u128(ay) * bx)
        return false;
    if (u128(ay) * bz != u128(az) * by)
        return false;
    // Still needed when both y are 0: (1, 0, 0) and (0, 0, 1) pass the first two tests and fail
    // only here.
    return u128(ax) * bz == u128(az) * bx;
}

int64_t RationalTools::SafeDot64(const Vector3i64& a, const Vector3i64& b)
{
    // Plain 64-bit arithmetic without an overflow check, so the caller must keep the components
    // small enough.
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

RationalTools::OccludedSide RationalTools::UpdateOcclusionIntervalWithTriangleEdge(RationalInterval& interval,
                                                                                   const BakedVertex& p0,
                                                                                   const BakedVertex& p1,
                                                                                   const BakedVertex& a,
                                                                                   const BakedVertex& b)
{
    const int64_t ddx = dx(b, a), ddy = dy(b, a);
    const int64_t px = dx(p1, p0), py = dy(p1, p0);
    // Positive on the left of a->b, the inner side of a counter-clockwise triangle. Measuring p1
    // from b instead of a changes nothing, as both lie on the line, so m equals side1 - side0.
    const int64_t side0 = ddx * dy(p0, a) - ddy * dx(p0, a);
    const int64_t side1 = ddx * dy(p1, b) - ddy * dx(p1, b);
    const int64_t m = ddx * py - ddy * px;
    if (m == 0) {
        if (side0 > 0)
            return OS_OTHER;
        if (side0 < 0) {
            // An empty range that later sides cannot reopen, since they only raise start or lower
            // end.
            interval.start = Rational(1, 1);
            interval.end = Rational(0, 1);
            return OS_OUTSIDE;
        }
        return ddx * px + ddy * py > 0 ? OS_ON_EDGE_SAME : OS_ON_EDGE_OTHER;
    }
    // Where the edge crosses the side's line: side0 = -2 and side1 = 6 give -2 / -8, stored as 2 /
    // 8. There m > 0, so the edge is entering and start rises to 1/4; when m < 0 it is leaving and
    // end drops instead.
    Rational t = positiveRatio(side0, side0 - side1);
    if (t[0] < 0) {
        if (m > 0)
            return OS_OTHER;
        t = Rational(0, 1);
    } else if (t[0] > t[1]) {
        if (m < 0)
            return OS_OTHER;
        t = Rational(1, 1);
    }
    if (m > 0) {
        if (GreaterThan(interval.start, t) <= 0)
            interval.start = t;
    } else if (GreaterThan(interval.end, t) >= 0) {
        interval.end = t;
    }
    return OS_OTHER;
}

bool RationalTools::ComputeTriangleOcclusionInterval(const BakedVertex& p0, const BakedVertex& p1,
                                                     const BakedVertex& t0, const BakedVertex& t1,
                                                     const BakedVertex& t2, const Vector3i64& n,
                                                     RationalInterval& out)
{
    // The depth test is the cheaper one and rejects most candidates (an
    // edge's own faces, everything behind it): it goes first.
    const int64_t d0 = SafeDot64(n, Vector3i64(dx(p0, t0), dy(p0, t0), dz(p0, t0)));
    const int64_t d1 = SafeDot64(n, Vector3i64(dx(p1, t0), dy(p1, t0), dz(p1, t0)));
    // n points towards the viewer, so its z is negative and a negative product means beyond the
    // plane: n = (0, 0, -1), t0.z = 5, p0.z = 9 gives -4.
    if (d0 >= 0 && d1 >= 0)
        return false;
    RationalInterval interval;
    UpdateOcclusionIntervalWithTriangleEdge(interval, p0, p1, t0, t1);
    UpdateOcclusionIntervalWithTriangleEdge(interval, p0, p1, t1, t2);
    UpdateOcclusionIntervalWithTriangleEdge(interval, p0, p1, t2, t0);
    if (GreaterThan(interval.start, interval.end) >= 0)
        return false;
    // Written before the last test, so out can change even when the result is false.
    out = interval;
    if (d0 < 0 && d1 < 0)
        return true;
    RationalInterval behind;
    // Exactly one end is behind the plane here, so neither denominator can be zero: d0 = -3, d1 =
    // 1 gives [0, 3/4], and d0 = 1, d1 = -3 gives [1/4, 1].
    if (d0 - d1 < 0) {
        behind.start = Rational(0, 1);
        behind.end = Rational(-d0, d1 - d0);
    } else {
        behind.start = Rational(d0, d0 - d1);
        behind.end = Rational(1, 1);
    }
    if (GreaterThan(behind.start, out.start) > 0)
        out.start = behind.start;
    if (GreaterThan(behind.end, out.end) < 0)
        out.end = behind.end;
    return GreaterThan(out.start, out.end) < 0;
}

BakedVertex RationalTools::ComputePointLerpApproximation(const BakedVertex& v0, const BakedVertex& v1,
                                                         const Rational& t)
{
    // Each axis is rounded down on its own, so the point can lie slightly off the edge.
    return {lerpCoordinate(v0.x, v1.x, t), lerpCoordinate(v0.y, v1.y, t), lerpCoordinate(v0.z, v1.z, t)};
}

} // namespace ctr
