#pragma once

#include "platform/wm4/Wm4Intersector.h"

namespace Wm4 {

// Liang-Barsky clipping of a linear component against an oriented box, shared
// by the 2D and 3D line/ray/segment box queries.
namespace BoxClipping {

// One slab side: keeps the part of [t0, t1] where denom * t >= numer.
template <class Real>
bool Clip(Real denom, Real numer, Real& t0, Real& t1)
{
    if (denom > Real(0)) {
        if (numer > denom * t1)
            return false;
        if (numer > denom * t0)
            t0 = numer / denom;
        return true;
    }
    if (denom < Real(0)) {
        if (numer > denom * t0)
            return false;
        if (numer > denom * t1)
            t1 = numer / denom;
        return true;
    }
    return numer <= Real(0);
}

// Clips origin + t * direction, t in [t0, t1], to the box (axes orthonormal).
// With solid false, a piece wholly inside the box does not count: the box is
// hollow. Answers whether anything is left; quantity, points (the ends of the
// piece) and intrType describe it.
template <class Real, class TVector, class TBox, int Dimension>
bool ClipToBox(Real t0, Real t1, const TVector& origin, const TVector& direction, const TBox& box, bool solid,
               int& quantity, TVector point[2], int& intrType)
{
    using Query = Intersector<Real, TVector>;

    // The linear component in box coordinates.
    const TVector diff = origin - box.Center;
    Real boxOrigin[Dimension];
    Real boxDirection[Dimension];
    for (int i = 0; i < Dimension; ++i) {
        boxOrigin[i] = diff.Dot(box.Axis[i]);
        boxDirection[i] = direction.Dot(box.Axis[i]);
    }

    const Real saveT0 = t0, saveT1 = t1;
    bool notAllClipped = true;
    for (int i = 0; i < Dimension && notAllClipped; ++i) {
        notAllClipped = Clip(+boxDirection[i], -boxOrigin[i] - box.Extent[i], t0, t1) &&
                        Clip(-boxDirection[i], +boxOrigin[i] - box.Extent[i], t0, t1);
    }

    if (notAllClipped && (solid || t0 != saveT0 || t1 != saveT1)) {
        if (t1 > t0) {
            intrType = Query::IT_SEGMENT;
            quantity = 2;
            point[0] = origin + direction * t0;
            point[1] = origin + direction * t1;
        } else {
            intrType = Query::IT_POINT;
            quantity = 1;
            point[0] = origin + direction * t0;
        }
    } else {
        intrType = Query::IT_EMPTY;
        quantity = 0;
    }
    return intrType != Query::IT_EMPTY;
}

} // namespace BoxClipping
} // namespace Wm4
