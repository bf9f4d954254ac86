#pragma once

#include "addons/box/oxBBox.h"

#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <atomic>
#include <cstdint>

namespace ox {
class oxGeometryDataFeature;
}

namespace ox::detail {

// The length of v; v is scaled to unit length, or set to zero (and 0
// returned) when its length has no finite reciprocal.
float safeNormalize(Wm4::Vector3<float>& v);

// The squared distance from q to the segment s0-s1 and its closest point.
float closestPointOnSegment(const Wm4::Vector3<float>& q, const Wm4::Vector3<float>& s0, const Wm4::Vector3<float>& s1,
                            Wm4::Vector3<float>& closest);

// The segment in the centre, direction and extent form of the distance routines.
Wm4::Segment3<float> centredSegment(const Wm4::Vector3<float>& s0, const Wm4::Vector3<float>& s1);

// Over the axes on which both boxes have extent: the product of the overlaps
// over the larger of the two boxes' products (1 without such an axis).
float boxOverlapRatio(const oxBBox& a, const oxBBox& b);
// The squared gap between the boxes, or minus their overlap ratio when they
// touch or overlap: never above the squared distance of two points inside them.
float boxPairKey(const oxBBox& a, const oxBBox& b);

// How far the tessellated triangle may lie from the surface it stands for,
// from its vertex normals (the face normal without them).
float triangleTessellationError(const oxGeometryDataFeature& geometry, std::uint32_t triangle);

// Another thread may set the flag at any time.
inline bool cancelRequested(const bool* cancel)
{
    return cancel && std::atomic_ref<bool>(*const_cast<bool*>(cancel)).load(std::memory_order_relaxed);
}

} // namespace ox::detail
