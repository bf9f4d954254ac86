/*
 * Fits spheres around point sets, tests points against a sphere and merges two spheres. Each fit
 * first chooses a centre, then raises the radius to the largest distance found from it. The inside
 * test uses the same distance helper as the fits, so rounding affects both alike. Merging works
 * from centres and radii alone and needs no points.
 */
#include "platform/wm4/Wm4ContSphere3.h"

#include "platform/wm4/Wm4StridedPoints.h"

namespace Wm4 {

namespace {

// The distance exactly as InSphere measures it.
template <class Real>
Real DistanceToCenter(const Vector3<Real>& point, const Sphere3<Real>& sphere)
{
    return (point - sphere.Center).Length();
}

} // namespace

// Needs two passes, as the centre isn't known until the bounds are complete. For points (0, 0, 0)
// and (2, 2, 1) the centre is (1, 1, 0.5) and the radius starts at 1.5.
template <class Real>
Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points, int stride)
{
    if (quantity <= 0 || points == nullptr) {
        return Sphere3<Real>();
    }
    Vector3<Real> min = StridedPoint(points, stride, 0), max = min;
    for (int i = 1; i < quantity; ++i) {
        const Vector3<Real>& p = StridedPoint(points, stride, i);
        for (int j = 0; j < 3; ++j) {
            if (p[j] < min[j])
                min[j] = p[j];
            else if (p[j] > max[j])
                max[j] = p[j];
        }
    }
    Vector3<Real> half = (max - min) * Real(0.5);
    Sphere3<Real> sphere((max + min) * Real(0.5), half.Length());
    // The rounded centre and half diagonal can leave a corner point just
    // outside: grow to the farthest point as InSphere measures it.
    for (int i = 0; i < quantity; ++i) {
        const Real distance = DistanceToCenter(StridedPoint(points, stride, i), sphere);
        if (distance > sphere.Radius)
            sphere.Radius = distance;
    }
    return sphere;
}

template <class Real>
Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points, int stride)
{
    if (quantity <= 0 || points == nullptr) {
        return Sphere3<Real>();
    }
    const Vector3<double> mean = StridedMean(points, stride, quantity);
    // The mean is held in double and narrowed to Real here. Distances are then measured from the
    // narrowed centre, so the radius covers that rounding too.
    const Vector3<Real> center = Vector3<Real>(Real(mean[0]), Real(mean[1]), Real(mean[2]));
    Sphere3<Real> sphere(center, Real(0));
    for (int i = 0; i < quantity; ++i) {
        const Real distance = DistanceToCenter(StridedPoint(points, stride, i), sphere);
        if (distance > sphere.Radius)
            sphere.Radius = distance;
    }
    return sphere;
}

template <class Real>
bool InSphere(const Vector3<Real>& point, const Sphere3<Real>& sphere)
{
    // Compares lengths, not squares: a squared test could round differently from the fits and
    // reject their farthest point.
    return DistanceToCenter(point, sphere) <= sphere.Radius;
}

template <class Real>
Sphere3<Real> MergeSpheres(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1)
{
    Vector3<Real> diff = sphere1.Center - sphere0.Center;
    Real sqrLength = diff.SquaredLength();
    Real radiusDiff = sphere1.Radius - sphere0.Radius;
    // Squaring avoids a root and ignores which sphere is larger. Coincident centres also end here,
    // so the division by length below never sees zero. With equal radii the second sphere is
    // returned.
    if (radiusDiff * radiusDiff >= sqrLength) {
        // One sphere holds the other.
        return radiusDiff >= Real(0) ? sphere1 : sphere0;
    }
    Real length = Math<Real>::Sqrt(sqrLength);
    Sphere3<Real> merged;
    // length > |radiusDiff| >= 0 here, however close the centres: move towards sphere 1 so
    // that the merge holds it too.
    merged.Center = sphere0.Center + diff * ((length + radiusDiff) / (Real(2) * length));
    // The merged diameter spans both far sides. With centres 10 apart and radii 1 and 3, the
    // centre lies 0.6 of the way to sphere 1 and the radius is 7, covering -1 to 13 along the
    // line.
    merged.Radius = Real(0.5) * (length + sphere0.Radius + sphere1.Radius);
    return merged;
}

// Makes the float and double versions available to other source files, which don't see the
// template bodies.
template Sphere3<float> ContSphereOfAABB(int, const Vector3<float>*, int);
template Sphere3<double> ContSphereOfAABB(int, const Vector3<double>*, int);
template Sphere3<float> ContSphereAverage(int, const Vector3<float>*, int);
template Sphere3<double> ContSphereAverage(int, const Vector3<double>*, int);
template bool InSphere(const Vector3<float>&, const Sphere3<float>&);
template bool InSphere(const Vector3<double>&, const Sphere3<double>&);
template Sphere3<float> MergeSpheres(const Sphere3<float>&, const Sphere3<float>&);
template Sphere3<double> MergeSpheres(const Sphere3<double>&, const Sphere3<double>&);

} // namespace Wm4
