#pragma once

#include <cstring>

#include "platform/wm4/Wm4Matrix3.h"

namespace Wm4 {

// q = w + x*i + y*j + z*k, stored (w, x, y, z). Rotation matrices follow the
// Matrix3 convention (column vectors, counterclockwise for positive angles).
template <class Real>
class Quaternion {
public:
    constexpr Quaternion() : m_afTuple{Real(0), Real(0), Real(0), Real(0)} {}
    constexpr Quaternion(Real w, Real x, Real y, Real z) : m_afTuple{w, x, y, z} {}
    explicit Quaternion(const Real* tuple) : m_afTuple{tuple[0], tuple[1], tuple[2], tuple[3]} {}
    explicit Quaternion(const Matrix3<Real>& rot) { FromRotationMatrix(rot); }
    Quaternion(const Vector3<Real>& axis, Real angle) { FromAxisAngle(axis, angle); }
    Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;

    // Indexing goes through these conversions: q[0] is w.
    operator const Real*() const { return m_afTuple; }
    operator Real*() { return m_afTuple; }
    Real W() const { return m_afTuple[0]; }
    Real& W() { return m_afTuple[0]; }
    Real X() const { return m_afTuple[1]; }
    Real& X() { return m_afTuple[1]; }
    Real Y() const { return m_afTuple[2]; }
    Real& Y() { return m_afTuple[2]; }
    Real Z() const { return m_afTuple[3]; }
    Real& Z() { return m_afTuple[3]; }

    // The stored bytes compared: +0 and -0 differ, a not-a-number equals its
    // own bit pattern. Frames compare their orientations this way.
    bool operator==(const Quaternion& q) const { return std::memcmp(m_afTuple, q.m_afTuple, sizeof(m_afTuple)) == 0; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

    Quaternion operator+(const Quaternion& q) const
    {
        return Quaternion(m_afTuple[0] + q[0], m_afTuple[1] + q[1], m_afTuple[2] + q[2], m_afTuple[3] + q[3]);
    }
    Quaternion operator-(const Quaternion& q) const
    {
        return Quaternion(m_afTuple[0] - q[0], m_afTuple[1] - q[1], m_afTuple[2] - q[2], m_afTuple[3] - q[3]);
    }
    // Hamilton product; not commutative.
    Quaternion operator*(const Quaternion& q) const
    {
        const Real* p = m_afTuple;
        return Quaternion(p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
                          p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
                          p[0] * q[2] + p[2] * q[0] + p[3] * q[1] - p[1] * q[3],
                          p[0] * q[3] + p[3] * q[0] + p[1] * q[2] - p[2] * q[1]);
    }
    Quaternion operator*(Real s) const
    {
        return Quaternion(s * m_afTuple[0], s * m_afTuple[1], s * m_afTuple[2], s * m_afTuple[3]);
    }
    Quaternion operator/(Real s) const
    {
        if (s != Real(0))
            return *this * (Real(1) / s);
        const Real m = Math<Real>::MAX_REAL;
        return Quaternion(m, m, m, m);
    }
    Quaternion operator-() const { return Quaternion(-m_afTuple[0], -m_afTuple[1], -m_afTuple[2], -m_afTuple[3]); }
    Quaternion& operator+=(const Quaternion& q) { return *this = *this + q; }
    Quaternion& operator-=(const Quaternion& q) { return *this = *this - q; }
    Quaternion& operator*=(Real s) { return *this = *this * s; }
    Quaternion& operator/=(Real s) { return *this = *this / s; }

    Quaternion& FromRotationMatrix(const Matrix3<Real>& rot);
    void ToRotationMatrix(Matrix3<Real>& rot) const;
    // The three vectors are the columns of the rotation matrix.
    Quaternion& FromRotationMatrix(const Vector3<Real> column[3])
    {
        return FromRotationMatrix(Matrix3<Real>(column[0], column[1], column[2], true));
    }
    void ToRotationMatrix(Vector3<Real> column[3]) const
    {
        Matrix3<Real> rot;
        ToRotationMatrix(rot);
        for (int i = 0; i < 3; ++i)
            column[i] = rot.GetColumn(i);
    }
    // Axis is expected to be unit length.
    Quaternion& FromAxisAngle(const Vector3<Real>& axis, Real angle)
    {
        Real halfAngle = Real(0.5) * angle;
        Real sn = Math<Real>::Sin(halfAngle);
        m_afTuple[0] = Math<Real>::Cos(halfAngle);
        m_afTuple[1] = sn * axis[0];
        m_afTuple[2] = sn * axis[1];
        m_afTuple[3] = sn * axis[2];
        return *this;
    }
    // Angle in [0, 2*PI]; UNIT_X and 0 for the identity.
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const
    {
        Real sqrLength = m_afTuple[1] * m_afTuple[1] + m_afTuple[2] * m_afTuple[2] + m_afTuple[3] * m_afTuple[3];
        if (sqrLength > Math<Real>::ZERO_TOLERANCE) {
            angle = Real(2) * Math<Real>::ACos(m_afTuple[0]);
            Real inv = Math<Real>::InvSqrt(sqrLength);
            axis = Vector3<Real>(m_afTuple[1] * inv, m_afTuple[2] * inv, m_afTuple[3] * inv);
        } else {
            angle = Real(0);
            axis = Vector3<Real>::UNIT_X;
        }
    }

    Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }
    Real SquaredLength() const { return Dot(*this); }
    Real Dot(const Quaternion& q) const
    {
        return m_afTuple[0] * q[0] + m_afTuple[1] * q[1] + m_afTuple[2] * q[2] + m_afTuple[3] * q[3];
    }
    // Returns the former length; a quaternion shorter than ZERO_TOLERANCE becomes zero and 0 is returned.
    Real Normalize()
    {
        Real length = Length();
        if (length > Math<Real>::ZERO_TOLERANCE) {
            Real inv = Real(1) / length;
            for (Real& c : m_afTuple)
                c *= inv;
        } else {
            length = Real(0);
            for (Real& c : m_afTuple)
                c = Real(0);
        }
        return length;
    }
    // The zero quaternion when this one has (near) zero length.
    Quaternion Inverse() const
    {
        Real norm = SquaredLength();
        if (norm > Real(0)) {
            Real inv = Real(1) / norm;
            return Quaternion(m_afTuple[0] * inv, -m_afTuple[1] * inv, -m_afTuple[2] * inv, -m_afTuple[3] * inv);
        }
        return ZERO;
    }
    Quaternion Conjugate() const { return Quaternion(m_afTuple[0], -m_afTuple[1], -m_afTuple[2], -m_afTuple[3]); }

    // Rotates v by this unit quaternion (same result as ToRotationMatrix(R); R * v).
    Vector3<Real> Rotate(const Vector3<Real>& v) const
    {
        Matrix3<Real> rot;
        ToRotationMatrix(rot);
        return rot * v;
    }

    // Spherical interpolation from p (t = 0) to q (t = 1). No sign correction: the
    // caller negates q first when it wants the shorter arc.
    Quaternion& Slerp(Real t, const Quaternion& p, const Quaternion& q)
    {
        Real cs = p.Dot(q);
        Real angle = Math<Real>::ACos(cs);
        if (Math<Real>::FAbs(angle) >= Math<Real>::ZERO_TOLERANCE) {
            Real sn = Math<Real>::Sin(angle);
            Real invSn = Real(1) / sn;
            Real coeff0 = Math<Real>::Sin((Real(1) - t) * angle) * invSn;
            Real coeff1 = Math<Real>::Sin(t * angle) * invSn;
            *this = p * coeff0 + q * coeff1;
        } else {
            *this = p;
        }
        return *this;
    }

    // Shortest-arc rotation taking unit vector v1 onto unit vector v2.
    Quaternion& Align(const Vector3<Real>& v1, const Vector3<Real>& v2)
    {
        Vector3<Real> bisector = v1 + v2;
        bisector.Normalize();
        Real cosHalfAngle = v1.Dot(bisector);
        if (cosHalfAngle != Real(0)) {
            Vector3<Real> cross = v1.Cross(bisector);
            m_afTuple[0] = cosHalfAngle;
            m_afTuple[1] = cross[0];
            m_afTuple[2] = cross[1];
            m_afTuple[3] = cross[2];
        } else {
            // Opposite vectors: a half turn about any axis perpendicular to v1.
            m_afTuple[0] = Real(0);
            if (Math<Real>::FAbs(v1[0]) >= Math<Real>::FAbs(v1[1])) {
                Real inv = Math<Real>::InvSqrt(v1[0] * v1[0] + v1[2] * v1[2]);
                m_afTuple[1] = -v1[2] * inv;
                m_afTuple[2] = Real(0);
                m_afTuple[3] = v1[0] * inv;
            } else {
                Real inv = Math<Real>::InvSqrt(v1[1] * v1[1] + v1[2] * v1[2]);
                m_afTuple[1] = Real(0);
                m_afTuple[2] = v1[2] * inv;
                m_afTuple[3] = -v1[1] * inv;
            }
        }
        return *this;
    }

    static const Quaternion IDENTITY;
    static const Quaternion ZERO;

private:
    // The two axes that follow axis i in cyclic order, for the diagonal
    // branch of FromRotationMatrix.
    static constexpr int ms_iNext[3] = {1, 2, 0};

    Real m_afTuple[4];
};

template <class Real>
const Quaternion<Real> Quaternion<Real>::IDENTITY(Real(1), Real(0), Real(0), Real(0));
template <class Real>
const Quaternion<Real> Quaternion<Real>::ZERO(Real(0), Real(0), Real(0), Real(0));

template <class Real>
inline Quaternion<Real> operator*(Real s, const Quaternion<Real>& q)
{
    return q * s;
}

template <class Real>
Quaternion<Real>& Quaternion<Real>::FromRotationMatrix(const Matrix3<Real>& rot)
{
    // Pick the largest of w, x, y, z from the trace or the diagonal to keep the square root well away from zero.
    Real trace = rot(0, 0) + rot(1, 1) + rot(2, 2);
    if (trace > Real(0)) {
        Real root = Math<Real>::Sqrt(trace + Real(1)); // 2w
        m_afTuple[0] = Real(0.5) * root;
        root = Real(0.5) / root; // 1/(4w)
        m_afTuple[1] = (rot(2, 1) - rot(1, 2)) * root;
        m_afTuple[2] = (rot(0, 2) - rot(2, 0)) * root;
        m_afTuple[3] = (rot(1, 0) - rot(0, 1)) * root;
        return *this;
    }
    int i = 0;
    if (rot(1, 1) > rot(0, 0))
        i = 1;
    if (rot(2, 2) > rot(i, i))
        i = 2;
    int j = ms_iNext[i], k = ms_iNext[j];
    Real root = Math<Real>::Sqrt(rot(i, i) - rot(j, j) - rot(k, k) + Real(1));
    Real* q = &m_afTuple[1];
    q[i] = Real(0.5) * root;
    root = Real(0.5) / root;
    m_afTuple[0] = (rot(k, j) - rot(j, k)) * root;
    q[j] = (rot(j, i) + rot(i, j)) * root;
    q[k] = (rot(k, i) + rot(i, k)) * root;
    return *this;
}

template <class Real>
void Quaternion<Real>::ToRotationMatrix(Matrix3<Real>& rot) const
{
    const Real w = m_afTuple[0], x = m_afTuple[1], y = m_afTuple[2], z = m_afTuple[3];
    Real tx = Real(2) * x, ty = Real(2) * y, tz = Real(2) * z;
    Real twx = tx * w, twy = ty * w, twz = tz * w;
    Real txx = tx * x, txy = ty * x, txz = tz * x;
    Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
    rot(0, 0) = Real(1) - (tyy + tzz);
    rot(0, 1) = txy - twz;
    rot(0, 2) = txz + twy;
    rot(1, 0) = txy + twz;
    rot(1, 1) = Real(1) - (txx + tzz);
    rot(1, 2) = tyz - twx;
    rot(2, 0) = txz - twy;
    rot(2, 1) = tyz + twx;
    rot(2, 2) = Real(1) - (txx + tyy);
}

typedef Quaternion<float> Quaternionf;
typedef Quaternion<double> Quaterniond;

} // namespace Wm4
