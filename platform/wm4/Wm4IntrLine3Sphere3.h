/*
 * Intersects an unbounded line with a sphere by handing the range from -MAX_REAL to MAX_REAL to
 * the shared linear-sphere helpers. Find stores the count, parameters and points that the getters
 * read, so it must run before them; until then the count is zero. Test only answers yes or no and
 * leaves those results and the intersection type as they were.
 */
#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Line3.h"
#include "platform/wm4/Wm4LinearSphere3.h"

namespace Wm4 {

// Line against sphere (as a ball for Test). Directions need not be unit
// length; parameters are in units of the direction. Find reports where the
// line crosses the sphere, in increasing parameter order.
template <class Real>
class IntrLine3Sphere3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrLine3Sphere3(const Line3<Real>& line, const Sphere3<Real>& sphere) : m_kLine(line), m_kSphere(sphere) {}

    const Line3<Real>& GetLine() const { return m_kLine; }
    const Sphere3<Real>& GetSphere() const { return m_kSphere; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override
    {
        return Detail::LinearSphere3Test(m_kLine.Origin, m_kLine.Direction, -Math<Real>::MAX_REAL, Math<Real>::MAX_REAL,
                                         m_kSphere);
    }
    bool Find() override
    {
        m_iQuantity = Detail::LinearSphere3Find(m_kLine.Origin, m_kLine.Direction, -Math<Real>::MAX_REAL,
                                                Math<Real>::MAX_REAL, m_kSphere, m_afLineT);
        for (int i = 0; i < m_iQuantity; ++i) {
            // The parameter scales the direction as given: origin (0,0,0), direction (2,0,0) and t
            // = 1.5 give the point (3,0,0). Entries from m_iQuantity upward are not filled.
            m_akPoint[i] = m_kLine.Origin + m_kLine.Direction * m_afLineT[i];
        }
        // Two crossings count as a segment, the chord between them, although only its end points
        // are stored.
        this->m_iIntersectionType =
            m_iQuantity == 2 ? this->IT_SEGMENT : (m_iQuantity == 1 ? this->IT_POINT : this->IT_EMPTY);
        return m_iQuantity > 0;
    }

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }
    Real GetLineT(int i) const { return m_afLineT[i]; }

private:
    Line3<Real> m_kLine;
    Sphere3<Real> m_kSphere;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[2];
    Real m_afLineT[2] = {Real(0), Real(0)};
};

typedef IntrLine3Sphere3<float> IntrLine3Sphere3f;
typedef IntrLine3Sphere3<double> IntrLine3Sphere3d;

} // namespace Wm4
