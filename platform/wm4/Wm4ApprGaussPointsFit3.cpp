/*
 * Fits a box to strided points in two passes, one for the mean and one for the deviations from it,
 * then reads axes and extents off the eigenvectors and eigenvalues of the covariance.
 */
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
    // Sums, covariance and eigen decomposition in double whatever the point type.
    const Vector3<double> mean = StridedMean(points, stride, quantity);
    double sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    for (int i = 0; i < quantity; ++i) {
        const Vector3<Real>& p = StridedPoint(points, stride, i);
        const double dx = double(p[0]) - mean[0], dy = double(p[1]) - mean[1], dz = double(p[2]) - mean[2];
        sxx += dx * dx;
        sxy += dx * dy;
        sxz += dx * dz;
        syy += dy * dy;
        syz += dy * dz;
        szz += dz * dz;
    }
    // Dividing by the count, not the count less one, lets a single point give a zero matrix and
    // zero extents.
    const double invQuantity = 1.0 / double(quantity);
    Eigen<double> solver(3);
    solver(0, 0) = sxx * invQuantity;
    solver(0, 1) = solver(1, 0) = sxy * invQuantity;
    solver(0, 2) = solver(2, 0) = sxz * invQuantity;
    solver(1, 1) = syy * invQuantity;
    solver(1, 2) = solver(2, 1) = syz * invQuantity;
    solver(2, 2) = szz * invQuantity;
    // OrthogonalLineFit3 relies on this increasing order when it takes Axis[2] as its direction.
    solver.IncrSortEigenStuff3();

    box.Center = Vector3<Real>(Real(mean[0]), Real(mean[1]), Real(mean[2]));
    for (int i = 0; i < 3; ++i) {
        // A variance, not a half-width: points at x = -3 and 3 give 18 / 2 = 9.
        box.Extent[i] = Real(solver.GetEigenvalue(i));
        Vector3<double> axis;
        solver.GetEigenvector(i, axis);
        box.Axis[i] = Vector3<Real>(Real(axis[0]), Real(axis[1]), Real(axis[2]));
    }
    return box;
}

// The template body is visible only here, so another Real type needs its own line.
template Box3<float> GaussPointsFit3(int, const Vector3<float>*, int);
template Box3<double> GaussPointsFit3(int, const Vector3<double>*, int);

} // namespace Wm4
