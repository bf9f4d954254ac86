/*
 * Holds a 2x2 matrix as four reals and provides the arithmetic for turning, scaling and mapping 2D
 * vectors. The constructors and the Make and From functions fill one array, which the operators
 * read directly or through the row pointers that operator[] hands out. Sums, products, transposes
 * and inverses come back as new matrices, so an operand may also be the target of the assignment.
 * Inverse combines Determinant and Adjoint and answers the shared ZERO constant when it has no
 * usable result. A vector on the right of a product counts as a column, one on the left as a row.
 */
#pragma once

#include <concepts>

#include "platform/wm4/Wm4Vector2.h"

namespace Wm4 {

// 2x2 matrix stored row by row, applied to column vectors. A rotation matrix
// made from an angle turns counterclockwise: [cos -sin; sin cos].
template <class Real>
class Matrix2 {
public:
    // The default is the zero matrix, not the identity. The argument type matters: a bool selects
    // this constructor, a Real the rotation by an angle.
    explicit Matrix2(bool zero = true)
    {
        if (zero)
            MakeZero();
        else
            MakeIdentity();
    }
    Matrix2(const Matrix2&) = default;
    Matrix2& operator=(const Matrix2&) = default;
    Matrix2(Real m00, Real m01, Real m10, Real m11) : m_afEntry{m00, m01, m10, m11} {}
    Matrix2(const Real entry[4], bool rowMajor)
    {
        m_afEntry[0] = entry[0];
        // Changing between row and column order swaps just the two off-diagonal entries: 1, 2, 3,
        // 4 in column order becomes the rows (1, 3) and (2, 4).
        m_afEntry[1] = rowMajor ? entry[1] : entry[2];
        m_afEntry[2] = rowMajor ? entry[2] : entry[1];
        m_afEntry[3] = entry[3];
    }
    // The two vectors become the columns (columns == true) or the rows.
    Matrix2(const Vector2<Real>& u, const Vector2<Real>& v, bool columns)
    {
        if (columns)
            *this = Matrix2(u[0], v[0], u[1], v[1]);
        else
            *this = Matrix2(u[0], u[1], v[0], v[1]);
    }
    Matrix2(Real d0, Real d1) : m_afEntry{d0, Real(0), Real(0), d1} {}
    explicit Matrix2(Real angle) { FromAngle(angle); }
    // Tensor product u * v^T. The missing bool is all that separates this call from the one that
    // places u and v as columns or rows.
    Matrix2(const Vector2<Real>& u, const Vector2<Real>& v)
        : m_afEntry{u[0] * v[0], u[0] * v[1], u[1] * v[0], u[1] * v[1]}
    {}

    operator const Real*() const { return m_afEntry; }
    operator Real*() { return m_afEntry; }
    // A template so that an index of any integer type matches exactly; otherwise M[i] could
    // compete with built-in indexing on the pointer conversions above. The row is not range
    // checked.
    template <std::integral I>
    const Real* operator[](I row) const
    {
        return &m_afEntry[2 * row];
    }
    template <std::integral I>
    Real* operator[](I row)
    {
        return &m_afEntry[2 * row];
    }
    Real operator()(int row, int col) const { return m_afEntry[2 * row + col]; }
    Real& operator()(int row, int col) { return m_afEntry[2 * row + col]; }
    Vector2<Real> GetRow(int row) const { return Vector2<Real>(m_afEntry[2 * row], m_afEntry[2 * row + 1]); }
    Vector2<Real> GetColumn(int col) const { return Vector2<Real>(m_afEntry[col], m_afEntry[2 + col]); }

    Matrix2& MakeZero()
    {
        m_afEntry[0] = m_afEntry[1] = m_afEntry[2] = m_afEntry[3] = Real(0);
        return *this;
    }
    Matrix2& MakeIdentity()
    {
        m_afEntry[0] = m_afEntry[3] = Real(1);
        m_afEntry[1] = m_afEntry[2] = Real(0);
        return *this;
    }
    Matrix2& FromAngle(Real angle)
    {
        Real cs = Math<Real>::Cos(angle), sn = Math<Real>::Sin(angle);
        m_afEntry[0] = cs;
        m_afEntry[1] = -sn;
        m_afEntry[2] = sn;
        m_afEntry[3] = cs;
        return *this;
    }
    // Reads the first column (cos, sin), so the result is in radians within [-PI, PI]. A uniform
    // positive scale cancels out in the quotient.
    Real ToAngle() const { return Math<Real>::ATan2(m_afEntry[2], m_afEntry[0]); }

    bool operator==(const Matrix2& m) const
    {
        return m_afEntry[0] == m.m_afEntry[0] && m_afEntry[1] == m.m_afEntry[1] && m_afEntry[2] == m.m_afEntry[2] &&
               m_afEntry[3] == m.m_afEntry[3];
    }
    bool operator!=(const Matrix2& m) const { return !(*this == m); }

    Matrix2 operator+(const Matrix2& m) const
    {
        return Matrix2(m_afEntry[0] + m[0][0], m_afEntry[1] + m[0][1], m_afEntry[2] + m[1][0], m_afEntry[3] + m[1][1]);
    }
    Matrix2 operator-(const Matrix2& m) const
    {
        return Matrix2(m_afEntry[0] - m[0][0], m_afEntry[1] - m[0][1], m_afEntry[2] - m[1][0], m_afEntry[3] - m[1][1]);
    }
    // On a column vector the product applies m first, then this matrix.
    Matrix2 operator*(const Matrix2& m) const
    {
        return Matrix2(m_afEntry[0] * m[0][0] + m_afEntry[1] * m[1][0], m_afEntry[0] * m[0][1] + m_afEntry[1] * m[1][1],
                       m_afEntry[2] * m[0][0] + m_afEntry[3] * m[1][0],
                       m_afEntry[2] * m[0][1] + m_afEntry[3] * m[1][1]);
    }
    Matrix2 operator*(Real s) const
    {
        return Matrix2(s * m_afEntry[0], s * m_afEntry[1], s * m_afEntry[2], s * m_afEntry[3]);
    }
    Matrix2 operator-() const { return *this * Real(-1); }
    Vector2<Real> operator*(const Vector2<Real>& v) const
    {
        return Vector2<Real>(m_afEntry[0] * v[0] + m_afEntry[1] * v[1], m_afEntry[2] * v[0] + m_afEntry[3] * v[1]);
    }

    Matrix2 Transpose() const { return Matrix2(m_afEntry[0], m_afEntry[2], m_afEntry[1], m_afEntry[3]); }
    Real Determinant() const { return m_afEntry[0] * m_afEntry[3] - m_afEntry[1] * m_afEntry[2]; }
    Matrix2 Adjoint() const { return Matrix2(m_afEntry[3], -m_afEntry[1], -m_afEntry[2], m_afEntry[0]); }
    // The zero matrix when the determinant is lost in the cancellation of its two
    // terms, whatever the scale of the entries (see Matrix3::Inverse).
    Matrix2 Inverse() const
    {
        Real det = Determinant();
        Real scale = Math<Real>::FAbs(m_afEntry[0] * m_afEntry[3]) + Math<Real>::FAbs(m_afEntry[1] * m_afEntry[2]);
        // Entries 1, 2, 2, 4 give det 0 against scale 8 and answer ZERO, while a diagonal of 0.001
        // gives det equal to scale and inverts. The negated comparison also sends NaN to ZERO.
        if (!(Math<Real>::FAbs(det) > Math<Real>::ZERO_TOLERANCE * scale)) {
            return ZERO;
        }
        return Adjoint() * (Real(1) / det);
    }

    static const Matrix2 ZERO;
    static const Matrix2 IDENTITY;

private:
    Real m_afEntry[4];
};

template <class Real>
const Matrix2<Real> Matrix2<Real>::ZERO(Real(0), Real(0), Real(0), Real(0));
template <class Real>
const Matrix2<Real> Matrix2<Real>::IDENTITY(Real(1), Real(0), Real(0), Real(1));

// Same result as m.Transpose() * v, so with a rotation matrix this turns v the opposite way from m
// * v.
template <class Real>
inline Vector2<Real> operator*(const Vector2<Real>& v, const Matrix2<Real>& m)
{
    return Vector2<Real>(v[0] * m[0][0] + v[1] * m[1][0], v[0] * m[0][1] + v[1] * m[1][1]);
}

template <class Real>
inline Matrix2<Real> operator*(Real s, const Matrix2<Real>& m)
{
    return m * s;
}

typedef Matrix2<float> Matrix2f;
typedef Matrix2<double> Matrix2d;

} // namespace Wm4
