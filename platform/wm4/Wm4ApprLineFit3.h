#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include "platform/wm4/Wm4Line3.h"

namespace Wm4 {

// Least-squares line through the points (orthogonal distances): the origin is their
// mean, the direction the unit eigenvector of the largest covariance eigenvalue.
// Points are read every `stride` bytes. An empty input gives the default line.
template <class Real>
WM4_FOUNDATION_API Line3<Real> OrthogonalLineFit3(int quantity, const Vector3<Real>* points,
                                                  int stride = sizeof(Vector3<Real>));

} // namespace Wm4
