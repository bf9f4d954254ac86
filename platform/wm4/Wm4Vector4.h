/*
 * Provides four-component vector arithmetic over a template scalar, kept in one private array of
 * four. The fourth component is treated like the other three: it counts in comparisons, dot
 * products and lengths, and nothing here divides by it. Squared length comes from Dot, Length from
 * squared length and Normalize from Length, so a change to Dot reaches all of them.
 */
#pragma once

#include "platform/wm4/Wm4Math.h"

namespace Wm4 {

template <class Real>
class Vector4 {
public:
    constexpr Vector4() : m_afTuple{Real(0), Real(0), Real(0), Real(0)} {}
    constexpr Vector4(Real x, Real y, Real z, Real w) : m_afTuple{x, y, z, w} {}
    // Reads four consecutive values, so the pointer must be valid for all of them.
    explicit Vector4(const Real* tuple) : m_afTuple{tuple[0], tuple[1], tuple[2], tuple[3]} {}
    Vector4(const Vector4&) = default;
    Vector4& operator=(const Vector4&) = default;

    // Indexing goes through these conversions (v[i] works with any integer type).
    operator const Real*() const { return m_afTuple; }
    // Gives write access to the array itself; the pointer must not outlive the vector.
    operator Real*() { return m_afTuple; }
    Real X() const { return m_afTuple[0]; }
    Real& X() { return m_afTuple[0]; }
    Real Y() const { return m_afTuple[1]; }
    Real& Y() { return m_afTuple[1]; }
    Real Z() const { return m_afTuple[2]; }
    Real& Z() { return m_afTuple[2]; }
    Real W() const { return m_afTuple[3]; }
    Real& W() { return m_afTuple[3]; }

    bool operator==(const Vector4& v) const
    {
        return m_afTuple[0] == v.m_afTuple[0] && m_afTuple[1] == v.m_afTuple[1] && m_afTuple[2] == v.m_afTuple[2] &&
               m_afTuple[3] == v.m_afTuple[3];
    }
    bool operator!=(const Vector4& v) const { return !(*this == v); }
    // Lexicographic in the order x, y, z, w: (1, 2, 3, 4) < (1, 2, 4, 0) because z settles it
    // before w is reached. It returns false for equal vectors, which sorted containers require,
    // and the other orderings are built from it.
    bool operator<(const Vector4& v) const
    {
        for (int i = 0; i < 4; ++i) {
            if (m_afTuple[i] < v.m_afTuple[i])
                return true;
            if (v.m_afTuple[i] < m_afTuple[i])
                return false;
        }
        return false;
    }
    bool operator<=(const Vector4& v) const { return !(v < *this); }
    bool operator>(const Vector4& v) const { return v < *this; }
    bool operator>=(const Vector4& v) const { return !(*this < v); }

    Vector4 operator+(const Vector4& v) const
    {
        return Vector4(m_afTuple[0] + v[0], m_afTuple[1] + v[1], m_afTuple[2] + v[2], m_afTuple[3] + v[3]);
    }
    Vector4 operator-(const Vector4& v) const
    {
        return Vector4(m_afTuple[0] - v[0], m_afTuple[1] - v[1], m_afTuple[2] - v[2], m_afTuple[3] - v[3]);
    }
    Vector4 operator*(Real s) const
    {
        return Vector4(s * m_afTuple[0], s * m_afTuple[1], s * m_afTuple[2], s * m_afTuple[3]);
    }
    Vector4 operator/(Real s) const
    {
        if (s != Real(0)) {
            // A single division serves all four components, at the price of a possible difference
            // in the last digit compared with dividing each one.
            Real inv = Real(1) / s;
            return Vector4(inv * m_afTuple[0], inv * m_afTuple[1], inv * m_afTuple[2], inv * m_afTuple[3]);
        }
        // A zero divisor fills every component with the same positive value, even where the
        // component was negative or zero.
        const Real m = Math<Real>::MAX_REAL;
        return Vector4(m, m, m, m);
    }
    Vector4 operator-() const { return Vector4(-m_afTuple[0], -m_afTuple[1], -m_afTuple[2], -m_afTuple[3]); }

    Vector4& operator+=(const Vector4& v)
    {
        for (int i = 0; i < 4; ++i)
            m_afTuple[i] += v[i];
        return *this;
    }
    Vector4& operator-=(const Vector4& v)
    {
        for (int i = 0; i < 4; ++i)
            m_afTuple[i] -= v[i];
        return *this;
    }
    Vector4& operator*=(Real s)
    {
        for (int i = 0; i < 4; ++i)
            m_afTuple[i] *= s;
        return *this;
    }
    // Goes through the binary operator, so the zero divisor rule is kept in one place.
    Vector4& operator/=(Real s)
    {
        *this = *this / s;
        return *this;
    }

    Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }
    Real SquaredLength() const { return Dot(*this); }
    // To use this on points or directions in three dimensions, the caller must set w so that its
    // product adds what is wanted, such as 0 on either side to leave it out.
    Real Dot(const Vector4& v) const
    {
        return m_afTuple[0] * v[0] + m_afTuple[1] * v[1] + m_afTuple[2] * v[2] + m_afTuple[3] * v[3];
    }

    // Returns the former length. Only a vector whose length is 0, or whose
    // reciprocal length is not finite (denormal, not a number), becomes zero and
    // gives 0: a short vector of a millimetre-scale scene keeps its direction.
    Real Normalize()
    {
        Real length = Length();
        Real inv = Real(1) / length;
        // Both conditions are needed: the first rejects zero and not-a-number lengths, the second
        // a length so small that its reciprocal overflows. For (1, 1, 1, 1) the length is 2, each
        // component becomes 0.5 and 2 is returned.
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

    // Defined below the class as template members, which lets the definitions stay in the header
    // without clashing between the sources that include it.
    static const Vector4 ZERO;
    static const Vector4 UNIT_X;
    static const Vector4 UNIT_Y;
    static const Vector4 UNIT_Z;
    static const Vector4 UNIT_W;
    static const Vector4 ONE;

private:
    Real m_afTuple[4];
};

template <class Real>
const Vector4<Real> Vector4<Real>::ZERO(Real(0), Real(0), Real(0), Real(0));
template <class Real>
const Vector4<Real> Vector4<Real>::UNIT_X(Real(1), Real(0), Real(0), Real(0));
template <class Real>
const Vector4<Real> Vector4<Real>::UNIT_Y(Real(0), Real(1), Real(0), Real(0));
template <class Real>
const Vector4<Real> Vector4<Real>::UNIT_Z(Real(0), Real(0), Real(1), Real(0));
template <class Real>
const Vector4<Real> Vector4<Real>::UNIT_W(Real(0), Real(0), Real(0), Real(1));
template <class Real>
const Vector4<Real> Vector4<Real>::ONE(Real(1), Real(1), Real(1), Real(1));

// Allows the scalar on the left; the result is the same as with it on the right.
template <class Real>
inline Vector4<Real> operator*(Real s, const Vector4<Real>& v)
{
    return v * s;
}

typedef Vector4<float> Vector4f;
typedef Vector4<double> Vector4d;

} // namespace Wm4
