/*
 * Folds mesh vertices into boxes up front, so later vertex edits do not show in them.
 */
#include "addons/bvh/oxBVHMeshContainer.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

namespace ox {

oxBVHMeshContainer::oxBVHMeshContainer(const std::vector<oxTriMesh*>& meshes)
{
    mBoxes.reserve(meshes.size());
    for (const oxTriMesh* mesh : meshes) {
        oxBBox box;
        const oxVertexBuffer* vertices = mesh->getVertexBuffer();
        const int count = vertices ? vertices->GetVertexQuantity() : 0;
        for (int v = 0; v < count; ++v)
            box.selfExpand(vertices->Position3(v));
        // Pushed even without a vertex buffer, so box i stays paired with meshes[i].
        mBoxes.push_back(box);
    }
}

} // namespace ox
