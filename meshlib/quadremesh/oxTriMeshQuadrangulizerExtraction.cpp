/*
 * Turns the solved u and v coordinates into a mesh of quads and a few triangles. The tracer first
 * finds where integer iso-lines cross the mesh edges, then places a node at each integer grid
 * point inside a triangle and links nodes and crossings along the lines. The collapse step merges
 * points that nearly coincide and reduces the links to a node-to-node adjacency, in which short
 * cycles become faces. These steps share one graph object and must run in that order, since each
 * reads what the one before left there. The entry point checks its input, prepares the coordinates
 * and then starts this chain.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/quadremesh/detail/oxQuadExtraction.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr uint32_t kQxNone = 0xFFFFFFFFu;
constexpr float kQxEpsilon = 0.0001f;

// Halves round up: 2.5 gives 3 and -2.5 gives -2.
int32_t qxNearest(float x)
{
    return int32_t(std::floor(x + 0.5f));
}

bool qxOnLine(float x)
{
    return std::fabs(x - float(qxNearest(x))) < kQxEpsilon;
}

// Grid coordinates that convert to 32-bit integers; others (a broken
// parameterization) give no line.
bool qxFitsGrid(float x)
{
    return std::fabs(x) < 1.0e9f;
}

// Works on the parameter t along an edge, not on the coordinate, so its width in grid units grows
// with the edge's extent in u or v.
bool qxInWindow(float t)
{
    return t > kQxEpsilon && t < 1.0f - kQxEpsilon;
}

// Whether integer line `line` meets the edge from coordinate x0 to x1 at t
// as an interior crossing. Near an end the window leaves the crossing to
// the end-vertex rule, but that rule only takes ends within kQxEpsilon of
// the line in the coordinate itself: on an edge longer than one grid unit
// an end can be too far off the line for that rule and still too close (in
// t) for the window, and the line would be lost on both.
bool qxCrossesEdge(float t, float x0, float x1, int32_t line)
{
    if (qxInWindow(t))
        return true;
    // Written as a negation so that NaN is turned away too.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    const float end = t < 0.5f ? x0 : x1;
    return !(qxOnLine(end) && qxNearest(end) == line);
}

float qxDistance(const Vec3& a, const Vec3& b)
{
    return (a - b).Length();
}

struct QxUV {
    float u = 0.0f;
    float v = 0.0f;
};

// Crossings of one edge in one chart: integer u-lines (id -> iu, v) and
// integer v-lines (id -> u, iv).
struct QxEdgeCrossings {
    // The key is the crossing id, so within one table a crossing can stand for one line only; a
    // second line under the same id would overwrite the first.
    std::map<uint32_t, std::pair<int32_t, float>> u;
    std::map<uint32_t, std::pair<float, int32_t>> v;
};

// Fills the graph with nodes, crossings and the segments between them. It keeps references to its
// inputs, so they must outlive the call to run().
class QxTracer {
public:
    QxTracer(const oxTriMesh& mesh, const std::vector<uint32_t>& cornerInstances, const std::vector<float>& instanceUV,
             const tEdgeProperty& edges, const std::vector<Vec3>& triangleNormals, const std::vector<bool>& cut,
             float snap, detail::oxQuadExtractionGraph& graph)
        : mMesh(mesh),
          mCorners(cornerInstances),
          mUV(instanceUV),
          mEdges(edges),
          mNormals(triangleNormals),
          mCut(cut),
          mSnap(snap),
          mGraph(graph)
    {}

    void run()
    {
        const size_t edgeCount = mEdges.edges.size();
        mCrossings.assign(edgeCount, {});
        mOpposite.assign(edgeCount, {});
        mVertexCrossing.assign(size_t(detail::vertexCount(mMesh)), kQxNone);
        // Edges come before triangles because traceTriangle reads the finished crossing tables.
        // Two triangles at an uncut edge find the same ids there, which is what links a line from
        // one triangle to the next.
        for (size_t e = 0; e < edgeCount; ++e)
            traceEdge(uint32_t(e));
        const int triangles = detail::triangleCount(mMesh);
        for (int t = 0; t < triangles; ++t)
            traceTriangle(uint32_t(t));
    }

private:
    // An edge past the end of the cut list counts as uncut.
    bool onCut(uint32_t e) const { return e < mCut.size() && mCut[e]; }

    // The coordinates of a vertex as triangle t sees them. On a cut the same vertex can have other
    // values in the neighbouring triangle, so callers must name the right one. A vertex that is no
    // corner of t gives (0, 0).
    QxUV uvIn(uint32_t t, uint32_t vertex) const
    {
        const auto c = detail::corners(mMesh, int(t));
        for (uint32_t k = 0; k < 3; ++k)
            if (c[k] == vertex) {
                const uint32_t i = mCorners[3 * t + k];
                return {mUV[2 * size_t(i)], mUV[2 * size_t(i) + 1]};
            }
        return {};
    }

    uint32_t newCrossing(const Vec3& p)
    {
        mGraph.crossingPositions.push_back(p);
        return uint32_t(mGraph.crossingPositions.size() - 1);
    }

    // One crossing per mesh vertex, made on first use, so that the edges meeting at a vertex share
    // a point instead of each adding its own.
    uint32_t vertexCrossing(uint32_t vertex, const Vec3& p)
    {
        uint32_t& id = mVertexCrossing[vertex];
        if (id == kQxNone)
            id = newCrossing(p);
        return id;
    }

    // Records the crossings of an edge in the chart of t0 and, for a cut edge with a second
    // triangle, also in the chart of t1. Edges must be traced one after another, since shared
    // vertex crossings carry over from one to the next.
    void traceEdge(uint32_t e)
    {
        const tEdge& edge = mEdges.edges[e];
        if (edge.t0 == tEdge::kNoTriangle)
            return;
        const Vec3 p[2] = {detail::position(mMesh, edge.v0), detail::position(mMesh, edge.v1)};
        const uint32_t vertex[2] = {edge.v0, edge.v1};
        // Reach for reusing a crossing across the cut: a tenth of the edge's length, so 0.2 on an
        // edge of length 2.
        const float match = 0.1f * qxDistance(p[1], p[0]);
        const QxUV a[2] = {uvIn(edge.t0, edge.v0), uvIn(edge.t0, edge.v1)};
        QxEdgeCrossings& own = mCrossings[e];

        // End-vertex rule: an end lying on a line uses the vertex's shared crossing. An end on
        // both a u-line and a v-line has the same id in both tables.
        for (int k = 0; k < 2; ++k) {
            if (qxOnLine(a[k].u))
                own.u[vertexCrossing(vertex[k], p[k])] = {qxNearest(a[k].u), a[k].v};
            if (qxOnLine(a[k].v))
                own.v[vertexCrossing(vertex[k], p[k])] = {a[k].u, qxNearest(a[k].v)};
        }
        if (std::fabs(a[0].u - a[1].u) < kQxEpsilon && qxOnLine(a[0].u)) {
            const int32_t iu = qxNearest(a[0].u);
            for (int k = 0; k < 2; ++k) {
                const uint32_t known = mVertexCrossing[vertex[k]];
                own.u[known != kQxNone ? known : newCrossing(p[k])] = {iu, a[k].v};
            }
        }
        if (std::fabs(a[0].v - a[1].v) < kQxEpsilon && qxOnLine(a[0].v)) {
            const int32_t iv = qxNearest(a[0].v);
            const uint32_t first = newCrossing(p[0]);
            const uint32_t second = newCrossing(p[1]);
            own.v[first] = {a[0].u, iv};
            own.v[second] = {a[1].u, iv};
        }
        const auto [uLo, uHi] = range(a[0].u, a[1].u);
        for (int32_t iu = uLo; iu <= uHi; ++iu) {
            // Equal end coordinates divide by zero here; the resulting infinity or NaN is rejected
            // by qxCrossesEdge.
            const float t = (float(iu) - a[0].u) / (a[1].u - a[0].u);
            if (qxCrossesEdge(t, a[0].u, a[1].u, iu))
                own.u[newCrossing(p[1] * t + p[0] * (1.0f - t))] = {iu, a[0].v + t * (a[1].v - a[0].v)};
        }
        const auto [vLo, vHi] = range(a[0].v, a[1].v);
        for (int32_t iv = vLo; iv <= vHi; ++iv) {
            const float t = (float(iv) - a[0].v) / (a[1].v - a[0].v);
            if (qxCrossesEdge(t, a[0].v, a[1].v, iv))
                own.v[newCrossing(p[1] * t + p[0] * (1.0f - t))] = {a[0].u + t * (a[1].u - a[0].u), iv};
        }

        // Off the cut, the table of the first chart serves both triangles.
        if (!onCut(e) || edge.t1 == tEdge::kNoTriangle)
            return;
        // The second chart's crossings reuse the first chart's where they
        // coincide, so that both sides of the cut share their points.
        std::vector<uint32_t> candidates;
        // Both kinds of line are candidates, because the charts may differ by a quarter turn: a
        // u-line on one side can continue as a v-line on the other. Crossings added for the second
        // chart do not join this list.
        for (const auto& entry : own.u)
            candidates.push_back(entry.first);
        for (const auto& entry : own.v)
            candidates.push_back(entry.first);
        // Returns kQxNone and an infinite distance when there are no candidates; on a tie the
        // earlier one stays.
        auto nearest = [&](const Vec3& q, float& distance) {
            uint32_t best = kQxNone;
            distance = std::numeric_limits<float>::infinity();
            for (uint32_t id : candidates) {
                const float d = qxDistance(mGraph.crossingPositions[id], q);
                if (best == kQxNone || d < distance) {
                    best = id;
                    distance = d;
                }
            }
            return best;
        };
        const QxUV b[2] = {uvIn(edge.t1, edge.v0), uvIn(edge.t1, edge.v1)};
        QxEdgeCrossings& opposite = mOpposite[e];
        // An edge along a line in the second chart only picks up existing crossings near its ends.
        // With none in reach, that end gets no entry.
        if (std::fabs(b[0].u - b[1].u) < kQxEpsilon && qxOnLine(b[0].u)) {
            const int32_t iu = qxNearest(b[0].u);
            for (int k = 0; k < 2; ++k) {
                float d = 0.0f;
                const uint32_t c = nearest(p[k], d);
                if (c != kQxNone && d < match)
                    opposite.u[c] = {iu, b[k].v};
            }
        }
        if (std::fabs(b[0].v - b[1].v) < kQxEpsilon && qxOnLine(b[0].v)) {
            const int32_t iv = qxNearest(b[0].v);
            for (int k = 0; k < 2; ++k) {
                float d = 0.0f;
                const uint32_t c = nearest(p[k], d);
                if (c != kQxNone && d < match)
                    opposite.v[c] = {b[k].u, iv};
            }
        }
        // Decides between sharing a point and adding one. With match 0.2 and mSnap 0.05, a free
        // crossing 0.1 away is reused. One 0.03 away that already holds a line of this table is
        // not, as its entry would be overwritten; a new crossing is put at its position instead.
        // At 0.3 away the new crossing stays at q.
        auto matched = [&](const Vec3& q, bool taken, uint32_t c, float d) {
            if (c != kQxNone && !taken && d < match)
                return c;
            const bool onExisting = c != kQxNone && d < mSnap;
            return newCrossing(onExisting ? mGraph.crossingPositions[c] : q);
        };
        const auto [ouLo, ouHi] = range(b[0].u, b[1].u);
        for (int32_t iu = ouLo; iu <= ouHi; ++iu) {
            const float t = (float(iu) - b[0].u) / (b[1].u - b[0].u);
            if (!qxCrossesEdge(t, b[0].u, b[1].u, iu))
                continue;
            const Vec3 q = p[1] * t + p[0] * (1.0f - t);
            float d = 0.0f;
            const uint32_t c = nearest(q, d);
            const uint32_t id = matched(q, c != kQxNone && opposite.u.count(c) > 0, c, d);
            opposite.u[id] = {iu, b[0].v + t * (b[1].v - b[0].v)};
        }
        const auto [ovLo, ovHi] = range(b[0].v, b[1].v);
        for (int32_t iv = ovLo; iv <= ovHi; ++iv) {
            const float t = (float(iv) - b[0].v) / (b[1].v - b[0].v);
            if (!qxCrossesEdge(t, b[0].v, b[1].v, iv))
                continue;
            const Vec3 q = p[1] * t + p[0] * (1.0f - t);
            float d = 0.0f;
            const uint32_t c = nearest(q, d);
            const uint32_t id = matched(q, c != kQxNone && opposite.v.count(c) > 0, c, d);
            opposite.v[id] = {b[0].u + t * (b[1].u - b[0].u), iv};
        }
    }

    // The integers around [min(a, b), max(a, b)], a little widened; an empty
    // range for values that are not finite.
    static std::pair<int32_t, int32_t> range(float a, float b)
    {
        const float lo = std::floor(std::min(a, b) - kQxEpsilon);
        const float hi = std::ceil(std::max(a, b) + kQxEpsilon);
        // The pair {1, 0} makes the callers' loops run zero times. The limit on hi - lo bounds the
        // work that one edge with a wild coordinate can cause.
        if (!qxFitsGrid(lo) || !qxFitsGrid(hi) || hi - lo > 1.0e7f)
            return {1, 0};
        return {int32_t(lo), int32_t(hi)};
    }

    using QxLineList = std::vector<std::pair<float, uint32_t>>;

    // Places the nodes of one triangle, then joins them to the crossings on its edges, line by
    // line. Nodes are not shared between triangles: a grid point on a common edge is added by both
    // and merged later by distance in collapseQuadGraph.
    void traceTriangle(uint32_t t)
    {
        const auto c = detail::corners(mMesh, int(t));
        Vec3 P[3];
        QxUV a[3];
        for (int k = 0; k < 3; ++k) {
            P[k] = detail::position(mMesh, c[k]);
            const uint32_t i = mCorners[3 * t + uint32_t(k)];
            a[k] = {mUV[2 * size_t(i)], mUV[2 * size_t(i) + 1]};
        }
        const Vec3 normal = t < mNormals.size() ? mNormals[t] : Vec3(0.0f, 0.0f, 0.0f);

        std::map<int32_t, QxLineList> uNodes, vNodes, uCrossings, vCrossings;
        const float minU = std::min({a[0].u, a[1].u, a[2].u}), maxU = std::max({a[0].u, a[1].u, a[2].u});
        const float minV = std::min({a[0].v, a[1].v, a[2].v}), maxV = std::max({a[0].v, a[1].v, a[2].v});
        const float uLo = std::ceil(minU - kQxEpsilon), uHi = std::floor(maxU + kQxEpsilon);
        const float vLo = std::ceil(minV - kQxEpsilon), vHi = std::floor(maxV + kQxEpsilon);
        // The inverse of twice the signed area in the uv plane. A triangle without area there
        // gives a value that is not finite and gets no nodes, but its crossings are still linked
        // below.
        const float s = 1.0f / ((a[1].v - a[2].v) * (a[0].u - a[2].u) - (a[1].u - a[2].u) * (a[0].v - a[2].v));
        if (qxFitsGrid(uLo) && qxFitsGrid(uHi) && qxFitsGrid(vLo) && qxFitsGrid(vHi) && std::isfinite(s) &&
            (uHi - uLo) * (vHi - vLo) < 1.0e7f) {
            for (int32_t iu = int32_t(uLo); iu <= int32_t(uHi); ++iu)
                for (int32_t iv = int32_t(vLo); iv <= int32_t(vHi); ++iv) {
                    // Barycentric weights of the grid point. With corners (0, 0), (2, 0) and (0,
                    // 2), s is 0.25, and the point (1, 1) gets weights 0, 0.5 and 0.5: it is the
                    // middle of the side between the last two corners.
                    const float x = float(iu) - a[2].u, y = float(iv) - a[2].v;
                    const float b0 = s * ((a[1].v - a[2].v) * x - (a[1].u - a[2].u) * y);
                    const float b1 = s * ((a[0].u - a[2].u) * y - (a[0].v - a[2].v) * x);
                    const float b2 = 1.0f - b0 - b1;
                    // The small negative tolerance keeps points that lie on a side, where rounding
                    // can push a weight just below zero.
                    if (!(b0 > -kQxEpsilon && b1 > -kQxEpsilon && b2 > -kQxEpsilon))
                        continue;
                    const uint32_t id = uint32_t(mGraph.nodePositions.size());
                    mGraph.nodePositions.push_back(P[0] * b0 + P[1] * b1 + P[2] * b2);
                    // Pushed together with the position, so both arrays share the node id. The
                    // normal later decides which way a face is turned.
                    mGraph.nodeNormals.push_back(normal);
                    uNodes[iu].push_back({float(iv), id});
                    vNodes[iv].push_back({float(iu), id});
                }
        }

        if (t < mEdges.triangleEdges.size())
            for (uint32_t e : mEdges.triangleEdges[t]) {
                // The t1 side of a cut edge has its own coordinates and must read its own table.
                // An edge that names the same triangle twice uses the first table.
                const bool second = onCut(e) && mEdges.edges[e].t1 == t && mEdges.edges[e].t0 != t;
                const QxEdgeCrossings& maps = second ? mOpposite[e] : mCrossings[e];
                // Regroups the crossings by line number, with the other coordinate as the position
                // along the line; for v-lines the two swap roles.
                for (const auto& [id, value] : maps.u)
                    uCrossings[value.first].push_back({value.second, id});
                for (const auto& [id, value] : maps.v)
                    vCrossings[value.second].push_back({value.first, id});
            }
        lineSegments(uCrossings, uNodes);
        lineSegments(vCrossings, vNodes);
    }

    // Walks each line through the triangle and links neighbouring points. With crossings at 0.4
    // and 2.7 and nodes at 1 and 2 it links the first crossing to node 1, node 1 to node 2, and
    // node 2 to the second crossing. Lines without a crossing are not visited, and a single
    // crossing gives no segment.
    void lineSegments(std::map<int32_t, QxLineList>& crossingLines, std::map<int32_t, QxLineList>& nodeLines)
    {
        for (auto& [line, crossings] : crossingLines) {
            std::sort(crossings.begin(), crossings.end());
            QxLineList& nodes = nodeLines[line];
            std::sort(nodes.begin(), nodes.end());
            size_t nextNode = 0;
            // A line is present in the map only because a crossing was pushed to it, so front()
            // has an element.
            uint32_t previous = crossings.front().second;
            for (size_t k = 1; k < crossings.size(); ++k) {
                const auto [key, crossing] = crossings[k];
                bool afterNode = false;
                // The comparison is strict: a node level with the last crossing, or past it, gets
                // no segment from this walk.
                while (nextNode < nodes.size() && key > nodes[nextNode].first) {
                    const uint32_t node = nodes[nextNode++].second;
                    if (afterNode)
                        mGraph.nodeSegments.insert({node, previous});
                    else
                        mGraph.nodeCrossingSegments.insert({node, previous});
                    previous = node;
                    afterNode = true;
                }
                if (afterNode)
                    mGraph.nodeCrossingSegments.insert({previous, crossing});
                else
                    mGraph.crossingSegments.insert({previous, crossing});
                previous = crossing;
            }
        }
    }

    const oxTriMesh& mMesh;
    const std::vector<uint32_t>& mCorners;
    const std::vector<float>& mUV;
    const tEdgeProperty& mEdges;
    const std::vector<Vec3>& mNormals;
    const std::vector<bool>& mCut;
    const float mSnap;
    detail::oxQuadExtractionGraph& mGraph;
    // Per edge, the crossings in the chart of t0, which t1 reads too when the edge is not cut.
    std::vector<QxEdgeCrossings> mCrossings;
    // Per edge, the crossings in the chart of t1, filled for cut edges alone.
    std::vector<QxEdgeCrossings> mOpposite;
    // Per mesh vertex, its shared crossing, or kQxNone while no line has needed one.
    std::vector<uint32_t> mVertexCrossing;
};

// Cells of about a twentieth of the box, keyed by cell index; only cells
// that received a point exist.
class QxSearchGrid {
public:
    QxSearchGrid(const Vec3& boxMin, const Vec3& boxMax, float s)
    {
        // Widening by s keeps points on the box's faces inside and gives a flat box some thickness
        // when s is positive.
        mLow = boxMin - Vec3(s, s, s);
        mSize = (boxMax + Vec3(s, s, s)) - mLow;
        // For a longest side of 10 and s of 0.1, the widened side is 10.2 and the cell 0.51,
        // giving about twenty cells there; a side of 2 becomes 2.2 and gets 5.
        const float cell = std::max(0.05f * std::max({mSize.X(), mSize.Y(), mSize.Z()}), s);
        for (int axis = 0; axis < 3; ++axis) {
            const float count = std::ceil(mSize[axis] / cell);
            // At least one cell per axis, also for a size that is not finite. With at most 1024
            // per axis the combined index stays within 32 bits.
            mCount[axis] = std::isfinite(count) && count > 1.0f ? int(std::min(count, 1024.0f)) : 1;
        }
    }

    void addNode(uint32_t id, const Vec3& p) { mCells[cellOf(p)].nodes.push_back(id); }
    void addCrossing(uint32_t id, const Vec3& p) { mCells[cellOf(p)].crossings.push_back(id); }

    // Calls f(nodes, crossings) on each existing cell around p, dx outermost.
    template <class F>
    void forNeighbourhood(const Vec3& p, F&& f) const
    {
        int i[3];
        coordinates(p, i);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const int x = i[0] + dx, y = i[1] + dy, z = i[2] + dz;
                    // Without this test, x = -1 would produce the index of a cell in another row.
                    if (x < 0 || y < 0 || z < 0 || x >= mCount[0] || y >= mCount[1] || z >= mCount[2])
                        continue;
                    // Must stay the same formula as in cellOf. With counts 20, 5 and 5, cell (3,
                    // 2, 1) has index 3 + 20 * (2 + 5 * 1) = 143.
                    const auto found = mCells.find(uint32_t(x + mCount[0] * (y + mCount[1] * z)));
                    if (found != mCells.end())
                        f(found->second.nodes, found->second.crossings);
                }
    }

private:
    struct Cell {
        std::vector<uint32_t> nodes;
        std::vector<uint32_t> crossings;
    };

    void coordinates(const Vec3& p, int (&i)[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            const float f = float(mCount[axis]) * (p[axis] - mLow[axis]) / mSize[axis];
            // Points outside the box go to the nearest border cell, and a value that is not finite
            // goes to cell 0 of its axis.
            i[axis] = std::isfinite(f) ? int(std::clamp(std::trunc(f), 0.0f, float(mCount[axis] - 1))) : 0;
        }
    }

    uint32_t cellOf(const Vec3& p) const
    {
        int i[3];
        coordinates(p, i);
        return uint32_t(i[0] + mCount[0] * (i[1] + mCount[1] * i[2]));
    }

    Vec3 mLow;
    Vec3 mSize;
    int mCount[3] = {1, 1, 1};
    std::map<uint32_t, Cell> mCells;
};

void qxLine(const char* text)
{
    std::cout << text << std::endl;
}

// Replaces in place every pair that map changes.
template <class Map>
void qxRemapPairs(std::set<detail::tQuadIdPair>& pairs, Map&& map)
{
    std::vector<detail::tQuadIdPair> changed;
    for (const auto& pair : pairs)
        if (map(pair) != pair)
            changed.push_back(pair);
    // All old pairs go before any new one comes in. If map sends 5 to 4 and 4 to 2, handling (5,
    // 3) and (4, 3) one at a time could erase the (4, 3) just produced from the first.
    for (const auto& pair : changed)
        pairs.erase(pair);
    for (const auto& pair : changed)
        pairs.insert(map(pair));
}

float qxProgress(float done, float total)
{
    // The callers pass a count less one, so a single item or none gives a total of zero or below
    // and a progress of 0.
    return total > 0.0f ? done / total : 0.0f;
}

} // namespace

namespace detail {

void traceIntegerGrid(const oxTriMesh& mesh, const std::vector<uint32_t>& cornerInstances,
                      const std::vector<float>& instanceUV, const tEdgeProperty& edges,
                      const std::vector<Wm4::Vector3<float>>& triangleNormals, const std::vector<bool>& cutGraph,
                      float snapDistance, oxQuadExtractionGraph& graph)
{
    QxTracer(mesh, cornerInstances, instanceUV, edges, triangleNormals, cutGraph, snapDistance, graph).run();
}

// Works in fixed stages: crossings near a node become that node, nodes merge, the remaining
// crossings merge, chains of crossings turn into direct links between nodes, and dead ends are cut
// off. Positions stay untouched; merging rewrites ids in the segments. The result is
// g.nodeAdjacency.
void collapseQuadGraph(const Wm4::Vector3<float>& boxMin, const Wm4::Vector3<float>& boxMax, float s,
                       oxQuadExtractionGraph& g)
{
    const uint32_t nodeCount = uint32_t(g.nodePositions.size());
    const uint32_t crossingCount = uint32_t(g.crossingPositions.size());
    qxLine("begin Grid");
    QxSearchGrid grid(boxMin, boxMax, s);
    qxLine("begin vec");
    for (uint32_t n = 0; n < nodeCount; ++n)
        grid.addNode(n, g.nodePositions[n]);
    qxLine("begin nodes");
    for (uint32_t c = 0; c < crossingCount; ++c)
        grid.addCrossing(c, g.crossingPositions[c]);

    std::vector<uint32_t> snapTarget(crossingCount, kQxNone);
    for (uint32_t c = 0; c < crossingCount; ++c) {
        const Vec3& p = g.crossingPositions[c];
        grid.forNeighbourhood(p, [&](const std::vector<uint32_t>& nodes, const std::vector<uint32_t>&) {
            for (uint32_t n : nodes)
                if (qxDistance(g.nodePositions[n], p) < s) {
                    snapTarget[c] = n;
                    // Leaves the current cell's list only. A hit in a later cell replaces this
                    // one, so the target is some node within s, not necessarily the nearest.
                    break;
                }
        });
    }
    {
        std::vector<tQuadIdPair> changed;
        for (const auto& pair : g.crossingSegments)
            if (snapTarget[pair.first] != kQxNone || snapTarget[pair.second] != kQxNone)
                changed.push_back(pair);
        for (const auto& [a, b] : changed) {
            g.crossingSegments.erase({a, b});
            // The filter above ensures that at least one end was snapped. The node goes first in a
            // mixed pair, whichever end it came from.
            if (snapTarget[a] == kQxNone)
                g.nodeCrossingSegments.insert({snapTarget[b], a});
            else if (snapTarget[b] == kQxNone)
                g.nodeCrossingSegments.insert({snapTarget[a], b});
            else
                g.nodeSegments.insert({snapTarget[a], snapTarget[b]});
        }
        // After this pass no segment names a snapped crossing any more, which lets the crossing
        // merge below skip them.
        changed.clear();
        for (const auto& pair : g.nodeCrossingSegments)
            if (snapTarget[pair.second] != kQxNone)
                changed.push_back(pair);
        for (const auto& [n, c] : changed) {
            g.nodeCrossingSegments.erase({n, c});
            g.nodeSegments.insert({n, snapTarget[c]});
        }
    }

    std::vector<uint32_t> nodeRep(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n)
        nodeRep[n] = n;
    // Going upwards with b > a means nodeRep[a] is final when it is read, so merging chains: nodes
    // 0, 1 and 2 spaced 0.8 s apart on a line all end at 0, although 0 and 2 are 1.6 s apart.
    for (uint32_t a = 0; a < nodeCount; ++a) {
        const Vec3& p = g.nodePositions[a];
        grid.forNeighbourhood(p, [&](const std::vector<uint32_t>& nodes, const std::vector<uint32_t>&) {
            for (uint32_t b : nodes)
                if (b > a && qxDistance(g.nodePositions[b], p) < s)
                    nodeRep[b] = nodeRep[a];
        });
    }
    qxRemapPairs(g.nodeSegments,
                 [&](const tQuadIdPair& p) { return tQuadIdPair(nodeRep[p.first], nodeRep[p.second]); });
    qxRemapPairs(g.nodeCrossingSegments, [&](const tQuadIdPair& p) { return tQuadIdPair(nodeRep[p.first], p.second); });

    std::vector<uint32_t> crossingRep(crossingCount);
    for (uint32_t c = 0; c < crossingCount; ++c)
        crossingRep[c] = c;
    for (uint32_t a = 0; a < crossingCount; ++a) {
        if (snapTarget[a] != kQxNone)
            continue;
        const Vec3& p = g.crossingPositions[a];
        grid.forNeighbourhood(p, [&](const std::vector<uint32_t>&, const std::vector<uint32_t>& crossings) {
            for (uint32_t b : crossings)
                if (b > a && snapTarget[b] == kQxNone && qxDistance(g.crossingPositions[b], p) < s)
                    crossingRep[b] = crossingRep[a];
        });
    }
    qxRemapPairs(g.crossingSegments,
                 [&](const tQuadIdPair& p) { return tQuadIdPair(crossingRep[p.first], crossingRep[p.second]); });
    qxRemapPairs(g.nodeCrossingSegments,
                 [&](const tQuadIdPair& p) { return tQuadIdPair(p.first, crossingRep[p.second]); });

    std::vector<std::set<uint32_t>> crossingAdjacency(crossingCount), crossingNodes(crossingCount);
    // Sized for all nodes so that ids remain valid indices; a node merged into another keeps an
    // empty set.
    g.nodeAdjacency.assign(nodeCount, {});
    for (const auto& [a, b] : g.crossingSegments)
        if (a != b) {
            crossingAdjacency[a].insert(b);
            crossingAdjacency[b].insert(a);
        }
    for (const auto& [n, c] : g.nodeCrossingSegments)
        crossingNodes[c].insert(n);
    // Enters each link on both sides and drops links of a node to itself, which merging can
    // produce. The pruning below and computeCycles rely on this symmetry.
    auto join = [&](uint32_t a, uint32_t b) {
        if (a == b)
            return;
        g.nodeAdjacency[a].insert(b);
        g.nodeAdjacency[b].insert(a);
    };
    for (const auto& [a, b] : g.nodeSegments)
        join(a, b);

    qxLine("collapsing connexity graph");
    // The node each crossing is assigned to. Crossings directly linked to nodes start the search,
    // and the assignment then spreads along the crossing segments.
    std::vector<uint32_t> attached(crossingCount, kQxNone);
    std::vector<bool> visited(crossingCount, false);
    std::deque<uint32_t> queue;
    for (uint32_t c = 0; c < crossingCount; ++c) {
        if (crossingNodes[c].empty())
            continue;
        visited[c] = true;
        queue.push_back(c);
        uint32_t nearest = kQxNone;
        float best = 0.0f;
        for (uint32_t n : crossingNodes[c]) {
            const float d = qxDistance(g.nodePositions[n], g.crossingPositions[c]);
            if (nearest == kQxNone || d < best) {
                nearest = n;
                best = d;
            }
        }
        // A crossing on a shared edge can be linked to nodes in both triangles. Joining them all
        // through the nearest one carries the line over the edge.
        attached[c] = nearest;
        for (uint32_t n : crossingNodes[c])
            join(n, nearest);
    }
    qxLine("init OK");
    // Breadth-first spread from all starting crossings at once. In a chain A, c1, c2, c3, B, c1
    // starts with A and c3 with B; c1 passes A on to c2, and when c3 meets c2 with a different
    // node, A and B are joined. Chains that reach no node are never visited and add nothing.
    while (!queue.empty()) {
        const uint32_t c = queue.front();
        queue.pop_front();
        const uint32_t x = attached[c];
        for (uint32_t d : crossingAdjacency[c]) {
            if (visited[d]) {
                if (attached[d] != kQxNone && attached[d] != x)
                    join(x, attached[d]);
            } else {
                attached[d] = x;
                visited[d] = true;
                queue.push_back(d);
            }
        }
    }
    qxLine("collapsing done");
    // A node with one neighbour cannot lie on a cycle. Removing it may leave its neighbour with
    // one link, so the walk follows on: in a tail 7, 8, 9 hanging from a quad at 9, nodes 7 and 8
    // go and 9 stays.
    for (uint32_t a = 0; a < nodeCount; ++a) {
        uint32_t at = a;
        while (g.nodeAdjacency[at].size() == 1) {
            const uint32_t next = *g.nodeAdjacency[at].begin();
            g.nodeAdjacency[at].clear();
            g.nodeAdjacency[next].erase(at);
            at = next;
        }
    }
}

// Finds the groups of three mutually linked nodes and the cycles of four without a diagonal link.
// It looks at links alone, never at positions. The key is the set of nodes, so a face reached from
// several starts is stored once, in the walking order found first.
void computeCycles(const std::vector<std::set<uint32_t>>& adjacency, tQuadCycleMap& cycles,
                   oxProgressNotifierInterface* notifier)
{
    const uint32_t n = uint32_t(adjacency.size());
    if (notifier)
        notifier->resetNotifier();
    std::map<tQuadIdPair, std::set<uint32_t>> pairs;
    for (uint32_t i = 0; i < n; ++i) {
        if (notifier)
            notifier->setCurrentStepProgress(double(0.2f * qxProgress(float(i), float(n) - 1.0f)));
        for (uint32_t j : adjacency[i])
            for (uint32_t k : adjacency[j]) {
                if (k == i)
                    continue;
                // Ends i and k with no link between them can be opposite corners of a quad, with j
                // as a corner in between.
                if (!adjacency[i].count(k)) {
                    pairs[{i, k}].insert(j);
                    continue;
                }
                std::vector<uint32_t>& cycle = cycles[std::set<uint32_t>{i, j, k}];
                if (cycle.empty())
                    cycle = {i, j, k};
            }
    }
    const float m = float(pairs.size());
    uint32_t p = 0;
    for (const auto& [ends, common] : pairs) {
        if (notifier)
            notifier->setCurrentStepProgress(double(qxProgress(float(p), m - 1.0f)));
        ++p;
        const auto [i, k] = ends;
        // Looks for the fourth corner a, linked to both k and i but not to j. In a square 0, 1, 2,
        // 3 the pair (0, 2) with j = 1 finds a = 3 and stores 0, 1, 2, 3.
        for (uint32_t j : common)
            for (uint32_t a : adjacency[k]) {
                if (a == j || adjacency[j].count(a) || !adjacency[i].count(a))
                    continue;
                std::vector<uint32_t>& cycle = cycles[std::set<uint32_t>{i, j, k, a}];
                if (cycle.empty())
                    cycle = {i, j, k, a};
            }
    }
}

// Turns the cycles of the finished adjacency into index and vertex buffers. With no cycle, as for
// an empty graph, it returns null.
oxGenericGeometry* buildQuadGeometry(const oxQuadExtractionGraph& g, oxProgressNotifierInterface* notifier)
{
    qxLine("computing cycles");
    tQuadCycleMap cycles;
    computeCycles(g.nodeAdjacency, cycles, notifier);
    qxLine("done");

    if (notifier)
        notifier->resetNotifier();
    std::vector<uint32_t> triangles, quads;
    const float count = float(cycles.size());
    uint32_t q = 0;
    for (const auto& [nodes, cycle] : cycles) {
        if (notifier)
            notifier->setCurrentStepProgress(double(float(q) / count));
        ++q;
        std::vector<uint32_t>& target = cycle.size() == 3 ? triangles : quads;
        target.insert(target.end(), cycle.begin(), cycle.end());
    }
    // Vertices are copied from node 0 up to the highest id in use, so face indices need no
    // renumbering; unused nodes in between are copied too. A highest id of 40 gives 41 vertices.
    uint32_t maxIndex = 0;
    for (uint32_t id : triangles)
        maxIndex = std::max(maxIndex, id);
    for (uint32_t id : quads)
        maxIndex = std::max(maxIndex, id);

    const auto& P = g.nodePositions;
    const auto& N = g.nodeNormals;
    for (size_t f = 0; f + 2 < triangles.size(); f += 3) {
        const uint32_t i0 = triangles[f], i1 = triangles[f + 1], i2 = triangles[f + 2];
        // Cycles carry no orientation, so the summed node normals serve as the reference. A face
        // pointing against them is reversed by swapping two corners.
        const Vec3 reference = N[i0] + N[i1] + N[i2];
        const Vec3 face = (P[i1] - P[i0]).Cross(P[i2] - P[i0]);
        if (face.Dot(reference) < 0.0f)
            std::swap(triangles[f + 1], triangles[f + 2]);
    }
    for (size_t f = 0; f + 3 < quads.size(); f += 4) {
        const uint32_t q0 = quads[f], q1 = quads[f + 1], q2 = quads[f + 2], q3 = quads[f + 3];
        const Vec3 reference = N[q0] + N[q1] + N[q2] + N[q3];
        // a and b are twice the vectors joining the midpoints of opposite sides, which also works
        // for a quad that is not flat. For the unit square they are (2, 0) and (0, 2), and their
        // cross product points up.
        const Vec3 a = ((P[q1] - P[q0]) + P[q2]) - P[q3];
        const Vec3 b = ((P[q3] - P[q0]) + P[q2]) - P[q1];
        // Swapping the second and fourth corners reverses the quad but keeps its sides; swapping
        // two neighbours would make the sides cross.
        if (a.Cross(b).Dot(reference) < 0.0f)
            std::swap(quads[f + 1], quads[f + 3]);
    }

    auto indexBuffer = [](const std::vector<uint32_t>& ids) -> oxIndexBuffer* {
        if (ids.empty())
            return nullptr;
        auto* buffer = new oxIndexBuffer(int(ids.size()), oxIndexBuffer::IBT_32);
        for (size_t i = 0; i < ids.size(); ++i)
            (*buffer)[int(i)] = int(ids[i]);
        return buffer;
    };
    oxIndexBuffer* quadBuffer = indexBuffer(quads);
    oxIndexBuffer* triangleBuffer = indexBuffer(triangles);
    if (quadBuffer)
        std::cout << "No. Quads:" << quads.size() / 4 << std::endl;
    if (triangleBuffer)
        std::cout << "No. Triangles:" << triangles.size() / 3 << std::endl;
    // Without a face there is nothing for a geometry to be built over.
    if (!quadBuffer && !triangleBuffer)
        return nullptr;

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(maxIndex) + 1);
    for (uint32_t i = 0; i <= maxIndex; ++i) {
        vertices->Position3(int(i)) = P[i];
        vertices->Color3(0, int(i)) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
        vertices->Normal3(int(i)) = N[i];
    }
    if (!triangleBuffer)
        return oxGenericGeometry::NewQuads(vertices, quadBuffer, true, -2);
    if (!quadBuffer)
        return oxGenericGeometry::NewTriangles(vertices, triangleBuffer, true, -2);
    return oxGenericGeometry::NewTrianglesAndQuads(vertices, triangleBuffer, quadBuffer, true, -2);
}

} // namespace detail

oxGenericGeometry* oxTriMeshQuadrangulizer::compute()
{
    // Every step sizes its tables by the mesh's counts and reads the
    // triangles' corners.
    if (mMesh && detail::refusesMeshInput(*mMesh, "Quad remeshing"))
        return nullptr;
    if (mCrossField && mCrossField->failed()) {
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << "Quad remeshing: the cross field could not be computed; no quads";
        return nullptr;
    }
    // Constraint rows are written in instance ids, so the vertices must be split before the solve,
    // and the extraction reads the solved coordinates.
    computeVertexInstances();
    computeParameterization();
    return extractQuads();
}

oxGenericGeometry* oxTriMeshQuadrangulizer::extractQuads()
{
    detail::oxQuadExtractionGraph graph;
    // Without a mesh, a field or coordinates, the empty graph leads to a null result along the
    // normal path, which also resets the notifier.
    if (!mMesh || !mCrossField || mInstanceUV.empty())
        return detail::buildQuadGeometry(graph, mProgressNotifier);
    // A tenth of a grid cell: a quad size of 0.5 merges points closer than 0.05.
    const float snap = 0.1f * mQuadSize;
    const tEdgeProperty& edges = mProperties.edges();
    const std::vector<Vec3>& normals = mProperties.triangleNormals().values;
    detail::traceIntegerGrid(*mMesh, mCornerInstances, mInstanceUV, edges, normals, mCrossField->getCutGraph(), snap,
                             graph);
    // The box starts inverted, so the first vertex sets both of its corners.
    Vec3 low(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity());
    Vec3 high = -low;
    const int vertices = detail::vertexCount(*mMesh);
    for (int v = 0; v < vertices; ++v) {
        const Vec3 p = detail::position(*mMesh, uint32_t(v));
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    detail::collapseQuadGraph(low, high, snap, graph);
    return detail::buildQuadGeometry(graph, mProgressNotifier);
}

} // namespace ox
