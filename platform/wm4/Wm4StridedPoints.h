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

} // namespace Wm4
