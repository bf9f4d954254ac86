#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Ray3.h"

namespace ox {

// Ray against axis-aligned box by slabs, four float lanes at a time. The box
// axes are not read: the box is center +- extents along the coordinate axes.
// A zero direction component leaves its axis unconstrained when the origin
// lies inside (or on) that slab, instead of producing a NaN.
//
// Entry and exit parameters are written whatever the result; the entry is
// negative when the origin lies inside the box.
class OX_SCENEGRAPH_API oxRayAABBIntersector {
public:
    static bool Intersect(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box);
    static bool Find(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& tNear, float& tFar);
    static bool FindFirst(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& tNear);
    // Box center +- extentFactor * extents.
    static bool FindFirst(const float origin[3], const float direction[3], const float center[3],
                          const float extents[3], const float& extentFactor, float& tNear);

    static const float flt_plus_inf;
    alignas(16) static const float ps_cst_plus_inf[4];
    alignas(16) static const float ps_cst_minus_inf[4];

private:
    struct aabb_t {
        alignas(16) float min[4];
        alignas(16) float max[4];
    };
    struct ray_t {
        alignas(16) float pos[4];
        alignas(16) float inv_dir[4];
    };
    struct ray_segment_t {
        float t_near;
        float t_far;
    };

    static void Prepare(const float origin[3], const float direction[3], const float center[3], const float extents[3],
                        float extentFactor, aabb_t& box, ray_t& ray);
    static bool RayBoxIntersect(const aabb_t& box, const ray_t& ray, ray_segment_t& segment);
    static bool RayBoxIntersectResultOnly(const aabb_t& box, const ray_t& ray);
};

} // namespace ox
