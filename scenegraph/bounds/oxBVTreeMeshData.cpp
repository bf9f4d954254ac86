/*
 * Gathers what a bounding-volume tree build reads from a triangle mesh. read checks both buffers,
 * fills the corner, centroid and triangle tables and resets the vertex stamps, which gatherPoints
 * then uses to collect a range's vertices without repeats. positions is a borrowed pointer, so the
 * vertex data must stay in place while position or gatherPoints is in use.
 */
#include "scenegraph/bounds/detail/oxBVTreeMeshData.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <cstring>

namespace ox::detail {

bool oxBVTreeMeshData::read(const oxTriMesh* mesh)
{
    if (!mesh)
        return false;
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    const oxIndexBuffer* indices = mesh->getIndexBuffer();
    positions = oxBoundingVolume::residentPositions(vertices, stride);
    if (!positions || !indices || !indices->isCPUResident() || !indices->rawData())
        return false;
    vertexCount = vertices->GetVertexQuantity();
    // Leftover indices are ignored: 10 indices make 3 triangles.
    const int count = indices->GetIndexQuantity() / 3;
    if (count <= 0 || vertexCount <= 0)
        return false;
    corners.resize(size_t(count) * 3);
    centroids.resize(size_t(count));
    triangles.clear();
    triangles.reserve(size_t(count));
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    for (int t = 0; t < count; ++t) {
        int c[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            c[k] = wide ? indices->getData()[3 * t + k] : int(indices->GetShortData()[3 * t + k]);
            ok = ok && unsigned(c[k]) < unsigned(vertexCount);
        }
        // A triangle naming a vertex outside the buffer is left out of the tree.
        for (int k = 0; k < 3; ++k)
            corners[size_t(t) * 3 + k] = ok ? c[k] : -1;
        if (!ok)
            continue;
        centroids[size_t(t)] = (position(c[0]) + position(c[1]) + position(c[2])) * 0.33333334f;
        triangles.push_back(t);
    }
    stamps.assign(size_t(vertexCount), 0u);
    stamp = 0;
    return !triangles.empty();
}

Wm4::Vector3<float> oxBVTreeMeshData::position(int vertex) const
{
    float p[3];
    std::memcpy(p, positions + ptrdiff_t(vertex) * stride, sizeof(p));
    return Wm4::Vector3<float>(p[0], p[1], p[2]);
}

// Both i0 and i1 are included. The list may name only indices found in triangles, as the -1
// corners of a rejected one would index outside stamps.
void oxBVTreeMeshData::gatherPoints(int i0, int i1, const int* list)
{
    if (++stamp == 0) { // wrapped: forget every old mark
        std::fill(stamps.begin(), stamps.end(), 0u);
        stamp = 1;
    }
    points.clear();
    for (int k = i0; k <= i1; ++k) {
        const int* c = &corners[size_t(list[k]) * 3];
        for (int j = 0; j < 3; ++j) {
            // A mark equal to stamp means the vertex was already taken in this call. Triangles (0,
            // 1, 2) and (2, 1, 3) yield four points, not six.
            if (stamps[size_t(c[j])] != stamp) {
                stamps[size_t(c[j])] = stamp;
                points.push_back(position(c[j]));
            }
        }
    }
}

} // namespace ox::detail
