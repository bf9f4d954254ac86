#pragma once

#include "platform/wm4/Wm4ClosestPoints.h"

namespace Wm4 {

template <class Real>
class Triangle3 {
public:
    Triangle3() : V{Vector3<Real>::ZERO, Vector3<Real>::ZERO, Vector3<Real>::ZERO} {}
    Triangle3(const Vector3<Real>& v0, const Vector3<Real>& v1, const Vector3<Real>& v2) : V{v0, v1, v2} {}
    explicit Triangle3(const Vector3<Real> v[3]) : V{v[0], v[1], v[2]} {}

    // Euclidean distance from the point to the closest point of the triangle;
    // the kernel of the distance queries (ClosestPoints::PointTriangle), so that
    // both agree on slivers and degenerate triangles.
    Real DistanceTo(const Vector3<Real>& point) const;

    Vector3<Real> V[3];
};

template <class Real>
Real Triangle3<Real>::DistanceTo(const Vector3<Real>& point) const
{
    Real bary[3];
    return Math<Real>::Sqrt(ClosestPoints::PointTriangle(point, V[0], V[1], V[2], bary));
}

typedef Triangle3<float> Triangle3f;
typedef Triangle3<double> Triangle3d;

} // namespace Wm4
