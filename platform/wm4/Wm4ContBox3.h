#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include "platform/wm4/Wm4Box3.h"

namespace Wm4 {

// The fits read `quantity` points starting at `points`, one every `stride` bytes
// (sizeof(Vector3) for a packed array). An empty input gives the default box.
// Every point a box was fitted to tests inside it with InBox and no epsilon:
// the extents absorb the rounding of the centre.

// Smallest box with the world axes containing the points.
template <class Real>
WM4_FOUNDATION_API Box3<Real> ContAlignedBox(int quantity, const Vector3<Real>* points,
                                             int stride = sizeof(Vector3<Real>));

// Box with the axes of the Gaussian fit, shrunk to the points' extent along them.
template <class Real>
WM4_FOUNDATION_API Box3<Real> ContOrientedBox(int quantity, const Vector3<Real>* points,
                                              int stride = sizeof(Vector3<Real>));

// Points on the boundary count as inside. `epsilon` widens the box.
template <class Real>
WM4_FOUNDATION_API bool InBox(const Vector3<Real>& point, const Box3<Real>& box, Real epsilon = Real(0));

// A box containing both: axes averaged through quaternions, extents fitted to the eight
// corners of each. Two boxes with the world axes give the smallest such box around both.
template <class Real>
WM4_FOUNDATION_API Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1);

} // namespace Wm4
