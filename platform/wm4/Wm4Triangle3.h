#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

template <class Real>
class Triangle3 {
public:
    Triangle3() : V{Vector3<Real>::ZERO, Vector3<Real>::ZERO, Vector3<Real>::ZERO} {}
    Triangle3(const Vector3<Real>& v0, const Vector3<Real>& v1, const Vector3<Real>& v2) : V{v0, v1, v2} {}
    explicit Triangle3(const Vector3<Real> v[3]) : V{v[0], v[1], v[2]} {}

    // Euclidean distance from the point to the closest point of the triangle.
    Real DistanceTo(const Vector3<Real>& point) const;

    Vector3<Real> V[3];
};

template <class Real>
Real Triangle3<Real>::DistanceTo(const Vector3<Real>& point) const
{
    // Closest point by the Voronoi regions of the vertices and edges.
    const Vector3<Real> ab = V[1] - V[0], ac = V[2] - V[0], ap = point - V[0];
    Real d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= Real(0) && d2 <= Real(0))
        return ap.Length();

    const Vector3<Real> bp = point - V[1];
    Real d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= Real(0) && d4 <= d3)
        return bp.Length();

    Real vc = d1 * d4 - d3 * d2;
    if (vc <= Real(0) && d1 >= Real(0) && d3 <= Real(0)) {
        Real t = d1 != d3 ? d1 / (d1 - d3) : Real(0);
        return (point - (V[0] + ab * t)).Length();
    }

    const Vector3<Real> cp = point - V[2];
    Real d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= Real(0) && d5 <= d6)
        return cp.Length();

    Real vb = d5 * d2 - d1 * d6;
    if (vb <= Real(0) && d2 >= Real(0) && d6 <= Real(0)) {
        Real t = d2 != d6 ? d2 / (d2 - d6) : Real(0);
        return (point - (V[0] + ac * t)).Length();
    }

    Real va = d3 * d6 - d5 * d4;
    if (va <= Real(0) && (d4 - d3) >= Real(0) && (d5 - d6) >= Real(0)) {
        Real den = (d4 - d3) + (d5 - d6);
        Real t = den != Real(0) ? (d4 - d3) / den : Real(0);
        return (point - (V[1] + (V[2] - V[1]) * t)).Length();
    }

    Real denom = va + vb + vc;
    if (denom == Real(0)) {
        // Degenerate triangle whose regions all failed: fall back to its vertices.
        Real best = ap.Length();
        if (bp.Length() < best)
            best = bp.Length();
        if (cp.Length() < best)
            best = cp.Length();
        return best;
    }
    Real inv = Real(1) / denom;
    Vector3<Real> closest = V[0] + ab * (vb * inv) + ac * (vc * inv);
    return (point - closest).Length();
}

typedef Triangle3<float> Triangle3f;
typedef Triangle3<double> Triangle3d;

} // namespace Wm4
