#pragma once

#include <cmath>
#include <type_traits>

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4::Detail {

// Where origin + t * direction meets triangle v0 v1 v2, both faces; with
// forwardOnly, hits at t < 0 do not count.
//
// The Moller-Trumbore arrangement of Cramer's rule: P = D x E2 serves both the
// determinant (E1 . P = -D . N) and the first weight, and the signs are folded
// so that the range checks need no division; most misses leave after one or
// two dot products.
//
// Parallel is a matter of angle: a direction whose angle with the plane is
// below ZERO_TOLERANCE (|D . N| <= ZERO_TOLERANCE |D| |N|) has no hit, nor has
// a degenerate triangle (|N| <= ZERO_TOLERANCE |E1| |E2|), whatever the
// lengths. Near that angle the determinant and the weights are rounding, so no
// fixed cut-off on D . N can tell a hit from noise for both small and large
// triangles. The lengths are only needed once the weights have passed, so
// misses never pay for them.
//
// Always inlined: the kernel is the whole cost of a query, and a call that
// passes ten references costs a tenth of it again.
template <class Real>
[[gnu::always_inline]] inline bool LinearTriangle3(const Vector3<Real>& origin, const Vector3<Real>& direction,
                                                   const Vector3<Real>& v0, const Vector3<Real>& v1,
                                                   const Vector3<Real>& v2, bool forwardOnly, Real& t, Real& b0,
                                                   Real& b1, Real& b2)
{
    const Vector3<Real> edge1 = v1 - v0;
    const Vector3<Real> edge2 = v2 - v0;
    const Vector3<Real> p = direction.Cross(edge2);
    // Front and back faces come mixed: the sign is folded without a branch.
    Real det = edge1.Dot(p);
    const Real sign = std::copysign(Real(1), det);
    det = std::fabs(det);
    if (!(det > Real(0))) {
        return false; // zero or not a number
    }

    const Vector3<Real> s = origin - v0;
    const Real u = sign * s.Dot(p);
    if (u < Real(0) || u > det) {
        return false;
    }
    const Vector3<Real> q = s.Cross(edge1);
    const Real v = sign * direction.Dot(q);
    if (v < Real(0) || u + v > det) {
        return false;
    }
    const Real tNumerator = sign * edge2.Dot(q);
    if (forwardOnly && tNumerator < Real(0)) {
        return false;
    }

    // Rounding moves the determinant by a few units of |D| |E1| |E2|, so a hit
    // whose determinant clears ZERO_TOLERANCE times that (the usual case) is
    // neither parallel nor on a degenerate triangle, since |N| <= |E1| |E2| and
    // |N| >= det / |D|. Only grazing hits and slivers need N itself. Squares are
    // compared in double so that float products of four lengths cannot overflow.
    using Wide = std::conditional_t<(sizeof(Real) < sizeof(double)), double, Real>;
    const Wide tolerance2 = Wide(Math<Real>::ZERO_TOLERANCE) * Wide(Math<Real>::ZERO_TOLERANCE);
    const Wide det2 = Wide(det) * Wide(det);
    const Wide direction2 = Wide(direction.SquaredLength());
    const Wide edges2 = Wide(edge1.SquaredLength()) * Wide(edge2.SquaredLength());
    if (!(det2 > tolerance2 * direction2 * edges2)) {
        const Wide normal2 = Wide(edge1.Cross(edge2).SquaredLength());
        if (!(normal2 > tolerance2 * edges2) || !(det2 > tolerance2 * direction2 * normal2)) {
            return false;
        }
    }
    const Real inv = Real(1) / det;
    t = tNumerator * inv;
    b1 = u * inv;
    b2 = v * inv;
    b0 = Real(1) - b1 - b2;
    return true;
}

} // namespace Wm4::Detail
