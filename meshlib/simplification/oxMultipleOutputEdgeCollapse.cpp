/*
 * Simplifies a copy of a mesh in one continuous run and writes out a separate mesh for each
 * requested triangle count. One collapser and one running count of removed triangles serve all
 * levels, so each level goes on from where the one before stopped. The levels should therefore
 * come in falling order of triangle count: one that wants more triangles than are left gets the
 * mesh as it stands.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/detail/oxPairCollapser.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "system/oxProgressNotifier.h"

namespace ox {

namespace detail {
// Both helpers are defined in oxNonManifoldEdgeCollapse.cpp and declared again here, so a change
// of signature has to be made in both places.
void paintRed(oxVertexBuffer& buffer);
std::vector<uint32_t> survivingTriangles(const oxTriMesh& mesh, oxPairCollapser& collapser, std::vector<bool>& used);
} // namespace detail

void oxMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(const oxTriMesh& mesh,
                                                             oxBalancedQuadricErrorMetric<double>& metric,
                                                             float pairTolerance, float maxError, Levels& levels,
                                                             oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(mesh, "Non-manifold edge collapse to levels"))
        return;
    const oxVertexBuffer* source = mesh.getVertexBuffer();
    if (!source || !mesh.getIndexBuffer())
        return;
    // The collapses move and colour vertices: on a copy, so that the
    // caller's mesh, passed as const, stays as it was.
    oxPointer<oxVertexBuffer> working = new oxVertexBuffer(source);
    oxPointer<oxTriMesh> work = new oxTriMesh(working.get(), mesh.getIndexBuffer(), false, -2);
    detail::oxPairCollapser collapser(*work, metric, pairTolerance, progress);
    detail::paintRed(*working);
    const uint32_t T = collapser.triangleCount();
    const float limit = maxError * maxError;
    uint32_t removed = 0;
    for (auto& [wanted, out] : levels) {
        // Counted from the full mesh, not from the previous level: with T = 1000, levels of 400
        // and 100 give budgets of 600 and 900, and the second needs only 300 more. The comparison
        // keeps the unsigned difference from wrapping.
        const uint32_t budget = T < wanted ? 0u : T - wanted;
        while (removed < budget) {
            if (progress)
                progress->setCurrentStepProgress(double(float(removed) / float(budget)));
            // Ends this level only: its mesh is still written, with more triangles than wanted,
            // and the later levels still run.
            if (!collapser.canCollapse(limit))
                break;
            removed += collapser.collapseCheapest().removedTriangles;
        }
        if (progress)
            progress->setCurrentStepProgress(1.0);
        std::vector<bool> used;
        const std::vector<uint32_t> list = detail::survivingTriangles(*work, collapser, used);
        std::vector<uint32_t> number(used.size(), 0u);
        uint32_t next = 0;
        for (uint32_t v = 0; v < used.size(); ++v)
            if (used[v])
                number[v] = next++;
        // Each level gets buffers of its own, since later collapses go on moving the working
        // vertices.
        auto* vertices = new oxVertexBuffer(working->GetAttributes(), int(next));
        for (uint32_t v = 0; v < used.size(); ++v)
            if (used[v])
                (void)oxMeshUtils::CopyVertexData(working.get(), vertices, int(v), int(number[v]));
        auto* indices = new oxIndexBuffer(int(list.size()), oxIndexBuffer::IBT_32);
        for (size_t i = 0; i < list.size(); ++i)
            (*indices)[int(i)] = int(number[list[i]]);
        out = new oxTriMesh(vertices, indices, false, -2);
    }
}

} // namespace ox
