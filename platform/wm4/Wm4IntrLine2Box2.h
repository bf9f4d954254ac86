#pragma once

#include "platform/wm4/Wm4Box2.h"
#include "platform/wm4/Wm4BoxClipping.h"
#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Line2.h"

namespace Wm4 {

// Line against a solid 2D box (axes orthonormal). Directions need not be
// unit length. Find reports where the line enters and leaves the box (one
// point when it only touches a corner).
template <class Real>
class IntrLine2Box2 : public Intersector<Real, Vector2<Real>> {
public:
    IntrLine2Box2(const Line2<Real>& line, const Box2<Real>& box) : m_kLine(line), m_kBox(box) {}

    const Line2<Real>& GetLine() const { return m_kLine; }
    const Box2<Real>& GetBox() const { return m_kBox; }

    using Intersector<Real, Vector2<Real>>::Test;
    using Intersector<Real, Vector2<Real>>::Find;
    bool Test() override
    {
        // The line's normal is the only separating axis.
        Vector2<Real> diff = m_kLine.Origin - m_kBox.Center;
        Real lhs = Math<Real>::FAbs(m_kLine.Direction.DotPerp(diff));
        Real rhs = m_kBox.Extent[0] * Math<Real>::FAbs(m_kLine.Direction.DotPerp(m_kBox.Axis[0])) +
                   m_kBox.Extent[1] * Math<Real>::FAbs(m_kLine.Direction.DotPerp(m_kBox.Axis[1]));
        if (m_kLine.Direction == Vector2<Real>::ZERO) {
            return Math<Real>::FAbs(diff.Dot(m_kBox.Axis[0])) <= m_kBox.Extent[0] &&
                   Math<Real>::FAbs(diff.Dot(m_kBox.Axis[1])) <= m_kBox.Extent[1];
        }
        return lhs <= rhs;
    }
    bool Find() override
    {
        return DoClipping(-Math<Real>::MAX_REAL, Math<Real>::MAX_REAL, m_kLine.Origin, m_kLine.Direction, m_kBox, true,
                          m_iQuantity, m_akPoint, this->m_iIntersectionType);
    }

    int GetQuantity() const { return m_iQuantity; }
    const Vector2<Real>& GetPoint(int i) const { return m_akPoint[i]; }

    // Clips origin + t * direction, t in [t0, t1], to the box (Liang-Barsky);
    // with solid false a piece wholly inside does not count.
    static bool DoClipping(Real t0, Real t1, const Vector2<Real>& origin, const Vector2<Real>& direction,
                           const Box2<Real>& box, bool solid, int& quantity, Vector2<Real> point[2], int& intrType)
    {
        return BoxClipping::ClipToBox<Real, Vector2<Real>, Box2<Real>, 2>(t0, t1, origin, direction, box, solid,
                                                                          quantity, point, intrType);
    }

private:
    Line2<Real> m_kLine;
    Box2<Real> m_kBox;
    int m_iQuantity = 0;
    Vector2<Real> m_akPoint[2];
};

typedef IntrLine2Box2<float> IntrLine2Box2f;
typedef IntrLine2Box2<double> IntrLine2Box2d;

} // namespace Wm4
