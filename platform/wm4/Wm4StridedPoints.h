#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Point i of an array whose elements lie `stride` bytes apart.
template <class Real>
inline const Vector3<Real>& StridedPoint(const Vector3<Real>* points, int stride, int i)
{
    return *reinterpret_cast<const Vector3<Real>*>(reinterpret_cast<const char*>(points) +
                                                   static_cast<long>(i) * static_cast<long>(stride));
}

// Mean of the points, summed in double relative to the first point: a float
// running sum of coordinates far from the origin loses the mean entirely
// (20,000 points around 3e5 drift by tens of units).
template <class Real>
Vector3<double> StridedMean(const Vector3<Real>* points, int stride, int quantity)
{
    const Vector3<Real>& first = StridedPoint(points, stride, 0);
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i < quantity; ++i) {
        const Vector3<Real>& p = StridedPoint(points, stride, i);
        for (int k = 0; k < 3; ++k)
            sum[k] += double(p[k]) - double(first[k]);
    }
    Vector3<double> mean;
    for (int k = 0; k < 3; ++k)
        mean[k] = double(first[k]) + sum[k] / double(quantity);
    return mean;
}

} // namespace Wm4
