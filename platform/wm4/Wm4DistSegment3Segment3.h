/*
 * Answers distance queries between two segments, either where they stand or after each has moved
 * at a constant velocity for a time t. Each query ends in Compute, which passes the end points to
 * the shared closest-point routine and records the closest points and parameters. Those records
 * belong to the latest query, so run one before reading them.
 */
#pragma once

#include "platform/wm4/Wm4ClosestPoints.h"
#include "platform/wm4/Wm4Distance.h"
#include "platform/wm4/Wm4Segment3.h"

namespace Wm4 {

// Distance between two segments (Origin + s * Direction, |s| <= Extent).
// GetSegment0Parameter and GetSegment1Parameter give s of the closest points.
// Zero-length and parallel segments are fine; for parallel ones any closest
// pair may be reported. Ends that coincide exactly give exactly 0.
template <class Real>
class DistSegment3Segment3 : public Distance<Real, Vector3<Real>> {
public:
    DistSegment3Segment3(const Segment3<Real>& segment0, const Segment3<Real>& segment1)
        : m_kSegment0(segment0), m_kSegment1(segment1)
    {}

    const Segment3<Real>& GetSegment0() const { return m_kSegment0; }
    const Segment3<Real>& GetSegment1() const { return m_kSegment1; }

    // Nothing is cached: each call solves again and overwrites the recorded closest points and
    // parameters.
    Real Get() override { return Math<Real>::Sqrt(GetSquared()); }
    Real GetSquared() override { return Compute(m_kSegment0, m_kSegment1); }
    Real Get(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        return Math<Real>::Sqrt(GetSquared(t, velocity0, velocity1));
    }
    Real GetSquared(Real t, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override
    {
        // Moves copies, so t counts from the stored position and successive calls don't add up.
        // Direction and extent stay the same, as the motion has no rotation.
        Segment3<Real> moved0(m_kSegment0.Origin + velocity0 * t, m_kSegment0.Direction, m_kSegment0.Extent);
        Segment3<Real> moved1(m_kSegment1.Origin + velocity1 * t, m_kSegment1.Direction, m_kSegment1.Extent);
        this->m_fContactTime = t;
        return Compute(moved0, moved1);
    }

    Real GetSegment0Parameter() const { return m_fSegment0Parameter; }
    Real GetSegment1Parameter() const { return m_fSegment1Parameter; }

private:
    Real Compute(const Segment3<Real>& segment0, const Segment3<Real>& segment1)
    {
        Vector3<Real> p0 = segment0.GetNegEnd(), p1 = segment0.GetPosEnd();
        Vector3<Real> q0 = segment1.GetNegEnd(), q1 = segment1.GetPosEnd();
        Real u, v;
        Real sqrDistance = ClosestPoints::SegmentSegment(p0, p1, q0, q1, u, v);
        this->m_kClosestPoint0 = ClosestPoints::PointAt(p0, p1, u);
        this->m_kClosestPoint1 = ClosestPoints::PointAt(q0, q1, v);
        // Maps u, which runs from 0 at the negative end to 1 at the positive end, to a signed
        // offset from the origin. With extent 4 and u = 0.75, the parameter is 2.
        m_fSegment0Parameter = segment0.Extent * (Real(2) * u - Real(1));
        m_fSegment1Parameter = segment1.Extent * (Real(2) * v - Real(1));
        return sqrDistance;
    }

    // Held by value, so the caller's segments may change or go away after construction.
    Segment3<Real> m_kSegment0;
    Segment3<Real> m_kSegment1;
    Real m_fSegment0Parameter = Real(0);
    Real m_fSegment1Parameter = Real(0);
};

typedef DistSegment3Segment3<float> DistSegment3Segment3f;
typedef DistSegment3Segment3<double> DistSegment3Segment3d;

} // namespace Wm4
