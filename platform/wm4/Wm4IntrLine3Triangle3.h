#pragma once

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Line3.h"
#include "platform/wm4/Wm4LinearTriangle3.h"
#include "platform/wm4/Wm4Triangle3.h"

namespace Wm4 {

// Line against triangle, both faces. After a successful Find, GetLineT is the
// line parameter of the hit (point = origin + t * direction, direction as
// given; t may be negative) and GetTriB0..2 its weights of V[0], V[1], V[2].
template <class Real>
class IntrLine3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrLine3Triangle3(const Line3<Real>& line, const Triangle3<Real>& triangle) : m_kLine(line), m_kTriangle(triangle)
    {}

    const Line3<Real>& GetLine() const { return m_kLine; }
    const Triangle3<Real>& GetTriangle() const { return m_kTriangle; }

    using Intersector<Real, Vector3<Real>>::Test;
    using Intersector<Real, Vector3<Real>>::Find;
    // Leaves the results alone, and does not go through a derived Find.
    bool Test() override
    {
        Real t, b0, b1, b2;
        return Detail::LinearTriangle3(m_kLine.Origin, m_kLine.Direction, m_kTriangle.V[0], m_kTriangle.V[1],
                                       m_kTriangle.V[2], false, t, b0, b1, b2);
    }
    bool Find() override
    {
        if (Detail::LinearTriangle3(m_kLine.Origin, m_kLine.Direction, m_kTriangle.V[0], m_kTriangle.V[1],
                                    m_kTriangle.V[2], false, m_fLineT, m_fTriB0, m_fTriB1, m_fTriB2)) {
            this->m_iIntersectionType = this->IT_POINT;
            return true;
        }
        this->m_iIntersectionType = this->IT_EMPTY;
        return false;
    }

    Real GetLineT() const { return m_fLineT; }
    Real GetTriB0() const { return m_fTriB0; }
    Real GetTriB1() const { return m_fTriB1; }
    Real GetTriB2() const { return m_fTriB2; }

protected:
    Line3<Real> m_kLine;
    Triangle3<Real> m_kTriangle;
    Real m_fLineT = Real(0);
    Real m_fTriB0 = Real(0);
    Real m_fTriB1 = Real(0);
    Real m_fTriB2 = Real(0);
};

typedef IntrLine3Triangle3<float> IntrLine3Triangle3f;
typedef IntrLine3Triangle3<double> IntrLine3Triangle3d;

} // namespace Wm4
