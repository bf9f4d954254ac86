#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/simplification/detail/oxSideBuckets.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxHugePages.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

void addOuter(tBalancedQuadric& q, double x, double y, double z, double w)
{
    q.A[0] += w * x * x;
    q.A[1] += w * x * y;
    q.A[2] += w * x * z;
    q.A[3] += w * y * y;
    q.A[4] += w * y * z;
    q.A[5] += w * z * z;
}

} // namespace

void oxBalancedQuadricErrorMetric<double>::init(const oxTriMesh& mesh, const Edges& edges, const Parents& parent,
                                                const TriangleSets& vertexTriangles, const Triangles& triangles,
                                                std::vector<double>& costs)
{
    initRecords(mesh, detail::oxSideBuckets(mesh, uint32_t(detail::vertexCount(mesh))));
    reserveHuge(costs, edges.size());
    costs.resize(edges.size());
    double ignored[3];
    // Edges come by their first vertex: its triangles are read once for all.
    Ring ring;
    for (size_t e = 0; e < edges.size(); ++e) {
        const uint32_t first = detail::rootOf(parent, edges[e].first);
        if (ring.vertex != first)
            gatherRing(first, mesh, parent, vertexTriangles, triangles, ring);
        costs[e] = estimateEdgeCost(uint32_t(e), mesh, edges, parent, vertexTriangles, triangles, ring, ignored);
    }
}

void oxBalancedQuadricErrorMetric<double>::initRecords(const oxTriMesh& mesh, const detail::oxSideBuckets& sides)
{
    const int vertices = detail::vertexCount(mesh);
    oxBBox box;
    for (int v = 0; v < vertices; ++v)
        box.selfExpand(detail::position(mesh, uint32_t(v)));
    const Vec3 center = vertices > 0 ? (box.getMinPoint() + box.getMaxPoint()) * 0.5f : Vec3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        mCenter[i] = center[i];
    mScale = 1.0f;
    // Each record written once, whole: filling the array with zeros first
    // was a second pass over the largest table of the run.
    mQuadrics.clear();
    reserveHuge(mQuadrics, static_cast<size_t>(vertices));
    for (int v = 0; v < vertices; ++v) {
        const Vec3 p = detail::position(mesh, uint32_t(v)) - center;
        tBalancedQuadric& q = mQuadrics.emplace_back();
        q.origin[0] = p.X();
        q.origin[1] = p.Y();
        q.origin[2] = p.Z();
        q.weight = 1.0;
    }

    const int count = detail::triangleCount(mesh);
    for (int t = 0; t < count; ++t) {
        const auto c = detail::corners(mesh, t);
        const Vec3 pi = detail::position(mesh, c[0]) - center;
        const Vec3 pj = detail::position(mesh, c[1]) - center;
        const Vec3 pk = detail::position(mesh, c[2]) - center;
        const Vec3 n = (pj - pi).Cross(pk - pi);
        const float e = std::sqrt(n.Dot(n));
        if (!(e > 0.0f))
            continue;
        const Vec3 u = n * (1.0f / e);
        const double area = double(e * 0.5f);
        for (const uint32_t v : c)
            addOuter(mQuadrics[v], u.X(), u.Y(), u.Z(), area);
    }
    // Every use of an edge as its (smaller, larger) pair, in pair order: an
    // edge used once is an open boundary.
    for (uint32_t first = 0; first < uint32_t(vertices); ++first) {
        for (const uint32_t* u = sides.begin(first); u != sides.end(first);) {
            const uint32_t* next = u + 1;
            while (next != sides.end(first) && *next == *u)
                ++next;
            const bool open = next - u == 1;
            const std::pair<uint32_t, uint32_t> key{first, *u};
            u = next;
            if (!open)
                continue;
            const Vec3 d =
                (detail::position(mesh, key.first) - center) - (detail::position(mesh, key.second) - center);
            const float length = std::sqrt(d.Dot(d));
            // A boundary edge of zero length has no direction to hold.
            if (!(length > 0.0f))
                continue;
            const double w = double(length) * 10.0;
            const float r = float(1.0 / w);
            const double tx = d.X() * r, ty = d.Y() * r, tz = d.Z() * r;
            for (const uint32_t v : {key.first, key.second}) {
                tBalancedQuadric& q = mQuadrics[v];
                q.A[0] += (1.0 - tx * tx) * w;
                q.A[1] += -tx * ty * w;
                q.A[2] += -tx * tz * w;
                q.A[3] += (1.0 - ty * ty) * w;
                q.A[4] += -ty * tz * w;
                q.A[5] += (1.0 - tz * tz) * w;
            }
        }
    }
}

namespace {

using PositionArray = oxBalancedQuadricErrorMetric<double>::PositionArray;

// Positions straight from the buffer's array: the fold-over tests read
// several per triangle, and the layout's offset is the same for all.
PositionArray positionArrayOf(const oxTriMesh& mesh)
{
    PositionArray positions;
    const oxVertexBuffer* buffer = mesh.getVertexBuffer();
    if (buffer && buffer->GetVertexQuantity() > 0) {
        positions.base = reinterpret_cast<const char*>(buffer->PositionTuple(0));
        positions.stride = buffer->GetVertexSizeByte();
    }
    return positions;
}

// The consistency message of a fold-over test, out of the test's loop.
__attribute__((noinline, cold)) void report(const char* message)
{
    std::cout << message << std::endl;
}

using Lanes = oxBalancedQuadricErrorMetric<double>::Lanes;

// The lanes turned by one and by two places: y z x and z x y. The shuffle is
// the one both GCC and clang know.
inline Lanes yzx(const Lanes& v)
{
    return __builtin_shufflevector(v, v, 1, 2, 0, 3);
}

inline Lanes zxy(const Lanes& v)
{
    return __builtin_shufflevector(v, v, 2, 0, 1, 3);
}

inline Lanes lanesOf(const Vec3& v)
{
    return Lanes{v[0], v[1], v[2], 0.0f};
}

// The fold-over tests take positions relative to the centre. The records
// keep a scale of 1 (initRecords sets no other), and a division by 1
// changes no bit: the tests leave it out.
inline Lanes centreOf(const float center[3])
{
    return Lanes{center[0], center[1], center[2], 0.0f};
}

// Vec3's Cross and Dot lane by lane, each product and difference the scalar
// one and the sum in the scalar order: the same bits.
inline Lanes cross(const Lanes& a, const Lanes& b)
{
    return yzx(a) * zxy(b) - zxy(a) * yzx(b);
}

inline float dot(const Lanes& a, const Lanes& b)
{
    const Lanes p = a * b;
    return p[0] + p[1] + p[2];
}

// The fold-over test's product: (a x b) . (c x d).
inline float dotOfCrosses(const Lanes& a, const Lanes& b, const Lanes& c, const Lanes& d)
{
    return dot(cross(a, b), cross(c, d));
}

// The corners after corner k, in order: kNextCorner[k] and kNextCorner[k + 1].
constexpr uint32_t kNextCorner[4] = {1, 2, 0, 1};

// Which corner of a triangle is a vertex: the first that is, or the last
// corner when none is. Which one it is follows no pattern, and a branch on
// it was guessed wrong about every other triangle: (1 - first) * (2 - second)
// is 0, 1 or 2 without one.
inline uint32_t cornerOf(const uint32_t r[3], uint32_t vertex)
{
    return (1u - uint32_t(r[0] == vertex)) * (2u - uint32_t(r[1] == vertex));
}

} // namespace

bool oxBalancedQuadricErrorMetric<double>::turnsOver(uint32_t around, uint32_t other, const Vec3& merged,
                                                     const PositionArray& positions, const Parents& parent,
                                                     const TriangleSets& vertexTriangles, const Triangles& triangles,
                                                     bool rootsOnly, const char* message) const
{
    const Lanes o = centreOf(mCenter);
    const Lanes m = lanesOf(merged);
    auto rootOf = [&](uint32_t v) { return rootsOnly ? v : detail::rootOf(parent, v); };
    for (const uint32_t t : vertexTriangles[around]) {
        const std::array<uint32_t, 3>& c = triangles[t];
        const uint32_t r0 = rootOf(c[0]), r1 = rootOf(c[1]), r2 = rootOf(c[2]);
        if (r0 != around && r1 != around && r2 != around) [[unlikely]]
            report(message);
        if (r0 == other || r1 == other || r2 == other)
            continue;
        if (r0 == r1 || r1 == r2 || r0 == r2) [[unlikely]]
            report(message);
        // v is the corner at `around` (the first such; the last corner when
        // none is); q and s the two others, in order.
        const uint32_t r[3] = {r0, r1, r2};
        const uint32_t k = cornerOf(r, around);
        const Lanes v = lanesOf(positions[r[k]]) - o;
        const Lanes q = lanesOf(positions[r[kNextCorner[k]]]) - o;
        const Lanes s = lanesOf(positions[r[kNextCorner[k + 1]]]) - o;
        if (dotOfCrosses(q - v, s - v, q - m, s - m) <= 0.0f)
            return true;
    }
    return false;
}

void oxBalancedQuadricErrorMetric<double>::gatherRing(uint32_t vertex, const oxTriMesh& mesh, const Parents& parent,
                                                      const TriangleSets& vertexTriangles, const Triangles& triangles,
                                                      Ring& ring) const
{
    ring.positions = positionArrayOf(mesh);
    const PositionArray& positions = ring.positions;
    const Lanes o = centreOf(mCenter);
    ring.vertex = vertex;
    ring.usable = true;
    ring.triangles.clear();
    for (const uint32_t t : vertexTriangles[vertex]) {
        RingTriangle entry;
        uint32_t* r = entry.roots;
        for (int k = 0; k < 3; ++k)
            r[k] = ring.rootsOnly ? triangles[t][size_t(k)] : detail::rootOf(parent, triangles[t][size_t(k)]);
        // One test of the whole triangle: which corner is the vertex follows
        // no pattern, and a branch per corner is guessed wrong.
        const bool hasVertex = (r[0] == vertex) | (r[1] == vertex) | (r[2] == vertex);
        const bool degenerate = (r[0] == r[1]) | (r[1] == r[2]) | (r[0] == r[2]);
        if (!hasVertex | degenerate) [[unlikely]] {
            ring.usable = false;
            return;
        }
        const uint32_t k = cornerOf(r, vertex);
        const Lanes v = lanesOf(positions[r[k]]) - o;
        entry.q = lanesOf(positions[r[kNextCorner[k]]]) - o;
        entry.s = lanesOf(positions[r[kNextCorner[k + 1]]]) - o;
        entry.before = cross(entry.q - v, entry.s - v);
        ring.triangles.push_back(entry);
    }
}

bool oxBalancedQuadricErrorMetric<double>::turnsOver(const Ring& ring, uint32_t other, const Vec3& merged) const
{
    const Lanes m = lanesOf(merged);
    for (const RingTriangle& t : ring.triangles) {
        if (t.roots[0] == other || t.roots[1] == other || t.roots[2] == other)
            continue;
        if (dot(t.before, cross(t.q - m, t.s - m)) <= 0.0f)
            return true;
    }
    return false;
}

bool oxBalancedQuadricErrorMetric<double>::sideTurnsOver(uint32_t around, uint32_t other, const Vec3& merged,
                                                         const PositionArray& positions, const Parents& parent,
                                                         const TriangleSets& vertexTriangles,
                                                         const Triangles& triangles, const Ring& ring,
                                                         const Ring* otherRing, const char* message) const
{
    if (ring.usable && ring.vertex == around)
        return turnsOver(ring, other, merged);
    if (otherRing && otherRing->usable && otherRing->vertex == around)
        return turnsOver(*otherRing, other, merged);
    return turnsOver(around, other, merged, positions, parent, vertexTriangles, triangles, ring.rootsOnly, message);
}

double oxBalancedQuadricErrorMetric<double>::estimateEdgeCost(uint32_t edge, const oxTriMesh& mesh, const Edges& edges,
                                                              const Parents& parent,
                                                              const TriangleSets& vertexTriangles,
                                                              const Triangles& triangles, double position[3]) const
{
    const Ring none;
    return estimateEdgeCost(edge, mesh, edges, parent, vertexTriangles, triangles, none, position);
}

double oxBalancedQuadricErrorMetric<double>::estimateEdgeCost(uint32_t edge, const oxTriMesh& mesh, const Edges& edges,
                                                              const Parents& parent,
                                                              const TriangleSets& vertexTriangles,
                                                              const Triangles& triangles, const Ring& ring,
                                                              double position[3], const Ring* otherRing,
                                                              const Minimum* minimum) const
{
    const uint32_t r0 = ring.rootsOnly ? edges[edge].first : detail::rootOf(parent, edges[edge].first);
    const uint32_t r1 = ring.rootsOnly ? edges[edge].second : detail::rootOf(parent, edges[edge].second);
    Minimum own;
    if (!minimum) {
        own.cost = mergedMinimum(mQuadrics[r0], mQuadrics[r1], own.origin);
        minimum = &own;
    }
    const double cost = minimum->cost;
    const double* origin = minimum->origin;
    const Vec3 p{float(origin[0]), float(origin[1]), float(origin[2])};
    // A gathered ring was gathered from this mesh's buffer.
    const PositionArray positions = ring.vertex != 0xFFFFFFFFu ? ring.positions : positionArrayOf(mesh);
    const bool over =
        sideTurnsOver(r0, r1, p, positions, parent, vertexTriangles, triangles, ring, otherRing, "error0") ||
        sideTurnsOver(r1, r0, p, positions, parent, vertexTriangles, triangles, ring, otherRing, "error1");
    if (position)
        for (int i = 0; i < 3; ++i)
            position[i] = double(mScale * p[i] + mCenter[i]);
    return over ? std::numeric_limits<double>::infinity() : cost;
}

void oxBalancedQuadricErrorMetric<double>::minima(const Edges& edges, const uint32_t* which, size_t count,
                                                  Minimum* out) const
{
    size_t i = 0;
    for (; i + 1 < count; i += 2) {
        const auto& e0 = edges[which[i]];
        const auto& e1 = edges[which[i + 1]];
        double costs[2];
        mergedMinima(mQuadrics[e0.first], mQuadrics[e0.second], mQuadrics[e1.first], mQuadrics[e1.second],
                     out[i].origin, out[i + 1].origin, costs);
        out[i].cost = costs[0];
        out[i + 1].cost = costs[1];
    }
    if (i < count)
        out[i].cost = mergedMinimum(mQuadrics[edges[which[i]].first], mQuadrics[edges[which[i]].second], out[i].origin);
}

void oxBalancedQuadricErrorMetric<double>::collapseEdge(const std::pair<uint32_t, uint32_t>& edge)
{
    double ignored[3];
    collapseEdge(edge, ignored);
}

void oxBalancedQuadricErrorMetric<double>::collapseEdge(const std::pair<uint32_t, uint32_t>& edge, double position[3])
{
    const tBalancedQuadric merged = mergeQuadrics(mQuadrics[edge.first], mQuadrics[edge.second]);
    mQuadrics[edge.first] = merged;
    mQuadrics[edge.second] = merged;
    const Vec3 p{float(merged.origin[0]), float(merged.origin[1]), float(merged.origin[2])};
    for (int i = 0; i < 3; ++i)
        position[i] = double(mScale * p[i] + mCenter[i]);
}

} // namespace ox
