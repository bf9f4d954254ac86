/*
 * Provides two-component vector arithmetic over a template scalar, stored as a plain array of two.
 * Binary operators build a new vector, while the compound ones change the object and return it.
 * Normalize is the base for the unit perpendicular, the orthonormalisation and the basis
 * construction, so its rule of turning a vector without a usable length into zero carries through
 * to them.
 */
#pragma once

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

template <class Real>
class Vector2 {
public:
    constexpr Vector2() : m_afTuple{Real(0), Real(0)} {}
    constexpr Vector2(Real x, Real y) : m_afTuple{x, y} {}
    // Reads two consecutive values, so the pointer must be valid for both.
    explicit Vector2(const Real* tuple) : m_afTuple{tuple[0], tuple[1]} {}
    Vector2(const Vector2&) = default;
    Vector2& operator=(const Vector2&) = default;

    // Indexing goes through these conversions (v[i] works with any integer type).
    operator const Real*() const { return m_afTuple; }
    // Exposes the internal array itself: writes through it change the vector, and the pointer is
    // valid only while the vector lives.
    operator Real*() { return m_afTuple; }
    Real X() const { return m_afTuple[0]; }
    Real& X() { return m_afTuple[0]; }
    Real Y() const { return m_afTuple[1]; }
    Real& Y() { return m_afTuple[1]; }

    bool operator==(const Vector2& v) const { return m_afTuple[0] == v.m_afTuple[0] && m_afTuple[1] == v.m_afTuple[1]; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }
    // Lexicographic: x decides and y only breaks ties, so (1, 5) < (2, 0) and (1, 5) < (1, 6). The
    // other three orderings are derived from this one and change with it.
    bool operator<(const Vector2& v) const
    {
        if (m_afTuple[0] < v.m_afTuple[0])
            return true;
        if (v.m_afTuple[0] < m_afTuple[0])
            return false;
        return m_afTuple[1] < v.m_afTuple[1];
    }
    bool operator<=(const Vector2& v) const { return !(v < *this); }
    bool operator>(const Vector2& v) const { return v < *this; }
    bool operator>=(const Vector2& v) const { return !(*this < v); }

    Vector2 operator+(const Vector2& v) const { return Vector2(m_afTuple[0] + v[0], m_afTuple[1] + v[1]); }
    Vector2 operator-(const Vector2& v) const { return Vector2(m_afTuple[0] - v[0], m_afTuple[1] - v[1]); }
    Vector2 operator*(Real s) const { return Vector2(s * m_afTuple[0], s * m_afTuple[1]); }
    Vector2 operator/(Real s) const
    {
        // A zero divisor gives MAX_REAL in both components, whatever their signs, instead of an
        // infinity or not-a-number.
        if (s != Real(0)) {
            return Vector2(m_afTuple[0] / s, m_afTuple[1] / s);
        }
        return Vector2(Math<Real>::MAX_REAL, Math<Real>::MAX_REAL);
    }
    Vector2 operator-() const { return Vector2(-m_afTuple[0], -m_afTuple[1]); }

    Vector2& operator+=(const Vector2& v)
    {
        m_afTuple[0] += v[0];
        m_afTuple[1] += v[1];
        return *this;
    }
    Vector2& operator-=(const Vector2& v)
    {
        m_afTuple[0] -= v[0];
        m_afTuple[1] -= v[1];
        return *this;
    }
    Vector2& operator*=(Real s)
    {
        m_afTuple[0] *= s;
        m_afTuple[1] *= s;
        return *this;
    }
    Vector2& operator/=(Real s)
    {
        if (s != Real(0)) {
            m_afTuple[0] /= s;
            m_afTuple[1] /= s;
        } else {
            m_afTuple[0] = m_afTuple[1] = Math<Real>::MAX_REAL;
        }
        return *this;
    }

    Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }
    Real SquaredLength() const { return m_afTuple[0] * m_afTuple[0] + m_afTuple[1] * m_afTuple[1]; }
    Real Dot(const Vector2& v) const { return m_afTuple[0] * v[0] + m_afTuple[1] * v[1]; }

    // Returns the former length. Only a vector whose length is 0, or whose
    // reciprocal length is not finite (denormal, not a number), becomes zero and
    // gives 0: a short vector of a millimetre-scale scene keeps its direction.
    Real Normalize()
    {
        Real length = Length();
        Real inv = Real(1) / length;
        // A not-a-number length fails the first comparison, so it takes the zero branch too. For
        // (3, 4) the length is 5 and inv is 0.2, which leaves (0.6, 0.8) and returns 5.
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

    // (y, -x): the vector turned a quarter clockwise.
    Vector2 Perp() const { return Vector2(m_afTuple[1], -m_afTuple[0]); }
    // A zero vector gives zero here, not a unit vector.
    Vector2 UnitPerp() const
    {
        Vector2 perp = Perp();
        perp.Normalize();
        return perp;
    }
    // Dot(this, v.Perp()) = x*v.y - y*v.x.
    Real DotPerp(const Vector2& v) const { return m_afTuple[0] * v[1] - m_afTuple[1] * v[0]; }

    static void Orthonormalize(Vector2& u, Vector2& v)
    {
        // u has to be unit length first, because u * u.Dot(v) is the part of v along u only then.
        // With u = (2, 0) and v = (3, 4), u becomes (1, 0), v loses (3, 0) and ends as (0, 1).
        u.Normalize();
        // Measured before the subtraction, so that the remainder is judged against the original
        // size of v.
        const Real vLength = v.Length();
        v -= u * u.Dot(v);
        // What is left of a v parallel to u is rounding: zero, not a direction.
        if (!(v.Normalize() > Math<Real>::ZERO_TOLERANCE * vLength))
            v = ZERO;
    }
    // U is V turned a quarter clockwise; V is normalised first unless already unit.
    static void GenerateOrthonormalBasis(Vector2& u, Vector2& v, bool unitLengthV)
    {
        if (!unitLengthV) {
            v.Normalize();
        }
        // With v = (0, 1) this gives u = (1, 0). A zero v leaves u zero as well.
        u = v.Perp();
    }

    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;
    static const Vector2 ONE;

private:
    Real m_afTuple[2];
};

// The constexpr constructor lets the floating-point constants be initialised at compile time, so
// other static initialisers can use them.
template <class Real>
const Vector2<Real> Vector2<Real>::ZERO(Real(0), Real(0));
template <class Real>
const Vector2<Real> Vector2<Real>::UNIT_X(Real(1), Real(0));
template <class Real>
const Vector2<Real> Vector2<Real>::UNIT_Y(Real(0), Real(1));
template <class Real>
const Vector2<Real> Vector2<Real>::ONE(Real(1), Real(1));

template <class Real>
inline Vector2<Real> operator*(Real s, const Vector2<Real>& v)
{
    return v * s;
}

typedef Vector2<float> Vector2f;
typedef Vector2<double> Vector2d;
typedef Vector2<int> Vector2i;

} // namespace Wm4
