#pragma once

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {
class oxCamera;
}

namespace ox::detail {

// A plane n . x + d, its normal pointing into the volume.
struct oxPickPlane {
    Wm4::Vector3<float> n;
    float d = 0.0f;
    float distance(const Wm4::Vector3<float>& p) const { return n.Dot(p) + d; }
};

// The volume under a regular octagon of radius tolerance pixels around a
// screen position (origin at the bottom left), bounded by eight planes
// through the camera's near and far planes, and the depth plane (the view
// direction through the camera location).
class oxPickVolume {
public:
    oxPickVolume(const oxCamera& camera, const Wm4::Vector2<float>& viewportSize,
                 const Wm4::Vector2<float>& screenPosition, float tolerance);

    // The volume carried into the space that M maps to world space (plane
    // coefficients transformed, not renormalised).
    oxPickVolume carried(const oxGenericTransformation<float>& M) const;

    bool contains(const Wm4::Vector3<float>& p) const;
    float depth(const Wm4::Vector3<float>& p) const { return mDepth.distance(p); }
    const oxPickPlane& plane(int i) const { return mPlanes[i]; }
    const oxPickPlane& depthPlane() const { return mDepth; }

private:
    oxPickVolume() = default;

    oxPickPlane mPlanes[8];
    oxPickPlane mDepth;
};

// Whether the world point lies in the pick volume nearer than *depth (any
// depth when null); *depth is not changed.
bool pickWorldPoint(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                    const Wm4::Vector2<float>& screenPosition, float tolerance, const float* depth,
                    const Wm4::Vector3<float>& point);

} // namespace ox::detail
