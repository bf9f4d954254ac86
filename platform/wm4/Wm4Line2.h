#pragma once

#include "platform/wm4/Wm4Vector2.h"

namespace Wm4 {

// Points Origin + t * Direction for every real t. Direction is expected to be unit length.
template <class Real>
class Line2 {
public:
    Line2() : Origin(Vector2<Real>::ZERO), Direction(Vector2<Real>::UNIT_X) {}
    Line2(const Vector2<Real>& origin, const Vector2<Real>& direction) : Origin(origin), Direction(direction) {}

    Vector2<Real> Origin;
    Vector2<Real> Direction;
};

typedef Line2<float> Line2f;
typedef Line2<double> Line2d;

} // namespace Wm4
