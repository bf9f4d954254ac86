#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Points Origin + t * Direction for every real t. Direction is expected to be unit length.
template <class Real>
class Line3 {
public:
    Line3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::UNIT_X) {}
    Line3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;
};

typedef Line3<float> Line3f;
typedef Line3<double> Line3d;

} // namespace Wm4
