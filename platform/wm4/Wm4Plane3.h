#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// The plane Dot(Normal, X) = Constant. Normal is expected to be unit length.
template <class Real>
class Plane3 {
public:
    Plane3() : Normal(Vector3<Real>::UNIT_Z), Constant(Real(0)) {}
    Plane3(const Vector3<Real>& normal, Real constant) : Normal(normal), Constant(constant) {}
    Plane3(const Vector3<Real>& normal, const Vector3<Real>& point) : Normal(normal), Constant(normal.Dot(point)) {}
    // Through three points; the normal is (p1 - p0) x (p2 - p0) normalised (zero for collinear points).
    Plane3(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& p2)
    {
        Normal = (p1 - p0).UnitCross(p2 - p0);
        Constant = Normal.Dot(p0);
    }

    // Signed distance, positive on the side the normal points to.
    Real DistanceTo(const Vector3<Real>& point) const { return Normal.Dot(point) - Constant; }
    // +1 on the positive side, -1 on the negative side, 0 on the plane.
    int WhichSide(const Vector3<Real>& point) const
    {
        Real distance = DistanceTo(point);
        return distance < Real(0) ? -1 : (distance > Real(0) ? 1 : 0);
    }

    bool operator==(const Plane3& p) const { return Normal == p.Normal && Constant == p.Constant; }
    bool operator!=(const Plane3& p) const { return !(*this == p); }

    Vector3<Real> Normal;
    Real Constant;
};

typedef Plane3<float> Plane3f;
typedef Plane3<double> Plane3d;

} // namespace Wm4
