#pragma once

#include "platform/wm4/Wm4Vector2.h"

namespace Wm4 {

// Oriented rectangle: Center + x[0] * Axis[0] + x[1] * Axis[1] with |x[i]| <= Extent[i].
template <class Real>
class Box2 {
public:
    Box2() : Center(Vector2<Real>::ZERO), Axis{Vector2<Real>::UNIT_X, Vector2<Real>::UNIT_Y}, Extent{Real(0), Real(0)}
    {}
    Box2(const Vector2<Real>& center, const Vector2<Real> axis[2], const Real extent[2])
        : Center(center), Axis{axis[0], axis[1]}, Extent{extent[0], extent[1]}
    {}
    Box2(const Vector2<Real>& center, const Vector2<Real>& axis0, const Vector2<Real>& axis1, Real extent0,
         Real extent1)
        : Center(center), Axis{axis0, axis1}, Extent{extent0, extent1}
    {}

    // Corners counterclockwise for a right-handed pair of axes, starting at (-,-).
    void ComputeVertices(Vector2<Real> vertex[4]) const
    {
        Vector2<Real> e0 = Axis[0] * Extent[0], e1 = Axis[1] * Extent[1];
        vertex[0] = Center - e0 - e1;
        vertex[1] = Center + e0 - e1;
        vertex[2] = Center + e0 + e1;
        vertex[3] = Center - e0 + e1;
    }

    Vector2<Real> Center;
    Vector2<Real> Axis[2];
    Real Extent[2];
};

typedef Box2<float> Box2f;
typedef Box2<double> Box2d;

} // namespace Wm4
