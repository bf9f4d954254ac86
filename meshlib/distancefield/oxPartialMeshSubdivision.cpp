/*
 * Splits the selected triangles in four at their edge midpoints and splits their neighbours to
 * match, so that no midpoint is left in the middle of an unsplit edge. A first pass numbers the
 * midpoints, a second counts the pieces of the unselected triangles, and the new buffers are then
 * filled and handed to the mesh. On a false return the mesh and the output arguments are
 * unchanged.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/detail/oxConformingSplit.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <vector>

namespace ox {

bool oxMeshProcessing::PartialMeshSubdivision(oxTriMesh& mesh, const std::vector<bool>& selected,
                                              std::vector<bool>* created, unsigned* faceIndex)
{
    if (detail::refusesMeshInput(mesh, "Partial subdivision"))
        return false;
    const unsigned nT = unsigned(detail::triangleCount(mesh));
    const unsigned nV = unsigned(detail::vertexCount(mesh));
    if (selected.size() < nT)
        return false;
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners))
        return false;
    // One piece plus one per split edge, so a selected triangle has 4.
    std::vector<unsigned> pieces(nT, 1);
    detail::tSplitEdges split;
    unsigned total = nT;
    uint32_t next = nV;
    for (unsigned t = 0; t < nT; ++t) {
        if (!selected[t])
            continue;
        pieces[t] = 4;
        total += 3;
        const auto& c = corners[t];
        // The sorted edge is the same key from both sides, so two triangles share one midpoint,
        // and next advances only for a new edge.
        for (int k = 0; k < 3; ++k)
            if (split.emplace(detail::sortedEdge(c[size_t(k)], c[size_t((k + 1) % 3)]), next).second)
                ++next;
    }
    // Needs the complete edge set, since a selected neighbour may come later in the order. Two
    // triangles sharing an edge, one selected, give 4 + 2 = 6.
    for (unsigned t = 0; t < nT; ++t) {
        if (selected[t])
            continue;
        const auto& c = corners[t];
        for (int k = 0; k < 3; ++k)
            if (split.count(detail::sortedEdge(c[size_t(k)], c[size_t((k + 1) % 3)]))) {
                ++pieces[t];
                ++total;
            }
    }
    const oxVertexBuffer& old = *mesh.getVertexBuffer();
    const bool coloured = old.GetAttributes().HasColor(0);
    auto* vertices = new oxVertexBuffer(old.GetAttributes(), int(next));
    auto* indices = new oxIndexBuffer(int(3 * total), oxIndexBuffer::IBT_32);
    if (created)
        created->assign(total, true);
    for (unsigned v = 0; v < nV; ++v) {
        vertices->Position3(int(v)) = old.Position3(int(v));
        if (coloured)
            vertices->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
    }
    for (const auto& [edge, v] : split) {
        vertices->Position3(int(v)) = (old.Position3(int(edge.first)) + old.Position3(int(edge.second))) * 0.5f;
        if (coloured)
            vertices->Color3(0, int(v)) = Wm4::ColorRGB(0.0f, 1.0f, 1.0f);
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(indices->getData());
    unsigned written = 0;
    // An index that matches no triangle comes back as the new triangle count.
    unsigned remembered = total;
    for (unsigned t = 0; t < nT; ++t) {
        // The face is followed to its first piece; faceIndex still holds the old index until the
        // loop ends.
        if (faceIndex && *faceIndex == t)
            remembered = written;
        if (pieces[t] == 1 && created)
            (*created)[written] = false;
        written += detail::writeConformingPieces(corners[t], pieces[t], split, out + 3 * size_t(written));
    }
    if (faceIndex)
        *faceIndex = remembered;
    // Replaced only now, because old refers to the mesh's present vertex buffer.
    mesh.setIndexBuffer(indices);
    mesh.setVertexBuffer(vertices);
    return true;
}

} // namespace ox
