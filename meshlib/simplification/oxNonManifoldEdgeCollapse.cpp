/*
 * Collapses the cheapest pairs of a mesh in place until enough triangles are gone or the error
 * limit stops it, then packs the surviving triangles and vertices to the front of the mesh's own
 * buffers. Asked for a record, it lists each collapse's cost and removed triangles instead and
 * leaves out the packing. The stepped variant repeats the packing form with falling targets, each
 * pass starting from the mesh the previous one left.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/detail/oxPairCollapser.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "system/oxProgressNotifier.h"

#include <cmath>

namespace ox {

namespace detail {

void paintRed(oxVertexBuffer& buffer)
{
    if (buffer.GetAttributes().GetColorChannels(0) < 3)
        return;
    for (int v = 0; v < buffer.GetVertexQuantity(); ++v)
        buffer.Color3(0, v) = Wm4::ColorRGB(1.0f, 0.2f, 0.2f);
}

// The roots of each triangle's corners, the non-degenerate ones in order;
// `used` flags the vertices they name.
std::vector<uint32_t> survivingTriangles(const oxTriMesh& mesh, oxPairCollapser& collapser, std::vector<bool>& used)
{
    std::vector<uint32_t> list;
    used.assign(static_cast<size_t>(vertexCount(mesh)), false);
    const int T = triangleCount(mesh);
    const uint32_t vertices = uint32_t(used.size());
    for (int t = 0; t < T; ++t) {
        const auto c = corners(mesh, t);
        // Triangles with an index past the vertex buffer are dropped before root() or `used` is
        // asked about it.
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices)
            continue;
        const uint32_t a = collapser.root(c[0]), b = collapser.root(c[1]), d = collapser.root(c[2]);
        // Once vertex 7 has merged into 4, the triangle (4, 7, 9) reads (4, 4, 9) and is left out.
        if (a == b || b == d || a == d)
            continue;
        list.insert(list.end(), {a, b, d});
        used[a] = used[b] = used[d] = true;
    }
    return list;
}

} // namespace detail

void oxMeshProcessing::NonManifoldEdgeCollapse(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric, float,
                                               unsigned targetTriangles, float maxError, CollapseRecord* record,
                                               oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(mesh, "Non-manifold edge collapse"))
        return;
    oxVertexBuffer* buffer = mesh.getVertexBuffer();
    oxIndexBuffer* indices = mesh.getIndexBuffer();
    if (!buffer || !indices)
        return;
    detail::oxPairCollapser collapser(mesh, metric, 0.0f, nullptr);
    detail::paintRed(*buffer);
    const uint32_t T = collapser.triangleCount();
    // A mesh already at or below the target gets a budget of 0: nothing collapses, but without a
    // record the compaction still drops degenerate triangles and unused vertices.
    const uint32_t budget = T < targetTriangles ? 0u : T - targetTriangles;
    const float limit = maxError * maxError;
    uint32_t removed = 0;
    if (record) {
        record->first.clear();
        record->second.clear();
    }
    while (budget > 0) {
        if (progress)
            progress->setCurrentStepProgress(double(float(removed) / float(budget)));
        if (!collapser.canCollapse(limit))
            break;
        const detail::oxPairCollapser::Collapse c = collapser.collapseCheapest();
        removed += c.removedTriangles;
        if (record) {
            record->first.push_back(c.cost);
            record->second.push_back(c.removedTriangles);
        }
        // Tested after recording, so that the collapse which meets the budget is in the record
        // too. It can overshoot, as one collapse may remove several triangles.
        if (removed >= budget)
            break;
    }
    if (progress)
        progress->setCurrentStepProgress(1.0);
    if (record)
        return;

    // Compaction in place: surviving triangles to the front, used vertices
    // to consecutive slots, both in their input order.
    std::vector<bool> used;
    const std::vector<uint32_t> list = detail::survivingTriangles(mesh, collapser, used);
    std::vector<uint32_t> number(used.size(), 0u);
    uint32_t next = 0;
    for (uint32_t v = 0; v < used.size(); ++v)
        if (used[v]) {
            // next never exceeds v, so a copy never overwrites a vertex still to be read: used
            // vertices 0, 2 and 5 go to slots 0, 1 and 2.
            number[v] = next;
            (void)oxMeshUtils::CopyVertexData(buffer, buffer, int(v), int(next));
            ++next;
        }
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    for (size_t i = 0; i < list.size(); ++i) {
        if (wide)
            (*indices)[int(i)] = int(number[list[i]]);
        else
            indices->GetShortData()[i] = uint16_t(number[list[i]]);
    }
    indices->SetIndexQuantity(int(list.size()));
    buffer->SetVertexQuantity(int(next));
}

void oxMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(oxTriMesh& mesh, unsigned iterations, float unused,
                                                                 unsigned targetTriangles, float maxError,
                                                                 oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(mesh, "Non-manifold edge collapse in steps"))
        return;
    if (iterations == 0)
        return;
    const float T = float(detail::triangleCount(mesh));
    // The same ratio for each pass: from 800 triangles to 100 in 3 passes it is (1/8)^(1/3) = 0.5,
    // giving targets of about 400, 200 and 100. A target above T is capped at a ratio of 1, and an
    // empty mesh skips the division.
    const float factor = T > 0.0f ? std::pow(std::min(1.0f, float(targetTriangles) / T), 1.0f / float(iterations))
                                  : 1.0f;
    float target = T * factor;
    for (unsigned i = 0; i < iterations; ++i) {
        oxBalancedQuadricErrorMetric<double> metric;
        // No record is passed: with one, the call would return before compacting, and the next
        // pass would start from all the triangles again.
        NonManifoldEdgeCollapse(mesh, metric, unused, unsigned(target), maxError, nullptr, progress);
        target *= factor;
    }
}

} // namespace ox
