#pragma once

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Intersector.h"

namespace Wm4 {

// Oriented box against oriented box (axes orthonormal). Overlap and contact
// both count as meeting.
template <class Real>
class IntrBox3Box3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrBox3Box3(const Box3<Real>& box0, const Box3<Real>& box1) : m_kBox0(box0), m_kBox1(box1) {}

    const Box3<Real>& GetBox0() const { return m_kBox0; }
    const Box3<Real>& GetBox1() const { return m_kBox1; }

    using Intersector<Real, Vector3<Real>>::Test;
    bool Test() override;

private:
    Box3<Real> m_kBox0;
    Box3<Real> m_kBox1;
};

// Separating axes: the six face normals and the nine edge cross products.
// When two axes are (nearly) parallel the cross products degenerate and the
// face normals alone decide.
template <class Real>
bool IntrBox3Box3<Real>::Test()
{
    const Vector3<Real>* A = m_kBox0.Axis;
    const Vector3<Real>* B = m_kBox1.Axis;
    const Real* EA = m_kBox0.Extent;
    const Real* EB = m_kBox1.Extent;
    const Real cutoff = Real(1) - Math<Real>::ZERO_TOLERANCE;
    bool existsParallelPair = false;

    Vector3<Real> D = m_kBox1.Center - m_kBox0.Center;
    Real C[3][3], AbsC[3][3], AD[3];
    Real r0, r1, r;

    // Axes A0, A1, A2.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            C[i][j] = A[i].Dot(B[j]);
            AbsC[i][j] = Math<Real>::FAbs(C[i][j]);
            if (AbsC[i][j] > cutoff)
                existsParallelPair = true;
        }
        AD[i] = A[i].Dot(D);
        r = Math<Real>::FAbs(AD[i]);
        r1 = EB[0] * AbsC[i][0] + EB[1] * AbsC[i][1] + EB[2] * AbsC[i][2];
        if (r > EA[i] + r1)
            return false;
    }

    // Axes B0, B1, B2.
    for (int j = 0; j < 3; ++j) {
        r = Math<Real>::FAbs(B[j].Dot(D));
        r0 = EA[0] * AbsC[0][j] + EA[1] * AbsC[1][j] + EA[2] * AbsC[2][j];
        if (r > r0 + EB[j])
            return false;
    }

    if (existsParallelPair) {
        return true;
    }

    // Axes Ai x Bj.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            r = Math<Real>::FAbs(AD[i2] * C[i1][j] - AD[i1] * C[i2][j]);
            r0 = EA[i1] * AbsC[i2][j] + EA[i2] * AbsC[i1][j];
            r1 = EB[j1] * AbsC[i][j2] + EB[j2] * AbsC[i][j1];
            if (r > r0 + r1)
                return false;
        }
    }
    return true;
}

typedef IntrBox3Box3<float> IntrBox3Box3f;
typedef IntrBox3Box3<double> IntrBox3Box3d;

} // namespace Wm4
