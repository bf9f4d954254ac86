/*
 * Computes the eigenvalues and eigenvectors of a real symmetric matrix in place. Loading a matrix
 * goes through Reset, which sizes and clears the storage; a decomposition then runs
 * Tridiagonalize, QLAlgorithm and, depending on the entry point, Sort and GuaranteeRotation. The
 * stages share m_kMat, m_kDiag and m_kSubd: m_kMat starts as the input and ends as the
 * eigenvectors. The input is therefore gone after one decomposition and must be loaded again
 * before the next.
 */
#include "platform/wm4/Wm4Eigen.h"

#include <utility>

namespace Wm4 {

template <class Real>
Eigen<Real>::Eigen(int size)
{
    Reset(size);
}

template <class Real>
Eigen<Real>::Eigen(const Matrix2<Real>& m)
{
    *this = m;
}

template <class Real>
Eigen<Real>::Eigen(const Matrix3<Real>& m)
{
    *this = m;
}

template <class Real>
Eigen<Real>::Eigen(const GMatrix<Real>& m)
{
    *this = m;
}

// A negative size is taken as 0. Clearing the buffers and the flag keeps results of an earlier
// decomposition from surviving a new load.
template <class Real>
void Eigen<Real>::Reset(int size)
{
    m_iSize = size > 0 ? size : 0;
    m_kMat.SetSize(m_iSize, m_iSize);
    m_kDiag.assign(m_iSize, Real(0));
    m_kSubd.assign(m_iSize, Real(0));
    m_bConverged = true;
}

template <class Real>
Eigen<Real>& Eigen<Real>::operator=(const Matrix2<Real>& m)
{
    Reset(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            m_kMat(r, c) = m(r, c);
    return *this;
}

template <class Real>
Eigen<Real>& Eigen<Real>::operator=(const Matrix3<Real>& m)
{
    Reset(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_kMat(r, c) = m(r, c);
    return *this;
}

template <class Real>
Eigen<Real>& Eigen<Real>::operator=(const GMatrix<Real>& m)
{
    // A non-square matrix has no eigen decomposition: keep an empty solver.
    Reset(m.GetRows() == m.GetColumns() ? m.GetRows() : 0);
    for (int r = 0; r < m_iSize; ++r)
        for (int c = 0; c < m_iSize; ++c)
            m_kMat(r, c) = m(r, c);
    return *this;
}

// Householder reduction of the symmetric matrix held in m_kMat. On exit the diagonal
// and subdiagonal (m_kSubd[i] couples i-1 and i) hold the tridiagonal form and m_kMat
// the orthogonal transform.
template <class Real>
void Eigen<Real>::Tridiagonalize()
{
    const int n = m_iSize;
    GMatrix<Real>& a = m_kMat;
    std::vector<Real>& d = m_kDiag;
    std::vector<Real>& e = m_kSubd;
    // Works from the last row up: step i clears row i left of column l with a reflection and
    // leaves the leading i x i block for the next step.
    for (int i = n - 1; i > 0; --i) {
        const int l = i - 1;
        Real h = Real(0);
        if (l > 0) {
            // Dividing the row by the sum of its magnitudes keeps the squares in h from
            // overflowing or underflowing. A sum of zero means there is nothing to eliminate, and
            // h stays 0.
            Real scale = Real(0);
            for (int k = 0; k <= l; ++k)
                scale += Math<Real>::FAbs(a(i, k));
            if (scale == Real(0)) {
                e[i] = a(i, l);
            } else {
                for (int k = 0; k <= l; ++k) {
                    a(i, k) /= scale;
                    h += a(i, k) * a(i, k);
                }
                Real f = a(i, l);
                // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
                // For a row (3, 4), scale is 7, h is 25/49, f is 4/7 and g is -5/7, so e[i]
                // becomes -5.
                Real g = f >= Real(0) ? -Math<Real>::Sqrt(h) : Math<Real>::Sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a(i, l) = f - g;
                f = Real(0);
                for (int j = 0; j <= l; ++j) {
                    // Row i keeps the reflection vector and column i the same vector divided by h;
                    // the accumulation below needs both.
                    a(j, i) = a(i, j) / h;
                    g = Real(0);
                    for (int k = 0; k <= j; ++k)
                        g += a(j, k) * a(i, k);
                    for (int k = j + 1; k <= l; ++k)
                        g += a(k, j) * a(i, k);
                    e[j] = g / h;
                    f += e[j] * a(i, j);
                }
                Real hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = a(i, j);
                    g = e[j] - hh * f;
                    e[j] = g;
                    for (int k = 0; k <= j; ++k)
                        a(j, k) -= f * e[k] + g * a(i, k);
                }
            }
        } else {
            e[i] = a(i, l);
        }
        // Holds h for now, not a diagonal entry: a nonzero value tells the accumulation that row i
        // carries a reflection.
        d[i] = h;
    }
    if (n > 0) {
        d[0] = Real(0);
        e[0] = Real(0);
    }
    // Accumulate the transforms.
    for (int i = 0; i < n; ++i) {
        if (d[i] != Real(0)) {
            for (int j = 0; j < i; ++j) {
                Real g = Real(0);
                for (int k = 0; k < i; ++k)
                    g += a(i, k) * a(k, j);
                for (int k = 0; k < i; ++k)
                    a(k, j) -= g * a(k, i);
            }
        }
        // The diagonal entry must be read before it is overwritten. Row and column i then become
        // those of the identity, ready for the next larger block.
        d[i] = a(i, i);
        a(i, i) = Real(1);
        for (int j = 0; j < i; ++j)
            a(j, i) = a(i, j) = Real(0);
    }
}

// Diagonalizes the tridiagonal form by plane rotations, applying each one to the columns of z too,
// so they end as eigenvectors. For the matrix with rows (2, 1) and (1, 2), one sweep turns the
// diagonal (2, 2) into (1, 3) and e[0] into 0.
template <class Real>
void Eigen<Real>::QLAlgorithm()
{
    const int n = m_iSize;
    const int maxIterations = 64;
    std::vector<Real>& d = m_kDiag;
    std::vector<Real>& e = m_kSubd;
    GMatrix<Real>& z = m_kMat;
    m_bConverged = true;
    if (n == 0)
        return;
    // Shifts the subdiagonal by one place: from here on e[i] couples i and i + 1.
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = Real(0);

    for (int l = 0; l < n; ++l) {
        int iteration = 0;
        int m;
        do {
            // Finds the first negligible coupling from l on, so that l to m form a block of their
            // own. When m equals l, d[l] is finished.
            for (m = l; m < n - 1; ++m) {
                Real dd = Math<Real>::FAbs(d[m]) + Math<Real>::FAbs(d[m + 1]);
                if (Math<Real>::FAbs(e[m]) <= Math<Real>::EPSILON * dd)
                    break;
            }
            if (m == l)
                break;
            // The limit counts sweeps for one l. Giving up clears the flag, but the outer loop
            // still goes on to the next l.
            if (iteration++ == maxIterations) {
                m_bConverged = false;
                break;
            }
            // Forms the implicit shift. e[l] is nonzero here because it failed the test above, and
            // giving r the sign of g keeps the divisor's magnitude at 1 or more.
            Real g = (d[l + 1] - d[l]) / (Real(2) * e[l]);
            Real r = std::hypot(g, Real(1));
            g = d[m] - d[l] + e[l] / (g + (g >= Real(0) ? r : -r));
            Real s = Real(1), c = Real(1), p = Real(0);
            int i;
            bool underflow = false;
            for (i = m - 1; i >= l; --i) {
                Real f = s * e[i];
                Real b = c * e[i];
                r = std::hypot(f, g);
                e[i + 1] = r;
                if (r == Real(0)) {
                    // Split: the subdiagonal entry vanished, restart on the smaller block.
                    d[i + 1] -= p;
                    e[m] = Real(0);
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + Real(2) * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 0; k < n; ++k) {
                    f = z(k, i + 1);
                    z(k, i + 1) = s * z(k, i) + c * f;
                    z(k, i) = c * z(k, i) - s * f;
                }
            }
            // In a do loop, continue jumps to the test m != l, which holds here, so the search for
            // a split runs again.
            if (underflow)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = Real(0);
        } while (m != l);
    }
}

template <class Real>
void Eigen<Real>::Sort(bool increasing)
{
    // Selection sort: n is small, and each swap moves a whole eigenvector column.
    for (int i = 0; i + 1 < m_iSize; ++i) {
        int best = i;
        for (int j = i + 1; j < m_iSize; ++j) {
            if (increasing ? m_kDiag[j] < m_kDiag[best] : m_kDiag[j] > m_kDiag[best])
                best = j;
        }
        if (best != i) {
            std::swap(m_kDiag[i], m_kDiag[best]);
            for (int r = 0; r < m_iSize; ++r)
                std::swap(m_kMat(r, i), m_kMat(r, best));
        }
    }
}

// Negating a column leaves it an eigenvector of the same eigenvalue but flips the determinant's
// sign. Sizes other than 2 and 3 are left alone.
template <class Real>
void Eigen<Real>::GuaranteeRotation()
{
    Real det;
    if (m_iSize == 2) {
        det = m_kMat(0, 0) * m_kMat(1, 1) - m_kMat(0, 1) * m_kMat(1, 0);
    } else if (m_iSize == 3) {
        det = GetEigenvectors3().Determinant();
    } else {
        return;
    }
    if (det < Real(0)) {
        const int last = m_iSize - 1;
        for (int r = 0; r < m_iSize; ++r)
            m_kMat(r, last) = -m_kMat(r, last);
    }
}

template <class Real>
void Eigen<Real>::EigenStuffN()
{
    Tridiagonalize();
    QLAlgorithm();
}

template <class Real>
void Eigen<Real>::EigenStuff2()
{
    EigenStuffN();
    GuaranteeRotation();
}

template <class Real>
void Eigen<Real>::EigenStuff3()
{
    EigenStuffN();
    GuaranteeRotation();
}

template <class Real>
void Eigen<Real>::EigenStuff()
{
    EigenStuffN();
    GuaranteeRotation();
}

template <class Real>
void Eigen<Real>::IncrSortEigenStuff2()
{
    EigenStuffN();
    // Sorting must come first: each column swap flips the determinant's sign and could undo the
    // rotation.
    Sort(true);
    GuaranteeRotation();
}

template <class Real>
void Eigen<Real>::IncrSortEigenStuff3()
{
    // The shared routine works from m_iSize, so it serves size 3 and larger sizes as well.
    IncrSortEigenStuff2();
}

template <class Real>
void Eigen<Real>::IncrSortEigenStuffN()
{
    EigenStuffN();
    Sort(true);
}

template <class Real>
void Eigen<Real>::IncrSortEigenStuff()
{
    IncrSortEigenStuff2();
}

template <class Real>
void Eigen<Real>::DecrSortEigenStuff2()
{
    EigenStuffN();
    Sort(false);
    GuaranteeRotation();
}

template <class Real>
void Eigen<Real>::DecrSortEigenStuff3()
{
    DecrSortEigenStuff2();
}

template <class Real>
void Eigen<Real>::DecrSortEigenStuffN()
{
    // Unlike the other decreasing forms, this one skips GuaranteeRotation, so at sizes 2 and 3 the
    // determinant may be -1.
    EigenStuffN();
    Sort(false);
}

template <class Real>
void Eigen<Real>::DecrSortEigenStuff()
{
    DecrSortEigenStuff2();
}

template <class Real>
void Eigen<Real>::GetEigenvector(int i, Vector2<Real>& v) const
{
    // Components beyond the solver's size stay zero; for a larger solver only the leading rows are
    // copied.
    v = Vector2<Real>::ZERO;
    for (int r = 0; r < 2 && r < m_iSize; ++r)
        v[r] = m_kMat(r, i);
}

template <class Real>
void Eigen<Real>::GetEigenvector(int i, Vector3<Real>& v) const
{
    v = Vector3<Real>::ZERO;
    for (int r = 0; r < 3 && r < m_iSize; ++r)
        v[r] = m_kMat(r, i);
}

template <class Real>
void Eigen<Real>::GetEigenvector(int i, Vector4<Real>& v) const
{
    v = Vector4<Real>::ZERO;
    for (int r = 0; r < 4 && r < m_iSize; ++r)
        v[r] = m_kMat(r, i);
}

template <class Real>
void Eigen<Real>::GetEigenvector(int i, Real* v) const
{
    for (int r = 0; r < m_iSize; ++r)
        v[r] = m_kMat(r, i);
}

template <class Real>
Vector3<Real> Eigen<Real>::GetEigenvector3(int i) const
{
    Vector3<Real> v;
    GetEigenvector(i, v);
    return v;
}

template <class Real>
Matrix3<Real> Eigen<Real>::GetEigenvectors3() const
{
    Matrix3<Real> m;
    for (int r = 0; r < 3 && r < m_iSize; ++r)
        for (int c = 0; c < 3 && c < m_iSize; ++c)
            m(r, c) = m_kMat(r, c);
    return m;
}

// The header declares these two instantiations extern, and the member bodies exist only here, so
// another Real type needs its own line.
template class Eigen<float>;
template class Eigen<double>;

} // namespace Wm4
