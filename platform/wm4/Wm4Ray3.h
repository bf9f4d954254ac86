#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Points Origin + t * Direction for t >= 0. Direction is expected to be unit length.
template <class Real>
class Ray3 {
public:
    Ray3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::UNIT_X) {}
    Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;
};

typedef Ray3<float> Ray3f;
typedef Ray3<double> Ray3d;

} // namespace Wm4
