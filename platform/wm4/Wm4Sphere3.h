/*
 * Holds a ball as centre plus radius; the default is a point at the origin, and radii are stored
 * unchecked.
 */
#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

template <class Real>
class Sphere3 {
public:
    Sphere3() : Center(Vector3<Real>::ZERO), Radius(Real(0)) {}
    Sphere3(const Vector3<Real>& center, Real radius) : Center(center), Radius(radius) {}

    Vector3<Real> Center;
    Real Radius;
};

typedef Sphere3<float> Sphere3f;
typedef Sphere3<double> Sphere3d;

} // namespace Wm4
