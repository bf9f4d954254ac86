#include "scenegraph/bounds/IntrRay3CullTriangle3f.h"

#include "platform/wm4/Wm4Math.h"

namespace ox {

bool IntrRay3CullTriangle3f::Find()
{
    using Vec3 = Wm4::Vector3<float>;
    this->m_iIntersectionType = this->IT_EMPTY;
    const Vec3& d = m_kRay.Direction;
    const Vec3 q = m_kRay.Origin - m_kTriangle.V[0];
    const Vec3 e1 = m_kTriangle.V[1] - m_kTriangle.V[0];
    const Vec3 e2 = m_kTriangle.V[2] - m_kTriangle.V[0];
    const Vec3 n = e1.Cross(e2);
    float ddn = d.Dot(n);
    if (mCull && ddn > 0.0f)
        return false;
    float sign;
    if (double(ddn) > Wm4::Math<double>::ZERO_TOLERANCE) {
        sign = 1.0f;
    } else if (double(ddn) < -Wm4::Math<double>::ZERO_TOLERANCE) {
        sign = -1.0f;
        ddn = -ddn;
    } else {
        return false;
    }
    const float b1 = sign * d.Dot(q.Cross(e2));
    if (b1 < 0.0f)
        return false;
    const float b2 = sign * d.Dot(e1.Cross(q));
    if (b2 < 0.0f || b1 + b2 > ddn)
        return false;
    const float t = -sign * q.Dot(n);
    if (t < 0.0f)
        return false;
    const float inv = 1.0f / ddn;
    m_fRayT = t * inv;
    m_fTriB1 = b1 * inv;
    m_fTriB2 = b2 * inv;
    m_fTriB0 = 1.0f - m_fTriB1 - m_fTriB2;
    this->m_iIntersectionType = this->IT_POINT;
    return true;
}

} // namespace ox
