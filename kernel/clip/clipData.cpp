/*
 * Allocates, resizes, copies and frees sets of clip planes, carries them from world to local
 * space, and lays out the scratch memory of a clip. A set owns its two arrays, and DeleteClipData
 * frees them with it. ClipDataWorldToLocal sizes its target through ResizeClipData, so one target
 * can serve many geometries. SizePolygonBuffer reads the group sizes, so they must be filled in
 * before it runs, and it has to run again when the set changes shape.
 */
#include "kernel/clip/clipData.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <algorithm>

namespace clip {

EditablePEqCNF* MakeClipData(unsigned int planeCount, unsigned int groupCount)
{
    // A group holds at least one plane, so fewer planes than groups cannot form a set.
    if (planeCount < groupCount)
        return nullptr;
    auto* data = new EditablePEqCNF;
    data->planes = planeCount ? new Plane[planeCount] : nullptr;
    data->groupSizes = groupCount ? new uint32_t[groupCount]() : nullptr;
    data->planeCount = data->planeCapacity = planeCount;
    data->groupCount = data->groupCapacity = groupCount;
    return data;
}

void ResizeClipData(EditablePEqCNF* data, unsigned int planeCount, unsigned int groupCount)
{
    if (!data)
        return;
    if (planeCount > data->planeCapacity) {
        delete[] data->planes;
        data->planes = new Plane[planeCount];
        data->planeCapacity = planeCount;
    }
    // Sizes are zeroed only when the array is replaced. One that is large enough keeps its old
    // values, so the caller has to refill it either way.
    if (groupCount > data->groupCapacity) {
        delete[] data->groupSizes;
        data->groupSizes = new uint32_t[groupCount]();
        data->groupCapacity = groupCount;
    }
    data->planeCount = planeCount;
    data->groupCount = groupCount;
}

PEqCNF* CloneClipData(const EditablePEqCNF* data)
{
    if (!data)
        return nullptr;
    auto* copy = new PEqCNF;
    if (data->planeCount) {
        copy->planes = new Plane[data->planeCount];
        std::copy_n(data->planes, data->planeCount, copy->planes);
    }
    if (data->groupCount) {
        copy->groupSizes = new uint32_t[data->groupCount];
        std::copy_n(data->groupSizes, data->groupCount, copy->groupSizes);
    }
    copy->planeCount = data->planeCount;
    copy->groupCount = data->groupCount;
    return copy;
}

void DeleteClipData(PEqCNF* data)
{
    if (!data)
        return;
    delete[] data->planes;
    delete[] data->groupSizes;
    delete data;
}

// A separate overload because PEqCNF has no virtual destructor: a set must be deleted through the
// type it was created as.
void DeleteClipData(EditablePEqCNF* data)
{
    if (!data)
        return;
    delete[] data->planes;
    delete[] data->groupSizes;
    delete data;
}

void SizePolygonBuffer(PolygonBuffer& buffer, const PEqCNF& planes)
{
    const uint32_t m = planes.planeCount + 3;
    uint32_t multiPlaneGroups = 0;
    buffer.groupOffsets.resize(planes.groupCount);
    uint32_t offset = 0;
    for (uint32_t g = 0; g < planes.groupCount; ++g) {
        buffer.groupOffsets[g] = offset;
        offset += planes.groupSizes[g];
        if (planes.groupSizes[g] > 1)
            ++multiPlaneGroups;
    }
    // Two slots for current and next, then one per multi-plane group. Group sizes {1, 3, 2} give m
    // = 9, offsets 0, 1, 4 and 4 * 9 = 36 points, with the pending polygons at 18 and 27.
    const size_t needed = size_t(multiPlaneGroups + 2) * m;
    if (needed > buffer.storageCapacity) {
        buffer.storage.reset(new Point[needed]);
        buffer.storageCapacity = needed;
    }
    buffer.polygonCapacity = m;
    Point* base = buffer.storage.get();
    buffer.current = base;
    buffer.next = base + m;
    buffer.stack.assign(multiPlaneGroups, PendingPolygon{});
    for (uint32_t j = 0; j < multiPlaneGroups; ++j)
        buffer.stack[j].points = base + size_t(j + 2) * m;
}

PolygonBuffer* MakePolygonBuffer(const PEqCNF& planes)
{
    auto* buffer = new PolygonBuffer;
    SizePolygonBuffer(*buffer, planes);
    return buffer;
}

void DeletePolygonBuffer(PolygonBuffer* buffer)
{
    delete buffer;
}

void ClipDataWorldToLocal(const ox::oxGenericTransformation<float>& world, const PEqCNF& planes, EditablePEqCNF& local)
{
    ResizeClipData(&local, planes.planeCount, planes.groupCount);
    std::copy_n(planes.groupSizes, planes.groupCount, local.groupSizes);
    // Row-vector layout, translation in row 3: q_i = sum_j H[i][j] p_j carries
    // the plane through x -> x H.
    Wm4::Matrix4<float> h;
    // For a translation by (5, 0, 0), row 3 of h is (5, 0, 0, 1). The world plane (1, 0, 0, -7),
    // which keeps x > 7, becomes (1, 0, 0, 5 - 7), which keeps local x > 2.
    world.GetHomogeneous(h);
    for (uint32_t k = 0; k < planes.planeCount; ++k) {
        const Plane p = planes.planes[k];
        Plane q;
        for (int i = 0; i < 4; ++i)
            q[i] = h[i][0] * p[0] + h[i][1] * p[1] + h[i][2] * p[2] + h[i][3] * p[3];
        local.planes[k] = q;
    }
}

} // namespace clip
