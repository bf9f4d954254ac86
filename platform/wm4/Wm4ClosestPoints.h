#pragma once

#include "platform/wm4/Wm4Vector3.h"

// Closest-point kernels shared by the distance queries. They work on end
// points and corners rather than on the centre/direction/extent forms, so a
// zero-length segment or a zero-area triangle needs no special form: every
// kernel returns a finite squared distance measured between the two closest
// points it reports.
namespace Wm4::ClosestPoints {

// The point a + u (b - a), exactly a at u = 0 and exactly b at u = 1, so that
// ends that coincide measure exactly zero.
template <class Real>
Vector3<Real> PointAt(const Vector3<Real>& a, const Vector3<Real>& b, Real u)
{
    if (u == Real(0)) {
        return a;
    }
    if (u == Real(1)) {
        return b;
    }
    return a + (b - a) * u;
}

// Point p against segment a + u (b - a), u in [0, 1].
template <class Real>
Real PointSegment(const Vector3<Real>& p, const Vector3<Real>& a, const Vector3<Real>& b, Real& u)
{
    Vector3<Real> ab = b - a;
    Real len2 = ab.SquaredLength();
    u = Real(0);
    if (len2 > Real(0)) {
        u = (p - a).Dot(ab) / len2;
        if (u < Real(0)) {
            u = Real(0);
        } else if (u > Real(1)) {
            u = Real(1);
        }
    }
    return (PointAt(a, b, u) - p).SquaredLength();
}

// Point p against triangle v0 v1 v2; bary are the weights of the closest point.
template <class Real>
Real PointTriangle(const Vector3<Real>& p, const Vector3<Real>& v0, const Vector3<Real>& v1, const Vector3<Real>& v2,
                   Real bary[3])
{
    const Vector3<Real>* v[3] = {&v0, &v1, &v2};
    Vector3<Real> n = (v1 - v0).Cross(v2 - v0);
    Real n2 = n.SquaredLength();
    bool outside[3] = {true, true, true};
    if (n2 > Real(0)) {
        // Weights of the projection of p; the component along n drops out of the triple products.
        Vector3<Real> d0 = v0 - p, d1 = v1 - p, d2 = v2 - p;
        Real w0 = d1.Cross(d2).Dot(n);
        Real w1 = d2.Cross(d0).Dot(n);
        Real w2 = d0.Cross(d1).Dot(n);
        if (w0 >= Real(0) && w1 >= Real(0) && w2 >= Real(0)) {
            Real sum = w0 + w1 + w2;
            if (sum > Real(0)) {
                bary[0] = w0 / sum;
                bary[1] = w1 / sum;
                bary[2] = Real(1) - bary[0] - bary[1];
                Vector3<Real> q = v0 * bary[0] + v1 * bary[1] + v2 * bary[2];
                return (q - p).SquaredLength();
            }
        }
        // The closest point lies on an edge whose outer side holds p.
        outside[0] = w0 < Real(0);
        outside[1] = w1 < Real(0);
        outside[2] = w2 < Real(0);
    }

    Real best = Math<Real>::MAX_REAL;
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        if (!outside[i]) {
            continue;
        }
        // Edge opposite corner i, from corner j to corner k.
        int j = (i + 1) % 3, k = (i + 2) % 3;
        Real u;
        Real d = PointSegment(p, *v[j], *v[k], u);
        if (!found || d < best) {
            found = true;
            best = d;
            bary[i] = Real(0);
            bary[j] = Real(1) - u;
            bary[k] = u;
        }
    }
    return best;
}

// Segment p0 + u (p1 - p0) against segment q0 + v (q1 - q0), u, v in [0, 1].
//
// The squared distance is a convex quadratic over the square of (u, v): its
// minimum is the free minimum of the two lines when that lies inside the
// square, else on an edge of the square, that is an end of one segment against
// the other segment. The candidates (the point of segment p at the free
// minimum against segment q, and the four ends against the other segment) are
// all measured and the smallest wins, so no case analysis can be tipped over
// by rounding.
//
// The free minimum comes from N = D0 x D1 rather than from a c - b^2, which
// cancels to noise for nearly parallel segments; when N itself is rounding the
// lines have no meaningful free minimum and the ends decide (any point of an
// overlap is then as close as the ends, up to rounding). Measuring the ends
// also makes ends that coincide exactly measure exactly zero.
//
// SegmentSegmentFreeMinimum measures the first candidate alone (MAX_REAL when
// the free minimum is outside segment p or the lines are parallel), for
// callers that measure every end themselves.
template <class Real>
Real SegmentSegmentFreeMinimum(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& q0,
                               const Vector3<Real>& q1, Real& u, Real& v)
{
    const Vector3<Real> d0 = p1 - p0, d1 = q1 - q0;
    const Vector3<Real> n = d0.Cross(d1);
    const Real n2 = n.SquaredLength();
    const Real noise = Real(8) * Math<Real>::EPSILON;
    if (n2 > noise * noise * d0.SquaredLength() * d1.SquaredLength()) {
        // u of the free minimum, and the point of segment q closest to P(u):
        // for nearly parallel lines u is only known to a few digits, but the
        // distance from P(u) to q hardly changes along them.
        const Real freeU = (q0 - p0).Cross(d1).Dot(n) / n2;
        if (freeU >= Real(0) && freeU <= Real(1)) {
            u = freeU;
            return PointSegment(PointAt(p0, p1, u), q0, q1, v);
        }
    }
    return Math<Real>::MAX_REAL;
}

template <class Real>
Real SegmentSegment(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& q0, const Vector3<Real>& q1,
                    Real& u, Real& v)
{
    Real best = SegmentSegmentFreeMinimum(p0, p1, q0, q1, u, v);

    // Each end against the other segment; only strictly better candidates
    // replace the free minimum.
    Real t;
    Real dist = PointSegment(p0, q0, q1, t);
    if (dist < best) {
        best = dist;
        u = Real(0);
        v = t;
    }
    if (best > Real(0) && (dist = PointSegment(p1, q0, q1, t)) < best) {
        best = dist;
        u = Real(1);
        v = t;
    }
    if (best > Real(0) && (dist = PointSegment(q0, p0, p1, t)) < best) {
        best = dist;
        u = t;
        v = Real(0);
    }
    if (best > Real(0) && (dist = PointSegment(q1, p0, p1, t)) < best) {
        best = dist;
        u = t;
        v = Real(1);
    }
    return best;
}

// Where segment p0 + u (p1 - p0) crosses the plane of triangle v0 v1 v2
// (normal n = (v1 - v0) x (v2 - v0), not zero) inside the triangle. A segment
// lying in the plane does not cross it.
template <class Real>
bool SegmentCrossesTriangle(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& v0,
                            const Vector3<Real>& v1, const Vector3<Real>& v2, const Vector3<Real>& n, Real& u,
                            Real bary[3])
{
    Real s0 = n.Dot(p0 - v0), s1 = n.Dot(p1 - v0);
    if ((s0 > Real(0) && s1 > Real(0)) || (s0 < Real(0) && s1 < Real(0)) || s0 == s1) {
        return false;
    }
    Real t = s0 / (s0 - s1);
    Vector3<Real> x = p0 + (p1 - p0) * t;
    Vector3<Real> d0 = v0 - x, d1 = v1 - x, d2 = v2 - x;
    Real w0 = d1.Cross(d2).Dot(n);
    Real w1 = d2.Cross(d0).Dot(n);
    Real w2 = d0.Cross(d1).Dot(n);
    Real sum = w0 + w1 + w2;
    if (w0 < Real(0) || w1 < Real(0) || w2 < Real(0) || !(sum > Real(0))) {
        return false;
    }
    u = t;
    bary[0] = w0 / sum;
    bary[1] = w1 / sum;
    bary[2] = Real(1) - bary[0] - bary[1];
    return true;
}

// Segment p0 + u (p1 - p0) against triangle v0 v1 v2.
template <class Real>
Real SegmentTriangle(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& v0, const Vector3<Real>& v1,
                     const Vector3<Real>& v2, Real& u, Real bary[3])
{
    const Vector3<Real>* v[3] = {&v0, &v1, &v2};
    Vector3<Real> n = (v1 - v0).Cross(v2 - v0);
    if (n.SquaredLength() > Real(0) && SegmentCrossesTriangle(p0, p1, v0, v1, v2, n, u, bary)) {
        return Real(0);
    }

    // Apart (or in the plane): the closest pair joins an end point to the
    // triangle or the segment to an edge.
    Real best = PointTriangle(p0, v0, v1, v2, bary);
    u = Real(0);
    Real b[3];
    Real dist = PointTriangle(p1, v0, v1, v2, b);
    if (dist < best) {
        best = dist;
        u = Real(1);
        bary[0] = b[0];
        bary[1] = b[1];
        bary[2] = b[2];
    }
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        Real su, sv;
        dist = SegmentSegment(p0, p1, *v[i], *v[j], su, sv);
        if (dist < best) {
            best = dist;
            u = su;
            bary[i] = Real(1) - sv;
            bary[j] = sv;
            bary[(i + 2) % 3] = Real(0);
        }
    }
    return best;
}

// Triangle a against triangle b; baryA, baryB are the weights of the two closest points.
template <class Real>
Real TriangleTriangle(const Vector3<Real> a[3], const Vector3<Real> b[3], Real baryA[3], Real baryB[3])
{
    // Touching or crossing, some edge of one crosses the other (coplanar
    // overlaps show up below as a zero edge/edge or corner/face distance).
    Vector3<Real> na = (a[1] - a[0]).Cross(a[2] - a[0]);
    Vector3<Real> nb = (b[1] - b[0]).Cross(b[2] - b[0]);
    for (int pass = 0; pass < 2; ++pass) {
        const Vector3<Real>* edges = pass == 0 ? a : b;
        const Vector3<Real>* other = pass == 0 ? b : a;
        const Vector3<Real>& n = pass == 0 ? nb : na;
        if (n.SquaredLength() == Real(0)) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3;
            Real u, w[3];
            if (SegmentCrossesTriangle(edges[i], edges[j], other[0], other[1], other[2], n, u, w)) {
                Real* edgeBary = pass == 0 ? baryA : baryB;
                Real* otherBary = pass == 0 ? baryB : baryA;
                edgeBary[i] = Real(1) - u;
                edgeBary[j] = u;
                edgeBary[(i + 2) % 3] = Real(0);
                otherBary[0] = w[0];
                otherBary[1] = w[1];
                otherBary[2] = w[2];
                return Real(0);
            }
        }
    }

    // Apart, the closest pair joins a corner to the other face or an edge to an edge.
    Real best = Math<Real>::MAX_REAL;
    bool found = false;
    for (int pass = 0; pass < 2; ++pass) {
        const Vector3<Real>* corners = pass == 0 ? a : b;
        const Vector3<Real>* other = pass == 0 ? b : a;
        Real* cornerBary = pass == 0 ? baryA : baryB;
        Real* otherBary = pass == 0 ? baryB : baryA;
        for (int i = 0; i < 3; ++i) {
            Real w[3];
            Real dist = PointTriangle(corners[i], other[0], other[1], other[2], w);
            if (!found || dist < best) {
                found = true;
                best = dist;
                cornerBary[i] = Real(1);
                cornerBary[(i + 1) % 3] = Real(0);
                cornerBary[(i + 2) % 3] = Real(0);
                otherBary[0] = w[0];
                otherBary[1] = w[1];
                otherBary[2] = w[2];
            }
        }
    }
    // The corners above measured every end of every edge against the other
    // triangle, so the edge pairs only add their free minima.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3;
            Real u, v;
            Real dist = SegmentSegmentFreeMinimum(a[i], a[i1], b[j], b[j1], u, v);
            if (dist < best) {
                best = dist;
                baryA[i] = Real(1) - u;
                baryA[i1] = u;
                baryA[(i + 2) % 3] = Real(0);
                baryB[j] = Real(1) - v;
                baryB[j1] = v;
                baryB[(j + 2) % 3] = Real(0);
            }
        }
    }
    return best;
}

} // namespace Wm4::ClosestPoints
