#pragma once

#include "kernel/kydKernelApi.h"

#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
template <class T>
class oxGenericTransformation;
}

namespace clip {

// A plane (a, b, c, d) keeps the points with a x + b y + c z + d > 0; a point on
// the plane is removed. Planes are not normalised.
using Plane = Wm4::Vector4<float>;
using Point = Wm4::Vector3<float>;

// Plane groups in conjunctive normal form: a group keeps a point when one of
// its planes keeps it, the set when every group keeps it; no group keeps
// everything. The planes of group g follow those of groups 0 .. g - 1, and
// planeCount is the sum of the group sizes (each at least 1).
struct PEqCNF {
    Plane* planes = nullptr;
    uint32_t* groupSizes = nullptr;
    uint32_t planeCount = 0;
    uint32_t groupCount = 0;
};

// A set whose arrays can be refilled: they only grow, so that a set reused for
// every geometry of a scene allocates once.
struct EditablePEqCNF : PEqCNF {
    uint32_t planeCapacity = 0;
    uint32_t groupCapacity = 0;
};

// A polygon waiting for the next plane of its group.
struct PendingPolygon {
    Point* points = nullptr;
    uint32_t count = 0;
    uint16_t group = 0xFFFF;
    uint16_t plane = 0xFFFF;
};

// The work memory of a clip: one block holding the current polygon, the
// clip output and one pending polygon per multi-plane group, so that clipping
// a triangle allocates nothing.
struct PolygonBuffer {
    Point* current = nullptr;
    Point* next = nullptr;
    std::vector<PendingPolygon> stack;
    std::vector<uint32_t> groupOffsets;
    std::unique_ptr<Point[]> storage;
    size_t storageCapacity = 0;
    // Points one polygon may hold: three plus one for every plane.
    uint32_t polygonCapacity = 0;
};

// Null when planeCount < groupCount. Group sizes are zero, planes unset.
KYD_KERNEL_API EditablePEqCNF* MakeClipData(unsigned int planeCount, unsigned int groupCount);
// An array too small is replaced without keeping its contents; both counts are set.
KYD_KERNEL_API void ResizeClipData(EditablePEqCNF* data, unsigned int planeCount, unsigned int groupCount);
// Exactly the used planes and sizes; null for null.
KYD_KERNEL_API PEqCNF* CloneClipData(const EditablePEqCNF* data);
KYD_KERNEL_API void DeleteClipData(PEqCNF* data);
KYD_KERNEL_API void DeleteClipData(EditablePEqCNF* data);

KYD_KERNEL_API PolygonBuffer* MakePolygonBuffer(const PEqCNF& planes);
KYD_KERNEL_API void DeletePolygonBuffer(PolygonBuffer* buffer);
// Sizes the buffer for the set; the storage is replaced only when too small.
KYD_KERNEL_API void SizePolygonBuffer(PolygonBuffer& buffer, const PEqCNF& planes);

// Local planes q with q . (x, 1) = p . (W(x), 1) for the world planes p and the
// transformation W: a local point is kept exactly when its world image is.
KYD_KERNEL_API void ClipDataWorldToLocal(const ox::oxGenericTransformation<float>& world, const PEqCNF& planes,
                                         EditablePEqCNF& local);

// Owning handles for the make / delete pairs above.
struct ClipDataDeleter {
    void operator()(EditablePEqCNF* data) const { DeleteClipData(data); }
    void operator()(PEqCNF* data) const { DeleteClipData(data); }
    void operator()(PolygonBuffer* buffer) const { DeletePolygonBuffer(buffer); }
};
using EditableClipDataPtr = std::unique_ptr<EditablePEqCNF, ClipDataDeleter>;
using ClipDataPtr = std::unique_ptr<PEqCNF, ClipDataDeleter>;
using PolygonBufferPtr = std::unique_ptr<PolygonBuffer, ClipDataDeleter>;

} // namespace clip
