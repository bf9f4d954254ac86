/*
 * Scores a mesh's vertices against the face planes of a reference mesh and shows the result as
 * vertex colours. The reference faces first become planes, then each vertex is tested against
 * them, a second pass settles the vertices that no plane claimed, and a new buffer receives the
 * outcome. The mesh itself changes only in the last statement, so the early returns leave it as it
 * was.
 */
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshRepair.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"

#include "platform/wm4/Wm4IntrLine3Plane3.h"
#include "platform/wm4/Wm4Plane3.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

void oxMeshUtils::ComputeError(oxTriMesh* mesh, oxTriMesh* reference)
{
    const detail::oxRepairAccess target(static_cast<const oxTriMesh*>(mesh));
    const detail::oxRepairAccess against(static_cast<const oxTriMesh*>(reference));
    if (!target.usable() || !against.usable())
        return;

    std::vector<Wm4::Plane3<float>> planes;
    planes.reserve(size_t(against.faceCount()));
    for (int i = 0; i < against.faceCount(); ++i) {
        const int* face = against.indices() + i * 3;
        const Vec3 normal = oxMeshRepair::ComputeNormal(face, reference);
        // A face without area has no plane; its zero normal would put every
        // vertex on it.
        if (normal != Vec3(0.0f, 0.0f, 0.0f))
            planes.emplace_back(normal, against.position(face[0]));
    }

    const int vertexCount = target.vertexCount();
    std::vector<float> side(static_cast<size_t>(vertexCount), -1.0f);
    for (int v = 0; v < vertexCount; ++v) {
        const Vec3 p = target.position(v);
        // There is no early exit: a later plane that matches overwrites an earlier one, even if
        // the earlier was nearer.
        for (const Wm4::Plane3<float>& plane : planes) {
            // The line starts at the vertex and runs along the plane normal, so a negative
            // parameter means the normal's side. For the plane z = 0 with normal +z, a vertex at z
            // = 2 gives -2 and one at z = -2 gives 2, which is ignored.
            Wm4::IntrLine3Plane3<float> intersection(Wm4::Line3<float>(p, plane.Normal), plane);
            if (intersection.Find() && intersection.GetLineT() < 0.0f)
                side[size_t(v)] = intersection.GetLineT();
        }
    }
    float highest = -std::numeric_limits<float>::max();
    for (float& s : side) {
        highest = std::max(highest, s);
        if (s == -1.0f)
            s = highest;
    }

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetColorChannels(0, 3);
    oxPointer<oxVertexBuffer> coloured = new oxVertexBuffer(layout, vertexCount);
    if (coloured->GetVertexQuantity() != vertexCount || (vertexCount > 0 && !coloured->getDataByte()))
        return;
    for (int v = 0; v < vertexCount; ++v) {
        coloured->Position3(v) = target.position(v);
        // Without source normals the channel is still filled, with zero vectors.
        coloured->Normal3(v) = target.hasNormals() ? target.normal(v) : Vec3(0.0f, 0.0f, 0.0f);
        const bool near = side[size_t(v)] < 0.2f * highest;
        coloured->Color3(0, v) = near ? Wm4::ColorRGB(0.0f, 1.0f, 0.0f) : Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
    }
    mesh->setVertexBuffer(coloured.get());
}

} // namespace ox
