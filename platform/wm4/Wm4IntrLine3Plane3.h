#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Line3.h"
#include "platform/wm4/Wm4Plane3.h"

namespace Wm4 {

// Line against plane (unit normal). A line whose direction makes an angle
// below ZERO_TOLERANCE with the plane (|Direction . Normal| <= ZERO_TOLERANCE
// |Direction|) is taken as parallel: it meets the plane only when its origin
// lies on it up to the rounding of the distance (type IT_LINE, parameter 0).
// Otherwise the hit is at GetLineT (point = origin + t * direction; t may be
// negative). Neither test depends on the units of the scene.
template <class Real>
class IntrLine3Plane3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrLine3Plane3(const Line3<Real>& line, const Plane3<Real>& plane) : m_kLine(line), m_kPlane(plane) {}

    const Line3<Real>& GetLine() const { return m_kLine; }
    const Plane3<Real>& GetPlane() const { return m_kPlane; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    bool Test() override
    {
        Real DdN = m_kLine.Direction.Dot(m_kPlane.Normal);
        if (Crosses(DdN)) {
            this->m_iIntersectionType = this->IT_POINT;
            return true;
        }
        if (OnPlane(m_kPlane.DistanceTo(m_kLine.Origin))) {
            this->m_iIntersectionType = this->IT_LINE;
            return true;
        }
        this->m_iIntersectionType = this->IT_EMPTY;
        return false;
    }
    bool Find() override
    {
        Real DdN = m_kLine.Direction.Dot(m_kPlane.Normal);
        Real signedDistance = m_kPlane.DistanceTo(m_kLine.Origin);
        if (Crosses(DdN)) {
            m_fLineT = -signedDistance / DdN;
            this->m_iIntersectionType = this->IT_POINT;
            return true;
        }
        if (OnPlane(signedDistance)) {
            m_fLineT = Real(0);
            this->m_iIntersectionType = this->IT_LINE;
            return true;
        }
        this->m_iIntersectionType = this->IT_EMPTY;
        return false;
    }

    Real GetLineT() const { return m_fLineT; }

private:
    bool Crosses(Real DdN) const
    {
        return Math<Real>::FAbs(DdN) > Math<Real>::ZERO_TOLERANCE * m_kLine.Direction.Length();
    }
    // Within the rounding of Normal . Origin - Constant, measured by the size of its terms.
    bool OnPlane(Real signedDistance) const
    {
        Real size = Math<Real>::FAbs(m_kPlane.Constant);
        for (int i = 0; i < 3; ++i)
            size += Math<Real>::FAbs(m_kPlane.Normal[i] * m_kLine.Origin[i]);
        return Math<Real>::FAbs(signedDistance) <= Math<Real>::ZERO_TOLERANCE * size;
    }

    Line3<Real> m_kLine;
    Plane3<Real> m_kPlane;
    Real m_fLineT = Real(0);
};

typedef IntrLine3Plane3<float> IntrLine3Plane3f;
typedef IntrLine3Plane3<double> IntrLine3Plane3d;

} // namespace Wm4
