#pragma once

#include <concepts>
#include <cstring>

#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

namespace Wm4 {

// 4x4 matrix stored row by row. The renderer applies it to row vectors,
// p' = p * M, so the translation of an affine matrix lives in row 3
// (entries 12, 13, 14). M * v (column vector) is offered as well.
template <class Real>
class Matrix4 {
public:
    // Zero matrix by default, identity with zero == false.
    explicit Matrix4(bool zero = true)
    {
        if (zero)
            MakeZero();
        else
            MakeIdentity();
    }
    Matrix4(const Matrix4&) = default;
    Matrix4& operator=(const Matrix4&) = default;
    Matrix4(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20, Real m21,
            Real m22, Real m23, Real m30, Real m31, Real m32, Real m33)
        : m_afEntry{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {}
    // From sixteen values, row by row when rowMajor, column by column otherwise.
    Matrix4(const Real entry[16], bool rowMajor)
    {
        if (rowMajor) {
            std::memcpy(m_afEntry, entry, sizeof(m_afEntry));
        } else {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    m_afEntry[4 * r + c] = entry[4 * c + r];
        }
    }

    operator const Real*() const { return m_afEntry; }
    operator Real*() { return m_afEntry; }
    // M[row][col].
    template <std::integral I>
    const Real* operator[](I row) const
    {
        return &m_afEntry[4 * row];
    }
    template <std::integral I>
    Real* operator[](I row)
    {
        return &m_afEntry[4 * row];
    }
    Real operator()(int row, int col) const { return m_afEntry[4 * row + col]; }
    Real& operator()(int row, int col) { return m_afEntry[4 * row + col]; }

    void SetRow(int row, const Vector4<Real>& v)
    {
        for (int c = 0; c < 4; ++c)
            m_afEntry[4 * row + c] = v[c];
    }
    Vector4<Real> GetRow(int row) const { return Vector4<Real>(&m_afEntry[4 * row]); }
    void SetColumn(int col, const Vector4<Real>& v)
    {
        for (int r = 0; r < 4; ++r)
            m_afEntry[4 * r + col] = v[r];
    }
    Vector4<Real> GetColumn(int col) const
    {
        return Vector4<Real>(m_afEntry[col], m_afEntry[4 + col], m_afEntry[8 + col], m_afEntry[12 + col]);
    }
    void GetColumnMajor(Real* out) const
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[4 * c + r] = m_afEntry[4 * r + c];
    }

    Matrix4& MakeZero()
    {
        for (Real& e : m_afEntry)
            e = Real(0);
        return *this;
    }
    Matrix4& MakeIdentity()
    {
        MakeZero();
        m_afEntry[0] = m_afEntry[5] = m_afEntry[10] = m_afEntry[15] = Real(1);
        return *this;
    }

    bool operator==(const Matrix4& m) const
    {
        for (int i = 0; i < 16; ++i)
            if (!(m_afEntry[i] == m.m_afEntry[i]))
                return false;
        return true;
    }
    bool operator!=(const Matrix4& m) const { return !(*this == m); }

    Matrix4 operator+(const Matrix4& m) const
    {
        Matrix4 sum;
        for (int i = 0; i < 16; ++i)
            sum.m_afEntry[i] = m_afEntry[i] + m.m_afEntry[i];
        return sum;
    }
    Matrix4 operator-(const Matrix4& m) const
    {
        Matrix4 diff;
        for (int i = 0; i < 16; ++i)
            diff.m_afEntry[i] = m_afEntry[i] - m.m_afEntry[i];
        return diff;
    }
    Matrix4 operator*(const Matrix4& m) const
    {
        Matrix4 prod;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                prod.m_afEntry[4 * r + c] =
                    m_afEntry[4 * r] * m.m_afEntry[c] + m_afEntry[4 * r + 1] * m.m_afEntry[4 + c] +
                    m_afEntry[4 * r + 2] * m.m_afEntry[8 + c] + m_afEntry[4 * r + 3] * m.m_afEntry[12 + c];
        return prod;
    }
    Matrix4 operator*(Real s) const
    {
        Matrix4 prod;
        for (int i = 0; i < 16; ++i)
            prod.m_afEntry[i] = s * m_afEntry[i];
        return prod;
    }
    Matrix4 operator/(Real s) const
    {
        Matrix4 quot;
        for (int i = 0; i < 16; ++i)
            quot.m_afEntry[i] = s != Real(0) ? m_afEntry[i] / s : Math<Real>::MAX_REAL;
        return quot;
    }
    Matrix4 operator-() const { return *this * Real(-1); }
    Matrix4& operator+=(const Matrix4& m) { return *this = *this + m; }
    Matrix4& operator-=(const Matrix4& m) { return *this = *this - m; }
    Matrix4& operator*=(Real s) { return *this = *this * s; }
    Matrix4& operator/=(Real s) { return *this = *this / s; }

    // M * v (column vector).
    Vector4<Real> operator*(const Vector4<Real>& v) const
    {
        Vector4<Real> prod;
        for (int r = 0; r < 4; ++r)
            prod[r] = m_afEntry[4 * r] * v[0] + m_afEntry[4 * r + 1] * v[1] + m_afEntry[4 * r + 2] * v[2] +
                      m_afEntry[4 * r + 3] * v[3];
        return prod;
    }

    Matrix4 Transpose() const
    {
        Matrix4 t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                t.m_afEntry[4 * c + r] = m_afEntry[4 * r + c];
        return t;
    }
    Matrix4 TransposeTimes(const Matrix4& m) const { return Transpose() * m; }
    Matrix4 TimesTranspose(const Matrix4& m) const { return *this * m.Transpose(); }

    // The zero matrix when the determinant is lost in the cancellation of its 24
    // terms, whatever the scale of the entries (see Matrix3::Inverse). The
    // translation of an affine matrix takes no part in its determinant, so it
    // does not make a small linear part look singular either.
    Matrix4 Inverse() const;
    Matrix4 Adjoint() const;
    Real Determinant() const;
    Real QForm(const Vector4<Real>& u, const Vector4<Real>& v) const { return u.Dot(*this * v); }

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;

private:
    // The six 2x2 minors of rows 0-1 (a) and rows 2-3 (b), shared by the adjoint and determinant.
    void Minors(Real a[6], Real b[6]) const
    {
        const Real* m = m_afEntry;
        a[0] = m[0] * m[5] - m[1] * m[4];
        a[1] = m[0] * m[6] - m[2] * m[4];
        a[2] = m[0] * m[7] - m[3] * m[4];
        a[3] = m[1] * m[6] - m[2] * m[5];
        a[4] = m[1] * m[7] - m[3] * m[5];
        a[5] = m[2] * m[7] - m[3] * m[6];
        b[0] = m[8] * m[13] - m[9] * m[12];
        b[1] = m[8] * m[14] - m[10] * m[12];
        b[2] = m[8] * m[15] - m[11] * m[12];
        b[3] = m[9] * m[14] - m[10] * m[13];
        b[4] = m[9] * m[15] - m[11] * m[13];
        b[5] = m[10] * m[15] - m[11] * m[14];
    }
    Matrix4 AdjointFrom(const Real a[6], const Real b[6]) const;

    Real m_afEntry[16];
};

template <class Real>
const Matrix4<Real> Matrix4<Real>::ZERO(Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0),
                                        Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0));
template <class Real>
const Matrix4<Real> Matrix4<Real>::IDENTITY(Real(1), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0), Real(0),
                                            Real(0), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(1));

// v * M (row vector): how the renderer transforms points.
template <class Real>
inline Vector4<Real> operator*(const Vector4<Real>& v, const Matrix4<Real>& m)
{
    Vector4<Real> prod;
    for (int c = 0; c < 4; ++c)
        prod[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
    return prod;
}

template <class Real>
inline Matrix4<Real> operator*(Real s, const Matrix4<Real>& m)
{
    return m * s;
}

template <class Real>
Matrix4<Real> Matrix4<Real>::AdjointFrom(const Real a[6], const Real b[6]) const
{
    const Real* m = m_afEntry;
    Matrix4 adj;
    Real* r = adj.m_afEntry;
    r[0] = m[5] * b[5] - m[6] * b[4] + m[7] * b[3];
    r[4] = -m[4] * b[5] + m[6] * b[2] - m[7] * b[1];
    r[8] = m[4] * b[4] - m[5] * b[2] + m[7] * b[0];
    r[12] = -m[4] * b[3] + m[5] * b[1] - m[6] * b[0];
    r[1] = -m[1] * b[5] + m[2] * b[4] - m[3] * b[3];
    r[5] = m[0] * b[5] - m[2] * b[2] + m[3] * b[1];
    r[9] = -m[0] * b[4] + m[1] * b[2] - m[3] * b[0];
    r[13] = m[0] * b[3] - m[1] * b[1] + m[2] * b[0];
    r[2] = m[13] * a[5] - m[14] * a[4] + m[15] * a[3];
    r[6] = -m[12] * a[5] + m[14] * a[2] - m[15] * a[1];
    r[10] = m[12] * a[4] - m[13] * a[2] + m[15] * a[0];
    r[14] = -m[12] * a[3] + m[13] * a[1] - m[14] * a[0];
    r[3] = -m[9] * a[5] + m[10] * a[4] - m[11] * a[3];
    r[7] = m[8] * a[5] - m[10] * a[2] + m[11] * a[1];
    r[11] = -m[8] * a[4] + m[9] * a[2] - m[11] * a[0];
    r[15] = m[8] * a[3] - m[9] * a[1] + m[10] * a[0];
    return adj;
}

template <class Real>
Matrix4<Real> Matrix4<Real>::Adjoint() const
{
    Real a[6], b[6];
    Minors(a, b);
    return AdjointFrom(a, b);
}

template <class Real>
Real Matrix4<Real>::Determinant() const
{
    Real a[6], b[6];
    Minors(a, b);
    return a[0] * b[5] - a[1] * b[4] + a[2] * b[3] + a[3] * b[2] - a[4] * b[1] + a[5] * b[0];
}

template <class Real>
Matrix4<Real> Matrix4<Real>::Inverse() const
{
    Real a[6], b[6];
    Minors(a, b);
    Real det = a[0] * b[5] - a[1] * b[4] + a[2] * b[3] + a[3] * b[2] - a[4] * b[1] + a[5] * b[0];
    // The same expansion over absolute values sums the absolute values of all the terms.
    const Real* m = m_afEntry;
    auto mag = [](Real x) { return Math<Real>::FAbs(x); };
    auto absMinor = [&](int p, int q, int r, int s) { return mag(m[p] * m[q]) + mag(m[r] * m[s]); };
    const Real absA[6] = {absMinor(0, 5, 1, 4), absMinor(0, 6, 2, 4), absMinor(0, 7, 3, 4),
                          absMinor(1, 6, 2, 5), absMinor(1, 7, 3, 5), absMinor(2, 7, 3, 6)};
    const Real absB[6] = {absMinor(8, 13, 9, 12),  absMinor(8, 14, 10, 12), absMinor(8, 15, 11, 12),
                          absMinor(9, 14, 10, 13), absMinor(9, 15, 11, 13), absMinor(10, 15, 11, 14)};
    Real scale = Real(0);
    for (int i = 0; i < 6; ++i)
        scale += absA[i] * absB[5 - i];
    if (!(mag(det) > Math<Real>::ZERO_TOLERANCE * scale)) {
        return ZERO;
    }
    Matrix4 inv = AdjointFrom(a, b);
    Real invDet = Real(1) / det;
    for (Real& e : inv.m_afEntry)
        e *= invDet;
    return inv;
}

typedef Matrix4<float> Matrix4f;
typedef Matrix4<double> Matrix4d;

} // namespace Wm4
