#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/clip/clipData.h"

#include <cstdint>
#include <memory>

namespace Wm4 {
template <class Real>
class Vector4;
} // namespace Wm4

namespace ox {
class oxGeometry;
} // namespace ox

namespace kyd {

class CutPlaneManager;

// The active cut planes as clip data, for code that must test or cut
// geometry on the processor exactly as the renderer cuts it: every group of
// the set in world space, a copy restricted to the groups that cut one
// geometry (refilled per geometry), and the scratch set and polygon buffer
// the clip functions work in. Built for one use and not shared between
// threads; reusing it for every geometry of the use allocates nothing more.
struct KYD_KERNEL_API ClipPlaneData {
    clip::ClipDataPtr allPlanes;
    clip::EditableClipDataPtr restrictedPlanes;
    clip::EditableClipDataPtr scratchPlanes;
    clip::PolygonBufferPtr polygonBuffer;
    // Per group of allPlanes: the OR of its planes' cut-plane bits; 0 for a
    // plane the caller added.
    std::unique_ptr<uint32_t[]> groupCutBits;
};

// The count added planes first (planes may be null when count is 0), then
// the active cut planes of the manager's active view (none without manager
// or view): planes of an ungrouped object as one group each, a grouped
// object as one group, ungrouped objects before grouped ones. Never fails;
// a set without planes is valid.
KYD_KERNEL_API ClipPlaneData* MakeClipPlaneData(const CutPlaneManager* manager, unsigned int count,
                                                const Wm4::Vector4<float>* planes);
// Refills restrictedPlanes with the groups that cut the geometry: a group
// sharing a bit with its exclusion mask is dropped whole, added planes are
// always kept. A null geometry leaves it unchanged.
KYD_KERNEL_API void UpdateRestrictedClipPlaneData(ClipPlaneData* data, const ox::oxGeometry* geometry);
KYD_KERNEL_API void DeleteClipPlaneData(ClipPlaneData* data);

struct ClipPlaneDataDeleter {
    void operator()(ClipPlaneData* data) const { DeleteClipPlaneData(data); }
};
using ClipPlaneDataPtr = std::unique_ptr<ClipPlaneData, ClipPlaneDataDeleter>;

} // namespace kyd
