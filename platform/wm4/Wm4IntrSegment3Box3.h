#pragma once

#include "platform/wm4/Wm4IntrLine3Box3.h"
#include "platform/wm4/Wm4Segment3.h"

namespace Wm4 {

// Segment (Origin + s * Direction, |s| <= Extent; the direction need not be
// unit length) against a box. With solid set the box is a volume, so a
// segment wholly inside meets it; otherwise the box is hollow and such a
// segment does not.
template <class Real>
class IntrSegment3Box3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrSegment3Box3(const Segment3<Real>& segment, const Box3<Real>& box, bool solid)
        : m_kSegment(segment), m_kBox(box), m_bSolid(solid)
    {}

    const Segment3<Real>& GetSegment() const { return m_kSegment; }
    const Box3<Real>& GetBox() const { return m_kBox; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override;
    bool Find() override;

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }

private:
    Segment3<Real> m_kSegment;
    Box3<Real> m_kBox;
    bool m_bSolid;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
};

template <class Real>
bool IntrSegment3Box3<Real>::Test()
{
    if (!m_bSolid) {
        // A hollow box: the clipped piece must reach the surface.
        int quantity;
        Vector3<Real> point[2];
        int type;
        return IntrLine3Box3<Real>::DoClipping(-m_kSegment.Extent, m_kSegment.Extent, m_kSegment.Origin,
                                               m_kSegment.Direction, m_kBox, false, quantity, point, type);
    }

    Vector3<Real> diff = m_kSegment.Origin - m_kBox.Center;
    const Real* e = m_kBox.Extent;
    Real AWdU[3];
    for (int i = 0; i < 3; ++i) {
        AWdU[i] = Math<Real>::FAbs(m_kSegment.Direction.Dot(m_kBox.Axis[i]));
        Real ADdU = Math<Real>::FAbs(diff.Dot(m_kBox.Axis[i]));
        if (ADdU > e[i] + m_kSegment.Extent * AWdU[i])
            return false;
    }
    Vector3<Real> WxD = m_kSegment.Direction.Cross(diff);
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[0])) > e[1] * AWdU[2] + e[2] * AWdU[1])
        return false;
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[1])) > e[0] * AWdU[2] + e[2] * AWdU[0])
        return false;
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[2])) > e[0] * AWdU[1] + e[1] * AWdU[0])
        return false;
    return true;
}

template <class Real>
bool IntrSegment3Box3<Real>::Find()
{
    return IntrLine3Box3<Real>::DoClipping(-m_kSegment.Extent, m_kSegment.Extent, m_kSegment.Origin,
                                           m_kSegment.Direction, m_kBox, m_bSolid, m_iQuantity, m_akPoint,
                                           this->m_iIntersectionType);
}

typedef IntrSegment3Box3<float> IntrSegment3Box3f;
typedef IntrSegment3Box3<double> IntrSegment3Box3d;

} // namespace Wm4
