/*
 * Turns the solved triangle angles into singular vertices, a cut graph and combed angles.
 * Quarter-turn jumps across interior edges are summed per vertex, and vertices whose wrapped sum
 * passes the singular test are listed. The cut starts as the edges that a spanning tree over
 * neighbouring triangles leaves closed, loses its dead ends, and then grows along shortest vertex
 * paths towards the singular vertices, with onCut recording the vertices it has reached. The
 * orientation walk needs that finished cut, because it crosses uncut edges only. The methods share
 * mComputeData, whose edge table, positions and matchings must be filled beforehand.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxIndexedHeap.h"
#include "meshlib/quadremesh/detail/oxCrossFieldData.h"
#include "meshlib/quadremesh/oxCrossField.h"

#include "addons/box/oxBBox.h"

#include <cmath>
#include <deque>
#include <limits>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t otherVertex(const tEdge& edge, uint32_t v)
{
    return edge.v0 == v ? edge.v1 : edge.v0;
}

} // namespace

// The raw sums can still hold whole turns, so each is wrapped before the test. Scanning the
// vertices upwards gives an ascending list without duplicates.
void oxCrossField::computeSingularVertices()
{
    const std::vector<float> sums = vertexQuarterTurnSums();
    mSingularVertices.clear();
    for (uint32_t v = 0; v < mNoVertices; ++v)
        if (detail::isSingularQuarterTurnSum(detail::wrapQuarterTurnSum(sums[v])))
            mSingularVertices.push_back(v);
}

std::vector<float> oxCrossField::vertexQuarterTurnSums() const
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    const std::vector<Vec3>& normals = data.properties.triangleNormals().values;
    std::vector<float> accumulator(mNoVertices, 0.0f);
    for (uint32_t e = 0; e < data.noEdges; ++e) {
        const tEdge& edge = table.edges[e];
        if (!detail::isInteriorEdge(edge))
            continue;
        // The direction of t0 lies at its angle plus transportAngle in t1's frame, so q is the
        // amount by which t1's angle exceeds that, in quarter turns.
        float q = (mTriangleAngles[edge.t1] - mTriangleAngles[edge.t0] - data.matchings[e].transportAngle) * 2.0f /
                  detail::kCrossPi;
        // An angle the solve never set makes the jump meaningless; so does
        // one so large that adding 4 no longer changes it.
        if (!std::isfinite(q) || std::fabs(q) > 1e6f)
            continue;
        // Brings q into 0 to 4: a jump of -pi/2 gives -1 and then 3. The test above is what
        // guarantees that both loops end.
        while (q < 0.0f)
            q += 4.0f;
        while (q > 4.0f)
            q -= 4.0f;
        // Rounds to the nearest whole number, 0 to 4. A q of 3.7 gives 4 rather than 0, a
        // difference of one whole turn that wrapping the sum removes.
        const float c = std::floor(q + 0.5f);

        const auto corners = detail::corners(*mMesh, int(edge.t0));
        // If t0 has no corner off the edge, x stays at v0, m becomes 0 and the second branch is
        // taken.
        uint32_t x = edge.v0;
        for (uint32_t corner : corners)
            if (corner != edge.v0 && corner != edge.v1) {
                x = corner;
                break;
            }
        const Vec3& pa = data.positions[edge.v0];
        // The sign tells on which side of v0-v1 the triangle t0 lies, seen along its normal. With
        // v0 (0,0,0), v1 (1,0,0), x (0,1,0) and normal (0,0,1), m is 1, so v0 loses c and v1 gains
        // it. Without this test the stored direction of an edge would decide the sign of the turn.
        const float m = (data.positions[edge.v1] - pa).Cross(data.positions[x] - pa).Dot(normals[edge.t0]);
        if (m < 0.0f) {
            accumulator[edge.v0] += c;
            accumulator[edge.v1] -= c;
        } else {
            accumulator[edge.v0] -= c;
            accumulator[edge.v1] += c;
        }
    }
    return accumulator;
}

// The order matters: the spanning tree step rewrites mCutGraph and marks onCut, and the singular
// vertices are then joined to whatever it marked. The box diagonal only scales edge lengths in the
// path search.
void oxCrossField::computeCutGraph()
{
    tComputeData& data = *mComputeData;
    mCutGraph.assign(data.noEdges, false);
    data.onCut.assign(mNoVertices, false);
    computeSpanningTreeCut();
    oxBBox box;
    for (uint32_t v = 0; v < mNoVertices; ++v)
        box.selfExpand(data.positions[v]);
    float diagonal = 0.0f;
    if (mNoVertices > 0)
        diagonal = (box.getMaxPoint() - box.getMinPoint()).Length();
    connectSingularitiesToCut(diagonal);
}

// Tries up to 64 seed triangles, spread evenly over the index range, and keeps the cut with the
// fewest edges. Each pass grows a tree of triangles by unit steps, opens the edges the tree
// crosses and prunes the rest.
void oxCrossField::computeSpanningTreeCut()
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    const uint32_t triangles = mNoTriangles;
    if (triangles == 0)
        return;
    std::vector<float> distance(triangles);
    std::vector<bool> visited(triangles);
    std::vector<uint32_t> parentEdge(triangles);
    std::vector<uint32_t> cutCount(mNoVertices);
    oxIndexedHeap queue(triangles);

    uint32_t bestSeed = kNone;
    float bestCount = kInfinity;
    for (int f = 0; f < 64; ++f) {
        // 0.015625 is 1/64, so with 129 triangles f = 1 gives seed 2 and f = 32 gives seed 64.
        uint32_t seed = uint32_t(float(f) * 0.015625f * float(triangles - 1));
        // mCutGraph holds only the latest pass, so the last pass repeats the best seed to leave
        // its cut in place.
        if (f == 63 && bestSeed != kNone)
            seed = bestSeed;
        std::fill(distance.begin(), distance.end(), kInfinity);
        std::fill(visited.begin(), visited.end(), false);
        std::fill(parentEdge.begin(), parentEdge.end(), kNone);
        distance[seed] = 0.0f;
        visited[seed] = true;
        queue.update(seed, 0.0f);
        // Every edge starts cut and only tree edges are opened, so border edges stay cut until the
        // pruning.
        mCutGraph.assign(data.noEdges, true);
        std::fill(cutCount.begin(), cutCount.end(), 0u);

        // A seed reaches its own connected part only; every other part grows
        // its tree from its first triangle, or it would stay cut into single
        // triangles.
        for (uint32_t nextRoot = 0;;) {
            while (!queue.empty()) {
                const uint32_t d = queue.pop().key;
                for (uint32_t g : table.triangleEdges[d]) {
                    const tEdge& edge = table.edges[g];
                    // An edge stores two triangles. One that is listed under d but names d as
                    // neither is skipped, since u would not be its neighbour across that edge.
                    if (!detail::isInteriorEdge(edge) || (edge.t0 != d && edge.t1 != d))
                        continue;
                    const uint32_t u = edge.t0 == d ? edge.t1 : edge.t0;
                    const float next = distance[d] + 1.0f;
                    if (!visited[u]) {
                        visited[u] = true;
                        distance[u] = next;
                        parentEdge[u] = g;
                        queue.update(u, next);
                        mCutGraph[g] = false;
                    } else if (next < distance[u]) {
                        // Closing the old parent edge keeps one open edge per reached triangle, so
                        // the open edges remain a tree. A root is never re-parented, because its
                        // distance is 0 and next is at least 1; parentEdge[u] is therefore a real
                        // edge here.
                        mCutGraph[parentEdge[u]] = true;
                        distance[u] = next;
                        parentEdge[u] = g;
                        queue.update(u, next);
                        mCutGraph[g] = false;
                    }
                }
            }
            while (nextRoot < triangles && visited[nextRoot])
                ++nextRoot;
            if (nextRoot == triangles)
                break;
            distance[nextRoot] = 0.0f;
            visited[nextRoot] = true;
            queue.update(nextRoot, 0.0f);
        }

        for (uint32_t e = 0; e < data.noEdges; ++e)
            if (mCutGraph[e]) {
                ++cutCount[table.edges[e].v0];
                ++cutCount[table.edges[e].v1];
            }
        // Branches that end in a vertex of one cut edge cut nothing open:
        // they are pruned back to where the cut forks or closes a loop.
        for (uint32_t v = 0; v < mNoVertices; ++v) {
            // On a cut path a-b-c the walk from a removes a-b, finds b at count 1, removes b-c and
            // stops with c at 0. At a fork a count of 3 drops to 2 and the walk stops; a later
            // branch that brings it to 1 carries on through it, so one sweep over the vertices is
            // enough.
            if (cutCount[v] != 1)
                continue;
            uint32_t w = v;
            do {
                uint32_t taken = kNone;
                for (uint32_t e : table.vertexEdges[w])
                    if (mCutGraph[e]) {
                        taken = e;
                        break;
                    }
                if (taken == kNone)
                    break;
                mCutGraph[taken] = false;
                --cutCount[table.edges[taken].v0];
                --cutCount[table.edges[taken].v1];
                w = otherVertex(table.edges[taken], w);
            } while (cutCount[w] == 1);
        }

        uint32_t count = 0;
        for (uint32_t e = 0; e < data.noEdges; ++e)
            count += mCutGraph[e] ? 1u : 0u;
        // No cut can be shorter than an empty one. A closed sphere-like mesh ends here, as its cut
        // is a tree and is pruned away completely.
        if (count == 0)
            break;
        if (float(count) < bestCount) {
            bestSeed = seed;
            bestCount = float(count);
        }
    }

    for (uint32_t e = 0; e < data.noEdges; ++e)
        if (mCutGraph[e]) {
            data.onCut[table.edges[e].v0] = true;
            data.onCut[table.edges[e].v1] = true;
        }
}

// Adds paths until each singular vertex is on the cut. Both loops end because every successful
// search, and every new start below, puts at least one more singular vertex on it.
void oxCrossField::connectSingularitiesToCut(float diagonal)
{
    tComputeData& data = *mComputeData;
    data.vertexDistance.assign(mNoVertices, kInfinity);
    data.previousVertex.assign(mNoVertices, kNone);
    data.previousEdge.assign(mNoVertices, kNone);
    bool anyOnCut = false;
    for (uint32_t v = 0; v < mNoVertices && !anyOnCut; ++v)
        anyOnCut = data.onCut[v];
    // The path search needs a source. With nothing cut yet, the first singular vertex serves as
    // one, without any edge being cut for it.
    if (!anyOnCut && !mSingularVertices.empty())
        data.onCut[mSingularVertices.front()] = true;
    for (;;) {
        while (connectNearestSingularity(diagonal)) {}
        // A connected part that the cut does not reach starts a cut of its
        // own at its first singular vertex; left uncut, it could not be
        // laid flat.
        uint32_t unreached = kNone;
        for (uint32_t s : mSingularVertices)
            if (!data.onCut[s]) {
                unreached = s;
                break;
            }
        if (unreached == kNone)
            break;
        data.onCut[unreached] = true;
    }
}

// Runs one shortest-path search from all cut vertices at once and cuts the path to the nearest
// singular vertex not yet on the cut. Returns false when there is none or none can be reached. The
// search is repeated from scratch on each call, because a new path adds sources that may bring the
// others nearer.
bool oxCrossField::connectNearestSingularity(float diagonal)
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    std::vector<float>& distance = data.vertexDistance;
    std::fill(distance.begin(), distance.end(), kInfinity);
    std::fill(data.previousVertex.begin(), data.previousVertex.end(), kNone);
    std::fill(data.previousEdge.begin(), data.previousEdge.end(), kNone);
    std::vector<bool> visited(data.onCut);
    oxIndexedHeap queue(mNoVertices);
    for (uint32_t v = 0; v < mNoVertices; ++v)
        if (data.onCut[v]) {
            distance[v] = 0.0f;
            queue.update(v, 0.0f);
        }
    // One hop counts 1; the length relative to the diagonal only breaks ties
    // between paths of as many hops.
    const float lengthWeight = diagonal > 0.0f ? 0.001f / diagonal : 0.0f;
    while (!queue.empty()) {
        const uint32_t w = queue.pop().key;
        for (uint32_t e : table.vertexEdges[w]) {
            const tEdge& edge = table.edges[e];
            const uint32_t y = otherVertex(edge, w);
            // No edge is longer than the box diagonal, so each hop adds at most 0.001 for its
            // length: five hops cost between 5 and 5.005. Fewer hops therefore win on any path
            // shorter than 1000 hops.
            const float next =
                distance[w] + 1.0f + lengthWeight * (data.positions[edge.v0] - data.positions[edge.v1]).Length();
            if (!visited[y] || next < distance[y]) {
                visited[y] = true;
                distance[y] = next;
                data.previousVertex[y] = w;
                data.previousEdge[y] = e;
                queue.update(y, next);
            }
        }
    }

    uint32_t nearest = kNone;
    float nearestDistance = kInfinity;
    for (uint32_t s : mSingularVertices)
        if (!data.onCut[s] && (nearest == kNone || distance[s] < nearestDistance)) {
            nearest = s;
            nearestDistance = distance[s];
        }
    // An unreachable vertex can still be picked as nearest, with infinite distance. It has no
    // previous vertex to walk back along, so the search must stop here.
    if (nearest == kNone || !(nearestDistance < kInfinity))
        return false;

    // Walks back from the singular vertex to the first vertex already on the cut. Sources keep no
    // previous vertex, so the test on l has to come before stepping to it.
    for (uint32_t f = nearest;;) {
        const uint32_t l = data.previousVertex[f];
        for (uint32_t e : table.vertexEdges[f])
            if (otherVertex(table.edges[e], f) == l) {
                mCutGraph[e] = true;
                break;
            }
        data.onCut[f] = true;
        if (data.onCut[l])
            break;
        f = l;
    }
    return true;
}

// Walks breadth-first over uncut edges and turns each newly reached triangle by the quarter turns
// that best match the triangle it was reached from. The first triangle of a walk keeps its angle,
// and a triangle is combed before it is queued, so the reference angle is final when used.
void oxCrossField::propagateOrientation()
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    if (mNoTriangles == 0)
        return;
    // One walk per connected part of the mesh, from its first triangle
    // (triangle 0 for the first part): a part that no walk reached would
    // keep its angles uncombed. Triangles cut off from their part's walk
    // keep theirs.
    const std::vector<uint32_t> part = detail::firstTriangleOfPart(table, mNoTriangles);
    std::vector<bool> visited(mNoTriangles, false);
    std::deque<uint32_t> queue;
    for (uint32_t first = 0; first < mNoTriangles; ++first) {
        if (part[first] != first)
            continue;
        visited[first] = true;
        queue.push_back(first);
        while (!queue.empty()) {
            const uint32_t g = queue.front();
            queue.pop_front();
            for (uint32_t e : table.triangleEdges[g]) {
                const tEdge& edge = table.edges[e];
                if (mCutGraph[e] || !detail::isInteriorEdge(edge) || (edge.t0 != g && edge.t1 != g))
                    continue;
                const uint32_t u = edge.t0 == g ? edge.t1 : edge.t0;
                if (visited[u])
                    continue;
                visited[u] = true;
                queue.push_back(u);
                const float kappa = data.matchings[e].transportAngle;
                // transportAngle is measured from t0 to t1, so it changes sign when the walk
                // crosses the edge the other way.
                const float offset = edge.t0 == g ? kappa : -kappa;
                float squared = 0.0f;
                const unsigned k = bestQuarterTurn(mTriangleAngles[g], mTriangleAngles[u], offset, squared);
                // The sum is not wrapped, so a combed angle may grow beyond pi.
                mTriangleAngles[u] += float(k) * detail::kCrossPi * 0.5f;
            }
        }
    }
}

// With reference and offset 0 and angle 3.0, the candidates are 3.0, 4.57, 6.14 and 7.71. The
// third lies 0.14 short of a full turn, so k is 2 and the squared chord about 0.02. Comparing
// points on the circle makes whole turns irrelevant.
unsigned bestQuarterTurn(float reference, float angle, float offset, float& squaredDistance)
{
    const float cx = std::cos(reference + offset);
    const float cy = std::sin(reference + offset);
    unsigned best = 0;
    float bestDistance = kInfinity;
    float candidate = angle;
    for (unsigned k = 0; k < 4; ++k) {
        const float dx = std::cos(candidate) - cx;
        const float dy = std::sin(candidate) - cy;
        const float d = dx * dx + dy * dy;
        // A strict comparison keeps the first k on a tie. For an infinite or NaN angle no
        // comparison succeeds, and the result is 0 with an infinite distance.
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
        candidate += detail::kCrossHalfPi;
    }
    squaredDistance = bestDistance;
    return best;
}

} // namespace ox
