/*
 * Recomputes a mesh's vertex normals with the same angle-weighted sum the mesh properties use, and
 * writes them to the vertex buffer once all are ready.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/buffers/oxAttributes.h"

namespace ox {

namespace detail {
void addAngleWeightedNormals(const oxTriMesh& mesh, Wm4::Vector3<float>* normals, int vertices);
}

void oxMeshProcessing::RecomputeNormals(oxTriMesh& mesh)
{
    oxVertexBuffer* buffer = mesh.getVertexBuffer();
    if (!buffer || buffer->GetAttributes().GetNormalChannels() < 3 ||
        detail::refusesMeshInput(mesh, "Normal recomputation"))
        return;
    const int vertices = buffer->GetVertexQuantity();
    // The helper adds to what the array holds, so it must start at zero.
    std::vector<Wm4::Vector3<float>> normals(static_cast<size_t>(vertices), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    detail::addAngleWeightedNormals(mesh, normals.data(), vertices);
    for (int v = 0; v < vertices; ++v)
        buffer->Normal3(v) = normals[size_t(v)];
}

} // namespace ox
