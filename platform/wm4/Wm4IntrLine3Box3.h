#pragma once

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4BoxClipping.h"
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
    if (AWxDdU[0] > e[1] * AWdU[2] + e[2] * AWdU[1])
        return false;
    AWxDdU[1] = Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[1]));
    if (AWxDdU[1] > e[0] * AWdU[2] + e[2] * AWdU[0])
        return false;
    AWxDdU[2] = Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[2]));
    if (AWxDdU[2] > e[0] * AWdU[1] + e[1] * AWdU[0])
        return false;
    if (m_kLine.Direction == Vector3<Real>::ZERO) {
        // A line of zero direction is its origin.
        for (int i = 0; i < 3; ++i) {
            if (Math<Real>::FAbs(diff.Dot(m_kBox.Axis[i])) > e[i])
                return false;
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
    return BoxClipping::ClipToBox<Real, Vector3<Real>, Box3<Real>, 3>(t0, t1, origin, direction, box, solid, quantity,
                                                                      point, intrType);
}

typedef IntrLine3Box3<float> IntrLine3Box3f;
typedef IntrLine3Box3<double> IntrLine3Box3d;

} // namespace Wm4
