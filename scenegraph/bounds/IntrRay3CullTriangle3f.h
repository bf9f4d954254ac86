#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4IntrRay3Triangle3.h"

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

private:
    bool mCull = false;
};

} // namespace ox
