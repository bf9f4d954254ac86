#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Oriented box: Center + sum of x[i] * Axis[i] with |x[i]| <= Extent[i].
// The axes are expected to be orthonormal.
template <class Real>
class Box3 {
public:
    Box3()
        : Center(Vector3<Real>::ZERO),
          Axis{Vector3<Real>::UNIT_X, Vector3<Real>::UNIT_Y, Vector3<Real>::UNIT_Z},
          Extent{Real(0), Real(0), Real(0)}
    {}
    Box3(const Vector3<Real>& center, const Vector3<Real> axis[3], const Real extent[3])
        : Center(center), Axis{axis[0], axis[1], axis[2]}, Extent{extent[0], extent[1], extent[2]}
    {}
    Box3(const Vector3<Real>& center, const Vector3<Real>& axis0, const Vector3<Real>& axis1,
         const Vector3<Real>& axis2, Real extent0, Real extent1, Real extent2)
        : Center(center), Axis{axis0, axis1, axis2}, Extent{extent0, extent1, extent2}
    {}

    // Corners in the order of the sign patterns (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same with +z.
    void ComputeVertices(Vector3<Real> vertex[8]) const
    {
        Vector3<Real> e[3] = {Axis[0] * Extent[0], Axis[1] * Extent[1], Axis[2] * Extent[2]};
        vertex[0] = Center - e[0] - e[1] - e[2];
        vertex[1] = Center + e[0] - e[1] - e[2];
        vertex[2] = Center + e[0] + e[1] - e[2];
        vertex[3] = Center - e[0] + e[1] - e[2];
        vertex[4] = Center - e[0] - e[1] + e[2];
        vertex[5] = Center + e[0] - e[1] + e[2];
        vertex[6] = Center + e[0] + e[1] + e[2];
        vertex[7] = Center - e[0] + e[1] + e[2];
    }

    Vector3<Real> Center;
    Vector3<Real> Axis[3];
    Real Extent[3];
};

typedef Box3<float> Box3f;
typedef Box3<double> Box3d;

} // namespace Wm4
