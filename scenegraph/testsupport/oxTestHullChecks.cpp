/*
 * Checks a triangle mesh through plain copies of its positions and indices. The volume and
 * closedness tests both read the indices as consecutive triples, and a mesh without buffers gives
 * empty copies instead of failing.
 */
#include "scenegraph/testsupport/oxTestHullChecks.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <map>
#include <utility>

namespace ox::test {

std::vector<Wm4::Vector3<double>> hullPositions(const oxTriMesh& mesh)
{
    std::vector<Wm4::Vector3<double>> positions;
    const oxVertexBuffer* vb = mesh.getVertexBuffer();
    // The null test sits in the loop condition, so a missing vertex buffer yields an empty list.
    for (int i = 0; vb && i < vb->GetVertexQuantity(); ++i) {
        const Wm4::Vector3<float> p = vb->Position3(i);
        positions.emplace_back(p.X(), p.Y(), p.Z());
    }
    return positions;
}

std::vector<int> hullIndices(const oxTriMesh& mesh)
{
    const oxIndexBuffer* ib = mesh.getIndexBuffer();
    if (!ib || ib->GetIndexQuantity() == 0)
        return {};
    return std::vector<int>(ib->getData(), ib->getData() + ib->GetIndexQuantity());
}

double hullSignedVolume(const oxTriMesh& mesh)
{
    const std::vector<Wm4::Vector3<double>> p = hullPositions(mesh);
    const std::vector<int> t = hullIndices(mesh);
    double volume = 0.0;
    // Adding 2 to i avoids the unsigned wrap that size() - 2 would have on an empty list. Each
    // triangle adds its tetrahedron with the origin: (1,0,0), (0,1,0), (0,0,1) adds 1/6.
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        volume += p[size_t(t[i])].Dot(p[size_t(t[i + 1])].Cross(p[size_t(t[i + 2])])) / 6.0;
    return volume;
}

bool hullIsClosed(const oxTriMesh& mesh)
{
    const std::vector<int> t = hullIndices(mesh);
    std::map<std::pair<int, int>, int> uses;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        for (int e = 0; e < 3; ++e)
            ++uses[{t[i + size_t(e)], t[i + size_t((e + 1) % 3)]}];
    // Triangle 0,1,2 enters (0,1), (1,2) and (2,0); a neighbour across the first edge must enter
    // (1,0).
    for (const auto& [edge, count] : uses) {
        if (count != 1)
            return false;
        const auto reverse = uses.find({edge.second, edge.first});
        if (reverse == uses.end() || reverse->second != 1)
            return false;
    }
    // With no indices the loops find nothing wrong, so emptiness is rejected here.
    return !t.empty();
}

} // namespace ox::test
