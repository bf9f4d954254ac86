#pragma once

#include "platform/wm4/Wm4Sphere3.h"

namespace Wm4::Detail {

// Whether origin + t * direction, t in [tmin, tmax], comes within the sphere:
// the point of the range nearest the centre decides.
template <class Real>
bool LinearSphere3Test(const Vector3<Real>& origin, const Vector3<Real>& direction, Real tmin, Real tmax,
                       const Sphere3<Real>& sphere)
{
    Vector3<Real> diff = origin - sphere.Center;
    Real a2 = direction.SquaredLength();
    Real t = Real(0);
    if (a2 > Real(0)) {
        t = -direction.Dot(diff) / a2;
    }
    if (t < tmin)
        t = tmin;
    if (t > tmax)
        t = tmax;
    return (diff + direction * t).SquaredLength() <= sphere.Radius * sphere.Radius;
}

// Parameters where origin + t * direction crosses the sphere, t in [tmin, tmax],
// increasing; answers their number (0 to 2). A direction of zero length has
// none.
template <class Real>
int LinearSphere3Find(const Vector3<Real>& origin, const Vector3<Real>& direction, Real tmin, Real tmax,
                      const Sphere3<Real>& sphere, Real t[2])
{
    Vector3<Real> diff = origin - sphere.Center;
    Real a0 = diff.SquaredLength() - sphere.Radius * sphere.Radius;
    Real a1 = direction.Dot(diff);
    Real a2 = direction.SquaredLength();
    if (a2 == Real(0)) {
        return 0;
    }
    Real discr = a1 * a1 - a0 * a2;
    Real root[2];
    int count;
    if (discr < Real(0)) {
        return 0;
    } else if (discr > Real(0)) {
        Real s = Math<Real>::Sqrt(discr);
        root[0] = (-a1 - s) / a2;
        root[1] = (-a1 + s) / a2;
        count = 2;
    } else {
        root[0] = -a1 / a2;
        count = 1;
    }
    int quantity = 0;
    for (int i = 0; i < count; ++i) {
        if (root[i] >= tmin && root[i] <= tmax) {
            t[quantity++] = root[i];
        }
    }
    return quantity;
}

} // namespace Wm4::Detail
