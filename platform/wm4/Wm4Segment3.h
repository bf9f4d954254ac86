#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Points Origin + t * Direction with |t| <= Extent: Origin is the centre of the
// segment, Direction unit length, Extent half the length.
template <class Real>
class Segment3 {
public:
    Segment3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::UNIT_X), Extent(Real(0)) {}
    Segment3(const Vector3<Real>& origin, const Vector3<Real>& direction, Real extent)
        : Origin(origin), Direction(direction), Extent(extent)
    {}
    // From two end points; a zero-length segment keeps Direction UNIT_X.
    Segment3(const Vector3<Real>& end0, const Vector3<Real>& end1)
        : Origin((end0 + end1) * Real(0.5)), Direction(end1 - end0)
    {
        Extent = Real(0.5) * Direction.Normalize();
        if (Extent == Real(0)) {
            Direction = Vector3<Real>::UNIT_X;
        }
    }

    Vector3<Real> GetPosEnd() const { return Origin + Direction * Extent; }
    Vector3<Real> GetNegEnd() const { return Origin - Direction * Extent; }

    Vector3<Real> Origin;
    Vector3<Real> Direction;
    Real Extent;
};

typedef Segment3<float> Segment3f;
typedef Segment3<double> Segment3d;

} // namespace Wm4
