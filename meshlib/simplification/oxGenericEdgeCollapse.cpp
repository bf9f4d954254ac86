#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxCandidateHeap.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/oxQuadricErrorMetric.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "system/oxHugePages.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <cstdint>
#include <numeric>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

constexpr unsigned kNone = tEdge::kNoTriangle;

unsigned findRoot(std::vector<unsigned>& parent, unsigned v)
{
    unsigned root = v;
    while (parent[root] != root)
        root = parent[root];
    parent[v] = root;
    return root;
}

// The value of key in the map, or kNone.
unsigned entryOf(const oxSortedIndexMap& map, unsigned key)
{
    const auto at = std::lower_bound(map.begin(), map.end(), key,
                                     [](const oxSortedIndexMapEntry& item, unsigned k) { return item.first < k; });
    return at != map.end() && at->first == key ? at->second : kNone;
}

void notManifold()
{
    std::cout << "Error while initializing edge collapse: input mesh is not manifold" << std::endl;
}

} // namespace

void oxMeshProcessing::GenericEdgeCollapse(oxTriMesh& mesh, oxQuadricErrorMetric& metric, unsigned int targetTriangles,
                                           float maxError, const std::vector<bool>* mask,
                                           oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(mesh, "Edge collapse"))
        return;
    oxVertexBuffer* vertexBuffer = mesh.getVertexBuffer();
    if (!vertexBuffer || !mesh.getIndexBuffer())
        return;
    metric.maxSquaredError = maxError * maxError;
    const unsigned T = unsigned(detail::triangleCount(mesh));
    const unsigned V = unsigned(vertexBuffer->GetVertexQuantity());
    // The large tables on huge pages where the system grants them: each is
    // touched page by page, and first-touch faults are dear.
    std::vector<tEdge> edges;
    reserveHuge(edges, size_t(T) * 3 / 2 + 3);
    std::vector<std::array<unsigned, 3>> triangleEdges;
    reserveHuge(triangleEdges, T);
    triangleEdges.resize(T);
    std::vector<unsigned> triangleCount(V, 0u);
    oxQuadricErrorMetric::VertexMaps vertexMaps;
    reserveHuge(vertexMaps, V);
    vertexMaps.resize(V);
    for (unsigned k = 0; k < T; ++k) {
        const auto c = detail::corners(mesh, int(k));
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2] || c[0] >= V || c[1] >= V || c[2] >= V)
            return notManifold();
        for (int side = 0; side < 3; ++side) {
            const unsigned a = c[size_t(side)], b = c[size_t((side + 1) % 3)];
            // Every side met so far is in the map of its second corner, keyed
            // by its first: a few entries in vertex order, where a table of
            // all edges would be one cache miss per side.
            unsigned e = entryOf(vertexMaps[b], a);
            if (e == kNone)
                e = entryOf(vertexMaps[a], b);
            if (e != kNone) {
                if (edges[e].t1 != kNone)
                    return notManifold();
                edges[e].t1 = k;
            } else {
                e = unsigned(edges.size());
                edges.push_back(tEdge{std::min(a, b), std::max(a, b), k, kNone});
            }
            triangleEdges[k][size_t(side)] = e;
            // b maps a, c maps b, a maps c: keyed by the corner before it.
            vertexMaps[b][a] = e;
        }
        for (const uint32_t v : c)
            ++triangleCount[v];
    }
    const bool coloured = vertexBuffer->GetAttributes().GetColorChannels(0) >= 3;
    if (coloured)
        for (unsigned v = 0; v < V; ++v)
            vertexBuffer->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.2f, 0.2f);

    std::vector<unsigned> vertexParents(V), edgeParents(edges.size());
    std::iota(vertexParents.begin(), vertexParents.end(), 0u);
    std::iota(edgeParents.begin(), edgeParents.end(), 0u);
    std::vector<float> costs(edges.size(), 0.0f);
    metric.init(mesh, edges, vertexParents, edgeParents, vertexMaps, costs);
    // An open edge has no second triangle to collapse with the first: it is
    // never a candidate, so no step reads a triangle that does not exist.
    auto candidate = [&](unsigned e) {
        const tEdge& edge = edges[e];
        if (edge.t0 == kNone || edge.t1 == kNone)
            return false;
        return !mask || ((*mask)[edge.t0] && (*mask)[edge.t1]);
    };
    // An entry at or above the bound would stop the loop as it came up, as
    // an empty heap does, so it is never held: most entries made over the
    // run are +infinity (too many triangles around), and each would cost a
    // walk through the heap.
    const auto belowBound = [&](float cost) { return cost < metric.maxSquaredError; };
    oxCandidateHeap heap(unsigned(edges.size()));
    for (unsigned e = 0; e < edges.size(); ++e)
        if (candidate(e) && belowBound(costs[e]))
            heap.append(e, costs[e]);
    heap.order();

    const unsigned budget = targetTriangles > T ? 0u : (T - targetTriangles) / 2;
    unsigned stamp = 0;
    // Most edges re-costed after a collapse lie around a neighbour, not the
    // merged vertex: their quadrics and ends are as they were, and only the
    // triangles around them need a new look. Each edge keeps its placement
    // with the stamp it was made at; a vertex notes the stamp of its last
    // change, and a placement older than either end's is made again.
    // All that the re-costing keeps of an edge lies in one record, half a
    // cache line: collapses far apart touch edges far apart, and each array
    // of its own cost a miss per edge.
    // The verdict on the triangles around is kept too: an edge between two
    // neighbours of the merged vertex keeps its ends, its placement and,
    // unless an end is an opposite corner, its triangles, so more than ten
    // of them stay more than ten.
    struct alignas(32) EdgeState {
        Vec3 position;
        float placementCost;
        unsigned madeAt;
        unsigned costedAt;
        oxQuadricErrorMetric::Verdict verdict;
        unsigned lastStep; // where in the heap steps the edge was met last
    };
    static_assert(sizeof(EdgeState) == 32);
    std::vector<EdgeState> states;
    reserveHuge(states, edges.size());
    states.assign(edges.size(),
                  EdgeState{Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0u, 0u, oxQuadricErrorMetric::Verdict::Passes, 0u});
    const auto costOf = [](const EdgeState& state) {
        return state.verdict == oxQuadricErrorMetric::Verdict::Passes ? state.placementCost
                                                                      : std::numeric_limits<float>::infinity();
    };
    // On a closed mesh every neighbour of a vertex keys its map, so the link
    // test keeps the mesh a closed manifold, and the triangles the merged
    // vertex's map leads to are all those with a corner there: the only ones
    // a collapse moves or re-corners. An edge that passed before and keeps
    // its ends, placement and triangles then tests only those. An open mesh
    // may pinch at its border, where the maps need not show every triangle
    // of a vertex: there every such edge is tested whole.
    const bool closed = std::none_of(edges.begin(), edges.end(), [](const tEdge& e) { return e.t1 == kNone; });
    std::vector<unsigned> touchedAt;
    if (closed) {
        reserveHuge(touchedAt, T);
        touchedAt.assign(T, 0u);
    }
    oxSortedIndexMap mergedMap;
    // Per vertex, when it last moved and when its triangles (as the rings
    // gather them) last changed, kept beside its ring.
    oxQuadricErrorMetric::RingMemo rings;
    rings.reset(V);
    // Each edge met around the neighbours, in order, and whether it enters
    // the heap at its cost or leaves it.
    std::vector<std::pair<unsigned, bool>> heapSteps;
    for (unsigned i = 0; i < budget; ++i) {
        if (progress)
            progress->setCurrentStepProgress(double(float(i) / float(budget)));
        if (heap.empty() || !(heap.top().cost < metric.maxSquaredError))
            break;
        const auto popped = heap.pop();
        const unsigned w = popped.key;
        if (edgeParents[w] != w) {
            (void)findRoot(edgeParents, w);
            continue;
        }
        Vec3 position;
        const float cost = metric.estimateEdgeCost(w, mesh, edges, vertexParents, edgeParents, vertexMaps, position);
        const unsigned X = findRoot(vertexParents, edges[w].v0);
        const unsigned Y = findRoot(vertexParents, edges[w].v1);
        if (X == Y)
            continue;
        auto opposite = [&](unsigned t) {
            const auto c = detail::corners(mesh, int(t));
            for (const uint32_t v : c) {
                const unsigned r = findRoot(vertexParents, v);
                if (r != X && r != Y)
                    return r;
            }
            return kNone;
        };
        const unsigned m = opposite(edges[w].t0);
        const unsigned h = opposite(edges[w].t1);
        if (m == kNone || h == kNone || triangleCount[m] <= 3 || triangleCount[h] <= 3)
            continue;
        bool linked = false;
        for (const auto& [key, e] : vertexMaps[X]) {
            const unsigned r = findRoot(vertexParents, key);
            if (r == m || r == h)
                continue;
            for (const auto& [other, f] : vertexMaps[Y])
                if (findRoot(vertexParents, other) == r) {
                    linked = true;
                    break;
                }
            if (linked)
                break;
        }
        if (linked)
            continue;
        for (const unsigned tau : {edges[w].t0, edges[w].t1}) {
            unsigned pair[2];
            int count = 0;
            for (const unsigned e : triangleEdges[tau]) {
                const unsigned root = findRoot(edgeParents, e);
                if (root != w && count < 2)
                    pair[count++] = root;
            }
            if (count < 2)
                continue;
            auto touches = [&](unsigned e, unsigned v) {
                return findRoot(vertexParents, edges[e].v0) == v || findRoot(vertexParents, edges[e].v1) == v;
            };
            const unsigned merged = touches(pair[0], Y) ? pair[0] : pair[1];
            const unsigned kept = merged == pair[0] ? pair[1] : pair[0];
            const unsigned other = edges[merged].t0 == tau ? edges[merged].t1 : edges[merged].t0;
            if (edges[kept].t0 == tau)
                edges[kept].t0 = other;
            else
                edges[kept].t1 = other;
            edgeParents[merged] = kept;
            heap.remove(merged);
            if (!candidate(kept))
                heap.remove(kept);
        }
        --triangleCount[m];
        --triangleCount[h];
        // The merged map names the edges' roots: a merged edge has left the
        // heap for good, so taking it out again did nothing, and every cost
        // read through the map would walk to the root anyway.
        mergedMap.clear();
        for (const auto& [key, e] : vertexMaps[X]) {
            const unsigned r = findRoot(vertexParents, key);
            if (r != Y)
                mergedMap[r] = findRoot(edgeParents, e);
        }
        for (const auto& [key, e] : vertexMaps[Y]) {
            const unsigned r = findRoot(vertexParents, key);
            if (r != X)
                mergedMap[r] = findRoot(edgeParents, e);
        }
        if (i < 100 && (cost != popped.cost || std::isnan(cost) || std::isnan(popped.cost)))
            std::cout << "error at edge " << w << " (iteration" << i << "): " << cost << " != " << popped.cost
                      << std::endl;
        const unsigned keptVertex = std::min(X, Y);
        const unsigned gone = std::max(X, Y);
        vertexParents[gone] = keptVertex;
        triangleCount[keptVertex] += triangleCount[gone] - 4;
        vertexBuffer->Position3(int(keptVertex)) = position;
        if (coloured)
            vertexBuffer->Color3(0, int(keptVertex)) = Wm4::ColorRGB(0.2f, 0.2f, 1.0f);
        // A copy into the kept map's own room: no allocation once the maps
        // have grown.
        vertexMaps[keptVertex] = mergedMap;
        vertexMaps[gone].clear();
        metric.collapseEdge(tEdge{X, Y, edges[w].t0, edges[w].t1});
        // An edge is met once from each of its ends; nothing its cost reads
        // changes between the two, so the second meeting takes the first's.
        ++stamp;
        rings.clocks(keptVertex) = {stamp, stamp};
        rings.clocks(m).ringChanged = stamp;
        rings.clocks(h).ringChanged = stamp;
        if (closed)
            for (const auto& [neighbour, e] : vertexMaps[keptVertex])
                touchedAt[edges[e].t0] = touchedAt[edges[e].t1] = stamp;
        // Only three roots' triangles changed: the merged vertex's and the
        // two opposite corners', which lost one each. Every other root's map
        // and the edges it reaches are as they were, and a triangle whose
        // corner moved keeps its index.
        rings.forget(keptVertex);
        rings.forget(m);
        rings.forget(h);
        // The neighbours' maps, then what their entries lead to: the edges'
        // parents, records and ends, and the far ends' maps, all read below
        // (an edge in a map is mostly its own root). The edges to the merged
        // vertex are placed anew, from the neighbours' quadrics.
        for (const auto& [neighbour, ignored] : vertexMaps[keptVertex]) {
            __builtin_prefetch(&vertexMaps[neighbour]);
            metric.prefetchQuadrics(neighbour);
        }
        for (const auto& [neighbour, ignored] : vertexMaps[keptVertex])
            for (const auto& [key, e] : vertexMaps[neighbour]) {
                __builtin_prefetch(&edgeParents[e]);
                __builtin_prefetch(&states[e]);
                __builtin_prefetch(&edges[e]);
                __builtin_prefetch(&vertexMaps[key]);
                __builtin_prefetch(&vertexParents[key]);
                rings.prefetch(key);
            }
        // The costs first, then the heap's part in the same order: the
        // entries, scattered over the whole heap, are asked for in between.
        heapSteps.clear();
        for (const auto& [neighbour, ignored] : vertexMaps[keptVertex]) {
            const unsigned r = findRoot(vertexParents, neighbour);
            for (const auto& [key, e] : vertexMaps[r]) {
                // A merged edge left the heap when it was merged, and a root
                // edge is re-costed where it stands: the heap's order rests
                // on costs and keys alone, so taking it out first would
                // change nothing but the time.
                const unsigned l = findRoot(edgeParents, e);
                heap.prefetchPosition(l);
                if (!candidate(l)) {
                    heapSteps.push_back({l, false});
                    continue;
                }
                EdgeState& state = states[l];
                if (state.costedAt != stamp) {
                    // 0 when the edge was never looked at.
                    const unsigned since = state.costedAt;
                    state.costedAt = stamp;
                    const unsigned r0 = detail::rootOf(vertexParents, edges[l].v0);
                    const unsigned r1 = detail::rootOf(vertexParents, edges[l].v1);
                    const oxQuadricErrorMetric::RingMemo::Clocks clock0 = rings.clocks(r0), clock1 = rings.clocks(r1);
                    if (state.madeAt == 0 || state.madeAt < clock0.moved || state.madeAt < clock1.moved) {
                        state.placementCost = metric.placementCost(r0, r1, mesh, state.position);
                        state.madeAt = stamp;
                    }
                    // An edge's own triangles change only when it absorbs
                    // another, and then an end is the merged vertex or an
                    // opposite corner, whose rings changed. A placement made
                    // now is new, and a new position may turn any triangle.
                    const bool tooManyStill = state.verdict == oxQuadricErrorMetric::Verdict::TooMany &&
                                              state.madeAt <= since && clock0.ringChanged <= since &&
                                              clock1.ringChanged <= since;
                    const bool passedUntouched = closed && state.verdict == oxQuadricErrorMetric::Verdict::Passes &&
                                                 state.madeAt <= since && clock0.ringChanged <= since &&
                                                 clock1.ringChanged <= since;
                    if (passedUntouched)
                        state.verdict = metric.recheckedVerdict(l, r0, r1, state.position, since, touchedAt, mesh,
                                                                edges, vertexParents, edgeParents, vertexMaps, rings);
                    else if (!tooManyStill)
                        state.verdict = metric.checkedVerdict(l, r0, r1, state.position, mesh, edges, vertexParents,
                                                              edgeParents, vertexMaps, rings);
                }
                heapSteps.push_back({l, true});
            }
        }
        // An edge met twice is updated once, where it was met last: equal
        // costs come out in the order of their last updates, which that
        // keeps.
        for (unsigned k = 0; k < heapSteps.size(); ++k)
            states[heapSteps[k].first].lastStep = k;
        for (const auto& [l, enters] : heapSteps)
            heap.prefetchEntry(l);
        for (unsigned k = 0; k < heapSteps.size(); ++k) {
            const auto& [l, enters] = heapSteps[k];
            const EdgeState& state = states[l];
            if (state.lastStep != k)
                continue;
            if (enters && belowBound(costOf(state)))
                heap.update(l, costOf(state));
            else
                heap.remove(l);
        }
    }
    if (progress)
        progress->setCurrentStepProgress(1.0);

    // Rebuild without the removed vertices and triangles.
    std::vector<unsigned> kept;
    std::vector<bool> used(V, false);
    for (unsigned t = 0; t < T; ++t) {
        const auto c = detail::corners(mesh, int(t));
        const unsigned a = findRoot(vertexParents, c[0]), b = findRoot(vertexParents, c[1]),
                       d = findRoot(vertexParents, c[2]);
        if (a == b || b == d || a == d)
            continue;
        kept.insert(kept.end(), {a, b, d});
        used[a] = used[b] = used[d] = true;
    }
    std::vector<unsigned> number(V, 0u);
    unsigned next = 0;
    for (unsigned v = 0; v < V; ++v)
        if (used[v])
            number[v] = next++;
    const oxAttributes& layout = vertexBuffer->GetAttributes();
    const bool normals = layout.GetNormalChannels() >= 3;
    auto* newVertices = new oxVertexBuffer(layout, int(next));
    for (unsigned v = 0; v < V; ++v) {
        if (!used[v])
            continue;
        const int n = int(number[v]);
        newVertices->Position3(n) = vertexBuffer->Position3(int(v));
        if (normals)
            newVertices->Normal3(n) = vertexBuffer->Normal3(int(v));
        if (coloured)
            newVertices->Color3(0, n) = vertexBuffer->Color3(0, int(v));
    }
    auto* newIndices = new oxIndexBuffer(int(kept.size()), oxIndexBuffer::IBT_32);
    for (size_t k = 0; k < kept.size(); ++k)
        (*newIndices)[int(k)] = int(number[kept[k]]);
    mesh.setVertexBuffer(newVertices);
    mesh.setIndexBuffer(newIndices);
}

} // namespace ox
