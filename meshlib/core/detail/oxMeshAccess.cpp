#include "meshlib/core/detail/oxMeshAccess.h"

#include "system/oxLog.h"

namespace ox::detail {

bool refusesIndicesPastVertices(const oxTriMesh& mesh, const char* operation)
{
    if (indicesInside(mesh))
        return false;
    oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
        << operation << ": a triangle names a vertex past the mesh's " << vertexCount(mesh)
        << " vertices; the mesh is refused";
    return true;
}

} // namespace ox::detail
