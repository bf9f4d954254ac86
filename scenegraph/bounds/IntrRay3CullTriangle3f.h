#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4IntrRay3Triangle3.h"
#include "platform/wm4/Wm4Math.h"

namespace ox {

// Ray/triangle find with an optional rejection of triangles seen from their
// back (the front is the side (V1 - V0) x (V2 - V0) points to). Hits behind
// the ray origin are never found.
class OX_SCENEGRAPH_API IntrRay3CullTriangle3f : public Wm4::IntrRay3Triangle3<float> {
public:
    IntrRay3CullTriangle3f(const Wm4::Ray3<float>& ray, const Wm4::Triangle3<float>& triangle, bool cull)
        : Wm4::IntrRay3Triangle3<float>(ray, triangle), mCull(cull)
    {
    }
    ~IntrRay3CullTriangle3f() override = default;

    using Wm4::IntrRay3Triangle3<float>::Find;
    bool Find() override;

    // The find itself, for callers that try many triangles against one ray
    // without building an intersector for each; the same arithmetic, so the
    // same answers to the last bit.
    static bool FindHit(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                        const Wm4::Vector3<float>& v0, const Wm4::Vector3<float>& v1, const Wm4::Vector3<float>& v2,
                        bool cull, float& t, float& bary0, float& bary1, float& bary2);

private:
    bool mCull = false;
};

inline bool IntrRay3CullTriangle3f::FindHit(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                                            const Wm4::Vector3<float>& v0, const Wm4::Vector3<float>& v1,
                                            const Wm4::Vector3<float>& v2, bool cull, float& t, float& bary0,
                                            float& bary1, float& bary2)
{
    using Vec3 = Wm4::Vector3<float>;
    const Vec3& d = direction;
    const Vec3 q = origin - v0;
    const Vec3 e1 = v1 - v0;
    const Vec3 e2 = v2 - v0;
    const Vec3 n = e1.Cross(e2);
    float ddn = d.Dot(n);
    if (cull && ddn > 0.0f)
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
    const float tn = -sign * q.Dot(n);
    if (tn < 0.0f)
        return false;
    const float inv = 1.0f / ddn;
    t = tn * inv;
    bary1 = b1 * inv;
    bary2 = b2 * inv;
    bary0 = 1.0f - bary1 - bary2;
    return true;
}

} // namespace ox
