#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include "platform/wm4/Wm4Box3.h"

namespace Wm4 {

// Gaussian fit: the box centre is the mean of the points, the axes are the
// eigenvectors of their covariance matrix in increasing order of eigenvalue,
// and each extent is the matching eigenvalue (the variance along that axis).
// Points are read every `stride` bytes from `points`. An empty input gives the default box.
template <class Real>
WM4_FOUNDATION_API Box3<Real> GaussPointsFit3(int quantity, const Vector3<Real>* points,
                                              int stride = sizeof(Vector3<Real>));

} // namespace Wm4
