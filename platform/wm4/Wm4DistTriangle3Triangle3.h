/*
 * Answers distance queries between two triangles, where they stand or after each has moved at its
 * own constant velocity for a time t. Compute is the common end of each query: it asks the shared
 * closest-point routine for three weights per triangle and turns them into points. Weights and
 * points describe the latest query alone, so read them before starting another.
 */
#pragma once

#include "platform/wm4/Wm4ClosestPoints.h"
#include "platform/wm4/Wm4Distance.h"
#include "platform/wm4/Wm4Triangle3.h"

namespace Wm4 {

// Distance between two triangles. Closest point 0 is on triangle 0 (weights
// GetTriangleBary0(0..2)), closest point 1 on triangle 1 (GetTriangleBary1).
// Triangles that touch or cross give exactly 0. Degenerate triangles are fine.
template <class Real>
class DistTriangle3Triangle3 : public Distance<Real, Vector3<Real>> {
public:
    DistTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
        : m_kTriangle0(triangle0), m_kTriangle1(triangle1)
    {}

    const Triangle3<Real>& GetTriangle0() const { return m_kTriangle0; }
    const Triangle3<Real>& GetTriangle1() const { return m_kTriangle1; }

    Real Get() override { return Math<Real>::Sqrt(GetSquared()); }
    Real GetSquared() override { return Compute(m_kTriangle0, m_kTriangle1); }
    Real Get(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        // The overload it calls does the moving and records the time, and the root is taken last.
        return Math<Real>::Sqrt(GetSquared(t, velocity0, velocity1));
    }
    Real GetSquared(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        // Works on copies, so the stored triangles remain the starting position for the next
        // query.
        Triangle3<Real> moved0 = m_kTriangle0, moved1 = m_kTriangle1;
        for (int i = 0; i < 3; ++i) {
            moved0.V[i] += velocity0 * t;
            moved1.V[i] += velocity1 * t;
        }
        // Set only by queries with motion; a query at rest leaves the previous time in place.
        this->m_fContactTime = t;
        return Compute(moved0, moved1);
    }

    // The index isn't checked and must be 0, 1 or 2, matching the vertex that the weight applies
    // to.
    Real GetTriangleBary0(int i) const { return m_afTriangleBary0[i]; }
    Real GetTriangleBary1(int i) const { return m_afTriangleBary1[i]; }

private:
    Real Compute(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
    {
        Real sqrDistance =
            ClosestPoints::TriangleTriangle(triangle0.V, triangle1.V, m_afTriangleBary0, m_afTriangleBary1);
        // Sums the vertices by weight: weights 0.5, 0.5 and 0 give the midpoint of the edge from
        // V[0] to V[1]. The vertices are those passed in, so after motion the point is in the
        // moved position.
        this->m_kClosestPoint0 = triangle0.V[0] * m_afTriangleBary0[0] + triangle0.V[1] * m_afTriangleBary0[1] +
                                 triangle0.V[2] * m_afTriangleBary0[2];
        this->m_kClosestPoint1 = triangle1.V[0] * m_afTriangleBary1[0] + triangle1.V[1] * m_afTriangleBary1[1] +
                                 triangle1.V[2] * m_afTriangleBary1[2];
        return sqrDistance;
    }

    Triangle3<Real> m_kTriangle0;
    Triangle3<Real> m_kTriangle1;
    // Start at zero, so before the first query they don't describe a point on the triangle.
    Real m_afTriangleBary0[3] = {Real(0), Real(0), Real(0)};
    Real m_afTriangleBary1[3] = {Real(0), Real(0), Real(0)};
};

typedef DistTriangle3Triangle3<float> DistTriangle3Triangle3f;
typedef DistTriangle3Triangle3<double> DistTriangle3Triangle3d;

} // namespace Wm4
