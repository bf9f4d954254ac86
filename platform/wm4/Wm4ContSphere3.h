#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace Wm4 {

// The fits read `quantity` points starting at `points`, one every `stride` bytes
// (sizeof(Vector3) for a packed array). An empty input gives the default sphere.
// Every point a sphere was fitted to tests inside it with InSphere.

// Centre of the axis-aligned bounds, radius half their diagonal (or the
// distance to the farthest point, when rounding puts that beyond).
template <class Real>
WM4_FOUNDATION_API Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points,
                                                  int stride = sizeof(Vector3<Real>));

// Centre the mean of the points, radius the largest distance to it.
template <class Real>
WM4_FOUNDATION_API Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points,
                                                   int stride = sizeof(Vector3<Real>));

// Points on the sphere count as inside.
template <class Real>
WM4_FOUNDATION_API bool InSphere(const Vector3<Real>& point, const Sphere3<Real>& sphere);

// Smallest sphere containing both spheres.
template <class Real>
WM4_FOUNDATION_API Sphere3<Real> MergeSpheres(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1);

} // namespace Wm4
