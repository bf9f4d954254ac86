/*
 * Runs the static FindHit on the stored ray and triangle and records a hit or miss as the
 * intersection type.
 */
#include "scenegraph/bounds/IntrRay3CullTriangle3f.h"

namespace ox {

bool IntrRay3CullTriangle3f::Find()
{
    this->m_iIntersectionType = this->IT_EMPTY;
    if (!FindHit(m_kRay.Origin, m_kRay.Direction, m_kTriangle.V[0], m_kTriangle.V[1], m_kTriangle.V[2], mCull, m_fRayT,
                 m_fTriB0, m_fTriB1, m_fTriB2))
        return false;
    this->m_iIntersectionType = this->IT_POINT;
    return true;
}

} // namespace ox
