#pragma once

#include "platform/wm4/Wm4ClosestPoints.h"
#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace Wm4 {

// Sphere (as a ball) against a view frustum (orthonormal D, U, R; 0 < DMin
// <= DMax); contact counts. A frustum with DMin <= 0 has no finite shape: the
// test then answers true, so nothing is culled by mistake.
template <class Real>
class IntrSphere3Frustum3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrSphere3Frustum3(const Sphere3<Real>& sphere, const Frustum3<Real>& frustum)
        : m_kSphere(sphere), m_kFrustum(frustum)
    {}

    const Sphere3<Real>& GetSphere() const { return m_kSphere; }
    const Frustum3<Real>& GetFrustum() const { return m_kFrustum; }

    using Intersector<Real, Vector3<Real>>::Test;
    bool Test() override;

private:
    Sphere3<Real> m_kSphere;
    Frustum3<Real> m_kFrustum;
};

// The distance from the centre to the frustum decides: zero inside, else the
// distance to the nearest of its six faces.
template <class Real>
bool IntrSphere3Frustum3<Real>::Test()
{
    const Frustum3<Real>& f = m_kFrustum;
    if (!(f.DMin > Real(0))) {
        return true;
    }
    Vector3<Real> diff = m_kSphere.Center - f.Origin;
    Real d = diff.Dot(f.DVector);
    Real u = diff.Dot(f.UVector);
    Real r = diff.Dot(f.RVector);
    if (d >= f.DMin && d <= f.DMax && Math<Real>::FAbs(u) * f.DMin <= d * f.UBound &&
        Math<Real>::FAbs(r) * f.DMin <= d * f.RBound) {
        return true;
    }

    // Corners: near (-u,-r), (-u,+r), (+u,+r), (+u,-r), then far in the same order.
    Real ratio = f.DMax / f.DMin;
    Vector3<Real> dScaled = f.DVector * f.DMin, uScaled = f.UVector * f.UBound, rScaled = f.RVector * f.RBound;
    Vector3<Real> v[8];
    v[0] = dScaled - uScaled - rScaled;
    v[1] = dScaled - uScaled + rScaled;
    v[2] = dScaled + uScaled + rScaled;
    v[3] = dScaled + uScaled - rScaled;
    for (int i = 0; i < 4; ++i) {
        v[i + 4] = f.Origin + v[i] * ratio;
        v[i] += f.Origin;
    }
    static const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    Real rSqr = m_kSphere.Radius * m_kSphere.Radius;
    for (const auto& face : faces) {
        Real bary[3];
        if (ClosestPoints::PointTriangle(m_kSphere.Center, v[face[0]], v[face[1]], v[face[2]], bary) <= rSqr ||
            ClosestPoints::PointTriangle(m_kSphere.Center, v[face[0]], v[face[2]], v[face[3]], bary) <= rSqr) {
            return true;
        }
    }
    return false;
}

typedef IntrSphere3Frustum3<float> IntrSphere3Frustum3f;
typedef IntrSphere3Frustum3<double> IntrSphere3Frustum3d;

} // namespace Wm4
