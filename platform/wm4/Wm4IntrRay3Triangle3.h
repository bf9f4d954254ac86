#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4LinearTriangle3.h"
#include "platform/wm4/Wm4Ray3.h"
#include "platform/wm4/Wm4Triangle3.h"

namespace Wm4 {

// Ray against triangle, both faces. After a successful Find, GetRayT is the
// ray parameter of the hit (point = origin + t * direction, direction as
// given) and GetTriB0..2 its weights of V[0], V[1], V[2]. Derived classes may
// replace Find and fill the protected results.
template <class Real>
class IntrRay3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrRay3Triangle3(const Ray3<Real>& ray, const Triangle3<Real>& triangle) : m_kRay(ray), m_kTriangle(triangle) {}

    const Ray3<Real>& GetRay() const { return m_kRay; }
    const Triangle3<Real>& GetTriangle() const { return m_kTriangle; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    // Leaves the results alone, and does not go through a derived Find.
    bool Test() override
    {
        Real t, b0, b1, b2;
        return Detail::LinearTriangle3(m_kRay.Origin, m_kRay.Direction, m_kTriangle.V[0], m_kTriangle.V[1],
                                       m_kTriangle.V[2], true, t, b0, b1, b2);
    }
    bool Find() override
    {
        if (Detail::LinearTriangle3(m_kRay.Origin, m_kRay.Direction, m_kTriangle.V[0], m_kTriangle.V[1],
                                    m_kTriangle.V[2], true, m_fRayT, m_fTriB0, m_fTriB1, m_fTriB2)) {
            this->m_iIntersectionType = this->IT_POINT;
            return true;
        }
        this->m_iIntersectionType = this->IT_EMPTY;
        return false;
    }

    Real GetRayT() const { return m_fRayT; }
    Real GetTriB0() const { return m_fTriB0; }
    Real GetTriB1() const { return m_fTriB1; }
    Real GetTriB2() const { return m_fTriB2; }

protected:
    Ray3<Real> m_kRay;
    Triangle3<Real> m_kTriangle;
    Real m_fRayT = Real(0);
    Real m_fTriB0 = Real(0);
    Real m_fTriB1 = Real(0);
    Real m_fTriB2 = Real(0);
};

typedef IntrRay3Triangle3<float> IntrRay3Triangle3f;
typedef IntrRay3Triangle3<double> IntrRay3Triangle3d;

} // namespace Wm4
