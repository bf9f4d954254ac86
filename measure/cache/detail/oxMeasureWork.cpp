/*
 * Turns the geometry contents of a holder into data that measuring can use: merged buffers, an
 * oriented box, or a feature with a triangle hierarchy. mergeHolder is the common first step; it
 * bakes each content's transformation into the vertices, so later steps work on one mesh in one
 * frame. The box path then takes axes from the accumulated rotation system and projects the
 * vertices on them, while the feature path builds a hierarchy over the triangles. A box can also
 * be turned back into a mesh and sent down the feature path. Work stops with false when the cancel
 * flag is found set.
 */
#include "measure/cache/detail/oxMeasureWork.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/distance/detail/oxDistancePrimitives.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace ox::detail {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Indices handled between two looks at the cancel flag: 2500 indices make blocks of 1000, 1000 and
// 500.
constexpr std::uint32_t kIndexBlock = 1000;

// Residency is tested again after the load, so a load that did not bring the data in gives false
// and the caller never reads the buffer.
bool makeResident(oxDynamicLoadingResource* buffer)
{
    if (!buffer->isCPUResident())
        oxRendererInterface::LoadCPUData(buffer);
    return buffer->isCPUResident();
}

// Widens 16-bit indices to int, so callers handle both index types alike.
int indexAt(const oxIndexBuffer& indices, int i)
{
    return indices.GetIndexType() == oxIndexBuffer::IBT_32 ? indices.getData()[i] : int(indices.GetShortData()[i]);
}

} // namespace

// On false the two output pointers already hold new, partly filled buffers, so callers must drop
// them. The rotation system is optional; with null that work is skipped.
bool mergeHolder(const oxGeometryHolder& holder, const bool* cancel, oxPointer<oxVertexBuffer>& vertices,
                 oxPointer<oxIndexBuffer>& indices, oxAutoRotationSystem* rotation)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // Sized once from the holder's totals. The loop below writes without checking bounds, so those
    // totals must cover the sum over all contents.
    vertices = new oxVertexBuffer(layout, int(holder.getVertexCount()));
    vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    indices = new oxIndexBuffer(int(holder.getIndexCount()), oxIndexBuffer::IBT_32);
    indices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    int* outIndices = indices->getData();
    std::uint32_t vertexBase = 0, indexBase = 0;
    for (const oxMeasureGeometryContent& content : holder.getContents()) {
        oxVertexBuffer* source = content.vertexBuffer.get();
        oxIndexBuffer* sourceIndices = content.indexBuffer.get();
        if (!makeResident(source) || !makeResident(sourceIndices))
            return false;
        const int indexCount = sourceIndices->GetIndexQuantity();
        const int vertexCount = source->GetVertexQuantity();
        // Indices are shifted by the vertices already merged: after a first content of 4 vertices,
        // index 2 of the second becomes 6.
        for (int i = 0; i < indexCount; ++i)
            outIndices[indexBase + std::uint32_t(i)] = indexAt(*sourceIndices, i) + int(vertexBase);
        for (int v = 0; v < vertexCount; ++v)
            vertices->Position3(int(vertexBase) + v) = content.transformation.ApplyForward(source->Position3(v), true);
        if (rotation) {
            // A rotation system stored with the content spares a pass over its triangles.
            // Otherwise one is built from the untransformed source, and both cases apply the
            // content's transformation on adding.
            if (content.rotationSystem) {
                rotation->addTransformedSystem(*content.rotationSystem, content.transformation);
            } else {
                oxAutoRotationSystem own;
                own.pushTriangles(source, sourceIndices, cancel);
                rotation->addTransformedSystem(own, content.transformation);
            }
        }
        // Both bases advance only after the rotation step and by the source's full counts, keeping
        // the next content's slots directly behind this one's.
        indexBase += std::uint32_t(indexCount);
        vertexBase += std::uint32_t(vertexCount);
        if (cancelRequested(cancel))
            return false;
    }
    return true;
}

// Widens min and max by the coordinates of the indexed vertices along the three axes. Results
// gather in lo and hi first, so an empty mesh or a cancel leaves the caller's bounds as they were.
bool extendProjectedBounds(const oxVertexBuffer& vertices, const oxIndexBuffer& indices,
                           const oxGenericTransformation<float>& T, const Vec3& axis0, const Vec3& axis1,
                           const Vec3& axis2, Vec3& min, Vec3& max, const bool* cancel)
{
    const int vertexCount = vertices.GetVertexQuantity();
    const int indexCount = indices.GetIndexQuantity();
    if (vertexCount <= 0 || indexCount <= 0)
        return false;
    // One flag per vertex, so a vertex shared by several triangles is transformed and projected
    // once.
    std::vector<bool> visited(size_t(vertexCount), false);
    Vec3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int block = 0; block < indexCount; block += int(kIndexBlock)) {
        const int end = std::min(indexCount, block + int(kIndexBlock));
        for (int i = block; i < end; ++i) {
            const int v = indexAt(indices, i);
            // Indices outside the buffer are passed over. Vertices that no index names never count
            // towards the bounds.
            if (v < 0 || v >= vertexCount || visited[size_t(v)])
                continue;
            visited[size_t(v)] = true;
            const Vec3 p = T.ApplyForward(vertices.Position3(v), true);
            const Vec3 coordinates(axis0.Dot(p), axis1.Dot(p), axis2.Dot(p));
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], coordinates[k]);
                hi[k] = std::max(hi[k], coordinates[k]);
            }
        }
        if (cancelRequested(cancel))
            return false;
    }
    // Merges with what the caller passed in, so bounds can be gathered over several calls. If no
    // index was valid, lo and hi still hold their extreme seeds and change nothing.
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], lo[k]);
        max[k] = std::max(max[k], hi[k]);
    }
    return true;
}

// The axes must be known before the bounds, since the bounds are coordinates along them. On false
// the box may be partly written.
bool computeOrientedBox(const oxGeometryHolder& holder, const bool* cancel, oxGeometryData& box)
{
    if (holder.getIndexCount() < 3)
        return false;
    oxPointer<oxVertexBuffer> vertices;
    oxPointer<oxIndexBuffer> indices;
    oxAutoRotationSystem rotation;
    if (!mergeHolder(holder, cancel, vertices, indices, &rotation))
        return false;
    rotation.computeBestFrame(box.axis0, box.axis1, box.axis2);
    if (cancelRequested(cancel))
        return false;
    // Inverted bounds, so the first projected vertex replaces them.
    box.boxMin = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
    box.boxMax = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // The identity is right here because merging has already applied each content's
    // transformation.
    return extendProjectedBounds(*vertices, *indices, oxGenericTransformation<float>(), box.axis0, box.axis1, box.axis2,
                                 box.boxMin, box.boxMax, cancel) &&
           !cancelRequested(cancel);
}

// The feature is touched only by the last step, so a failure or a cancel leaves it unchanged.
bool fillGeometryDataFeature(const oxGeometryHolder& holder, oxGeometryDataFeature& feature, const bool* cancel)
{
    oxPointer<oxVertexBuffer> vertices;
    oxPointer<oxIndexBuffer> indices;
    if (!mergeHolder(holder, cancel, vertices, indices, nullptr))
        return false;
    oxGenericBVH bvh;
    // With fewer than three indices there is no triangle to build from; the feature then receives
    // the buffers with a hierarchy that was never built.
    if (indices->GetIndexQuantity() >= 3) {
        oxLinearGenericBVHBuilder builder{oxBVHTriangleContainer(vertices.get(), indices.get())};
        if (!builder.build(bvh, const_cast<bool*>(cancel), 10))
            return false;
    }
    if (cancelRequested(cancel))
        return false;
    feature.setData(vertices.get(), indices.get(), bvh);
    return true;
}

// The centre inherits the arc's normal, world inverse and radius error, the last serving as its
// position error. A null arc leaves the output pointer alone.
bool makeCentrePointFeature(const oxArcOfCircleFeature* arc, oxPointer<oxPointFeature>& point)
{
    if (!arc)
        return false;
    const oxArcOfCircleData& data = arc->getCircleData();
    oxPointData centre;
    centre.position = data.center;
    centre.normal = data.normal;
    centre.positionError = data.radiusError;
    point = new oxPointFeature(centre, arc->getWorldInverse());
    return true;
}

// Rebuilds the box as a mesh of its own, so it can be measured like any other geometry. The holder
// is handed back too, and stays set even if filling the feature then fails or is cancelled.
bool makeBoxGeometryDataFeature(const oxGeometryFeature& feature, const oxGenericTransformation<float>& T,
                                std::shared_ptr<oxGeometryHolder>& holder, oxPointer<oxGeometryDataFeature>& data,
                                const bool* cancel)
{
    const oxGeometryData& box = feature.getGeometryData();
    // Bounds are coordinates along the box's axes, so the centre is summed axis by axis. Bounds of
    // 2 and 6 along axis0 give a half size of 2 and a centre 4 units along axis0.
    const Vec3 half = (box.boxMax - box.boxMin) * 0.5f;
    const Vec3 centre = (box.axis0 * (box.boxMax[0] + box.boxMin[0]) + box.axis1 * (box.boxMax[1] + box.boxMin[1]) +
                         box.axis2 * (box.boxMax[2] + box.boxMin[2])) *
                        0.5f;
    oxGenericTransformation<float> P;
    // The axes become the matrix columns, which takes the corners' local x, y and z to axis0,
    // axis1 and axis2.
    P.SetRotate(Wm4::Matrix3<float>(box.axis0, box.axis1, box.axis2, true));
    P.SetTranslate(centre);
    oxGenericTransformation<float> toWorld, placement;
    toWorld.Product(T, feature.getWorldInverse());
    // Chains the box's own placement, the feature's world inverse and T into one transformation,
    // which mergeHolder later applies to the corners.
    placement.Product(toWorld, P);
    // The box's eight corners and twelve outward triangles.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> corners(new oxVertexBuffer(layout, 8));
    corners->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z: corner 5 is (+,
    // -, +). The triangle table relies on this numbering.
    for (int i = 0; i < 8; ++i)
        corners->Position3(i) =
            Vec3((i & 1) ? half[0] : -half[0], (i & 2) ? half[1] : -half[1], (i & 4) ? half[2] : -half[2]);
    static const int kTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    oxPointer<oxIndexBuffer> triangles(new oxIndexBuffer(36, oxIndexBuffer::IBT_32));
    triangles->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    std::copy(kTriangles, kTriangles + 36, triangles->getData());
    holder = oxMeasureCache::CreateGeometryHolder(corners.get(), triangles.get(), placement, false, nullptr);
    if (!holder)
        return false;
    data = new oxGeometryDataFeature(feature.getWorldInverse());
    return fillGeometryDataFeature(*holder, *data, cancel) && !cancelRequested(cancel);
}

} // namespace ox::detail
