#include "platform/wm4/Wm4ApprGaussPointsFit3.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4StridedPoints.h"

namespace Wm4 {

template <class Real>
Box3<Real> GaussPointsFit3(int quantity, const Vector3<Real>* points, int stride)
{
    Box3<Real> box;
    if (quantity <= 0 || points == nullptr) {
        return box;
    }
    Vector3<Real> mean = Vector3<Real>::ZERO;
    for (int i = 0; i < quantity; ++i)
        mean += StridedPoint(points, stride, i);
    const Real invQuantity = Real(1) / Real(quantity);
    mean *= invQuantity;

    Real sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    for (int i = 0; i < quantity; ++i) {
        Vector3<Real> d = StridedPoint(points, stride, i) - mean;
        sxx += d[0] * d[0];
        sxy += d[0] * d[1];
        sxz += d[0] * d[2];
        syy += d[1] * d[1];
        syz += d[1] * d[2];
        szz += d[2] * d[2];
    }
    Eigen<Real> solver(3);
    solver(0, 0) = sxx * invQuantity;
    solver(0, 1) = solver(1, 0) = sxy * invQuantity;
    solver(0, 2) = solver(2, 0) = sxz * invQuantity;
    solver(1, 1) = syy * invQuantity;
    solver(1, 2) = solver(2, 1) = syz * invQuantity;
    solver(2, 2) = szz * invQuantity;
    solver.IncrSortEigenStuff3();

    box.Center = mean;
    for (int i = 0; i < 3; ++i) {
        box.Extent[i] = solver.GetEigenvalue(i);
        solver.GetEigenvector(i, box.Axis[i]);
    }
    return box;
}

template Box3<float> GaussPointsFit3(int, const Vector3<float>*, int);
template Box3<double> GaussPointsFit3(int, const Vector3<double>*, int);

} // namespace Wm4
