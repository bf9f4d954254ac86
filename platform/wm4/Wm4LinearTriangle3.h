#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4::Detail {

// Where origin + t * direction meets triangle v0 v1 v2, both faces; with
// forwardOnly, hits at t < 0 do not count. Cramer's rule with the signs folded
// so that the determinant D . N is positive: the range checks need no division.
// A direction parallel to the plane (|D . N| <= ZERO_TOLERANCE) or a degenerate
// triangle has no hit.
template <class Real>
bool LinearTriangle3(const Vector3<Real>& origin, const Vector3<Real>& direction, const Vector3<Real>& v0,
                     const Vector3<Real>& v1, const Vector3<Real>& v2, bool forwardOnly, Real& t, Real& b0, Real& b1,
                     Real& b2)
{
    Vector3<Real> diff = origin - v0;
    Vector3<Real> edge1 = v1 - v0;
    Vector3<Real> edge2 = v2 - v0;
    Vector3<Real> normal = edge1.Cross(edge2);

    Real DdN = direction.Dot(normal);
    Real sign;
    if (DdN > Math<Real>::ZERO_TOLERANCE) {
        sign = Real(1);
    } else if (DdN < -Math<Real>::ZERO_TOLERANCE) {
        sign = Real(-1);
        DdN = -DdN;
    } else {
        return false;
    }

    Real DdQxE2 = sign * direction.Dot(diff.Cross(edge2));
    if (DdQxE2 < Real(0)) {
        return false;
    }
    Real DdE1xQ = sign * direction.Dot(edge1.Cross(diff));
    if (DdE1xQ < Real(0) || DdQxE2 + DdE1xQ > DdN) {
        return false;
    }
    Real QdN = -sign * diff.Dot(normal);
    if (forwardOnly && QdN < Real(0)) {
        return false;
    }
    Real inv = Real(1) / DdN;
    t = QdN * inv;
    b1 = DdQxE2 * inv;
    b2 = DdE1xQ * inv;
    b0 = Real(1) - b1 - b2;
    return true;
}

} // namespace Wm4::Detail
