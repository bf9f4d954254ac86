#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace Wm4 {

// Symmetric view frustum: origin E, orthonormal direction D, up U and right R,
// near DMin and far DMax along D, half height UBound and half width RBound at
// the near plane. The three derived values are refreshed by Update(); call it
// after changing DMin, DMax, UBound or RBound.
template <class Real>
class Frustum3 {
public:
    Frustum3()
        : Origin(Vector3<Real>::ZERO),
          DVector(Real(0), Real(0), -Real(1)),
          UVector(Vector3<Real>::UNIT_Y),
          RVector(Vector3<Real>::UNIT_X),
          DMin(Real(1)),
          DMax(Real(2)),
          UBound(Real(1)),
          RBound(Real(1))
    {
        Update();
    }
    Frustum3(const Vector3<Real>& origin, const Vector3<Real>& dVector, const Vector3<Real>& uVector,
             const Vector3<Real>& rVector, Real dMin, Real dMax, Real uBound, Real rBound)
        : Origin(origin),
          DVector(dVector),
          UVector(uVector),
          RVector(rVector),
          DMin(dMin),
          DMax(dMax),
          UBound(uBound),
          RBound(rBound)
    {
        Update();
    }

    void Update()
    {
        m_fDRatio = DMax / DMin;
        m_fMTwoUF = Real(-2) * UBound * DMax;
        m_fMTwoRF = Real(-2) * RBound * DMax;
    }
    Real GetDRatio() const { return m_fDRatio; }
    Real GetMTwoUF() const { return m_fMTwoUF; }
    Real GetMTwoRF() const { return m_fMTwoRF; }

    // Near corners (-,-), (-,+), (+,+), (+,-) in (up, right), then the far ones in the same order.
    void ComputeVertices(Vector3<Real> vertex[8]) const
    {
        Vector3<Real> dScaled = DVector * DMin, uScaled = UVector * UBound, rScaled = RVector * RBound;
        vertex[0] = dScaled - uScaled - rScaled;
        vertex[1] = dScaled - uScaled + rScaled;
        vertex[2] = dScaled + uScaled + rScaled;
        vertex[3] = dScaled + uScaled - rScaled;
        for (int i = 0, ip = 4; i < 4; ++i, ++ip) {
            vertex[ip] = Origin + vertex[i] * m_fDRatio;
            vertex[i] += Origin;
        }
    }

    Vector3<Real> Origin;
    Vector3<Real> DVector;
    Vector3<Real> UVector;
    Vector3<Real> RVector;
    Real DMin;
    Real DMax;
    Real UBound;
    Real RBound;

protected:
    Real m_fDRatio;
    Real m_fMTwoUF;
    Real m_fMTwoRF;
};

typedef Frustum3<float> Frustum3f;
typedef Frustum3<double> Frustum3d;

} // namespace Wm4
