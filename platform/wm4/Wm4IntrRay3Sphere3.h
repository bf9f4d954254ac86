#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Ray3.h"
#include "platform/wm4/Wm4LinearSphere3.h"

namespace Wm4 {

// Ray against sphere (as a ball for Test). Directions need not be unit
// length; parameters are in units of the direction. Find reports where the
// ray crosses the sphere, in increasing parameter order.
template <class Real>
class IntrRay3Sphere3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrRay3Sphere3(const Ray3<Real>& ray, const Sphere3<Real>& sphere) : m_kRay(ray), m_kSphere(sphere) {}

    const Ray3<Real>& GetRay() const { return m_kRay; }
    const Sphere3<Real>& GetSphere() const { return m_kSphere; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override
    {
        return Detail::LinearSphere3Test(m_kRay.Origin, m_kRay.Direction, Real(0), Math<Real>::MAX_REAL, m_kSphere);
    }
    bool Find() override
    {
        m_iQuantity = Detail::LinearSphere3Find(m_kRay.Origin, m_kRay.Direction, Real(0), Math<Real>::MAX_REAL,
                                                m_kSphere, m_afRayT);
        for (int i = 0; i < m_iQuantity; ++i) {
            m_akPoint[i] = m_kRay.Origin + m_kRay.Direction * m_afRayT[i];
        }
        this->m_iIntersectionType =
            m_iQuantity == 2 ? this->IT_SEGMENT : (m_iQuantity == 1 ? this->IT_POINT : this->IT_EMPTY);
        return m_iQuantity > 0;
    }

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }
    Real GetRayT(int i) const { return m_afRayT[i]; }

private:
    Ray3<Real> m_kRay;
    Sphere3<Real> m_kSphere;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
    Real m_afRayT[2] = {Real(0), Real(0)};
};

typedef IntrRay3Sphere3<float> IntrRay3Sphere3f;
typedef IntrRay3Sphere3<double> IntrRay3Sphere3d;

} // namespace Wm4
