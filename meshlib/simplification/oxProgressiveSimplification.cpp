#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxIndexedHeap.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSort.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxProgressNotifier.h"

#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// Root of v, written back into v's own entry.
uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t v)
{
    uint32_t root = v;
    while (parent[root] != root)
        root = parent[root];
    parent[v] = root;
    return root;
}

} // namespace

void oxSimplificationGeometry::initializeSimplification(float pairTolerance, oxProgressNotifierInterface* progress)
{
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

    // Working copy: positions and three-channel normals of their own.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> workingVertices = new oxVertexBuffer(layout, vertexCount);
    for (int v = 0; v < vertexCount; ++v)
        workingVertices->Position3(v) = source->Position3(v);
    oxPointer<oxTriMesh> working = new oxGeometry(workingVertices.get(), indexBuffer, false, -2);
    if (source->GetAttributes().GetNormalChannels() >= 3) {
        for (int v = 0; v < vertexCount; ++v)
            workingVertices->Normal3(v) = source->Normal3(v);
    } else {
        oxMeshProcessing::RecomputeNormals(*working);
    }

    const int T = detail::triangleCount(*working);
    std::vector<std::array<uint32_t, 3>> triangles(static_cast<size_t>(T), {0u, 0u, 0u});
    std::vector<std::set<uint32_t>> vertexTriangles(static_cast<size_t>(vertexCount));
    std::set<std::pair<uint32_t, uint32_t>> pairSet;
    for (int k = 0; k < T; ++k) {
        const auto c = detail::corners(*working, k);
        // Corners outside the buffer make no pair and no triangle.
        if (c[0] >= uint32_t(vertexCount) || c[1] >= uint32_t(vertexCount) || c[2] >= uint32_t(vertexCount))
            continue;
        for (const auto& [a, b] : {std::pair{c[0], c[1]}, std::pair{c[1], c[2]}, std::pair{c[2], c[0]}})
            if (a != b)
                pairSet.emplace(std::min(a, b), std::max(a, b));
        if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) {
            triangles[size_t(k)] = c;
            for (const uint32_t v : c)
                vertexTriangles[v].insert(uint32_t(k));
        }
    }
    oxMeshProcessing::FindCloseVertexPairs(*working, pairSet, pairTolerance, progress);
    std::vector<std::pair<uint32_t, uint32_t>> edges(pairSet.begin(), pairSet.end());
    pairSet.clear();

    std::vector<uint32_t> parent(static_cast<size_t>(vertexCount));
    std::iota(parent.begin(), parent.end(), 0u);
    std::vector<std::set<uint32_t>> vertexEdges(static_cast<size_t>(vertexCount));
    for (size_t e = 0; e < edges.size(); ++e) {
        vertexEdges[edges[e].first].insert(uint32_t(e));
        vertexEdges[edges[e].second].insert(uint32_t(e));
    }

    oxBalancedQuadricErrorMetric<double> metric;
    std::vector<double> costs;
    metric.init(*working, edges, parent, vertexTriangles, triangles, costs);
    oxIndexedHeap heap(uint32_t(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e)
        heap.update(uint32_t(e), float(costs[e]));

    auto recost = [&](uint32_t e) {
        double position[3];
        heap.update(e, float(metric.estimateEdgeCost(e, *working, edges, parent, vertexTriangles, triangles,
                                                     position)));
    };

    int removed = 0;
    std::vector<uint32_t> removal;
    std::vector<unsigned> keys, order, scratch;
    std::vector<uint32_t> keptList, goneList;
    while (T > 0) {
        if (progress)
            progress->setCurrentStepProgress(double(float(removed) / float(T)));
        if (heap.empty() || !(heap.top().cost < std::numeric_limits<float>::infinity()))
            break;
        const uint32_t e = heap.pop().key;
        double mergedPosition[3];
        (void)metric.estimateEdgeCost(e, *working, edges, parent, vertexTriangles, triangles, mergedPosition);
        const Vec3 merged{float(mergedPosition[0]), float(mergedPosition[1]), float(mergedPosition[2])};
        const uint32_t Q = findRoot(parent, edges[e].first);
        const uint32_t R = findRoot(parent, edges[e].second);
        edges[e] = {Q, R};
        metric.collapseEdge(edges[e]);
        const uint32_t kept = std::min(Q, R);
        const uint32_t gone = std::max(Q, R);
        parent[gone] = kept;
        tCollapseRecord record;
        record.removedPosition = workingVertices->Position3(int(gone));
        record.keptPosition = workingVertices->Position3(int(kept));
        record.removedNormal = workingVertices->Normal3(int(gone));
        record.keptNormal = workingVertices->Normal3(int(kept));
        workingVertices->Position3(int(Q)) = merged;
        workingVertices->Position3(int(R)) = merged;

        // Triangles: corners mapped to their roots; the degenerate ones go.
        removal.clear();
        auto remap = [&](uint32_t t) {
            auto& c = triangles[t];
            for (uint32_t& v : c)
                v = findRoot(parent, v);
            return c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
        };
        for (const uint32_t t : vertexTriangles[kept])
            if (remap(t)) {
                removal.push_back(t);
                ++removed;
            }
        for (const uint32_t t : vertexTriangles[gone]) {
            if (remap(t))
                removal.push_back(t);
            else
                vertexTriangles[kept].insert(t);
        }
        vertexTriangles[gone].clear();
        for (const uint32_t t : removal) {
            const auto& c = triangles[t];
            vertexTriangles[c[0]].erase(t);
            if (c[1] != c[0])
                vertexTriangles[c[1]].erase(t);
            if (c[2] != c[0] && c[2] != c[1])
                vertexTriangles[c[2]].erase(t);
        }

        // Edges: the two vertices' edge lists ordered by their other vertex
        // and walked together; an edge both sides have is kept once.
        vertexEdges[kept].erase(e);
        vertexEdges[gone].erase(e);
        auto listOf = [&](const std::set<uint32_t>& set, std::vector<uint32_t>& out) {
            out.clear();
            keys.clear();
            std::vector<uint32_t> unordered;
            for (const uint32_t edge : set) {
                edges[edge] = {findRoot(parent, edges[edge].first), findRoot(parent, edges[edge].second)};
                unordered.push_back(edge);
                keys.push_back(edges[edge].first == kept ? edges[edge].second : edges[edge].first);
            }
            order.resize(keys.size());
            scratch.resize(keys.size());
            const unsigned* sorted = radixSortIndices(keys.data(), order.data(), scratch.data(), unsigned(keys.size()));
            for (size_t i = 0; i < keys.size(); ++i)
                out.push_back(unordered[sorted[i]]);
        };
        listOf(vertexEdges[kept], keptList);
        listOf(vertexEdges[gone], goneList);
        auto other = [&](uint32_t edge) { return edges[edge].first == kept ? edges[edge].second : edges[edge].first; };
        std::vector<uint32_t> moving;
        size_t i = 0, j = 0;
        while (i < keptList.size() && j < goneList.size()) {
            const uint32_t a = other(keptList[i]);
            const uint32_t b = other(goneList[j]);
            if (a == b) {
                vertexEdges[b].erase(goneList[j]);
                heap.remove(goneList[j]);
                recost(keptList[i]);
                ++i;
                ++j;
            } else if (a < b) {
                recost(keptList[i++]);
            } else {
                recost(goneList[j]);
                moving.push_back(goneList[j++]);
            }
        }
        for (; i < keptList.size(); ++i)
            recost(keptList[i]);
        for (; j < goneList.size(); ++j) {
            recost(goneList[j]);
            moving.push_back(goneList[j]);
        }
        vertexEdges[kept].insert(moving.begin(), moving.end());
        vertexEdges[gone].clear();

        Vec3 sum(0.0f, 0.0f, 0.0f);
        for (const uint32_t t : vertexTriangles[kept]) {
            const auto& c = triangles[t];
            const Vec3 p0 = workingVertices->Position3(int(c[0]));
            sum += (workingVertices->Position3(int(c[1])) - p0).Cross(workingVertices->Position3(int(c[2])) - p0);
        }
        const Vec3 normal = detail::unitOrZero(sum);
        workingVertices->Normal3(int(Q)) = normal;
        workingVertices->Normal3(int(R)) = normal;

        record.mergedPosition = merged;
        record.mergedNormal = normal;
        record.removedVertex = gone;
        record.keptVertex = kept;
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
