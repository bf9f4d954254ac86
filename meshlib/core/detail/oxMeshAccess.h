#pragma once

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ox::detail {

inline int triangleCount(const oxTriMesh& mesh)
{
    const oxIndexBuffer* indices = mesh.getIndexBuffer();
    return indices ? indices->GetIndexQuantity() / 3 : 0;
}

inline int vertexCount(const oxTriMesh& mesh)
{
    const oxVertexBuffer* vertices = mesh.getVertexBuffer();
    return vertices ? vertices->GetVertexQuantity() : 0;
}

// The three corners of triangle t, 16- or 32-bit indices alike.
inline std::array<uint32_t, 3> corners(const oxTriMesh& mesh, int t)
{
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    if (indices.GetIndexType() == oxIndexBuffer::IBT_32)
        return {uint32_t(indices[3 * t]), uint32_t(indices[3 * t + 1]), uint32_t(indices[3 * t + 2])};
    const uint16_t* shorts = indices.GetShortData();
    return {shorts[3 * t], shorts[3 * t + 1], shorts[3 * t + 2]};
}

// Every triangle's corners; false, with the list cut short, when a corner
// lies past the mesh's vertices.
inline bool allCorners(const oxTriMesh& mesh, std::vector<std::array<uint32_t, 3>>& out)
{
    const int triangles = triangleCount(mesh);
    const uint32_t vertices = uint32_t(vertexCount(mesh));
    out.assign(static_cast<size_t>(triangles), {});
    for (int t = 0; t < triangles; ++t) {
        out[size_t(t)] = corners(mesh, t);
        for (uint32_t v : out[size_t(t)])
            if (v >= vertices)
                return false;
    }
    return true;
}

// Whether every corner of every triangle names one of the mesh's vertices.
inline bool indicesInside(const oxTriMesh& mesh)
{
    const int triangles = triangleCount(mesh);
    const uint32_t vertices = uint32_t(vertexCount(mesh));
    for (int t = 0; t < triangles; ++t)
        for (uint32_t v : corners(mesh, t))
            if (v >= vertices)
                return false;
    return true;
}

// The check of a public entry point, once, before any table is sized by the
// vertex count or a position is read: true, with a WARNING record naming the
// operation, when the mesh's vertices have no three position channels in
// memory or a triangle names a vertex past them; the caller then refuses the
// mesh and leaves it as it is. A mesh without vertices or triangles passes.
bool refusesMeshInput(const oxTriMesh& mesh, const char* operation);
// The same check of a point set's buffer: its positions.
bool refusesPointsInput(const oxVertexBuffer& points, const char* operation);

inline Wm4::Vector3<float> position(const oxTriMesh& mesh, uint32_t v)
{
    return mesh.getVertexBuffer()->Position3(int(v));
}

// The unit vector, or zero when the length is 0 or its inverse is not finite.
inline Wm4::Vector3<float> unitOrZero(const Wm4::Vector3<float>& v)
{
    const float length = std::sqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z());
    const float inverse = 1.0f / length;
    if (length == 0.0f || !std::isfinite(inverse))
        return Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    return v * inverse;
}

// The root of v in a union-find array, nothing written back.
inline uint32_t rootOf(const std::vector<uint32_t>& parent, uint32_t v)
{
    while (parent[v] != v)
        v = parent[v];
    return v;
}

// acos of a dot product of unit vectors that rounding may carry past +-1.
inline float clampedAcos(float x)
{
    return std::acos(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x));
}

} // namespace ox::detail
