#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include <vector>

#include "platform/wm4/Wm4GMatrix.h"
#include "platform/wm4/Wm4Matrix2.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector4.h"

namespace Wm4 {

// Eigen decomposition of a real symmetric matrix: Householder reduction to
// tridiagonal form, then the QL algorithm with implicit shifts. Afterwards
// eigenvalue i pairs with column i of GetEigenvectors(); the columns are
// orthonormal. Only the lower triangle of the input is read.
template <class Real>
class WM4_FOUNDATION_API Eigen {
public:
    // An n x n zero matrix to be filled through operator().
    explicit Eigen(int size);
    explicit Eigen(const Matrix2<Real>& m);
    explicit Eigen(const Matrix3<Real>& m);
    explicit Eigen(const GMatrix<Real>& m);

    int GetSize() const { return m_iSize; }
    Real operator()(int row, int col) const { return m_kMat(row, col); }
    Real& operator()(int row, int col) { return m_kMat(row, col); }
    Eigen& operator=(const Matrix2<Real>& m);
    Eigen& operator=(const Matrix3<Real>& m);
    Eigen& operator=(const GMatrix<Real>& m);

    // Decompose in whatever order the iteration leaves the eigenvalues. For sizes 2 and 3
    // the eigenvector matrix is made a rotation (determinant +1).
    void EigenStuff2();
    void EigenStuff3();
    void EigenStuffN();
    void EigenStuff();
    // The same, eigenvalues sorted increasing or decreasing, eigenvectors following.
    void IncrSortEigenStuff2();
    void IncrSortEigenStuff3();
    void IncrSortEigenStuffN();
    void IncrSortEigenStuff();
    void DecrSortEigenStuff2();
    void DecrSortEigenStuff3();
    void DecrSortEigenStuffN();
    void DecrSortEigenStuff();

    // False when the iteration did not converge; the results are then unreliable.
    bool Converged() const { return m_bConverged; }

    Real GetEigenvalue(int i) const { return m_kDiag[i]; }
    const Real* GetEigenvalues() const { return m_kDiag.data(); }
    void GetEigenvector(int i, Vector2<Real>& v) const;
    void GetEigenvector(int i, Vector3<Real>& v) const;
    void GetEigenvector(int i, Vector4<Real>& v) const;
    // Writes GetSize() components.
    void GetEigenvector(int i, Real* v) const;
    Vector3<Real> GetEigenvector3(int i) const;
    // Column i is eigenvector i.
    const GMatrix<Real>& GetEigenvectors() const { return m_kMat; }
    Matrix3<Real> GetEigenvectors3() const;
    Real GetEigenvector(int row, int col) const { return m_kMat(row, col); }

private:
    void Reset(int size);
    void Tridiagonalize();
    void QLAlgorithm();
    void Sort(bool increasing);
    void GuaranteeRotation();

    int m_iSize = 0;
    GMatrix<Real> m_kMat;
    std::vector<Real> m_kDiag;
    std::vector<Real> m_kSubd;
    bool m_bConverged = true;
};

typedef Eigen<float> Eigenf;
typedef Eigen<double> Eigend;

extern template class Eigen<float>;
extern template class Eigen<double>;

} // namespace Wm4
