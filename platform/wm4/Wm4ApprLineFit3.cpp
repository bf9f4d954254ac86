#include "platform/wm4/Wm4ApprLineFit3.h"

#include "platform/wm4/Wm4ApprGaussPointsFit3.h"

namespace Wm4 {

template <class Real>
Line3<Real> OrthogonalLineFit3(int quantity, const Vector3<Real>* points, int stride)
{
    if (quantity <= 0 || points == nullptr) {
        return Line3<Real>();
    }
    // The Gaussian fit sorts its axes by increasing variance: the last one spreads the points most.
    Box3<Real> fit = GaussPointsFit3(quantity, points, stride);
    return Line3<Real>(fit.Center, fit.Axis[2]);
}

template Line3<float> OrthogonalLineFit3(int, const Vector3<float>*, int);
template Line3<double> OrthogonalLineFit3(int, const Vector3<double>*, int);

} // namespace Wm4
