/*
 * Provides three-component vector arithmetic over a template scalar, with cross products,
 * orthonormal bases, bounds and barycentric coordinates on top. Everything works on one private
 * array of three, reached by index through the pointer conversions. Normalize turns a vector
 * without a usable length into zero, and the methods built on it use that zero as their sign of a
 * degenerate input. Comparisons are exact, while the degeneracy tests are relative to the size of
 * the input, so they do not depend on the units.
 */
#pragma once

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

template <class Real>
class Vector3 {
public:
    constexpr Vector3() : m_afTuple{Real(0), Real(0), Real(0)} {}
    constexpr Vector3(Real x, Real y, Real z) : m_afTuple{x, y, z} {}
    // Reads three consecutive values, so the pointer must be valid for all of them.
    explicit Vector3(const Real* tuple) : m_afTuple{tuple[0], tuple[1], tuple[2]} {}
    Vector3(const Vector3&) = default;
    Vector3& operator=(const Vector3&) = default;

    // Indexing goes through these conversions (v[i] works with any integer type).
    operator const Real*() const { return m_afTuple; }
    operator Real*() { return m_afTuple; }
    Real X() const { return m_afTuple[0]; }
    Real& X() { return m_afTuple[0]; }
    Real Y() const { return m_afTuple[1]; }
    Real& Y() { return m_afTuple[1]; }
    Real Z() const { return m_afTuple[2]; }
    Real& Z() { return m_afTuple[2]; }

    // Exact comparisons; the order is lexicographic on (x, y, z) so vectors can key sorted containers.
    bool operator==(const Vector3& v) const
    {
        return m_afTuple[0] == v.m_afTuple[0] && m_afTuple[1] == v.m_afTuple[1] && m_afTuple[2] == v.m_afTuple[2];
    }
    bool operator!=(const Vector3& v) const { return !(*this == v); }
    bool operator<(const Vector3& v) const
    {
        // The first component that differs decides: (1, 2, 3) < (1, 3, 0) is settled at y, and z
        // is never looked at. Equal vectors fall through to false, as a strict ordering needs.
        for (int i = 0; i < 3; ++i) {
            if (m_afTuple[i] < v.m_afTuple[i])
                return true;
            if (v.m_afTuple[i] < m_afTuple[i])
                return false;
        }
        return false;
    }
    bool operator<=(const Vector3& v) const { return !(v < *this); }
    bool operator>(const Vector3& v) const { return v < *this; }
    bool operator>=(const Vector3& v) const { return !(*this < v); }

    Vector3 operator+(const Vector3& v) const
    {
        return Vector3(m_afTuple[0] + v[0], m_afTuple[1] + v[1], m_afTuple[2] + v[2]);
    }
    Vector3 operator-(const Vector3& v) const
    {
        return Vector3(m_afTuple[0] - v[0], m_afTuple[1] - v[1], m_afTuple[2] - v[2]);
    }
    Vector3 operator*(Real s) const { return Vector3(s * m_afTuple[0], s * m_afTuple[1], s * m_afTuple[2]); }
    Vector3 operator/(Real s) const
    {
        if (s != Real(0)) {
            // One division and three multiplications; the last digit can differ from dividing each
            // component directly.
            Real inv = Real(1) / s;
            return Vector3(inv * m_afTuple[0], inv * m_afTuple[1], inv * m_afTuple[2]);
        }
        // Division by zero gives a fixed huge vector that ignores the signs of the components.
        return Vector3(Math<Real>::MAX_REAL, Math<Real>::MAX_REAL, Math<Real>::MAX_REAL);
    }
    Vector3 operator-() const { return Vector3(-m_afTuple[0], -m_afTuple[1], -m_afTuple[2]); }

    Vector3& operator+=(const Vector3& v)
    {
        m_afTuple[0] += v[0];
        m_afTuple[1] += v[1];
        m_afTuple[2] += v[2];
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        m_afTuple[0] -= v[0];
        m_afTuple[1] -= v[1];
        m_afTuple[2] -= v[2];
        return *this;
    }
    Vector3& operator*=(Real s)
    {
        m_afTuple[0] *= s;
        m_afTuple[1] *= s;
        m_afTuple[2] *= s;
        return *this;
    }
    Vector3& operator/=(Real s)
    {
        if (s != Real(0)) {
            Real inv = Real(1) / s;
            m_afTuple[0] *= inv;
            m_afTuple[1] *= inv;
            m_afTuple[2] *= inv;
        } else {
            m_afTuple[0] = m_afTuple[1] = m_afTuple[2] = Math<Real>::MAX_REAL;
        }
        return *this;
    }

    Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }
    Real SquaredLength() const
    {
        return m_afTuple[0] * m_afTuple[0] + m_afTuple[1] * m_afTuple[1] + m_afTuple[2] * m_afTuple[2];
    }
    Real Dot(const Vector3& v) const { return m_afTuple[0] * v[0] + m_afTuple[1] * v[1] + m_afTuple[2] * v[2]; }

    // Returns the former length. Only a vector whose length is 0, or whose
    // reciprocal length is not finite (denormal, not a number), becomes zero and
    // gives 0: a short vector of a millimetre-scale scene keeps its direction.
    Real Normalize()
    {
        Real length = Length();
        Real inv = Real(1) / length;
        // The reciprocal is tested as well as the length, since a tiny positive length can still
        // have an infinite reciprocal, and multiplying by that would spoil the components.
        if (length > Real(0) && std::isfinite(inv)) {
            for (Real& c : m_afTuple)
                c *= inv;
        } else {
            length = Real(0);
            for (Real& c : m_afTuple)
                c = Real(0);
        }
        return length;
    }

    // Right-handed: UNIT_X.Cross(UNIT_Y) is UNIT_Z, and swapping the operands flips the sign.
    Vector3 Cross(const Vector3& v) const
    {
        return Vector3(m_afTuple[1] * v[2] - m_afTuple[2] * v[1], m_afTuple[2] * v[0] - m_afTuple[0] * v[2],
                       m_afTuple[0] * v[1] - m_afTuple[1] * v[0]);
    }
    // When the cross product is zero, as for a zero operand, the result is zero rather than a unit
    // vector, so callers can test for that.
    Vector3 UnitCross(const Vector3& v) const
    {
        Vector3 cross = Cross(v);
        cross.Normalize();
        return cross;
    }

    // Barycentric coordinates of this point with respect to the tetrahedron v0..v3;
    // all zero when the tetrahedron is degenerate.
    void GetBarycentrics(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3,
                         Real bary[4]) const;

    // Gram-Schmidt: u normalised, v made orthonormal to u, w to both. A vector
    // that depends on the previous ones (what is left of it is rounding, relative
    // to its own length) becomes zero.
    static void Orthonormalize(Vector3& u, Vector3& v, Vector3& w)
    {
        u.Normalize();
        // The length before projection is the yardstick for the test below. That test is written
        // as a negated "greater than" so that a zero v, where both sides are 0, also counts as
        // dependent.
        const Real vLength = v.Length();
        v -= u * u.Dot(v);
        if (!(v.Normalize() > Math<Real>::ZERO_TOLERANCE * vLength))
            v = ZERO;
        const Real wLength = w.Length();
        // Both projections are measured on the unchanged w. If v was set to zero above, its term
        // drops out and w is only made orthogonal to u.
        Real dot0 = u.Dot(w);
        Real dot1 = v.Dot(w);
        w -= u * dot0 + v * dot1;
        if (!(w.Normalize() > Math<Real>::ZERO_TOLERANCE * wLength))
            w = ZERO;
    }
    // Expects three vectors in a row and changes all of them in place.
    static void Orthonormalize(Vector3* v) { Orthonormalize(v[0], v[1], v[2]); }

    // U and V complete the unit vector W to a right-handed orthonormal basis (U, V, W).
    static void GenerateComplementBasis(Vector3& u, Vector3& v, const Vector3& w)
    {
        // Dropping the smaller of x and y keeps the root away from zero. For a unit w with |w[0]|
        // >= |w[1]|, w[1] squared is at most 1/2, so the sum under the root is at least 1/2; the
        // other branch mirrors this. For w = (0, 0, 1) the result is u = (-1, 0, 0) and v = (0,
        // -1, 0), whose cross product is w again.
        if (Math<Real>::FAbs(w[0]) >= Math<Real>::FAbs(w[1])) {
            Real inv = Math<Real>::InvSqrt(w[0] * w[0] + w[2] * w[2]);
            u[0] = -w[2] * inv;
            u[1] = Real(0);
            u[2] = w[0] * inv;
            // This is w cross u written out with u[1] = 0. As w and u are orthogonal unit vectors,
            // v needs no normalising.
            v[0] = w[1] * u[2];
            v[1] = w[2] * u[0] - w[0] * u[2];
            v[2] = -w[1] * u[0];
        } else {
            Real inv = Math<Real>::InvSqrt(w[1] * w[1] + w[2] * w[2]);
            u[0] = Real(0);
            u[1] = w[2] * inv;
            u[2] = -w[1] * inv;
            // Again w cross u, this time with u[0] = 0.
            v[0] = w[1] * u[2] - w[2] * u[1];
            v[1] = -w[0] * u[2];
            v[2] = w[0] * u[1];
        }
    }
    // W is normalised first.
    static void GenerateOrthonormalBasis(Vector3& u, Vector3& v, Vector3& w)
    {
        // w must have a direction: a zero vector stays zero here and breaks the unit length that
        // the next call relies on.
        w.Normalize();
        GenerateComplementBasis(u, v, w);
    }

    // Axis-aligned bounds of the points.
    static void ComputeExtremes(int quantity, const Vector3* points, Vector3& min, Vector3& max)
    {
        // Empty input gives zero bounds, which look the same as those of a single point at the
        // origin; callers that care must check the count.
        if (quantity <= 0 || points == nullptr) {
            min = max = ZERO;
            return;
        }
        // Starting both bounds at the first point keeps min <= max in each component, so a value
        // below min cannot also be above max and the else-if below misses nothing.
        min = max = points[0];
        for (int i = 1; i < quantity; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (points[i][j] < min[j])
                    min[j] = points[i][j];
                else if (points[i][j] > max[j])
                    max[j] = points[i][j];
            }
        }
    }

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;
    static const Vector3 ONE;

private:
    Real m_afTuple[3];
};

template <class Real>
const Vector3<Real> Vector3<Real>::ZERO(Real(0), Real(0), Real(0));
template <class Real>
const Vector3<Real> Vector3<Real>::UNIT_X(Real(1), Real(0), Real(0));
template <class Real>
const Vector3<Real> Vector3<Real>::UNIT_Y(Real(0), Real(1), Real(0));
template <class Real>
const Vector3<Real> Vector3<Real>::UNIT_Z(Real(0), Real(0), Real(1));
template <class Real>
const Vector3<Real> Vector3<Real>::ONE(Real(1), Real(1), Real(1));

template <class Real>
inline Vector3<Real> operator*(Real s, const Vector3<Real>& v)
{
    return v * s;
}

// Solves by Cramer's rule on the edges from v3: each of the first three weights is the determinant
// with one edge replaced by d, divided by the full one. With v3 at the origin and v0, v1, v2 at
// the unit axis points, the point (0.2, 0.3, 0.1) gives 0.2, 0.3, 0.1 and 0.4.
template <class Real>
void Vector3<Real>::GetBarycentrics(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3,
                                    Real bary[4]) const
{
    Vector3 e0 = v0 - v3, e1 = v1 - v3, e2 = v2 - v3, d = *this - v3;
    Vector3 e1xe2 = e1.Cross(e2);
    Real det = e0.Dot(e1xe2);
    // Flat when the volume is lost in the cancellation of its terms, whatever the units.
    Real scale = Real(0);
    // Sums the absolute values of the six products that make up det, which is the size det would
    // have if nothing cancelled.
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3, k = (i + 2) % 3;
        scale += Math<Real>::FAbs(e0[i]) * (Math<Real>::FAbs(e1[j] * e2[k]) + Math<Real>::FAbs(e1[k] * e2[j]));
    }
    // The negated form also catches det and scale both being 0, as when all four corners coincide,
    // and a det that is not a number.
    if (!(Math<Real>::FAbs(det) > Math<Real>::ZERO_TOLERANCE * scale)) {
        bary[0] = bary[1] = bary[2] = bary[3] = Real(0);
        return;
    }
    Real inv = Real(1) / det;
    bary[0] = d.Dot(e1xe2) * inv;
    bary[1] = e0.Dot(d.Cross(e2)) * inv;
    bary[2] = e0.Dot(e1.Cross(d)) * inv;
    // Taken as the remainder, so the weights add up to 1 apart from rounding. A negative weight
    // means the point lies outside, beyond the face opposite that corner.
    bary[3] = Real(1) - bary[0] - bary[1] - bary[2];
}

typedef Vector3<float> Vector3f;
typedef Vector3<double> Vector3d;

} // namespace Wm4
