#include "meshlib/core/detail/oxMeshAccess.h"

#include "system/oxLog.h"

namespace ox::detail {

bool refusesMeshInput(const oxTriMesh& mesh, const char* operation)
{
    const oxVertexBuffer* vertices = mesh.getVertexBuffer();
    // Every algorithm reads positions as three floats: fewer channels, or
    // none, would read before the vertex block or past each vertex.
    if (vertices && vertices->GetVertexQuantity() > 0 &&
        (vertices->GetAttributes().GetPositionChannels() < 3 || !vertices->getDataByte())) {
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << operation << ": the mesh's vertices have no three position channels in memory; the mesh is refused";
        return true;
    }
    const oxIndexBuffer* indices = mesh.getIndexBuffer();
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
