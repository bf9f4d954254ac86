/*
 * Answers a ray-plane query by running the line query on the same origin and direction, then
 * dropping hits behind the origin. Test forwards to Find, so both update the stored parameter and
 * type. A miss leaves the parameter unchanged, so read it only after a true answer.
 */
#pragma once

#include "platform/wm4/Wm4IntrLine3Plane3.h"
#include "platform/wm4/Wm4Ray3.h"

namespace Wm4 {

// Ray against plane: the line query, keeping hits at t >= 0. A ray lying in
// the plane meets it at its origin (type IT_RAY, parameter 0).
template <class Real>
class IntrRay3Plane3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrRay3Plane3(const Ray3<Real>& ray, const Plane3<Real>& plane) : m_kRay(ray), m_kPlane(plane) {}

    const Ray3<Real>& GetRay() const { return m_kRay; }
    const Plane3<Real>& GetPlane() const { return m_kPlane; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override { return IntrRay3Plane3::Find(); }
    bool Find() override
    {
        IntrLine3Plane3<Real> intr(Line3<Real>(m_kRay.Origin, m_kRay.Direction), m_kPlane);
        if (intr.Find()) {
            // This case goes first: its parameter of 0 would also pass the check below and be
            // typed IT_POINT.
            if (intr.GetIntersectionType() == this->IT_LINE) {
                m_fRayT = Real(0);
                this->m_iIntersectionType = this->IT_RAY;
                return true;
            }
            // From height 2 above the plane z = 0, direction (0,0,-1) gives t = 2, a hit; (0,0,1)
            // gives t = -2, a miss.
            if (intr.GetLineT() >= Real(0)) {
                m_fRayT = intr.GetLineT();
                this->m_iIntersectionType = this->IT_POINT;
                return true;
            }
        }
        this->m_iIntersectionType = this->IT_EMPTY;
        return false;
    }

    Real GetRayT() const { return m_fRayT; }

private:
    Ray3<Real> m_kRay;
    Plane3<Real> m_kPlane;
    Real m_fRayT = Real(0);
};

typedef IntrRay3Plane3<float> IntrRay3Plane3f;
typedef IntrRay3Plane3<double> IntrRay3Plane3d;

} // namespace Wm4
