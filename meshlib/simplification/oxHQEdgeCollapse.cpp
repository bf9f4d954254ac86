/*
 * Thins a triangle mesh by repeatedly merging the two ends of its cheapest edge into their
 * midpoint, then writes the result back as new buffers. Construction builds per-vertex error sums,
 * edge and triangle lists, and a heap of edges keyed by cost; run pops edges and tests them before
 * collapse merges the ends and re-costs the edges around the merged vertex. Vertices and triangles
 * are not renumbered along the way: a merged vertex points to its survivor through mParent, and
 * the stored triangle corners are translated by root whenever they are read. write must therefore
 * come last, since it turns those links into real indices.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxIndexedHeap.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxPointer.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <numeric>
#include <set>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// Weighted sum of squared distances to a set of planes, held as a symmetric matrix, a vector and a
// constant, so that adding two sets costs thirteen additions however many planes they hold.
struct tFloatQuadric {
    float A[9] = {};
    float b[3] = {};
    float c = 0.0f;

    tFloatQuadric& operator+=(const tFloatQuadric& o)
    {
        for (int i = 0; i < 9; ++i)
            A[i] += o.A[i];
        for (int i = 0; i < 3; ++i)
            b[i] += o.b[i];
        c += o.c;
        return *this;
    }
    // x'Ax + 2b'x + c.
    float at(const Vec3& x) const
    {
        float value = c;
        for (int r = 0; r < 3; ++r) {
            float row = 0.0f;
            for (int k = 0; k < 3; ++k)
                row += A[3 * r + k] * x[k];
            // For one plane z = 2 with weight 3, d is -2, so A[8] = 3, b[2] = -6 and c = 12. At z
            // = 5 this gives 12 + 75 - 60 = 27, which is 3 times the squared distance 3 * 3.
            value += x[r] * row + 2.0f * b[r] * x[r];
        }
        return value;
    }
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Constant-time removal that does not keep the order. The former last element now sits at i, so a
// forward loop must look at i again before moving on. The list must not be empty.
void swapRemove(std::vector<uint32_t>& list, size_t i)
{
    list[i] = list.back();
    list.pop_back();
}

// Holds the whole state of one simplification. A vertex is live while it is its own parent, and
// only live vertices have current positions, quadrics and lists; those of a merged vertex are left
// as they were.
class HQCollapse {
public:
    HQCollapse(const oxTriMesh& mesh) : mMesh(mesh)
    {
        const int V = detail::vertexCount(mesh);
        const int T = detail::triangleCount(mesh);
        mQuadrics.resize(size_t(V));
        mVertexEdges.resize(size_t(V));
        mVertexTriangles.resize(size_t(V));
        mNormals.assign(size_t(T), Vec3(0.0f, 0.0f, 0.0f));
        mHasNormal.assign(size_t(T), false);
        mCorners.resize(size_t(T));
        for (int t = 0; t < T; ++t) {
            const auto c = detail::corners(mesh, t);
            mCorners[size_t(t)] = c;
            for (const uint32_t v : c)
                mVertexTriangles[v].push_back(uint32_t(t));
            for (int side = 0; side < 3; ++side) {
                const uint32_t a = c[size_t(side)], b = c[size_t((side + 1) % 3)];
                // Two neighbouring triangles with the same winding walk their shared edge in
                // opposite directions, so taking it only where a < b records it once. Edge 4-7 is
                // stored by the triangle that runs 4 to 7 and passed over by the one that runs 7
                // to 4.
                if (a < b) {
                    const uint32_t e = uint32_t(mEdges.size());
                    mEdges.emplace_back(a, b);
                    mKeys.emplace(a, b);
                    mVertexEdges[a].push_back(e);
                    mVertexEdges[b].push_back(e);
                }
            }
            const Vec3 pi = detail::position(mesh, c[0]);
            const Vec3 n = (detail::position(mesh, c[1]) - pi).Cross(detail::position(mesh, c[2]) - pi);
            // A NaN length also fails the test below, so such a triangle adds nothing to the
            // quadrics and gets no normal.
            const float length = n.Length();
            // A triangle of no area has no plane and no direction to keep.
            if (!(length > 0.0f))
                continue;
            const Vec3 u = n / length;
            mNormals[size_t(t)] = u;
            mHasNormal[size_t(t)] = true;
            const float area = length * 0.5f;
            const float d = -u.Dot(pi);
            // Weighting by area keeps a region's pull on its vertices from depending on how finely
            // it is cut. Both ends of an edge receive the planes of the triangles they share, so
            // those planes count twice in the edge's summed cost.
            for (const uint32_t v : c) {
                tFloatQuadric& q = mQuadrics[v];
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 3; ++k)
                        q.A[3 * r + k] += area * u[r] * u[k];
                    q.b[r] += area * d * u[r];
                }
                q.c += area * d * d;
            }
        }
        mPositions.resize(size_t(V));
        for (int v = 0; v < V; ++v)
            mPositions[size_t(v)] = detail::position(mesh, uint32_t(v));
        mParent.resize(size_t(V));
        std::iota(mParent.begin(), mParent.end(), 0u);
        // Heap keys are edge indices. Collapsing renames or drops edges but creates none, so this
        // capacity is enough for the whole run.
        mHeap = std::make_unique<oxIndexedHeap>(uint32_t(mEdges.size()));
        for (uint32_t e = 0; e < mEdges.size(); ++e) {
            const auto [a, b] = mEdges[e];
            tFloatQuadric s = mQuadrics[a];
            s += mQuadrics[b];
            const Vec3 m = (mPositions[a] + mPositions[b]) * 0.5f;
            // Signed: a pair of valence below 4 must not wrap into a huge penalty.
            const int64_t valence = int64_t(mVertexEdges[a].size()) + int64_t(mVertexEdges[b].size()) - 4;
            // The small valence term mainly decides between edges of nearly equal error, as on
            // flat regions, where it favours ends with few edges. Two ends of six edges each add
            // 0.001 * (6 + 6 - 4) = 0.008.
            mHeap->update(e, s.at(m) + 0.001f * float(valence));
        }
        std::cout << "no vertices: " << V << std::endl;
        std::cout << "no triangles: " << T << std::endl;
        std::cout << "no edges :" << mEdges.size() << std::endl;
    }

    void run(oxProgressNotifierInterface* progress)
    {
        // Collapsing an interior edge removes two triangles, so this aims at about 20000
        // remaining: 100000 triangles give 40000 steps, which remove up to about 80000. At 20000
        // triangles or fewer no step is made. Rejected edges use up a step too, so the result can
        // stay above the target.
        const float half = float(mCorners.size()) * 0.5f - 10000.0f;
        const uint32_t N = half > 0.0f ? uint32_t(half) : 0u;
        if (progress)
            progress->resetNotifier();
        for (uint32_t i = 0; i < N; ++i) {
            mIteration = i;
            if (progress)
                progress->setCurrentStepProgress(double(float(i) / float(N > 1 ? N - 1 : 1)));
            // Only folds are left, or nothing: the count is not worth a
            // turned-over triangle.
            if (mHeap->empty() || !(mHeap->top().cost < kInfinity))
                break;
            const uint32_t e = mHeap->pop().key;
            const uint32_t v0 = mEdges[e].first, v1 = mEdges[e].second;
            if (mParent[v0] != v0)
                std::cout << "error v0" << std::endl;
            if (mParent[v1] != v1)
                std::cout << "error v1" << std::endl;
            // A rejected edge has left the heap but stays in the vertex lists, so a later collapse
            // at one of its ends can cost it and queue it again.
            if (!linkConditionHolds(v0, v1))
                continue;
            // The cost was computed when an end last moved; a neighbour
            // moved since may have made the collapse turn a triangle over.
            if (turnsOver(v0, v1))
                continue;
            collapse(v0, v1);
        }
    }

    // Runs after the collapses and gives the mesh its new buffers. It also runs when no collapse
    // was made, so repeated triangles are dropped even from a small mesh.
    void write(oxTriMesh& mesh)
    {
        std::set<std::array<uint32_t, 3>> seen;
        std::vector<std::array<uint32_t, 3>> kept;
        std::vector<uint32_t> uses(mPositions.size(), 0u);
        for (const auto& c : mCorners) {
            const std::array<uint32_t, 3> r = {root(c[0]), root(c[1]), root(c[2])};
            if (!distinct(r))
                continue;
            // Sorting makes the key independent of winding: (1, 2, 3) and (3, 2, 1) count as the
            // same triangle and the first one met is kept, with its own corner order.
            std::array<uint32_t, 3> sorted = r;
            std::sort(sorted.begin(), sorted.end());
            if (!seen.insert(sorted).second)
                continue;
            for (const uint32_t v : r)
                ++uses[v];
            kept.push_back(r);
        }
        for (size_t i = 0; i < kept.size();) {
            const auto& r = kept[i];
            // A corner used once belongs to a triangle hanging on by at most one edge. The counts
            // are not lowered as triangles go, so this is a single trim and does not eat further
            // into the mesh.
            if (uses[r[0]] == 1 || uses[r[1]] == 1 || uses[r[2]] == 1 || !distinct(r)) {
                kept[i] = kept.back();
                kept.pop_back();
                continue;
            }
            ++i;
        }
        std::cout << "no triangles:" << kept.size() << std::endl;
        const oxAttributes& layout = mesh.getVertexBuffer()->GetAttributes();
        // All original vertex slots are kept, merged ones included, so the root indices remain
        // valid without renumbering. Merged vertices are simply no longer referenced.
        oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, int(mPositions.size()));
        const bool coloured = layout.GetColorChannels(0) >= 3;
        for (size_t v = 0; v < mPositions.size(); ++v) {
            vertices->Position3(int(v)) = mPositions[v];
            if (coloured)
                vertices->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
        }
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(kept.size() * 3), oxIndexBuffer::IBT_32);
        for (size_t t = 0; t < kept.size(); ++t)
            for (int k = 0; k < 3; ++k)
                (*indices)[int(3 * t + size_t(k))] = int(kept[t][size_t(k)]);
        mesh.setVertexBuffer(vertices.get());
        mesh.setIndexBuffer(indices.get());
        // Normals are computed from the mesh, so the new buffers must be set first. layout is
        // still read here after the swap, which relies on the old vertex buffer being held by the
        // caller.
        if (layout.GetNormalChannels() >= 3) {
            oxMeshProperties properties(&mesh);
            const auto& normals = properties.vertexNormals().values;
            for (size_t v = 0; v < normals.size(); ++v)
                vertices->Normal3(int(v)) = normals[v];
        }
        std::cout << "done" << std::endl;
    }

private:
    // No path compression: the re-cost changes parents for a moment.
    uint32_t root(uint32_t v) const
    {
        // Links always run from a merged vertex to one that was live at the time, so the chain
        // ends. If 9 merged into 3 and 3 later into 1, root(9) is 1.
        while (mParent[v] != v)
            v = mParent[v];
        return v;
    }
    static bool distinct(const std::array<uint32_t, 3>& r) { return r[0] != r[1] && r[1] != r[2] && r[0] != r[2]; }
    std::array<uint32_t, 3> roots(uint32_t t) const
    {
        const auto& c = mCorners[t];
        return {root(c[0]), root(c[1]), root(c[2])};
    }
    // The corner whose root is v, and the roots of the next two corners.
    bool around(uint32_t t, uint32_t v, uint32_t& next, uint32_t& after) const
    {
        const auto r = roots(t);
        for (int k = 0; k < 3; ++k)
            if (r[size_t(k)] == v) {
                next = r[size_t((k + 1) % 3)];
                after = r[size_t((k + 2) % 3)];
                return true;
            }
        return false;
    }

    // Tells whether the ends may merge without pinching the surface. A neighbour common to both
    // must be the third corner of a triangle on the edge itself. If v0 and v1 both touch r but no
    // triangle v0-v1-r exists, merging would lay two separate edges to r on top of each other.
    bool linkConditionHolds(uint32_t v0, uint32_t v1) const
    {
        std::set<uint32_t> opposites;
        for (const uint32_t t : mVertexTriangles[v0]) {
            // Only the survivor's triangle list is purged in a collapse, so lists of other
            // vertices can still hold triangles that have since folded to a line.
            const auto r = roots(t);
            if (!distinct(r))
                continue;
            const bool has0 = r[0] == v0 || r[1] == v0 || r[2] == v0;
            const bool has1 = r[0] == v1 || r[1] == v1 || r[2] == v1;
            if (has0 && has1)
                for (const uint32_t v : r)
                    if (v != v0 && v != v1)
                        opposites.insert(v);
        }
        for (const uint32_t t0 : mVertexTriangles[v0]) {
            uint32_t a = 0, b = 0;
            if (!around(t0, v0, a, b) || a == b || a == v0 || b == v0)
                continue;
            for (const uint32_t t1 : mVertexTriangles[v1]) {
                uint32_t c = 0, d = 0;
                if (!around(t1, v1, c, d))
                    continue;
                if ((c == a || c == b) && !opposites.count(c))
                    return false;
                if ((d == a || d == b) && !opposites.count(d))
                    return false;
            }
        }
        return true;
    }

    void diagnostic(const char* title, uint32_t v0, uint32_t v1, uint32_t x) const
    {
        std::cout << title << std::endl
                  << "iteration " << mIteration << std::endl
                  << "v0 " << v0 << std::endl
                  << "v1 " << v1 << std::endl
                  << "v2 " << x << std::endl
                  << "proxy v2 " << mParent[x] << std::endl;
    }

    // Whether moving v0 and x to their midpoint turns a triangle around
    // either of them away from its starting normal.
    bool turnsOver(uint32_t v0, uint32_t x)
    {
        // Tries the merge in place, then undoes it. Both vertices must be live. The loops are left
        // by break and not by return, so that the position and parent are restored on either
        // outcome.
        const Vec3 saved = mPositions[v0];
        const uint32_t savedParent = mParent[x];
        mPositions[v0] = (mPositions[v0] + mPositions[x]) * 0.5f;
        mParent[x] = v0;
        bool over = false;
        for (const uint32_t owner : {v0, x}) {
            for (const uint32_t t : mVertexTriangles[owner]) {
                const auto r = roots(t);
                if (!distinct(r) || !mHasNormal[t])
                    continue;
                const Vec3 p0 = mPositions[r[0]];
                const Vec3 n = (mPositions[r[1]] - p0).Cross(mPositions[r[2]] - p0);
                // The comparison is with the normal from construction, not the current one, so
                // many small turns cannot add up to a flip unnoticed. A triangle squashed to zero
                // area gives 0 and passes.
                if (n.Dot(mNormals[t]) < 0.0f) {
                    over = true;
                    break;
                }
            }
            if (over)
                break;
        }
        mParent[x] = savedParent;
        mPositions[v0] = saved;
        return over;
    }

    // Refreshes one edge between the merged vertex v0 and a neighbour x. The position, quadric,
    // triangle list and parent link of the merge must already be in place, because the cost and
    // turnsOver read them.
    void recost(uint32_t edge, uint32_t v0, uint32_t x, int64_t D)
    {
        tFloatQuadric s = mQuadrics[x];
        s += mQuadrics[v0];
        const Vec3 m = (mPositions[v0] + mPositions[x]) * 0.5f;
        // D counts the edges of both ends before the merge. The collapsed edge is in it twice and
        // two neighbours are usually shared, so the merged vertex has about D - 4 edges; taking
        // off the usual 4 makes 8. With D = 12 and six edges at x the result is 10.
        const int64_t valence = D + int64_t(mVertexEdges[x].size()) - 8;
        const float cost = turnsOver(v0, x) ? kInfinity : s.at(m) + 0.001f * float(valence);
        mHeap->update(edge, cost);
    }

    uint32_t otherEnd(uint32_t edge, uint32_t v) const
    {
        return mEdges[edge].first == v ? mEdges[edge].second : mEdges[edge].first;
    }

    // Merges v1 into v0, which keeps its index. Both must be live and must have passed the two
    // tests in run.
    void collapse(uint32_t v0, uint32_t v1)
    {
        mPositions[v0] = (mPositions[v0] + mPositions[v1]) * 0.5f;
        mQuadrics[v0] += mQuadrics[v1];
        const int64_t D = int64_t(mVertexEdges[v0].size()) + int64_t(mVertexEdges[v1].size());
        auto& triangles0 = mVertexTriangles[v0];
        for (size_t i = 0; i < triangles0.size();) {
            const auto r = roots(triangles0[i]);
            if (!distinct(r) || r[0] == v1 || r[1] == v1 || r[2] == v1) {
                swapRemove(triangles0, i);
                continue;
            }
            ++i;
        }
        // Triangles holding both ends vanish and were dropped from v0's list above; the remaining
        // ones of v1 move over. Both passes need v1 to be its own root still: with the parent link
        // already set, these triangles would appear to contain v0 and none would be moved.
        for (const uint32_t t : mVertexTriangles[v1]) {
            const auto r = roots(t);
            if (distinct(r) && r[0] != v0 && r[1] != v0 && r[2] != v0)
                triangles0.push_back(t);
        }
        mParent[v1] = v0;

        auto& edges0 = mVertexEdges[v0];
        std::vector<bool> marked(edges0.size(), false);
        bool any = false;
        for (size_t i = 0; i < edges0.size(); ++i) {
            const uint32_t x = otherEnd(edges0[i], v0);
            if (x == v1) {
                marked[i] = true;
                any = true;
                mHeap->remove(edges0[i]);
                continue;
            }
            if (mParent[x] != x)
                diagnostic("error lV2 v0 ", v0, v1, x);
            recost(edges0[i], v0, x, D);
        }
        if (!any)
            std::cout << "error Eids" << std::endl;
        // Going backwards, the element that swapRemove pulls into the gap comes from a position
        // already checked, so no marked edge is skipped.
        for (size_t i = edges0.size(); i-- > 0;)
            if (marked[i])
                swapRemove(edges0, i);

        for (const uint32_t w : mVertexEdges[v1]) {
            const uint32_t x = otherEnd(w, v1);
            if (x == v0) {
                mHeap->remove(w);
                continue;
            }
            if (mParent[x] != x)
                diagnostic("error lV2 v1 ", v0, v1, x);
            mHeap->remove(w);
            const std::pair<uint32_t, uint32_t> key(std::min(v0, x), std::max(v0, x));
            // v0 and x are already joined, so w would be a second copy and is taken out of x's
            // list. With v0 = 3, v1 = 9 and x = 7, edge 7-9 is dropped if 3-7 exists and otherwise
            // becomes 3-7.
            if (mKeys.count(key)) {
                auto& list = mVertexEdges[x];
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i] == w) {
                        swapRemove(list, i);
                        break;
                    }
                continue;
            }
            // The edge keeps its index, so x's list needs no change and only v0's gains an entry.
            // The old key stays in mKeys, but it names v1, which is no longer live.
            mEdges[w] = key;
            mKeys.insert(key);
            recost(w, v0, x, D);
            edges0.push_back(w);
        }
    }

    const oxTriMesh& mMesh;
    std::vector<tFloatQuadric> mQuadrics;
    std::vector<Vec3> mPositions;
    // Survivor links; a live vertex holds its own index. turnsOver changes an entry briefly, so
    // root must not cache what it finds.
    std::vector<uint32_t> mParent;
    std::vector<std::vector<uint32_t>> mVertexEdges;
    std::vector<std::vector<uint32_t>> mVertexTriangles;
    // Original corner indices, never rewritten; read them through root to get the present
    // triangle.
    std::vector<std::array<uint32_t, 3>> mCorners;
    std::vector<Vec3> mNormals;
    std::vector<bool> mHasNormal;
    std::vector<std::pair<uint32_t, uint32_t>> mEdges;
    // Pairs are stored smaller index first, so one lookup finds an edge whichever end is asked
    // for.
    std::set<std::pair<uint32_t, uint32_t>> mKeys;
    std::unique_ptr<oxIndexedHeap> mHeap;
    uint32_t mIteration = 0;
};

} // namespace

void oxMeshProcessing::HQEdgeCollapse(oxTriMesh& mesh, oxProgressNotifierInterface* progress)
{
    // Held while the work runs: the mesh gets new buffers at the end.
    oxPointer<oxVertexBuffer> vertices = mesh.getVertexBuffer();
    oxPointer<oxIndexBuffer> indices = mesh.getIndexBuffer();
    if (!vertices || !indices || detail::refusesMeshInput(mesh, "High-quality edge collapse"))
        return;
    HQCollapse work(mesh);
    work.run(progress);
    work.write(mesh);
}

} // namespace ox
