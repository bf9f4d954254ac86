/*
 * Intersects a ray with an axis-aligned box by clipping it against three pairs of planes at once
 * in SSE registers. The public calls run Prepare to fill aligned box and ray records, then
 * RayBoxIntersect, which gets per-axis entry and exit parameters from slabs and lets reduce fold
 * them into one segment. Infinities are part of the method: they stand for axes along which the
 * ray doesn't move. The calls share only constants.
 */
#include "scenegraph/math/oxRayAABBIntersector.h"

#include <xmmintrin.h>

#include <cmath>

namespace ox {

// The logarithm of 0 is minus infinity. This must stay above the two arrays, which copy it:
// statics of one source file are initialised in order of definition.
const float oxRayAABBIntersector::flt_plus_inf = -std::log(0.0f);
alignas(16) const
    float oxRayAABBIntersector::ps_cst_plus_inf[4] = {flt_plus_inf, flt_plus_inf, flt_plus_inf, flt_plus_inf};
alignas(16) const
    float oxRayAABBIntersector::ps_cst_minus_inf[4] = {-flt_plus_inf, -flt_plus_inf, -flt_plus_inf, -flt_plus_inf};

namespace {

// minps/maxps return the second operand when either one is NaN; the
// reductions keep the same rule.
inline float laneMin(float a, float b)
{
    return a < b ? a : b;
}
inline float laneMax(float a, float b)
{
    return a > b ? a : b;
}

// Per-axis exit (far) and entry (near) parameters; lane 3 is padding.
inline void slabs(const float* boxMin, const float* boxMax, const float* pos, const float* invDir, __m128& far,
                  __m128& near)
{
    const __m128 plusInf = _mm_load_ps(oxRayAABBIntersector::ps_cst_plus_inf);
    const __m128 minusInf = _mm_load_ps(oxRayAABBIntersector::ps_cst_minus_inf);
    // _mm_load_ps requires 16-byte alignment, which the alignas members of the records provide.
    const __m128 origin = _mm_load_ps(pos);
    const __m128 inverse = _mm_load_ps(invDir);
    // Ray parameters at the two planes of each axis. A slab from 2 to 4 seen from origin 0 gives 2
    // and 4 for direction 1, but -2 and -4 for direction -1; the min and max below sort them, so
    // the sign needs no branch.
    const __m128 l1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(boxMin), origin), inverse);
    const __m128 l2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(boxMax), origin), inverse);

    // The constant goes second: a NaN (0 * inf, origin on a slab plane with a
    // zero direction) turns into the infinity and leaves the axis open.
    far = _mm_max_ps(_mm_min_ps(l1, plusInf), _mm_min_ps(l2, plusInf));
    // With a zero direction and the origin beside the slab, both planes give the same infinity.
    // Plus infinity becomes an entry beyond any finite exit, minus infinity an exit below 0, and
    // the final test rejects either.
    near = _mm_min_ps(_mm_max_ps(l1, minusInf), _mm_max_ps(l2, minusInf));
}

inline void reduce(__m128 far, __m128 near, float& tNear, float& tFar)
{
    alignas(16) float farLanes[4];
    alignas(16) float nearLanes[4];
    _mm_store_ps(farLanes, far);
    _mm_store_ps(nearLanes, near);
    // Lane 3 is left out because its padding gives 0, which would cap the exit at 0 and lift a
    // negative entry to 0.
    tFar = laneMin(laneMin(farLanes[0], farLanes[1]), farLanes[2]);
    tNear = laneMax(laneMax(nearLanes[0], nearLanes[1]), nearLanes[2]);
}

} // namespace

void oxRayAABBIntersector::Prepare(const float origin[3], const float direction[3], const float center[3],
                                   const float extents[3], float extentFactor, aabb_t& box, ray_t& ray)
{
    for (int i = 0; i < 3; ++i) {
        const float half = extentFactor * extents[i];
        box.min[i] = center[i] - half;
        box.max[i] = center[i] + half;
        ray.pos[i] = origin[i];
        // A zero component yields an infinity on purpose, which slabs relies on. The direction
        // isn't normalised, so parameters count in multiples of its length.
        ray.inv_dir[i] = 1.0f / direction[i];
    }
    box.min[3] = box.max[3] = 0.0f;
    ray.pos[3] = ray.inv_dir[3] = 0.0f;
}

bool oxRayAABBIntersector::RayBoxIntersect(const aabb_t& box, const ray_t& ray, ray_segment_t& segment)
{
    __m128 far;
    __m128 near;
    slabs(box.min, box.max, ray.pos, ray.inv_dir, far, near);
    reduce(far, near, segment.t_near, segment.t_far);
    // Equality counts, so a ray grazing an edge hits. An origin inside gives a negative entry and
    // a positive exit, also a hit; a box wholly behind has a negative exit and misses.
    return segment.t_far >= segment.t_near && segment.t_far >= 0.0f;
}

bool oxRayAABBIntersector::RayBoxIntersectResultOnly(const aabb_t& box, const ray_t& ray)
{
    ray_segment_t segment;
    return RayBoxIntersect(box, ray, segment);
}

bool oxRayAABBIntersector::Intersect(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box)
{
    aabb_t aabb;
    ray_t prepared;
    Prepare(ray.Origin, ray.Direction, box.Center, box.Extent, 1.0f, aabb, prepared);
    return RayBoxIntersectResultOnly(aabb, prepared);
}

bool oxRayAABBIntersector::Find(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& tNear, float& tFar)
{
    aabb_t aabb;
    ray_t prepared;
    Prepare(ray.Origin, ray.Direction, box.Center, box.Extent, 1.0f, aabb, prepared);
    ray_segment_t segment;
    const bool hit = RayBoxIntersect(aabb, prepared, segment);
    tNear = segment.t_near;
    tFar = segment.t_far;
    return hit;
}

bool oxRayAABBIntersector::FindFirst(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& tNear)
{
    float tFar;
    return Find(ray, box, tNear, tFar);
}

bool oxRayAABBIntersector::FindFirst(const float origin[3], const float direction[3], const float center[3],
                                     const float extents[3], const float& extentFactor, float& tNear)
{
    aabb_t aabb;
    ray_t prepared;
    Prepare(origin, direction, center, extents, extentFactor, aabb, prepared);
    ray_segment_t segment;
    const bool hit = RayBoxIntersect(aabb, prepared, segment);
    tNear = segment.t_near;
    return hit;
}

} // namespace ox
