/*
 * Builds the flat faces that close a solid along its clip planes. For a single plane, the mesh is
 * cut into closed loops, the loops are sorted into outer loops and holes, and the bridged polygons
 * are triangulated into one geometry. For a set, this is done plane by plane in the local frame,
 * each section is trimmed by the rest of the set through ClipGeometryLocal, and MergeFaces joins
 * what remains. GeometryPtr owns the intermediate geometries, so an early return frees them.
 */
#include "kernel/clip/clipSectionFaces.h"

#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/clipTriangulatePolygon.h"
#include "kernel/clip/detail/clipCutLoops.h"
#include "kernel/clip/detail/clipMeshAccess.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace clip {

namespace {

// Geometries made here are unreferenced until the caller takes them: a
// reference taken and dropped frees them.
struct DropGeometry {
    void operator()(ox::oxGeometry* geometry) const { ox::oxPointer<ox::oxGeometry> drop(geometry); }
};
using GeometryPtr = std::unique_ptr<ox::oxGeometry, DropGeometry>;

// Shared by the section builder and MergeFaces, which copies positions and normals and nothing
// else.
ox::oxAttributes FaceLayout()
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    return layout;
}

ox::oxGeometry* BuildPolygonGeometry(const Plane& plane, const std::vector<Point>& loopPoints,
                                     const std::vector<detail::CutLoop>& loops,
                                     const std::vector<detail::OuterLoop>& outers)
{
    const detail::PlaneAxes axes = detail::AxesOf(plane);
    std::vector<Point> points;
    std::vector<uint32_t> sizes;
    uint64_t triangles = 0;
    for (const detail::OuterLoop& outer : outers) {
        // The points of all polygons go into one array, and the copy loop below steps through it
        // by these sizes. Their sum therefore has to match the points appended.
        const uint32_t size = detail::BridgeHoles(plane, axes, loopPoints, loops, outer, points);
        if (size == 0)
            continue;
        sizes.push_back(size);
        triangles += size - 2;
    }
    if (points.empty() || triangles == 0 || points.size() > size_t(std::numeric_limits<int>::max()) ||
        3 * triangles > uint64_t(std::numeric_limits<int>::max()))
        return nullptr;
    Point normal(plane[0], plane[1], plane[2]);
    // Points to the removed side: the plane (0, 0, 2, -4) keeps z > 2 and gives the normal (0, 0,
    // -1).
    normal = -normal / normal.Length();

    // Sized for the case that no polygon is refused; the buffers are cut down at the end.
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(FaceLayout(), int(points.size()));
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(int(3 * triangles), ox::oxIndexBuffer::IBT_32);
    if (!vertices->rawData() || !indices->rawData())
        return nullptr;
    uint32_t* out = reinterpret_cast<uint32_t*>(indices->getData());
    std::vector<uint32_t> indexMap;
    uint32_t freeVertex = 0, written = 0;
    size_t first = 0;
    for (const uint32_t size : sizes) {
        // Moved down to the first free place, so that a refused polygon leaves
        // nothing behind: the next one overwrites it.
        indexMap.resize(size);
        // The positions must be in the vertex buffer before TriangulatePolygon is called, since it
        // gets the buffer and the index map rather than the points.
        for (uint32_t k = 0; k < size; ++k) {
            vertices->Position3(int(freeVertex + k)) = points[first + k];
            vertices->Normal3(int(freeVertex + k)) = normal;
            indexMap[k] = freeVertex + k;
        }
        first += size;
        if (!TriangulatePolygon(axes.u, axes.v, vertices.get(), indexMap.data(), out + 3 * size_t(written), size))
            continue;
        // Advanced only on success, while first moves on regardless. With sizes 5, 4, 6 and the
        // second refused, the third polygon takes vertices 5 to 10, and the result has 11 vertices
        // and 3 + 4 = 7 triangles.
        freeVertex += size;
        written += size - 2;
    }
    if (written == 0)
        return nullptr;
    if (!vertices->resizeVertexBuffer(int(freeVertex)) || !indices->resizeIndexBuffer(int(3 * written)))
        return nullptr;
    return new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
}

// The set that trims the section on plane `plane` of group `group`: every
// other group as it is, and each other plane of its own group on its own,
// negated, so that a face point survives only where the set removes material.
void RestrictToPlane(const PEqCNF& planes, uint32_t group, uint32_t groupFirst, uint32_t plane,
                     EditablePEqCNF& restriction)
{
    // For groups {A, B} and {C}, the section on A is trimmed by {C} and {-B}. Where B keeps a
    // point, the group holds on both sides of A, so there is no boundary to close. The negated
    // planes go into groups of one because all of them must hold together.
    uint32_t planeCount = 0, groupCount = 0, first = 0;
    for (uint32_t g = 0; g < planes.groupCount; ++g) {
        const uint32_t size = planes.groupSizes[g];
        if (g != group) {
            std::copy_n(planes.planes + first, size, restriction.planes + planeCount);
            planeCount += size;
            restriction.groupSizes[groupCount++] = size;
        }
        first += size;
    }
    const uint32_t size = planes.groupSizes[group];
    for (uint32_t k = 0; k < size; ++k) {
        if (groupFirst + k == plane)
            continue;
        restriction.planes[planeCount++] = -planes.planes[groupFirst + k];
        restriction.groupSizes[groupCount++] = 1;
    }
    // The arrays are written without a capacity check, so the caller must have made the
    // restriction large enough for any plane of the set.
    restriction.planeCount = planeCount;
    restriction.groupCount = groupCount;
}

ox::oxGeometry* MergeFaces(std::vector<GeometryPtr>& collected)
{
    uint64_t vertexTotal = 0, indexTotal = 0;
    for (const GeometryPtr& faces : collected) {
        vertexTotal += uint64_t(faces->getVertexBuffer()->GetVertexQuantity());
        // Rounded down to whole triangles; the copy loop below uses the same rounding, so the
        // total matches what it writes.
        indexTotal += uint64_t(faces->getIndexBuffer()->GetIndexQuantity() / 3 * 3);
    }
    if (vertexTotal == 0 || indexTotal == 0)
        return nullptr;
    // A single face set is handed over as it is. release() gives up ownership, so clearing the
    // vector does not free it.
    if (collected.size() == 1)
        return collected.front().release();
    if (vertexTotal > uint64_t(std::numeric_limits<int>::max()) ||
        indexTotal > uint64_t(std::numeric_limits<int>::max()))
        return nullptr;
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(FaceLayout(), int(vertexTotal));
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(int(indexTotal), ox::oxIndexBuffer::IBT_32);
    if (!vertices->rawData() || !indices->rawData())
        return nullptr;
    int vertexBase = 0;
    int* out = indices->getData();
    for (GeometryPtr& faces : collected) {
        const ox::oxVertexBuffer* from = faces->getVertexBuffer();
        const ox::oxIndexBuffer* fromIndices = faces->getIndexBuffer();
        const int count = fromIndices->GetIndexQuantity() / 3 * 3;
        // Indices are shifted by the vertices already copied: after a first part with 4 vertices,
        // index 2 of the second part becomes 6.
        for (int k = 0; k < count; ++k)
            *out++ = (*fromIndices)[k] + vertexBase;
        for (int k = 0; k < from->GetVertexQuantity(); ++k) {
            vertices->Position3(vertexBase + k) = from->Position3(k);
            vertices->Normal3(vertexBase + k) = from->Normal3(k);
        }
        vertexBase += from->GetVertexQuantity();
        // Freed as soon as it is copied, so that the sources do not all stay in memory until the
        // end.
        faces.reset();
    }
    return new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
}

} // namespace

// Takes the plane in the geometry's own frame. The overload for a set calls this once per plane,
// after converting the planes.
ox::oxGeometry* BuildClipFaces(const ox::oxGeometry* geometry, const Plane& plane)
{
    if (!geometry)
        return nullptr;
    std::vector<Point> loopPoints;
    std::vector<detail::CutLoop> loops;
    detail::BuildCutLoops(geometry, plane, loopPoints, loops);
    if (loops.empty())
        return nullptr;
    const std::vector<detail::OuterLoop> outers = detail::ClassifyLoops(plane, loopPoints, loops);
    if (outers.empty())
        return nullptr;
    return BuildPolygonGeometry(plane, loopPoints, loops, outers);
}

ox::oxGeometry* BuildClipFaces(const ox::oxGeometry* geometry, const PEqCNF& planes, EditablePEqCNF* localPlanes,
                               PolygonBuffer* buffer)
{
    if (!geometry || planes.planeCount == 0)
        return nullptr;
    EditableClipDataPtr temporaryPlanes;
    const PEqCNF& local = detail::LocalPlanes(*geometry, planes, localPlanes, temporaryPlanes);

    // The early return on an empty set matters here: max_element over no groups would give an end
    // pointer that must not be read.
    const uint32_t maxGroup = *std::max_element(local.groupSizes, local.groupSizes + local.groupCount);
    EditableClipDataPtr restriction;
    // Large enough for any plane: the other groups number groupCount - 1, and the plane's own
    // group adds at most maxGroup - 1 groups of one. Sizes {2, 1} give room for 2 planes and 2
    // groups. A set of one plane has nothing to trim with, and restriction stays null.
    if (local.planeCount > 1)
        restriction.reset(MakeClipData(local.planeCount - 1, maxGroup + local.groupCount - 2));

    std::vector<GeometryPtr> collected;
    uint32_t groupFirst = 0;
    for (uint32_t g = 0; g < local.groupCount; ++g) {
        for (uint32_t k = 0; k < local.groupSizes[g]; ++k) {
            const uint32_t i = groupFirst + k;
            GeometryPtr faces(BuildClipFaces(geometry, local.planes[i]));
            if (!faces)
                continue;
            if (!restriction) {
                collected.push_back(std::move(faces));
                continue;
            }
            RestrictToPlane(local, g, groupFirst, i, *restriction);
            if (restriction->groupCount == 0 || restriction->planeCount == 0) {
                collected.push_back(std::move(faces));
                continue;
            }
            // The local variant is used because both the faces and the restriction are already in
            // the geometry's frame. Null means that the rest of the set leaves nothing of this
            // section.
            GeometryPtr trimmed(ClipGeometryLocal(faces.get(), *restriction, buffer));
            faces.reset();
            if (trimmed)
                collected.push_back(std::move(trimmed));
        }
        groupFirst += local.groupSizes[g];
    }
    if (collected.empty())
        return nullptr;
    return MergeFaces(collected);
}

} // namespace clip
