#pragma once

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Line3.h"

namespace Wm4 {

// Line against a solid box. Directions need not be unit length; parameters
// are in units of the direction. The box axes must be orthonormal.
// Find reports the points where the line enters and leaves the box (one point
// when it only grazes an edge or corner).
template <class Real>
class IntrLine3Box3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrLine3Box3(const Line3<Real>& line, const Box3<Real>& box) : m_kLine(line), m_kBox(box) {}

    const Line3<Real>& GetLine() const { return m_kLine; }
    const Box3<Real>& GetBox() const { return m_kBox; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override;
    bool Find() override;

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }

    // Clips origin + t * direction, t in [t0, t1], to the box (Liang-Barsky).
    // With solid false, a piece wholly inside the box does not count: the box
    // is hollow. Answers whether anything is left; quantity, points (the ends
    // of the piece) and intrType describe it.
    static bool DoClipping(Real t0, Real t1, const Vector3<Real>& origin, const Vector3<Real>& direction,
                           const Box3<Real>& box, bool solid, int& quantity, Vector3<Real> point[2], int& intrType);

private:
    static bool Clip(Real denom, Real numer, Real& t0, Real& t1);

    Line3<Real> m_kLine;
    Box3<Real> m_kBox;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
};

// Separating axes: the line misses the box exactly when some axis
// A[i] x D separates them.
template <class Real>
bool IntrLine3Box3<Real>::Test()
{
    Vector3<Real> diff = m_kLine.Origin - m_kBox.Center;
    Vector3<Real> WxD = m_kLine.Direction.Cross(diff);
    const Real* e = m_kBox.Extent;
    Real AWdU[3], AWxDdU[3];
    for (int i = 0; i < 3; ++i) {
        AWdU[i] = Math<Real>::FAbs(m_kLine.Direction.Dot(m_kBox.Axis[i]));
    }
    AWxDdU[0] = Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[0]));
    if (AWxDdU[0] > e[1] * AWdU[2] + e[2] * AWdU[1]) return false;
    AWxDdU[1] = Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[1]));
    if (AWxDdU[1] > e[0] * AWdU[2] + e[2] * AWdU[0]) return false;
    AWxDdU[2] = Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[2]));
    if (AWxDdU[2] > e[0] * AWdU[1] + e[1] * AWdU[0]) return false;
    if (m_kLine.Direction == Vector3<Real>::ZERO) {
        // A line of zero direction is its origin.
        for (int i = 0; i < 3; ++i) {
            if (Math<Real>::FAbs(diff.Dot(m_kBox.Axis[i])) > e[i]) return false;
        }
    }
    return true;
}

template <class Real>
bool IntrLine3Box3<Real>::Find()
{
    return DoClipping(-Math<Real>::MAX_REAL, Math<Real>::MAX_REAL, m_kLine.Origin, m_kLine.Direction, m_kBox, true,
                      m_iQuantity, m_akPoint, this->m_iIntersectionType);
}

template <class Real>
bool IntrLine3Box3<Real>::DoClipping(Real t0, Real t1, const Vector3<Real>& origin, const Vector3<Real>& direction,
                                     const Box3<Real>& box, bool solid, int& quantity, Vector3<Real> point[2],
                                     int& intrType)
{
    // The linear component in box coordinates.
    Vector3<Real> diff = origin - box.Center;
    Vector3<Real> BOrigin(diff.Dot(box.Axis[0]), diff.Dot(box.Axis[1]), diff.Dot(box.Axis[2]));
    Vector3<Real> BDirection(direction.Dot(box.Axis[0]), direction.Dot(box.Axis[1]), direction.Dot(box.Axis[2]));

    Real saveT0 = t0, saveT1 = t1;
    bool notAllClipped = Clip(+BDirection.X(), -BOrigin.X() - box.Extent[0], t0, t1) &&
                         Clip(-BDirection.X(), +BOrigin.X() - box.Extent[0], t0, t1) &&
                         Clip(+BDirection.Y(), -BOrigin.Y() - box.Extent[1], t0, t1) &&
                         Clip(-BDirection.Y(), +BOrigin.Y() - box.Extent[1], t0, t1) &&
                         Clip(+BDirection.Z(), -BOrigin.Z() - box.Extent[2], t0, t1) &&
                         Clip(-BDirection.Z(), +BOrigin.Z() - box.Extent[2], t0, t1);

    if (notAllClipped && (solid || t0 != saveT0 || t1 != saveT1)) {
        if (t1 > t0) {
            intrType = Intersector<Real, Vector3<Real>>::IT_SEGMENT;
            quantity = 2;
            point[0] = origin + direction * t0;
            point[1] = origin + direction * t1;
        } else {
            intrType = Intersector<Real, Vector3<Real>>::IT_POINT;
            quantity = 1;
            point[0] = origin + direction * t0;
        }
    } else {
        intrType = Intersector<Real, Vector3<Real>>::IT_EMPTY;
        quantity = 0;
    }
    return intrType != Intersector<Real, Vector3<Real>>::IT_EMPTY;
}

// One slab side: keeps the part of [t0, t1] where denom * t >= numer.
template <class Real>
bool IntrLine3Box3<Real>::Clip(Real denom, Real numer, Real& t0, Real& t1)
{
    if (denom > Real(0)) {
        if (numer > denom * t1) return false;
        if (numer > denom * t0) t0 = numer / denom;
        return true;
    }
    if (denom < Real(0)) {
        if (numer > denom * t0) return false;
        if (numer > denom * t1) t1 = numer / denom;
        return true;
    }
    return numer <= Real(0);
}

typedef IntrLine3Box3<float> IntrLine3Box3f;
typedef IntrLine3Box3<double> IntrLine3Box3d;

} // namespace Wm4
