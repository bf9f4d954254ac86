/*
 * Collapses a working copy of the geometry as far as it will go and keeps one record per collapse,
 * in order, after a sentinel at index 0. Each record holds the positions and normals of the two
 * vertices, the merged position and normal, and the share of triangles left. The geometry's own
 * vertices are only read; the finished list replaces mCollapseRecords in a single move.
 */
#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/detail/oxPairCollapser.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxProgressNotifier.h"

#include <limits>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

void oxSimplificationGeometry::initializeSimplification(float pairTolerance, oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(*this, "Progressive simplification"))
        return;
    const oxVertexBuffer* source = getVertexBuffer();
    oxIndexBuffer* indexBuffer = getIndexBuffer();
    const int vertexCount = source ? source->GetVertexQuantity() : 0;

    std::vector<tCollapseRecord> records(1);
    // The sentinel: level 0. A geometry without vertices has no vertex 0 to
    // take the positions of.
    if (vertexCount > 0) {
        const Vec3 first = source->Position3(0);
        records[0].removedPosition = records[0].keptPosition = records[0].mergedPosition = first;
    }
    if (vertexCount == 0 || !indexBuffer) {
        mCollapseRecords = std::move(records);
        if (progress)
            progress->setCurrentStepProgress(1.0);
        return;
    }

    // Working copy: positions and three-channel normals of its own, so that
    // the geometry's buffer stays the unsimplified mesh.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> working = new oxVertexBuffer(layout, vertexCount);
    for (int v = 0; v < vertexCount; ++v)
        working->Position3(v) = source->Position3(v);
    // The index buffer is the geometry's own, shared; only the vertices are a copy.
    oxPointer<oxTriMesh> mesh = new oxGeometry(working.get(), indexBuffer, false, -2);
    if (source->GetAttributes().GetNormalChannels() >= 3) {
        for (int v = 0; v < vertexCount; ++v)
            working->Normal3(v) = source->Normal3(v);
    } else {
        oxMeshProcessing::RecomputeNormals(*mesh);
    }

    oxBalancedQuadricErrorMetric<double> metric;
    detail::oxPairCollapser collapser(*mesh, metric, pairTolerance, progress);
    const uint32_t T = collapser.triangleCount();
    uint32_t removed = 0;
    while (T > 0) {
        if (progress)
            progress->setCurrentStepProgress(double(float(removed) / float(T)));
        // With an infinite limit no finite cost stops the run: it ends when the collapser has
        // nothing more to offer or all T triangles are gone.
        if (!collapser.canCollapse(std::numeric_limits<float>::infinity()))
            break;
        const detail::oxPairCollapser::Collapse c = collapser.collapseCheapest();
        removed += c.removedTriangles;
        tCollapseRecord record;
        record.removedPosition = c.gonePosition;
        record.keptPosition = c.keptPosition;
        // Both normals have to be read before the merged one is written to the working buffer
        // below.
        record.removedNormal = working->Normal3(int(c.gone));
        record.keptNormal = working->Normal3(int(c.kept));
        Vec3 sum(0.0f, 0.0f, 0.0f);
        // Each cross product is twice its triangle's area long, so larger triangles weigh more:
        // areas 3 facing z and 1 facing x sum to (2, 0, 6), about (0.32, 0, 0.95) once normalized.
        for (const uint32_t t : collapser.trianglesOf(c.kept)) {
            const auto& corner = collapser.triangle(t);
            const Vec3 p0 = working->Position3(int(corner[0]));
            sum += (working->Position3(int(corner[1])) - p0).Cross(working->Position3(int(corner[2])) - p0);
        }
        const Vec3 normal = detail::unitOrZero(sum);
        // Both ends of the pair take the merged normal, so a later collapse that reads either one
        // finds the current value.
        working->Normal3(int(c.first)) = normal;
        working->Normal3(int(c.second)) = normal;
        record.mergedPosition = c.merged;
        record.mergedNormal = normal;
        record.removedVertex = c.gone;
        record.keptVertex = c.kept;
        // The share left after this collapse, as removed already includes it: 50 gone of 200 gives
        // 0.75. It never rises from one record to the next.
        record.triangleRatio = float(T - removed) / float(T);
        records.push_back(record);
        if (removed >= T)
            break;
    }
    if (progress)
        progress->setCurrentStepProgress(1.0);
    mCollapseRecords = std::move(records);
}

} // namespace ox
