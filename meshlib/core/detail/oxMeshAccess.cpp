/*
 * Screens a mesh or point set before an algorithm reads it, logging a warning that names the
 * operation on refusal. The mesh check goes from positions to index memory to index range and
 * stops at the first failure.
 */
#include "meshlib/core/detail/oxMeshAccess.h"

#include "system/oxLog.h"

namespace ox::detail {

bool refusesPointsInput(const oxVertexBuffer& points, const char* operation)
{
    // Every algorithm reads positions as three floats: fewer channels, or
    // none, would read before the vertex block or past each vertex.
    if (points.GetVertexQuantity() > 0 && (points.GetAttributes().GetPositionChannels() < 3 || !points.getDataByte())) {
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << operation << ": the vertices have no three position channels in memory; they are refused";
        return true;
    }
    return false;
}

bool refusesMeshInput(const oxTriMesh& mesh, const char* operation)
{
    const oxVertexBuffer* vertices = mesh.getVertexBuffer();
    // A mesh without a vertex buffer goes on with a vertex count of 0, so any triangle it has is
    // refused by the range check.
    if (vertices && refusesPointsInput(*vertices, operation))
        return true;
    const oxIndexBuffer* indices = mesh.getIndexBuffer();
    // Must precede indicesInside, which reads the index memory.
    if (indices && triangleCount(mesh) > 0 && !indices->GetShortData()) {
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << operation << ": the mesh's indices are not in memory; the mesh is refused";
        return true;
    }
    if (indicesInside(mesh))
        return false;
    oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
        << operation << ": a triangle names a vertex past the mesh's " << vertexCount(mesh)
        << " vertices; the mesh is refused";
    return true;
}

} // namespace ox::detail
