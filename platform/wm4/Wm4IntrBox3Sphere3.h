/*
 * Tests whether an oriented box and a sphere meet by comparing squared lengths, which needs no
 * square root. Only the untimed Test is overridden; the other forms answer false from the base.
 */
#pragma once

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace Wm4 {

// Oriented box (axes orthonormal) against sphere; contact counts.
template <class Real>
class IntrBox3Sphere3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrBox3Sphere3(const Box3<Real>& box, const Sphere3<Real>& sphere) : m_kBox(box), m_kSphere(sphere) {}

    const Box3<Real>& GetBox() const { return m_kBox; }
    const Sphere3<Real>& GetSphere() const { return m_kSphere; }

    using Intersector<Real, Vector3<Real>>::Test;
    bool Test() override
    {
        // Squared distance from the sphere centre to the box.
        Vector3<Real> diff = m_kSphere.Center - m_kBox.Center;
        Real sqrDistance = Real(0);
        for (int i = 0; i < 3; ++i) {
            // How far the centre lies outside the box along this axis; negative means within it
            // and adds nothing. Offsets (2, 3, 0) with extents of 1 give 1 + 4 = 5, so radius 2
            // misses and 2.5 meets.
            Real excess = Math<Real>::FAbs(diff.Dot(m_kBox.Axis[i])) - m_kBox.Extent[i];
            if (excess > Real(0)) {
                sqrDistance += excess * excess;
            }
        }
        return sqrDistance <= m_kSphere.Radius * m_kSphere.Radius;
    }

private:
    Box3<Real> m_kBox;
    Sphere3<Real> m_kSphere;
};

typedef IntrBox3Sphere3<float> IntrBox3Sphere3f;
typedef IntrBox3Sphere3<double> IntrBox3Sphere3d;

} // namespace Wm4
