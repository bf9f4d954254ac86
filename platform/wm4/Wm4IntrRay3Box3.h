#pragma once

#include "platform/wm4/Wm4IntrLine3Box3.h"
#include "platform/wm4/Wm4Ray3.h"

namespace Wm4 {

// Ray against a solid box. Directions need not be unit length. Find reports
// where the ray enters and leaves the box (its origin when it starts inside).
template <class Real>
class IntrRay3Box3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrRay3Box3(const Ray3<Real>& ray, const Box3<Real>& box) : m_kRay(ray), m_kBox(box) {}

    const Ray3<Real>& GetRay() const { return m_kRay; }
    const Box3<Real>& GetBox() const { return m_kBox; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override;
    bool Find() override;

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }

private:
    Ray3<Real> m_kRay;
    Box3<Real> m_kBox;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
};

template <class Real>
bool IntrRay3Box3<Real>::Test()
{
    Vector3<Real> diff = m_kRay.Origin - m_kBox.Center;
    const Real* e = m_kBox.Extent;
    Real AWdU[3];
    for (int i = 0; i < 3; ++i) {
        // Outside a slab and heading away from it (or along it): never in.
        Real WdU = m_kRay.Direction.Dot(m_kBox.Axis[i]);
        Real DdU = diff.Dot(m_kBox.Axis[i]);
        AWdU[i] = Math<Real>::FAbs(WdU);
        if (Math<Real>::FAbs(DdU) > e[i] && DdU * WdU >= Real(0))
            return false;
    }
    Vector3<Real> WxD = m_kRay.Direction.Cross(diff);
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[0])) > e[1] * AWdU[2] + e[2] * AWdU[1])
        return false;
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[1])) > e[0] * AWdU[2] + e[2] * AWdU[0])
        return false;
    if (Math<Real>::FAbs(WxD.Dot(m_kBox.Axis[2])) > e[0] * AWdU[1] + e[1] * AWdU[0])
        return false;
    return true;
}

template <class Real>
bool IntrRay3Box3<Real>::Find()
{
    return IntrLine3Box3<Real>::DoClipping(Real(0), Math<Real>::MAX_REAL, m_kRay.Origin, m_kRay.Direction, m_kBox, true,
                                           m_iQuantity, m_akPoint, this->m_iIntersectionType);
}

typedef IntrRay3Box3<float> IntrRay3Box3f;
typedef IntrRay3Box3<double> IntrRay3Box3d;

} // namespace Wm4
