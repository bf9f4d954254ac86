#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4LinearSphere3.h"

namespace Wm4 {

// Segment (Origin + s * Direction, |s| <= Extent) against sphere (as a ball
// for Test). Directions need not be unit length; parameters are in units of
// the direction. Find reports where the segment crosses the sphere, in increasing parameter order.
template <class Real>
class IntrSegment3Sphere3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrSegment3Sphere3(const Segment3<Real>& segment, const Sphere3<Real>& sphere)
        : m_kSegment(segment), m_kSphere(sphere)
    {}

    const Segment3<Real>& GetSegment() const { return m_kSegment; }
    const Sphere3<Real>& GetSphere() const { return m_kSphere; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override
    {
        return Detail::LinearSphere3Test(m_kSegment.Origin, m_kSegment.Direction, -m_kSegment.Extent, m_kSegment.Extent,
                                         m_kSphere);
    }
    bool Find() override
    {
        m_iQuantity = Detail::LinearSphere3Find(m_kSegment.Origin, m_kSegment.Direction, -m_kSegment.Extent,
                                                m_kSegment.Extent, m_kSphere, m_afSegmentT);
        for (int i = 0; i < m_iQuantity; ++i) {
            m_akPoint[i] = m_kSegment.Origin + m_kSegment.Direction * m_afSegmentT[i];
        }
        this->m_iIntersectionType =
            m_iQuantity == 2 ? this->IT_SEGMENT : (m_iQuantity == 1 ? this->IT_POINT : this->IT_EMPTY);
        return m_iQuantity > 0;
    }

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }
    Real GetSegmentT(int i) const { return m_afSegmentT[i]; }

private:
    Segment3<Real> m_kSegment;
    Sphere3<Real> m_kSphere;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
    Real m_afSegmentT[2] = {Real(0), Real(0)};
};

typedef IntrSegment3Sphere3<float> IntrSegment3Sphere3f;
typedef IntrSegment3Sphere3<double> IntrSegment3Sphere3d;

} // namespace Wm4
