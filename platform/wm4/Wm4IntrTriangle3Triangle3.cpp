#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"

#include "platform/wm4/Wm4ClosestPoints.h"

namespace Wm4 {

namespace {

template <class Real>
void Project(const Vector3<Real>& axis, const Vector3<Real> v[3], Real& min, Real& max)
{
    Real d0 = axis.Dot(v[0]), d1 = axis.Dot(v[1]), d2 = axis.Dot(v[2]);
    min = d0;
    max = d0;
    if (d1 < min)
        min = d1;
    else if (d1 > max)
        max = d1;
    if (d2 < min)
        min = d2;
    else if (d2 > max)
        max = d2;
}

// Sweeps the projection of triangle 1, moving with speed relative to triangle 0,
// along one axis; narrows [tfirst, tlast] to the times of overlap on that axis.
// False when the projections stay apart during [0, tmax].
template <class Real>
bool SweepAxis(const Vector3<Real>& axis, const Vector3<Real> v0[3], const Vector3<Real> v1[3],
               const Vector3<Real>& velocity, Real tmax, Real& tfirst, Real& tlast)
{
    Real min0, max0, min1, max1;
    Project(axis, v0, min0, max0);
    Project(axis, v1, min1, max1);
    Real speed = axis.Dot(velocity);

    if (max1 < min0) {
        // Triangle 1 on the low side.
        if (speed <= Real(0))
            return false;
        Real t = (min0 - max1) / speed;
        if (t > tfirst)
            tfirst = t;
        if (tfirst > tmax)
            return false;
        t = (max0 - min1) / speed;
        if (t < tlast)
            tlast = t;
    } else if (max0 < min1) {
        // Triangle 1 on the high side.
        if (speed >= Real(0))
            return false;
        Real t = (max0 - min1) / speed;
        if (t > tfirst)
            tfirst = t;
        if (tfirst > tmax)
            return false;
        t = (min0 - max1) / speed;
        if (t < tlast)
            tlast = t;
    } else {
        // Overlapping now: find when they part.
        if (speed > Real(0)) {
            Real t = (max0 - min1) / speed;
            if (t < tlast)
                tlast = t;
        } else if (speed < Real(0)) {
            Real t = (min0 - max1) / speed;
            if (t < tlast)
                tlast = t;
        }
    }
    return tfirst <= tlast;
}

// Separating-axis sweep over every candidate axis of two triangles; the static
// test is the sweep with no motion. Edge/edge axes cover triangles in general
// position; the in-plane edge normals cover (near) parallel ones.
template <class Real>
bool SweepTriangles(const Vector3<Real> v0[3], const Vector3<Real> v1[3], const Vector3<Real>& velocity, Real tmax,
                    Real& tfirst)
{
    Vector3<Real> e0[3] = {v0[1] - v0[0], v0[2] - v0[1], v0[0] - v0[2]};
    Vector3<Real> e1[3] = {v1[1] - v1[0], v1[2] - v1[1], v1[0] - v1[2]};
    Vector3<Real> n0 = e0[0].Cross(e0[1]);
    Vector3<Real> n1 = e1[0].Cross(e1[1]);

    tfirst = Real(0);
    Real tlast = Math<Real>::MAX_REAL;
    if (!SweepAxis(n0, v0, v1, velocity, tmax, tfirst, tlast))
        return false;
    if (!SweepAxis(n1, v0, v1, velocity, tmax, tfirst, tlast))
        return false;

    Real n0n1 = n0.Cross(n1).SquaredLength();
    if (n0n1 <= Math<Real>::ZERO_TOLERANCE * n0.SquaredLength() * n1.SquaredLength()) {
        for (int i = 0; i < 3; ++i) {
            if (!SweepAxis(n0.Cross(e0[i]), v0, v1, velocity, tmax, tfirst, tlast))
                return false;
            if (!SweepAxis(n1.Cross(e1[i]), v0, v1, velocity, tmax, tfirst, tlast))
                return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!SweepAxis(e0[i].Cross(e1[j]), v0, v1, velocity, tmax, tfirst, tlast))
                return false;
        }
    }
    return true;
}

// Clips the convex polygon poly (count corners) to the half-space
// normal . (x - point) >= 0, in place.
template <class Real>
void ClipPolygon(Vector3<Real>* poly, int& count, const Vector3<Real>& normal, const Vector3<Real>& point)
{
    Vector3<Real> out[8];
    int outCount = 0;
    for (int i = 0; i < count; ++i) {
        const Vector3<Real>& p = poly[(i + count - 1) % count];
        const Vector3<Real>& c = poly[i];
        Real vp = normal.Dot(p - point), vc = normal.Dot(c - point);
        if ((vp < Real(0)) != (vc < Real(0)) && outCount < 8) {
            out[outCount++] = p + (c - p) * (vp / (vp - vc));
        }
        if (vc >= Real(0) && outCount < 8) {
            out[outCount++] = c;
        }
    }
    // A polygon clipped in a single point or along an edge keeps repeated corners: drop them.
    count = 0;
    for (int i = 0; i < outCount; ++i) {
        if (count == 0 || out[i] != poly[count - 1]) {
            poly[count++] = out[i];
        }
    }
    if (count > 1 && poly[count - 1] == poly[0]) {
        --count;
    }
}

} // namespace

template <class Real>
IntrTriangle3Triangle3<Real>::IntrTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
    : m_kTriangle0(triangle0), m_kTriangle1(triangle1)
{}

// The same construction as Find, so that the two always agree.
template <class Real>
bool IntrTriangle3Triangle3<Real>::Test()
{
    Vector3<Real> points[6];
    return Intersect(m_kTriangle0, m_kTriangle1, true, points) > 0;
}

template <class Real>
bool IntrTriangle3Triangle3<Real>::Test(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1)
{
    Real tfirst;
    if (!SweepTriangles(m_kTriangle0.V, m_kTriangle1.V, velocity1 - velocity0, tmax, tfirst)) {
        return false;
    }
    this->m_fContactTime = tfirst;
    return true;
}

template <class Real>
bool IntrTriangle3Triangle3<Real>::Find()
{
    m_iQuantity = Intersect(m_kTriangle0, m_kTriangle1, ReportCoplanarIntersections, m_akPoint);
    SetPointsType();
    return m_iQuantity > 0;
}

template <class Real>
bool IntrTriangle3Triangle3<Real>::Find(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1)
{
    m_iQuantity = 0;
    this->m_iIntersectionType = this->IT_EMPTY;
    if (!IntrTriangle3Triangle3::Test(tmax, velocity0, velocity1)) {
        return false;
    }
    Real t = this->m_fContactTime;
    Triangle3<Real> moved0 = m_kTriangle0, moved1 = m_kTriangle1;
    for (int i = 0; i < 3; ++i) {
        moved0.V[i] += velocity0 * t;
        moved1.V[i] += velocity1 * t;
    }
    m_iQuantity = Intersect(moved0, moved1, ReportCoplanarIntersections, m_akPoint);
    if (m_iQuantity > 0) {
        SetPointsType();
        return true;
    }
    // Rounding at the contact time can leave the triangles just apart (or
    // coplanar contact may be unreported): take the middle of the closest pair.
    Real bary0[3], bary1[3];
    ClosestPoints::TriangleTriangle(moved0.V, moved1.V, bary0, bary1);
    Vector3<Real> p0 = moved0.V[0] * bary0[0] + moved0.V[1] * bary0[1] + moved0.V[2] * bary0[2];
    Vector3<Real> p1 = moved1.V[0] * bary1[0] + moved1.V[1] * bary1[1] + moved1.V[2] * bary1[2];
    m_akPoint[0] = (p0 + p1) * Real(0.5);
    m_iQuantity = 1;
    this->m_iIntersectionType = this->IT_POINT;
    return true;
}

template <class Real>
void IntrTriangle3Triangle3<Real>::SetPointsType()
{
    if (m_iQuantity == 0) {
        this->m_iIntersectionType = this->IT_EMPTY;
    } else if (m_iQuantity == 1) {
        this->m_iIntersectionType = this->IT_POINT;
    } else if (m_iQuantity == 2) {
        this->m_iIntersectionType = this->IT_SEGMENT;
    } else {
        this->m_iIntersectionType = this->IT_POLYGON;
    }
}

template <class Real>
int IntrTriangle3Triangle3<Real>::Intersect(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1,
                                            bool reportCoplanar, Vector3<Real> point[6])
{
    const Vector3<Real>* v0 = triangle0.V;
    const Vector3<Real>* v1 = triangle1.V;

    Vector3<Real> n0 = (v0[1] - v0[0]).Cross(v0[2] - v0[0]);
    Vector3<Real> n1 = (v1[1] - v1[0]).Cross(v1[2] - v1[0]);
    if (n0.SquaredLength() == Real(0) || n1.SquaredLength() == Real(0)) {
        // A degenerate triangle meets the other only where they touch.
        Real bary0[3], bary1[3];
        if (ClosestPoints::TriangleTriangle(v0, v1, bary0, bary1) > Real(0)) {
            return 0;
        }
        point[0] = v0[0] * bary0[0] + v0[1] * bary0[1] + v0[2] * bary0[2];
        return 1;
    }
    // However short, a normal that is not zero has a direction: a small triangle
    // is a triangle, not a plane that holds everything.
    n0 /= n0.Length();

    // Signed distances of triangle 1 to the plane of triangle 0. Rounding moves
    // them by a few units of the largest difference of coordinates involved, so
    // the tolerance follows the size of both triangles and of the gap between
    // them, never the units of the scene.
    Real dist[3];
    Real scale = Real(0);
    auto grow = [&scale](const Vector3<Real>& d) {
        for (int k = 0; k < 3; ++k) {
            Real a = Math<Real>::FAbs(d[k]);
            if (a > scale)
                scale = a;
        }
    };
    grow(v0[1] - v0[0]);
    grow(v0[2] - v0[0]);
    for (int i = 0; i < 3; ++i) {
        Vector3<Real> d = v1[i] - v0[0];
        dist[i] = n0.Dot(d);
        grow(d);
    }
    Real tolerance = Math<Real>::ZERO_TOLERANCE * scale;
    int positive = 0, negative = 0, zero = 0;
    for (int i = 0; i < 3; ++i) {
        if (dist[i] > tolerance) {
            ++positive;
        } else if (dist[i] < -tolerance) {
            ++negative;
        } else {
            dist[i] = Real(0);
            ++zero;
        }
    }
    if (positive == 3 || negative == 3) {
        return 0;
    }

    // Inward normals of the edges of triangle 0, in its plane.
    Vector3<Real> inward[3];
    for (int i = 0; i < 3; ++i) {
        inward[i] = n0.Cross(v0[(i + 1) % 3] - v0[i]);
    }

    if (zero == 3) {
        if (!reportCoplanar) {
            return 0;
        }
        // Coplanar: clip triangle 1 by the three edges of triangle 0.
        Vector3<Real> poly[8] = {v1[0], v1[1], v1[2]};
        int count = 3;
        for (int i = 0; i < 3 && count > 0; ++i) {
            ClipPolygon(poly, count, inward[i], v0[i]);
        }
        int quantity = count < 6 ? count : 6;
        for (int i = 0; i < quantity; ++i) {
            point[i] = poly[i];
        }
        return quantity;
    }

    // Triangle 1 crosses (or touches) the plane of triangle 0 along a segment.
    Vector3<Real> end[3];
    int ends = 0;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        if (dist[i] == Real(0)) {
            end[ends++] = v1[i];
        }
        if ((dist[i] > Real(0) && dist[j] < Real(0)) || (dist[i] < Real(0) && dist[j] > Real(0))) {
            end[ends++] = v1[i] + (v1[j] - v1[i]) * (dist[i] / (dist[i] - dist[j]));
        }
    }
    if (ends == 1) {
        end[1] = end[0];
    }

    // Clip that segment to triangle 0.
    Real t0 = Real(0), t1 = Real(1);
    for (int i = 0; i < 3; ++i) {
        Real a = inward[i].Dot(end[0] - v0[i]);
        Real b = inward[i].Dot(end[1] - v0[i]);
        if (a < Real(0) && b < Real(0)) {
            return 0;
        }
        if (a < Real(0)) {
            Real t = a / (a - b);
            if (t > t0)
                t0 = t;
        } else if (b < Real(0)) {
            Real t = a / (a - b);
            if (t < t1)
                t1 = t;
        }
    }
    if (t0 > t1) {
        return 0;
    }
    Vector3<Real> delta = end[1] - end[0];
    point[0] = end[0] + delta * t0;
    if (t1 > t0 && delta != Vector3<Real>::ZERO) {
        point[1] = end[0] + delta * t1;
        return 2;
    }
    return 1;
}

template class IntrTriangle3Triangle3<float>;
template class IntrTriangle3Triangle3<double>;

} // namespace Wm4
