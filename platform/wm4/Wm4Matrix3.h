/*
 * Holds a 3x3 matrix as nine reals, builds rotations from an axis and angle or from Euler angles,
 * and takes matrices apart again. Entry (r, c) sits at index 3 * r + c, and the code below relies
 * on that layout, including the shortcut 4 * i for diagonal entries. The arithmetic operators
 * build a separate result, and the compound assignments are written on top of them. Inverse
 * derives its determinant from Adjoint, while QDUDecomposition works on copies of the columns and
 * produces its three factors in order, because D and U are read from the finished columns of Q.
 */
#pragma once

#include <concepts>
#include <cstring>

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// 3x3 matrix stored row by row, applied to column vectors: v' = M * v.
// A rotation by a positive angle turns counterclockwise about its axis
// (looking from the tip of the axis towards the origin).
template <class Real>
class Matrix3 {
public:
    // Zero matrix by default, identity with zero == false.
    explicit Matrix3(bool zero = true)
    {
        if (zero)
            MakeZero();
        else
            MakeIdentity();
    }
    Matrix3(const Matrix3&) = default;
    Matrix3& operator=(const Matrix3&) = default;
    Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
        : m_afEntry{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {}
    // From nine values, row by row when rowMajor, column by column otherwise.
    Matrix3(const Real entry[9], bool rowMajor)
    {
        if (rowMajor) {
            // A plain copy suffices because the input already has the storage order; the other
            // branch transposes, so that input entry 1 lands at row 1, column 0.
            std::memcpy(m_afEntry, entry, sizeof(m_afEntry));
        } else {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m_afEntry[3 * r + c] = entry[3 * c + r];
        }
    }
    // The three vectors become the columns (columns == true) or the rows.
    Matrix3(const Vector3<Real>& u, const Vector3<Real>& v, const Vector3<Real>& w, bool columns)
    {
        // Pointers let the loop choose rows or columns without copying the vectors.
        const Vector3<Real>* vec[3] = {&u, &v, &w};
        for (int i = 0; i < 3; ++i) {
            if (columns)
                SetColumn(i, *vec[i]);
            else
                SetRow(i, *vec[i]);
        }
    }
    Matrix3(const Vector3<Real> v[3], bool columns) : Matrix3(v[0], v[1], v[2], columns) {}
    // Diagonal matrix.
    Matrix3(Real d0, Real d1, Real d2) { MakeDiagonal(d0, d1, d2); }
    // Rotation about a unit axis.
    Matrix3(const Vector3<Real>& axis, Real angle) { FromAxisAngle(axis, angle); }
    // Tensor product u * v^T.
    Matrix3(const Vector3<Real>& u, const Vector3<Real>& v) { MakeTensorProduct(u, v); }

    // Both conversions expose the nine entries in storage order; the pointer refers to this matrix
    // and is good only while it lives. Use GetColumnMajor where the receiver expects columns.
    operator const Real*() const { return m_afEntry; }
    operator Real*() { return m_afEntry; }
    // M[row][col].
    template <std::integral I>
    const Real* operator[](I row) const
    {
        return &m_afEntry[3 * row];
    }
    // Accepts any integer type as an exact match, so indexing does not compete with the built-in
    // subscript on the converted pointer. Neither index of M[row][col] is range checked.
    template <std::integral I>
    Real* operator[](I row)
    {
        return &m_afEntry[3 * row];
    }
    Real operator()(int row, int col) const { return m_afEntry[3 * row + col]; }
    Real& operator()(int row, int col) { return m_afEntry[3 * row + col]; }

    void SetRow(int row, const Vector3<Real>& v)
    {
        for (int c = 0; c < 3; ++c)
            m_afEntry[3 * row + c] = v[c];
    }
    Vector3<Real> GetRow(int row) const
    {
        return Vector3<Real>(m_afEntry[3 * row], m_afEntry[3 * row + 1], m_afEntry[3 * row + 2]);
    }
    void SetColumn(int col, const Vector3<Real>& v)
    {
        for (int r = 0; r < 3; ++r)
            m_afEntry[3 * r + col] = v[r];
    }
    Vector3<Real> GetColumn(int col) const
    {
        return Vector3<Real>(m_afEntry[col], m_afEntry[3 + col], m_afEntry[6 + col]);
    }
    // Column by column into nine values.
    void GetColumnMajor(Real* out) const
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[3 * c + r] = m_afEntry[3 * r + c];
    }

    Matrix3& MakeZero()
    {
        for (Real& e : m_afEntry)
            e = Real(0);
        return *this;
    }
    Matrix3& MakeIdentity() { return MakeDiagonal(Real(1), Real(1), Real(1)); }
    Matrix3& MakeDiagonal(Real d0, Real d1, Real d2)
    {
        // Clears first because the constructors that call this leave the array uninitialised, and
        // an existing matrix may hold off-diagonal values.
        MakeZero();
        m_afEntry[0] = d0;
        m_afEntry[4] = d1;
        m_afEntry[8] = d2;
        return *this;
    }
    Matrix3& MakeTensorProduct(const Vector3<Real>& u, const Vector3<Real>& v)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m_afEntry[3 * r + c] = u[r] * v[c];
        return *this;
    }
    Matrix3& FromAxisAngle(const Vector3<Real>& axis, Real angle);
    // Unit axis and angle in [0, PI]; the identity answers UNIT_X and 0.
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const;

    bool operator==(const Matrix3& m) const { return Equal(m); }
    bool operator!=(const Matrix3& m) const { return !(*this == m); }

    Matrix3 operator+(const Matrix3& m) const
    {
        // The sum starts as a zero matrix and is a separate object, which lets operator+= assign
        // it back over the left operand.
        Matrix3 sum;
        for (int i = 0; i < 9; ++i)
            sum.m_afEntry[i] = m_afEntry[i] + m.m_afEntry[i];
        return sum;
    }
    Matrix3 operator-(const Matrix3& m) const
    {
        Matrix3 diff;
        for (int i = 0; i < 9; ++i)
            diff.m_afEntry[i] = m_afEntry[i] - m.m_afEntry[i];
        return diff;
    }
    // Applied to a column vector, the product performs m first and this matrix second.
    Matrix3 operator*(const Matrix3& m) const
    {
        Matrix3 prod;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                prod.m_afEntry[3 * r + c] = m_afEntry[3 * r] * m.m_afEntry[c] +
                                            m_afEntry[3 * r + 1] * m.m_afEntry[3 + c] +
                                            m_afEntry[3 * r + 2] * m.m_afEntry[6 + c];
        return prod;
    }
    Matrix3 operator*(Real s) const
    {
        Matrix3 prod;
        for (int i = 0; i < 9; ++i)
            prod.m_afEntry[i] = s * m_afEntry[i];
        return prod;
    }
    Matrix3 operator/(Real s) const
    {
        Matrix3 quot;
        // Division by zero does not yield infinities: each entry becomes MAX_REAL, whatever its
        // sign and even where it was 0.
        for (int i = 0; i < 9; ++i)
            quot.m_afEntry[i] = s != Real(0) ? m_afEntry[i] / s : Math<Real>::MAX_REAL;
        return quot;
    }
    Matrix3 operator-() const { return *this * Real(-1); }
    Matrix3& operator+=(const Matrix3& m) { return *this = *this + m; }
    Matrix3& operator-=(const Matrix3& m) { return *this = *this - m; }
    Matrix3& operator*=(Real s) { return *this = *this * s; }
    Matrix3& operator/=(Real s) { return *this = *this / s; }

    // M * v (column vector).
    Vector3<Real> operator*(const Vector3<Real>& v) const
    {
        return Vector3<Real>(m_afEntry[0] * v[0] + m_afEntry[1] * v[1] + m_afEntry[2] * v[2],
                             m_afEntry[3] * v[0] + m_afEntry[4] * v[1] + m_afEntry[5] * v[2],
                             m_afEntry[6] * v[0] + m_afEntry[7] * v[1] + m_afEntry[8] * v[2]);
    }

    Matrix3 Transpose() const
    {
        return Matrix3(m_afEntry[0], m_afEntry[3], m_afEntry[6], m_afEntry[1], m_afEntry[4], m_afEntry[7], m_afEntry[2],
                       m_afEntry[5], m_afEntry[8]);
    }
    Matrix3 TransposeTimes(const Matrix3& m) const { return Transpose() * m; }       // M^T * m
    Matrix3 TimesTranspose(const Matrix3& m) const { return *this * m.Transpose(); } // M * m^T

    // The zero matrix for a singular matrix: one whose determinant is lost in the
    // cancellation of its six terms (|det| <= ZERO_TOLERANCE * sum of their
    // absolute values). Scaling rows or columns does not change that verdict, so
    // a placement in millimetres inverts as well as the same one in metres.
    Matrix3 Inverse() const;
    Matrix3 Adjoint() const;
    Real Determinant() const
    {
        // Cofactors of the first row. The sign of the middle one is already folded into the order
        // of its terms, which is why the last line adds all three products.
        Real c00 = m_afEntry[4] * m_afEntry[8] - m_afEntry[5] * m_afEntry[7];
        Real c10 = m_afEntry[5] * m_afEntry[6] - m_afEntry[3] * m_afEntry[8];
        Real c20 = m_afEntry[3] * m_afEntry[7] - m_afEntry[4] * m_afEntry[6];
        return m_afEntry[0] * c00 + m_afEntry[1] * c10 + m_afEntry[2] * c20;
    }
    // u^T * M * v.
    Real QForm(const Vector3<Real>& u, const Vector3<Real>& v) const { return u.Dot(*this * v); }
    // M * diag(d).
    Matrix3 TimesDiagonal(const Vector3<Real>& d) const
    {
        // Scales column c by d[c] in place of a full matrix product; d = (2, 1, 1) doubles the
        // first column and leaves the others.
        Matrix3 prod = *this;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                prod.m_afEntry[3 * r + c] *= d[c];
        return prod;
    }
    // Gram-Schmidt on the columns.
    void Orthonormalize();

    // Gram-Schmidt decomposition M = Q * D * U: Q a rotation, D diagonal,
    // U unit upper triangular (diagonal stored separately).
    void QDUDecomposition(Matrix3& q, Matrix3& d, Matrix3& u) const;

    // Rotation from Euler angles, applied to column vectors as Rx * Ry * Rz.
    Matrix3& FromEulerAnglesXYZ(Real xAngle, Real yAngle, Real zAngle);

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;

private:
    bool Equal(const Matrix3& m) const
    {
        // Exact comparison, written so that a NaN on either side makes the matrices unequal, even
        // when a matrix is compared with itself.
        for (int i = 0; i < 9; ++i)
            if (!(m_afEntry[i] == m.m_afEntry[i]))
                return false;
        return true;
    }

    Real m_afEntry[9];
};

template <class Real>
const Matrix3<Real> Matrix3<Real>::ZERO(Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0),
                                        Real(0));
template <class Real>
const Matrix3<Real> Matrix3<Real>::IDENTITY(Real(1), Real(0), Real(0), Real(0), Real(1), Real(0), Real(0), Real(0),
                                            Real(1));

// v^T * M (row vector).
template <class Real>
inline Vector3<Real> operator*(const Vector3<Real>& v, const Matrix3<Real>& m)
{
    // Equals m.Transpose() * v without building the transpose; for a rotation it undoes m * v.
    return Vector3<Real>(v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0],
                         v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1],
                         v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2]);
}

template <class Real>
inline Matrix3<Real> operator*(Real s, const Matrix3<Real>& m)
{
    return m * s;
}

// Rodrigues' formula, with the angle in radians. The axis is used as given, so one that is not
// unit length yields a matrix that is not a rotation. A quarter turn about Z has cs = 0 and sn = 1
// and gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), up to rounding.
template <class Real>
Matrix3<Real>& Matrix3<Real>::FromAxisAngle(const Vector3<Real>& axis, Real angle)
{
    Real cs = Math<Real>::Cos(angle);
    Real sn = Math<Real>::Sin(angle);
    Real oneMinusCos = Real(1) - cs;
    Real x2 = axis[0] * axis[0], y2 = axis[1] * axis[1], z2 = axis[2] * axis[2];
    Real xym = axis[0] * axis[1] * oneMinusCos;
    Real xzm = axis[0] * axis[2] * oneMinusCos;
    Real yzm = axis[1] * axis[2] * oneMinusCos;
    Real xs = axis[0] * sn, ys = axis[1] * sn, zs = axis[2] * sn;
    m_afEntry[0] = x2 * oneMinusCos + cs;
    m_afEntry[1] = xym - zs;
    m_afEntry[2] = xzm + ys;
    m_afEntry[3] = xym + zs;
    m_afEntry[4] = y2 * oneMinusCos + cs;
    m_afEntry[5] = yzm - xs;
    m_afEntry[6] = xzm - ys;
    m_afEntry[7] = yzm + xs;
    m_afEntry[8] = z2 * oneMinusCos + cs;
    return *this;
}

template <class Real>
void Matrix3<Real>::ToAxisAngle(Vector3<Real>& axis, Real& angle) const
{
    // A rotation has trace 1 + 2 * cos(angle). A quarter turn about Z has trace 1, so cs is 0 and
    // the angle is PI / 2. ACos clamps, so a trace that rounding pushes past 3 still ends in the
    // identity branch below.
    Real trace = m_afEntry[0] + m_afEntry[4] + m_afEntry[8];
    Real cs = Real(0.5) * (trace - Real(1));
    angle = Math<Real>::ACos(cs);
    if (angle <= Real(0)) {
        axis = Vector3<Real>::UNIT_X;
        return;
    }
    if (angle < Math<Real>::PI) {
        // For a rotation these differences are 2 * sin(angle) times the axis. The sine is positive
        // between 0 and PI, so normalizing removes the factor and keeps the direction. At a half
        // turn they vanish, hence the separate case below.
        axis = Vector3<Real>(m_afEntry[7] - m_afEntry[5], m_afEntry[2] - m_afEntry[6], m_afEntry[3] - m_afEntry[1]);
        axis.Normalize();
        return;
    }
    // Half turn: M = 2*a*a^T - I, read the axis off the largest diagonal entry.
    int i = 0;
    if (m_afEntry[4] > m_afEntry[0])
        i = 1;
    if (m_afEntry[8] > m_afEntry[4 * i])
        i = 2;
    int j = (i + 1) % 3, k = (i + 2) % 3;
    Real half = Real(0.5) * Math<Real>::Sqrt(m_afEntry[4 * i] - m_afEntry[4 * j] - m_afEntry[4 * k] + Real(1));
    axis[i] = half;
    Real inv = Real(0.5) / half;
    // M[i][j] is 2 * a[i] * a[j], so this leaves a[j] with its sign relative to a[i]. Taking a[i]
    // positive is free, since an axis and its opposite describe the same half turn.
    axis[j] = m_afEntry[3 * i + j] * inv;
    axis[k] = m_afEntry[3 * i + k] * inv;
}

// The transposed cofactors, so that M * Adjoint() is the determinant times the identity. Nothing
// is divided, so a singular matrix has an adjoint too.
template <class Real>
Matrix3<Real> Matrix3<Real>::Adjoint() const
{
    const Real* m = m_afEntry;
    return Matrix3(m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]);
}

template <class Real>
Matrix3<Real> Matrix3<Real>::Inverse() const
{
    Matrix3 inv = Adjoint();
    const Real* m = m_afEntry;
    // The first column of the adjoint holds the cofactors of the first row, so the determinant
    // costs three more products instead of a fresh expansion.
    Real det = m[0] * inv.m_afEntry[0] + m[1] * inv.m_afEntry[3] + m[2] * inv.m_afEntry[6];
    auto mag = [](Real x) { return Math<Real>::FAbs(x); };
    // The same six products as in the determinant, but with absolute values, so nothing cancels.
    Real scale = mag(m[0]) * (mag(m[4] * m[8]) + mag(m[5] * m[7])) + mag(m[1]) * (mag(m[5] * m[6]) + mag(m[3] * m[8])) +
                 mag(m[2]) * (mag(m[3] * m[7]) + mag(m[4] * m[6]));
    // A diagonal of 0.001 has det and scale both near 1e-9 and inverts, although det alone is far
    // below the float tolerance. The negation also catches NaN.
    if (!(mag(det) > Math<Real>::ZERO_TOLERANCE * scale)) {
        return ZERO;
    }
    Real invDet = Real(1) / det;
    for (Real& e : inv.m_afEntry)
        e *= invDet;
    return inv;
}

template <class Real>
void Matrix3<Real>::Orthonormalize()
{
    // Columns are not contiguous in the row order of the array, so they are copied out,
    // orthonormalized together and written back.
    Vector3<Real> c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);
    Vector3<Real>::Orthonormalize(c0, c1, c2);
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
}

template <class Real>
void Matrix3<Real>::QDUDecomposition(Matrix3& q, Matrix3& d, Matrix3& u) const
{
    Vector3<Real> c[3] = {GetColumn(0), GetColumn(1), GetColumn(2)};
    Vector3<Real> qc[3];
    // A column that depends on the previous ones leaves no direction of its own
    // (what is left is rounding, relative to the column's length): complete the
    // basis instead so that Q stays a rotation and D gets a zero entry.
    auto independent = [&c](Vector3<Real>& residual, int i) {
        // Normalize both turns the residual into a unit vector and returns its former length,
        // which is compared with the column it came from. A zero column fails too, as 0 > 0 is
        // false.
        return residual.Normalize() > Math<Real>::ZERO_TOLERANCE * c[i].Length();
    };
    qc[0] = c[0];
    if (qc[0].Normalize() == Real(0)) {
        qc[0] = Vector3<Real>::UNIT_X;
    }
    // Removes the part of column 1 along qc[0], which must be unit length by now for the
    // projection to be right.
    qc[1] = c[1] - qc[0] * qc[0].Dot(c[1]);
    if (!independent(qc[1], 1)) {
        Vector3<Real> other;
        // Only a direction perpendicular to qc[0] is wanted here; the second vector is dropped
        // because column 2 still gets to choose its own direction below.
        Vector3<Real>::GenerateComplementBasis(qc[1], other, qc[0]);
    }
    qc[2] = c[2] - qc[0] * qc[0].Dot(c[2]) - qc[1] * qc[1].Dot(c[2]);
    if (!independent(qc[2], 2)) {
        // Already unit length, being the cross product of two perpendicular unit vectors.
        qc[2] = qc[0].Cross(qc[1]);
    }
    q = Matrix3(qc[0], qc[1], qc[2], true);
    // A negative determinant means Q mirrors. Negating all three columns flips the sign in three
    // dimensions, and qc must follow because D and U are computed from it. For the diagonal (1, 1,
    // -1) Q becomes the diagonal (-1, -1, 1) and D the diagonal (-1, -1, -1).
    if (q.Determinant() < Real(0)) {
        q = -q;
        for (Vector3<Real>& v : qc)
            v = -v;
    }
    d.MakeDiagonal(qc[0].Dot(c[0]), qc[1].Dot(c[1]), qc[2].Dot(c[2]));
    u.MakeIdentity();
    // A zero entry in D gives 0 in U instead of a division by zero.
    auto ratio = [](Real num, Real den) { return den != Real(0) ? num / den : Real(0); };
    // Each entry is a column's component along an earlier direction, divided by that direction's D
    // entry. Columns (2, 0, 0) and (4, 3, 0) give a component of 4 over a D entry of 2, so U(0, 1)
    // is 2, assuming Q was not negated.
    u(0, 1) = ratio(qc[0].Dot(c[1]), d(0, 0));
    u(0, 2) = ratio(qc[0].Dot(c[2]), d(0, 0));
    u(1, 2) = ratio(qc[1].Dot(c[2]), d(1, 1));
}

template <class Real>
Matrix3<Real>& Matrix3<Real>::FromEulerAnglesXYZ(Real xAngle, Real yAngle, Real zAngle)
{
    Matrix3 rx(Vector3<Real>::UNIT_X, xAngle);
    Matrix3 ry(Vector3<Real>::UNIT_Y, yAngle);
    Matrix3 rz(Vector3<Real>::UNIT_Z, zAngle);
    // A column vector is turned about Z first, then Y, then X; changing the order of the factors
    // gives a different rotation.
    return *this = rx * (ry * rz);
}

typedef Matrix3<float> Matrix3f;
typedef Matrix3<double> Matrix3d;

} // namespace Wm4
