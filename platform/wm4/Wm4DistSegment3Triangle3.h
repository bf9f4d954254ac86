/*
 * Answers distance queries between a segment and a triangle, at rest or after both have moved in a
 * straight line for a time t. Compute does the work for each query: it gets a segment fraction and
 * three triangle weights from the shared closest-point routine, then builds both closest points
 * from them. The object keeps these results until the next query replaces them.
 */
#pragma once

#include "platform/wm4/Wm4ClosestPoints.h"
#include "platform/wm4/Wm4Distance.h"
#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4Triangle3.h"

namespace Wm4 {

// Distance between a segment (Origin + s * Direction, |s| <= Extent) and a
// triangle. Closest point 0 is on the segment (at GetSegmentParameter),
// closest point 1 on the triangle (weights GetTriangleBary(0..2) of V[0..2]).
// A segment that touches the triangle gives exactly 0. Degenerate segments
// and triangles are fine.
template <class Real>
class DistSegment3Triangle3 : public Distance<Real, Vector3<Real>> {
public:
    DistSegment3Triangle3(const Segment3<Real>& segment, const Triangle3<Real>& triangle)
        : m_kSegment(segment), m_kTriangle(triangle)
    {}

    const Segment3<Real>& GetSegment() const { return m_kSegment; }
    const Triangle3<Real>& GetTriangle() const { return m_kTriangle; }

    // Runs a full solve through GetSquared, so the recorded results are refreshed even when just
    // the distance is wanted.
    Real Get() override { return Math<Real>::Sqrt(GetSquared()); }
    Real GetSquared() override { return Compute(m_kSegment, m_kTriangle); }
    Real Get(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        return Math<Real>::Sqrt(GetSquared(t, velocity0, velocity1));
    }
    Real GetSquared(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        Segment3<Real> movedSegment(m_kSegment.Origin + velocity0 * t, m_kSegment.Direction, m_kSegment.Extent);
        // One shift for all three vertices keeps the triangle's shape. The stored shapes aren't
        // touched, so queries may use times in any order.
        Vector3<Real> shift = velocity1 * t;
        Triangle3<Real> movedTriangle(m_kTriangle.V[0] + shift, m_kTriangle.V[1] + shift, m_kTriangle.V[2] + shift);
        this->m_fContactTime = t;
        return Compute(movedSegment, movedTriangle);
    }

    // This and the weights read 0 until a query has run.
    Real GetSegmentParameter() const { return m_fSegmentParameter; }
    Real GetTriangleBary(int i) const { return m_afTriangleBary[i]; }

private:
    Real Compute(const Segment3<Real>& segment, const Triangle3<Real>& triangle)
    {
        Vector3<Real> p0 = segment.GetNegEnd(), p1 = segment.GetPosEnd();
        Real u;
        Real sqrDistance =
            ClosestPoints::SegmentTriangle(p0, p1, triangle.V[0], triangle.V[1], triangle.V[2], u, m_afTriangleBary);
        // After a query with motion this point is at the moved position, since the end points
        // passed in are those of the moved segment.
        this->m_kClosestPoint0 = p0 + (p1 - p0) * u;
        this->m_kClosestPoint1 = triangle.V[0] * m_afTriangleBary[0] + triangle.V[1] * m_afTriangleBary[1] +
                                 triangle.V[2] * m_afTriangleBary[2];
        // The fraction u is measured from the negative end, whereas the parameter is measured from
        // the middle: with extent 3, u = 0 gives -3 and u = 0.5 gives 0.
        m_fSegmentParameter = segment.Extent * (Real(2) * u - Real(1));
        return sqrDistance;
    }

    Segment3<Real> m_kSegment;
    Triangle3<Real> m_kTriangle;
    Real m_fSegmentParameter = Real(0);
    Real m_afTriangleBary[3] = {Real(0), Real(0), Real(0)};
};

typedef DistSegment3Triangle3<float> DistSegment3Triangle3f;
typedef DistSegment3Triangle3<double> DistSegment3Triangle3d;

} // namespace Wm4
