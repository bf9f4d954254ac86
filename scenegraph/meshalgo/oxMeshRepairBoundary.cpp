/*
 * Finds the edges that an odd number of faces use and closes the gaps along them. RemoveTJunction
 * walks the edges from FindBoundary for loops of three and either adds a face or splits the one on
 * the long edge, which FixTJunction does through InvertEdgeOnFace. For wider gaps,
 * InitializeBoundaryDistance builds a sorted list of measures, MergeVertexEdge joins a vertex to
 * an edge, and UpdateBoundaryDistance adjusts the measures and the exclusion sets to a join. Both
 * distance functions need the same vertexMode for one list, since it decides which fields of an
 * entry are filled.
 */
#include "scenegraph/meshalgo/oxMeshRepair.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"
#include "scenegraph/meshalgo/detail/oxRepairGeometry.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// Cosine of the angle at apex between the directions to p and q; 1 (not an
// obtuse angle) when either direction has no length.
float cosineAt(const Vec3& apex, const Vec3& p, const Vec3& q)
{
    const Vec3 u = p - apex;
    const Vec3 v = q - apex;
    const float lengths = u.Length() * v.Length();
    // The negated comparison also catches a NaN, and isfinite catches a product that overflowed.
    if (!(lengths > 0.0f) || !std::isfinite(lengths))
        return 1.0f;
    return u.Dot(v) / lengths;
}

void eraseAll(std::vector<int>& list, int value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool inRange(const detail::oxVertexView& view, int v)
{
    return v >= 0 && v < view.count();
}

// Accepts a foot only in the inner 98 percent of an edge, so one at or close to an end does not
// count as lying on the edge. A NaN fails the test as well.
bool between(float t)
{
    return double(t) > 0.01 && double(t) < 0.99;
}

// +1 when the first face on edge a-b runs from a to b, -1 when it runs from
// b to a, 0 without such a face.
int edgeDirection(const oxIndexBuffer* indices, int a, int b)
{
    const int* f = indices->getData();
    for (int i = 0; i < indices->GetIndexQuantity() / 3; ++i, f += 3) {
        for (int k = 0; k < 3; ++k) {
            if (f[k] == a && f[(k + 1) % 3] == b)
                return 1;
            if (f[k] == b && f[(k + 1) % 3] == a)
                return -1;
        }
    }
    return 0;
}

} // namespace

std::set<std::pair<int, int>> oxMeshRepair::FindBoundary(const oxTriMesh* mesh)
{
    std::set<std::pair<int, int>> boundary;
    const detail::oxRepairAccess access(mesh);
    if (!access.usable())
        return boundary;
    std::map<std::pair<int, int>, int> uses;
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        for (int k = 0; k < 3; ++k) {
            const int a = f[k];
            const int b = f[(k + 1) % 3];
            // A face (5, 5, 2) skips 5-5 and counts 2-5 twice, so a degenerate face does not
            // change whether an edge's count is odd.
            if (a != b)
                ++uses[std::minmax(a, b)];
        }
    }
    for (const auto& [edge, count] : uses) {
        // Odd, not just one: an edge with three faces is reported, an edge with two or four is
        // not. The map is walked in ascending order, so the end is the right insertion hint each
        // time.
        if (count % 2 == 1)
            boundary.insert(boundary.end(), edge);
    }
    return boundary;
}

// A triangle has at most one obtuse angle, so the first negative cosine settles the search. If
// neither of the first two corners has one, the third goes to the middle and its cosine is
// returned. Callers must read the corners from the triple again afterwards, because their order
// may have changed.
float oxMeshRepair::FindTVertex(int face[3], const oxTriMesh* mesh)
{
    const detail::oxVertexView view(mesh ? mesh->getVertexBuffer() : nullptr);
    if (!view.valid() || !inRange(view, face[0]) || !inRange(view, face[1]) || !inRange(view, face[2]))
        return 1.0f;
    const Vec3 p0 = view.position(face[0]);
    const Vec3 p1 = view.position(face[1]);
    const Vec3 p2 = view.position(face[2]);
    const float cos1 = cosineAt(p1, p2, p0);
    if (cos1 < 0.0f)
        return cos1;
    const float cos0 = cosineAt(p0, p2, p1);
    if (cos0 < 0.0f) {
        std::swap(face[0], face[1]);
        return cos0;
    }
    std::swap(face[1], face[2]);
    return cosineAt(p2, p1, p0);
}

void oxMeshRepair::FixTJunction(int t, int a, int b, int h, int /*unused*/, oxTriMesh* mesh, bool move)
{
    // The order puts a-b on the diagonal that InvertEdgeOnFace replaces by t-h. A stored face (a,
    // b, h) becomes (t, b, h), and (a, h, t) is appended.
    const int quad[4] = {a, t, b, h};
    InvertEdgeOnFace(quad, mesh);
    if (!move)
        return;
    const detail::oxVertexView view(mesh ? mesh->getVertexBuffer() : nullptr);
    if (!view.valid() || !inRange(view, t) || !inRange(view, a) || !inRange(view, b))
        return;
    // With a and b at one place there is no line: t stays where it is.
    Vec3 foot = view.position(t);
    detail::projectPointOnLine(view.position(a), view.position(b), view.position(t), foot);
    MoveVertex(t, foot, mesh);
}

void oxMeshRepair::RemoveTJunction(oxTriMesh* mesh, bool report, bool move)
{
    const detail::oxRepairAccess access(static_cast<const oxTriMesh*>(mesh));
    if (!access.usable()) {
        if (mesh)
            std::cout << " ===> Index in boundaryIter is upper the size of vertex buffer\n";
        return;
    }
    // Indexed by vertex and filled once. The repairs below add no vertices, so the size stays
    // right, but edges they create do not enter these lists.
    std::vector<std::vector<int>> adjacent(static_cast<size_t>(access.vertexCount()));
    for (const auto& [a, b] : FindBoundary(mesh)) {
        adjacent[size_t(a)].push_back(b);
        adjacent[size_t(b)].push_back(a);
    }

    int count = 0;
    for (int i = 0; i < int(adjacent.size()); ++i) {
        // Lists are walked by position with their length read at every step:
        // a closed loop removes its entries from the lists being walked.
        for (size_t ci = 0; ci < adjacent[size_t(i)].size(); ++ci) {
            // Copied by value, as are k and m, because the erasures below shift the entries of the
            // lists being walked.
            const int c = adjacent[size_t(i)][ci];
            for (size_t ki = 0; ki < adjacent[size_t(c)].size(); ++ki) {
                const int k = adjacent[size_t(c)][ki];
                for (size_t mi = 0; mi < adjacent[size_t(k)].size(); ++mi) {
                    const int m = adjacent[size_t(k)][mi];
                    if (m != i || k == i || c == i || k == c)
                        continue;
                    // The three edges leave the lists in both directions, so the same loop is not
                    // met again from c or k, and an edge used by one loop cannot close another.
                    eraseAll(adjacent[size_t(i)], c);
                    eraseAll(adjacent[size_t(i)], k);
                    eraseAll(adjacent[size_t(k)], c);
                    eraseAll(adjacent[size_t(k)], i);
                    eraseAll(adjacent[size_t(c)], k);
                    eraseAll(adjacent[size_t(c)], i);

                    int loop[3] = {c, k, i};
                    // A loop that is itself a face (a lone face, or one whose
                    // neighbours are all missing) is no hole: a second face on
                    // the same corners would only cover it twice.
                    int existing[3] = {c, k, i};
                    // The index buffer is asked from the mesh each time, since an earlier loop's
                    // repair may have installed a new one.
                    if (GetRightOrder(existing, mesh->getIndexBuffer()))
                        continue;
                    if (report)
                        std::cout << " T-Junction : " << i << " -> " << k << " -> " << c << std::endl;
                    const float cosine = FindTVertex(loop, mesh);
                    const int t0 = loop[0], t1 = loop[1], t2 = loop[2];
                    const int g = FindOppositFaceVertex(t1, t2, mesh);
                    const int h = FindOppositFaceVertex(t0, t2, mesh);
                    // 0.85 is the cosine of about 32 degrees, so a middle angle between about 32
                    // and 148 degrees gets a new face, and one wider than that counts as flat.
                    if (std::fabs(double(cosine)) < 0.85) {
                        // The new face runs each of its edges against the
                        // face already on it: comparing normals cannot tell
                        // the side across a fold or a right angle.
                        int added[3] = {t0, t1, t2};
                        const int across = edgeDirection(mesh->getIndexBuffer(), t0, t2);
                        // The triple (t0, t1, t2) runs from t2 to t0. If the face already on that
                        // edge also does, across is -1 and the swap gives (t2, t1, t0). Edge t1-t2
                        // decides only when no face is left on t0-t2.
                        if (across != 0 ? across < 0 : edgeDirection(mesh->getIndexBuffer(), t1, t2) > 0)
                            std::swap(added[0], added[2]);
                        AddFace(added, mesh);
                    } else if (h >= 0) {
                        // t1 is the middle vertex and t0-t2 the long edge opposite it, so h is the
                        // third corner of the face to be split.
                        FixTJunction(t1, t0, t2, h, g, mesh, move);
                    } else {
                        continue; // no face on the long edge to split
                    }
                    ++count;
                }
            }
        }
    }
    if (report)
        std::cout << "Number of T-Junction found : " << count << std::endl;
}

void oxMeshRepair::MergeVertexEdge(int v, std::pair<int, int> edge, oxTriMesh* mesh, bool move)
{
    const detail::oxRepairAccess access(static_cast<const oxTriMesh*>(mesh));
    const int e0 = edge.first;
    const int e1 = edge.second;
    if (!access.usable() || v < 0 || v >= access.vertexCount() || e0 < 0 || e0 >= access.vertexCount() || e1 < 0 ||
        e1 >= access.vertexCount())
        return;
    if (move) {
        Vec3 foot = access.position(v);
        detail::projectPointOnLine(access.position(e0), access.position(e1), access.position(v), foot);
        // Goes half of the way only: with the edge on the x axis, v at (1, 2, 0) moves to (1, 1,
        // 0). foot starts as v's own position, so an edge without length leaves v in place.
        MoveVertex(v, (access.position(v) + foot) * 0.5f, mesh);
    }
    auto isEnd = [e0, e1](int x) { return x == e0 || x == e1; };
    int third = -1;
    const int* f = access.indices();
    // The first face with both ends supplies the third corner. The inequality tests keep a
    // degenerate face that names one end twice from passing as a face on the edge.
    for (int i = 0; i < access.faceCount() && third < 0; ++i, f += 3) {
        if (isEnd(f[0]) && isEnd(f[1]) && f[0] != f[1])
            third = f[2];
        if (isEnd(f[1]) && isEnd(f[2]) && f[1] != f[2])
            third = f[0];
        if (isEnd(f[2]) && isEnd(f[0]) && f[2] != f[0])
            third = f[1];
    }
    if (third < 0) {
        std::cerr << "\r MergeVertexEdge '" << mesh->GetName() << "' : bad vertex index @" << v << ", skipping ";
        return;
    }
    // Makes e0-e1 the diagonal: the face on it becomes one on v-e1, and a second on e0-v is
    // appended unless a face on e0, v and e1 was there to be flipped along with it.
    const int quad[4] = {e0, v, e1, third};
    InvertEdgeOnFace(quad, mesh);
}

void oxMeshRepair::InitializeBoundaryDistance(const oxTriMesh* mesh, std::vector<MeasureData>& measures,
                                              std::set<std::pair<int, int>>& edges, bool vertexMode,
                                              const std::vector<std::set<int>>& exclusion)
{
    measures.clear();
    const detail::oxVertexView view(mesh ? mesh->getVertexBuffer() : nullptr);
    if (!view.valid())
        return;
    // A set, because a vertex normally ends several boundary edges but should be measured once.
    // Its ascending order is also what the vertex mode relies on.
    std::set<int> ends;
    for (const auto& [a, b] : edges) {
        if (inRange(view, a) && inRange(view, b)) {
            ends.insert(a);
            ends.insert(b);
        }
    }
    for (int d : ends) {
        MeasureData measure;
        measure.vertex = d;
        measure.distance = detail::kUnmeasured;
        const Vec3 pd = view.position(d);
        if (vertexMode) {
            // Only higher indices are tried, so each pair is measured once and belongs to its
            // lower vertex: the gap between 2 and 9 can appear in the entry of 2 but not in that
            // of 9.
            for (auto it = ends.upper_bound(d); it != ends.end(); ++it) {
                const int e = *it;
                // Pairs already joined are passed over. A vertex beyond the end of exclusion has
                // no exclusions, and the edge mode does not consult the sets.
                if (size_t(d) < exclusion.size() && exclusion[size_t(d)].count(e))
                    continue;
                const float distance = (pd - view.position(e)).SquaredLength();
                if (distance < measure.distance) {
                    measure.nearestVertex = e;
                    measure.distance = distance;
                }
            }
        } else {
            for (const auto& [f, g] : edges) {
                if (d == f || d == g || !inRange(view, f) || !inRange(view, g))
                    continue;
                Vec3 foot = pd;
                const float t = detail::projectPointOnLine(view.position(f), view.position(g), pd, foot);
                const float distance = (foot - pd).SquaredLength();
                // The nearest edge counts only if the foot falls inside it; an edge whose line
                // passes close by but beyond its ends is ignored. On equal distances the edge met
                // first stays.
                if (between(t) && distance < measure.distance) {
                    measure.edgeStart = f;
                    measure.edgeEnd = g;
                    measure.distance = distance;
                }
            }
        }
        // A vertex with no partner gets no entry, so the list can be shorter than the set of ends.
        if (measure.distance != detail::kUnmeasured)
            measures.push_back(measure);
    }
    // Nearest gap first; stable, so equal distances stay in vertex order.
    std::stable_sort(measures.begin(), measures.end());
}

// Distances are taken from the positions at the time of the call, so a vertex must be moved before
// it. The exclusion sets and the removal are handled even when the positions cannot be read. The
// list is not sorted again here.
void oxMeshRepair::UpdateBoundaryDistance(std::vector<MeasureData>& measures, const oxTriMesh* mesh, bool vertexMode,
                                          std::vector<std::set<int>>& exclusion, int v, int w, std::pair<int, int> edge)
{
    const detail::oxVertexView view(mesh ? mesh->getVertexBuffer() : nullptr);
    const int e0 = edge.first;
    const int e1 = edge.second;
    auto setOf = [&exclusion](int x) -> std::set<int>* {
        return x >= 0 && size_t(x) < exclusion.size() ? &exclusion[size_t(x)] : nullptr;
    };
    // Copied before v's set grows, so that the partner receives only what v had before. With 3
    // holding {1} and 7 holding {5}, joining them gives 3 {1, 5, 7} and 7 {1, 3, 5}; the grown set
    // would have put 7 into its own set.
    const std::set<int> formerOfV = setOf(v) ? *setOf(v) : std::set<int>();
    if (vertexMode) {
        if (std::set<int>* sv = setOf(v)) {
            const std::set<int> ofW = setOf(w) ? *setOf(w) : std::set<int>();
            sv->insert(ofW.begin(), ofW.end());
            sv->insert(w);
        }
        if (std::set<int>* sw = setOf(w)) {
            sw->insert(formerOfV.begin(), formerOfV.end());
            sw->insert(v);
        }
    } else {
        if (std::set<int>* sv = setOf(v)) {
            const std::set<int> of0 = setOf(e0) ? *setOf(e0) : std::set<int>();
            const std::set<int> of1 = setOf(e1) ? *setOf(e1) : std::set<int>();
            sv->insert(of0.begin(), of0.end());
            sv->insert(of1.begin(), of1.end());
            sv->insert(e0);
            sv->insert(e1);
        }
        // Each end learns of v and v's former exclusions, but not of the other end.
        for (int end : {e0, e1}) {
            if (std::set<int>* se = setOf(end)) {
                se->insert(formerOfV.begin(), formerOfV.end());
                se->insert(v);
            }
        }
    }
    // Removes the joined pair whichever of the two owns the entry. Entries built in edge mode have
    // nearestVertex -1, so there a w of -1 removes the entry of v.
    measures.erase(std::remove_if(measures.begin(), measures.end(),
                                  [v, w](const MeasureData& m) {
                                      return (m.vertex == v && m.nearestVertex == w) ||
                                             (m.vertex == w && m.nearestVertex == v);
                                  }),
                   measures.end());
    if (!view.valid())
        return;
    auto valid = [&view](std::initializer_list<int> vertices) {
        for (int x : vertices) {
            if (!inRange(view, x))
                return false;
        }
        return true;
    };
    for (MeasureData& m : measures) {
        if (vertexMode) {
            // The partner is kept and only the distance to it is measured again.
            if ((m.nearestVertex == v || m.nearestVertex == w) && valid({m.vertex, m.nearestVertex}))
                m.distance = (view.position(m.vertex) - view.position(m.nearestVertex)).SquaredLength();
            continue;
        }
        if (!valid({m.vertex, m.edgeStart, m.edgeEnd}))
            continue;
        const Vec3 p = view.position(m.vertex);
        Vec3 foot = p;
        if (m.edgeStart == v || m.edgeEnd == v) {
            const float t = detail::projectPointOnLine(view.position(m.edgeStart), view.position(m.edgeEnd), p, foot);
            // When the foot has left the inner part of the edge, the entry keeps its former
            // distance.
            if (between(t))
                m.distance = (foot - p).SquaredLength();
        } else if (m.edgeStart == e0 && m.edgeEnd == e1 && valid({v})) {
            // The edge e0-e1 was split at v, so the entry must move to one of the halves. If
            // neither holds the foot, it stays in the list as unmeasured. The match expects edge
            // in the same order as the entry stores it.
            m.distance = detail::kUnmeasured;
            float t = detail::projectPointOnLine(view.position(e0), view.position(v), p, foot);
            if (between(t)) {
                m.distance = (foot - p).SquaredLength();
                m.edgeEnd = v;
                continue;
            }
            // With e0 at 0, v at 5 and e1 at 10 on a line, a foot at 7 gives t = 1.4 on the first
            // half and 0.6 on this one, so the entry becomes e1-v. Such an entry need not have its
            // smaller index first.
            t = detail::projectPointOnLine(view.position(e1), view.position(v), p, foot);
            if (between(t)) {
                m.distance = (foot - p).SquaredLength();
                m.edgeStart = e1;
                m.edgeEnd = v;
            }
        }
    }
}

} // namespace ox
