/*
 * Provides a dense matrix over one contiguous vector, with arithmetic and inversion. SetSize sets
 * the dimensions and the storage together, which keeps the entry count equal to rows times columns
 * for the indexing and the loops. Arithmetic returns new matrices and signals a size mismatch by
 * an empty result, whereas Inverse reports failure through its return value.
 */
#pragma once

#include <algorithm>
#include <concepts>
#include <utility>
#include <vector>

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

// Dense matrix of any size, stored row by row, zero-initialised.
template <class Real>
class GMatrix {
public:
    GMatrix(int rows = 0, int columns = 0) { SetSize(rows, columns); }
    // Entries row by row.
    GMatrix(int rows, int columns, const Real* entry)
    {
        // entry must supply rows * columns values; nothing is read from it when either size is not
        // positive.
        SetSize(rows, columns);
        for (int i = 0; i < GetQuantity(); ++i)
            m_kEntry[i] = entry[i];
    }
    GMatrix(const GMatrix&) = default;
    GMatrix& operator=(const GMatrix&) = default;
    GMatrix(GMatrix&&) noexcept = default;
    GMatrix& operator=(GMatrix&&) noexcept = default;

    // Negative sizes are taken as 0. The entries become zero.
    void SetSize(int rows, int columns)
    {
        // One size that is not positive empties both, so SetSize(3, 0) gives a 0 x 0 matrix.
        m_iRows = rows > 0 && columns > 0 ? rows : 0;
        m_iCols = rows > 0 && columns > 0 ? columns : 0;
        m_kEntry.assign(static_cast<size_t>(m_iRows) * static_cast<size_t>(m_iCols), Real(0));
    }
    int GetRows() const { return m_iRows; }
    int GetColumns() const { return m_iCols; }
    int GetQuantity() const { return m_iRows * m_iCols; }

    operator const Real*() const { return m_kEntry.data(); }
    operator Real*() { return m_kEntry.data(); }
    // Deducing the index type makes this an exact match. With a fixed int parameter, a ptrdiff_t
    // index would be ambiguous with the built-in subscript reached through the conversion to
    // Real*.
    template <std::integral I>
    const Real* operator[](I row) const
    {
        return &m_kEntry[static_cast<size_t>(row) * m_iCols];
    }
    template <std::integral I>
    Real* operator[](I row)
    {
        return &m_kEntry[static_cast<size_t>(row) * m_iCols];
    }
    // Indices are not checked. With 3 columns, (1, 2) reads entry 1 * 3 + 2 = 5.
    Real operator()(int row, int col) const { return m_kEntry[static_cast<size_t>(row) * m_iCols + col]; }
    Real& operator()(int row, int col) { return m_kEntry[static_cast<size_t>(row) * m_iCols + col]; }

    void SwapRows(int row0, int row1)
    {
        for (int c = 0; c < m_iCols; ++c)
            std::swap((*this)(row0, c), (*this)(row1, c));
    }
    void MakeZero()
    {
        for (Real& e : m_kEntry)
            e = Real(0);
    }
    // Ones on the main diagonal, zeros elsewhere (also for a non-square matrix).
    void MakeIdentity()
    {
        MakeZero();
        for (int i = 0; i < m_iRows && i < m_iCols; ++i)
            (*this)(i, i) = Real(1);
    }

    bool operator==(const GMatrix& m) const
    {
        // Entries are compared exactly, without a tolerance, and a NaN makes a matrix unequal even
        // to itself.
        return m_iRows == m.m_iRows && m_iCols == m.m_iCols && m_kEntry == m.m_kEntry;
    }
    bool operator!=(const GMatrix& m) const { return !(*this == m); }

    // Sums and products of mismatched sizes give an empty matrix.
    GMatrix operator+(const GMatrix& m) const
    {
        if (m_iRows != m.m_iRows || m_iCols != m.m_iCols)
            return GMatrix();
        GMatrix sum(m_iRows, m_iCols);
        for (size_t i = 0; i < m_kEntry.size(); ++i)
            sum.m_kEntry[i] = m_kEntry[i] + m.m_kEntry[i];
        return sum;
    }
    GMatrix operator-(const GMatrix& m) const
    {
        if (m_iRows != m.m_iRows || m_iCols != m.m_iCols)
            return GMatrix();
        GMatrix diff(m_iRows, m_iCols);
        for (size_t i = 0; i < m_kEntry.size(); ++i)
            diff.m_kEntry[i] = m_kEntry[i] - m.m_kEntry[i];
        return diff;
    }
    GMatrix operator*(const GMatrix& m) const
    {
        if (m_iCols != m.m_iRows)
            return GMatrix();
        GMatrix prod(m_iRows, m.m_iCols);
        for (int r = 0; r < m_iRows; ++r)
            for (int c = 0; c < m.m_iCols; ++c) {
                Real sum = Real(0);
                for (int k = 0; k < m_iCols; ++k)
                    sum += (*this)(r, k) * m(k, c);
                prod(r, c) = sum;
            }
        return prod;
    }
    GMatrix operator*(Real s) const
    {
        GMatrix prod = *this;
        for (Real& e : prod.m_kEntry)
            e *= s;
        return prod;
    }
    GMatrix operator-() const { return *this * Real(-1); }

    GMatrix Transpose() const
    {
        GMatrix t(m_iCols, m_iRows);
        for (int r = 0; r < m_iRows; ++r)
            for (int c = 0; c < m_iCols; ++c)
                t(c, r) = (*this)(r, c);
        return t;
    }
    // Needs equal row counts, and TimesTranspose equal column counts; otherwise the product is
    // empty.
    GMatrix TransposeTimes(const GMatrix& m) const { return Transpose() * m; }
    GMatrix TimesTranspose(const GMatrix& m) const { return *this * m.Transpose(); }

    // Gauss-Jordan elimination with full pivoting. False (inverse left empty) for a
    // non-square or empty matrix, or when a pivot vanishes relative to the largest entry.
    bool Inverse(GMatrix& inverse) const;

private:
    int m_iRows = 0;
    int m_iCols = 0;
    std::vector<Real> m_kEntry;
};

template <class Real>
inline GMatrix<Real> operator*(Real s, const GMatrix<Real>& m)
{
    return m * s;
}

template <class Real>
bool GMatrix<Real>::Inverse(GMatrix& inverse) const
{
    // The result is cleared before the source is read, so inverse must be a different object from
    // this matrix.
    inverse = GMatrix();
    if (m_iRows != m_iCols || m_iRows == 0) {
        return false;
    }
    const int n = m_iRows;
    GMatrix a = *this;
    Real largest = Real(0);
    for (Real e : m_kEntry)
        largest = std::max(largest, Math<Real>::FAbs(e));
    // The threshold scales with the entries, so multiplying the whole matrix by a constant does
    // not change what counts as singular.
    const Real tiny = largest * Real(n) * Math<Real>::EPSILON;

    std::vector<int> colIndex(n), rowIndex(n);
    // One flag per index covers both row and column, because the pivot row is swapped into the row
    // numbered like its column.
    std::vector<bool> pivoted(n, false);
    for (int step = 0; step < n; ++step) {
        Real maxValue = Real(0);
        int row = 0, col = 0;
        for (int r = 0; r < n; ++r) {
            if (pivoted[r])
                continue;
            for (int c = 0; c < n; ++c) {
                if (pivoted[c])
                    continue;
                Real value = Math<Real>::FAbs(a(r, c));
                if (value > maxValue) {
                    maxValue = value;
                    row = r;
                    col = c;
                }
            }
        }
        // An all-zero matrix fails here, as 0 > 0 is false. So does one with an infinite entry,
        // since tiny is then infinite too.
        if (!(maxValue > tiny)) {
            return false;
        }
        pivoted[col] = true;
        // Bring the pivot onto the diagonal; the column order is undone at the end.
        if (row != col)
            a.SwapRows(row, col);
        rowIndex[step] = row;
        colIndex[step] = col;

        Real invPivot = Real(1) / a(col, col);
        // The inverse is built in the same storage: the pivot's place takes the 1 of the identity
        // before the row is scaled, and the 0 below does the same for the other rows.
        a(col, col) = Real(1);
        for (int c = 0; c < n; ++c)
            a(col, c) *= invPivot;
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            Real factor = a(r, col);
            a(r, col) = Real(0);
            for (int c = 0; c < n; ++c)
                a(r, c) -= a(col, c) * factor;
        }
    }
    // Row swaps of the source become column swaps of the inverse, undone last to first. For rows
    // (0, 2) and (4, 0), step 0 picks the 4 and swaps the rows, elimination leaves (0.25, 0) and
    // (0, 0.5), and swapping the columns gives (0, 0.25) and (0.5, 0).
    for (int step = n - 1; step >= 0; --step) {
        if (rowIndex[step] != colIndex[step]) {
            for (int r = 0; r < n; ++r)
                std::swap(a(r, rowIndex[step]), a(r, colIndex[step]));
        }
    }
    inverse = std::move(a);
    return true;
}

typedef GMatrix<float> GMatrixf;
typedef GMatrix<double> GMatrixd;

} // namespace Wm4
