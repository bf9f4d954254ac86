/*
 * Adds each oxTriMesh it is handed to running totals that are never reset, counting a negative
 * triangle quantity as zero.
 */
#include "scenegraph/nodes/oxTriangleCountVisitor.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>

namespace ox {

void oxTriangleCountVisitor::onObject(oxSpatial* spatial)
{
    if (!spatial || !spatial->IsDerived(oxTriMesh::TYPE))
        return;
    auto* mesh = static_cast<oxTriMesh*>(spatial);
    ++mMeshes;
    mTriangles += uint64_t(std::max(0, mesh->GetTriangleQuantity()));
    if (mPerMesh)
        mCallbackSum += mPerMesh(*mesh);
    mLast = mesh;
}

} // namespace ox
