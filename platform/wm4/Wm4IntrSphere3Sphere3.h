/*
 * Decides whether two balls overlap or touch by comparing squared distances, which needs no square
 * root; it yields only a yes or no and records neither points nor an intersection type.
 */
#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace Wm4 {

// Sphere against sphere (as balls: one inside the other meets it); contact counts.
template <class Real>
class IntrSphere3Sphere3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrSphere3Sphere3(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1)
        : m_kSphere0(sphere0), m_kSphere1(sphere1)
    {}

    const Sphere3<Real>& GetSphere0() const { return m_kSphere0; }
    const Sphere3<Real>& GetSphere1() const { return m_kSphere1; }

    using Intersector<Real, Vector3<Real>>::Test;
    bool Test() override
    {
        Vector3<Real> diff = m_kSphere1.Center - m_kSphere0.Center;
        Real rSum = m_kSphere0.Radius + m_kSphere1.Radius;
        // Radii 1 and 2 with centres 3 apart give 9 <= 9, a contact. Radii must not be negative,
        // because squaring loses the sign of the sum.
        return diff.SquaredLength() <= rSum * rSum;
    }

private:
    Sphere3<Real> m_kSphere0;
    Sphere3<Real> m_kSphere1;
};

typedef IntrSphere3Sphere3<float> IntrSphere3Sphere3f;
typedef IntrSphere3Sphere3<double> IntrSphere3Sphere3d;

} // namespace Wm4
