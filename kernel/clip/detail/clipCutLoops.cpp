/*
 * Turns the cut of a triangle mesh by a plane into flat polygons with their holes joined in.
 * BuildCutLoops takes one segment from each crossed triangle, welds equal end points and walks the
 * links into closed loops, directed so that their net area about the plane normal is not negative.
 * ClassifyLoops uses the area signs and containment to pick the outlines and give each its holes.
 * BridgeHoles then merges one outline with its holes into a single ring. The loops refer to
 * loopPoints by index, so both vectors must stay unchanged between these calls.
 */
#include "kernel/clip/detail/clipCutLoops.h"

#include "kernel/clip/detail/clipMeshAccess.h"
#include "kernel/clip/detail/clipTriangle.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace clip::detail {

namespace {

// Both link states are negative, so a single test for >= 0 rejects a vertex with no segment as
// well as one with several.
constexpr int32_t kUnset = -1;
constexpr int32_t kInvalid = -2;

// The position is the sort key for welding; the tag leads a sorted entry back to its segment, so
// the end of segment 5 carries 0x80000005.
struct Endpoint {
    float x, y, z;
    // Bits 0 to 30 the segment, bit 31 set for its end.
    uint32_t tag;
};

bool IsFinite(const Point& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Summed over the edges of a closed loop this gives twice the signed area times the length of the
// normal, wherever the origin lies: the unit square (0,0), (1,0), (1,1), (0,1) with normal +z
// gives 0 + 1 + 1 + 0 = 2.
float NormalCross(const Plane& plane, const Point& a, const Point& b)
{
    const Point n(plane[0], plane[1], plane[2]);
    return n.Dot(a.Cross(b));
}

struct Point2 {
    float u, v;
};

struct Box2 {
    float minU, minV, maxU, maxV;
    bool contains(const Box2& other) const
    {
        return minU <= other.minU && minV <= other.minV && maxU >= other.maxU && maxV >= other.maxV;
    }
};

// Skips every run of points that stays strictly on one side of the line from
// the anchor through T: a convex stretch costs one angle. A point on that
// line ends a run: behind T it lies at half a turn from the anchor, where the
// sign of the angle, and with it the winding, would be a guess.
int WindingNumber(const Point2& t, const Point2* loop, uint32_t count)
{
    auto side = [&](const Point2& anchor, const Point2& p) {
        const float ax = anchor.u - t.u, ay = anchor.v - t.v, px = p.u - t.u, py = p.v - t.v;
        const float cross = ax * py - ay * px;
        return (cross > 0.0f) - (cross < 0.0f);
    };
    float sum = 0.0f;
    // Starting at the last point brings the closing edge into the sum.
    Point2 anchor = loop[count - 1];
    uint32_t k = 0;
    while (k < count) {
        const int first = side(anchor, loop[k]);
        uint32_t last = k;
        // The run stays in one open half plane, so the direct angle from the anchor to its last
        // point equals the sum of the skipped angles.
        while (first != 0 && last + 1 < count && side(anchor, loop[last + 1]) == first)
            ++last;
        const Point2& p = loop[last];
        const float ax = anchor.u - t.u, ay = anchor.v - t.v, px = p.u - t.u, py = p.v - t.v;
        sum += std::atan2(ax * py - ay * px, ax * px + ay * py);
        anchor = p;
        k = last + 1;
    }
    // Dropping the sign lets loops of either direction count alike. Around the centre of a square
    // four quarter turns add up to about 6.283, giving 1.0 + 0.5, cut to 1; an outside point sums
    // to about 0.
    return int(std::fabs(sum) * 0.15915494f + 0.5f);
}

} // namespace

// Drops the axis with the largest normal component, which keeps the projection from collapsing and
// gives BridgeHoles a divisor plane[t] that is not zero for a usable plane. A normal (0, -3, 1)
// gives t = 1, u = 2, v = 0.
PlaneAxes AxesOf(const Plane& plane)
{
    const float ax = std::fabs(plane[0]), ay = std::fabs(plane[1]), az = std::fabs(plane[2]);
    PlaneAxes axes;
    axes.t = (az >= ay && az >= ax) ? 2 : (ay >= ax ? 1 : 0);
    axes.u = (axes.t + 1) % 3;
    axes.v = (axes.t + 2) % 3;
    return axes;
}

void BuildCutLoops(const ox::oxGeometry* geometry, const Plane& plane, std::vector<Point>& loopPoints,
                   std::vector<CutLoop>& loops)
{
    loopPoints.clear();
    loops.clear();
    MeshAccess mesh(geometry);
    std::vector<Point> segments; // start, end, start, end ...
    Point p[3];
    double orientation = 0.0;
    for (int t = 0; t < mesh.triangleCount(); ++t) {
        if (!mesh.triangle(t, p))
            continue;
        const float s[3] = {PlaneValue(plane, p[0]), PlaneValue(plane, p[1]), PlaneValue(plane, p[2])};
        Point slot[2];
        int crossings = 0;
        for (int e = 0; e < 3; ++e) {
            const int a = e, b = (e + 1) % 3;
            // A value of exactly zero counts as not inside, so an edge lying in the plane yields a
            // segment only from a triangle whose third corner is on the positive side.
            const bool insideA = s[a] > 0.0f, insideB = s[b] > 0.0f;
            if (insideA == insideB)
                continue;
            // Slot 0 is where the outline leaves the positive side, slot 1 where it comes back.
            // Neighbours with consistent winding run through their shared edge in opposite
            // directions, so the end of one segment is the start of the next.
            slot[insideA ? 0 : 1] = Crossing(p[a], s[a], p[b], s[b]);
            ++crossings;
        }
        // A segment of no length would link a vertex to itself, and a NaN would break the ordering
        // that the sort below needs.
        if (crossings != 2 || slot[0] == slot[1] || !IsFinite(slot[0]) || !IsFinite(slot[1]))
            continue;
        segments.push_back(slot[0]);
        segments.push_back(slot[1]);
        orientation += double(NormalCross(plane, slot[0], slot[1]));
    }
    const size_t segmentCount = segments.size() / 2;
    // The segment number has to fit in the 31 low bits of the tag; otherwise the result stays
    // empty.
    if (segmentCount == 0 || segmentCount > 0x7FFFFFFFu)
        return;
    // One decision for the whole mesh: reversing every segment together keeps holes opposite to
    // their outlines.
    if (orientation < 0.0)
        for (size_t k = 0; k < segmentCount; ++k)
            std::swap(segments[2 * k], segments[2 * k + 1]);

    std::vector<Endpoint> endpoints(2 * segmentCount);
    for (size_t k = 0; k < 2 * segmentCount; ++k) {
        const Point& q = segments[k];
        endpoints[k] = {q[0], q[1], q[2], uint32_t(k / 2) | (k % 2 ? 0x80000000u : 0u)};
    }
    // Brings equal positions side by side so that one pass can weld them. The match is exact,
    // without tolerance: neighbouring triangles connect only if their crossings of the shared edge
    // compare equal.
    std::sort(endpoints.begin(), endpoints.end(), [](const Endpoint& a, const Endpoint& b) {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    });
    std::vector<int32_t> startOf(segmentCount), endOf(segmentCount);
    std::vector<Point> vertexPoints;
    for (size_t k = 0; k < endpoints.size(); ++k) {
        const Endpoint& e = endpoints[k];
        if (k == 0 || e.x != endpoints[k - 1].x || e.y != endpoints[k - 1].y || e.z != endpoints[k - 1].z)
            vertexPoints.emplace_back(e.x, e.y, e.z);
        const int32_t vertex = int32_t(vertexPoints.size() - 1);
        const uint32_t segment = e.tag & 0x7FFFFFFFu;
        (e.tag & 0x80000000u ? endOf : startOf)[segment] = vertex;
    }
    const size_t vertexCount = vertexPoints.size();
    std::vector<int32_t> successor(vertexCount, kUnset), predecessor(vertexCount, kUnset);
    for (size_t k = 0; k < segmentCount; ++k) {
        const int32_t from = startOf[k], to = endOf[k];
        // A second segment leaving the same vertex makes the link kInvalid, and further ones keep
        // it so. Loops through such a branching vertex are dropped, as the way on would be
        // ambiguous.
        successor[size_t(from)] = successor[size_t(from)] == kUnset ? to : kInvalid;
        predecessor[size_t(to)] = predecessor[size_t(to)] == kUnset ? from : kInvalid;
    }

    std::vector<bool> visited(vertexCount, false);
    auto linked = [&](int32_t v) { return successor[size_t(v)] >= 0 && predecessor[size_t(v)] >= 0; };
    std::vector<int32_t> walk;
    for (int32_t start = 0; start < int32_t(vertexCount); ++start) {
        if (visited[size_t(start)])
            continue;
        visited[size_t(start)] = true;
        if (!linked(start))
            continue;
        walk.assign(1, start);
        bool closed = false;
        // With a unique predecessor at each linked vertex a walk can close only at its start.
        // Meeting any other visited vertex, or one that is not linked, means an open chain, which
        // is discarded along with its visited vertices.
        for (int32_t v = successor[size_t(start)];;) {
            if (v == start) {
                closed = true;
                break;
            }
            if (visited[size_t(v)])
                break;
            visited[size_t(v)] = true;
            walk.push_back(v);
            if (!linked(v))
                break;
            v = successor[size_t(v)];
        }
        if (!closed || walk.size() < 3)
            continue;
        CutLoop loop;
        loop.first = uint32_t(loopPoints.size());
        double area = 0.0;
        for (size_t k = 0; k < walk.size(); ++k) {
            const Point& a = vertexPoints[size_t(walk[k])];
            const Point& b = vertexPoints[size_t(walk[(k + 1) % walk.size()])];
            area += double(NormalCross(plane, a, b));
            loopPoints.push_back(a);
        }
        // The direction flag shares the word with the count, so the number of points has to be
        // read through size(). A loop of zero area is marked clockwise.
        loop.count = uint32_t(walk.size()) | (area > 0.0 ? 0u : CutLoop::kClockwise);
        loop.area = float(area);
        loops.push_back(loop);
    }
}

std::vector<OuterLoop> ClassifyLoops(const Plane& plane, const std::vector<Point>& loopPoints,
                                     const std::vector<CutLoop>& loops)
{
    const PlaneAxes axes = AxesOf(plane);
    std::vector<Point2> flat(loopPoints.size());
    for (size_t k = 0; k < loopPoints.size(); ++k)
        flat[k] = {loopPoints[k][axes.u], loopPoints[k][axes.v]};
    std::vector<Box2> boxes(loops.size());
    for (size_t l = 0; l < loops.size(); ++l) {
        const Point2* p = flat.data() + loops[l].first;
        Box2 box{p[0].u, p[0].v, p[0].u, p[0].v};
        for (uint32_t k = 1; k < loops[l].size(); ++k) {
            box.minU = std::min(box.minU, p[k].u);
            box.minV = std::min(box.minV, p[k].v);
            box.maxU = std::max(box.maxU, p[k].u);
            box.maxV = std::max(box.maxV, p[k].v);
        }
        boxes[l] = box;
    }
    std::vector<uint32_t> order(loops.size());
    std::iota(order.begin(), order.end(), 0u);
    // Larger loops come first, so a container is settled before whatever lies in it; at equal area
    // the counter-clockwise loop goes first and can take the other as its hole.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const float areaA = std::fabs(loops[a].area), areaB = std::fabs(loops[b].area);
        if (areaA != areaB)
            return areaA > areaB;
        return !loops[a].clockwise() && loops[b].clockwise();
    });
    std::vector<bool> accepted(loops.size());
    std::vector<std::vector<uint32_t>> holes(loops.size());
    for (size_t l = 0; l < loops.size(); ++l)
        accepted[l] = !loops[l].clockwise();
    for (size_t s = 1; s < order.size(); ++s) {
        const uint32_t loop = order[s];
        const Point2* p = flat.data() + loops[loop].first;
        // Going back from the next larger loop finds the smallest accepted container first. With
        // nested areas 100, -36, 16 and 4, the second becomes a hole of the first, the third an
        // outline of its own inside that hole, and the fourth is rejected for turning like its
        // container.
        for (size_t c = s; c-- > 0;) {
            const uint32_t candidate = order[c];
            if (!accepted[candidate] || !boxes[candidate].contains(boxes[loop]))
                continue;
            const Point2* q = flat.data() + loops[candidate].first;
            const uint32_t qCount = loops[candidate].size();
            bool inside = true;
            // Every point must be inside, so a loop that is only partly covered does not count as
            // contained.
            for (uint32_t k = 0; k < loops[loop].size() && inside; ++k)
                inside = WindingNumber(p[k], q, qCount) == 1;
            if (!inside)
                continue;
            if (loops[candidate].clockwise() != loops[loop].clockwise()) {
                accepted[loop] = true;
                if (loops[loop].clockwise())
                    holes[candidate].push_back(loop);
            } else {
                accepted[loop] = false;
            }
            break;
        }
    }
    std::vector<OuterLoop> outers;
    for (uint32_t l = 0; l < loops.size(); ++l)
        if (accepted[l] && !loops[l].clockwise())
            outers.push_back({l, std::move(holes[l])});
    return outers;
}

uint32_t BridgeHoles(const Plane& plane, const PlaneAxes& axes, const std::vector<Point>& loopPoints,
                     const std::vector<CutLoop>& loops, const OuterLoop& outer, std::vector<Point>& polygon)
{
    const int u = axes.u, v = axes.v, t = axes.t;
    struct Hole {
        uint32_t loop;
        uint32_t extreme; // place of the point of smallest u
    };
    std::vector<Hole> holes;
    holes.reserve(outer.holes.size());
    for (uint32_t h : outer.holes) {
        const Point* p = loopPoints.data() + loops[h].first;
        uint32_t extreme = 0;
        for (uint32_t k = 1; k < loops[h].size(); ++k)
            if (p[k][u] < p[extreme][u])
                extreme = k;
        holes.push_back({h, extreme});
    }
    // Bridges run towards smaller u, so holes further left are merged first and a later bridge may
    // land on one of them.
    std::stable_sort(holes.begin(), holes.end(), [&](const Hole& a, const Hole& b) {
        return loopPoints[loops[a.loop].first + a.extreme][u] < loopPoints[loops[b.loop].first + b.extreme][u];
    });
    const Point* outerPoints = loopPoints.data() + loops[outer.loop].first;
    std::vector<Point> list(outerPoints, outerPoints + loops[outer.loop].size());
    for (const Hole& hole : holes) {
        const Point* h = loopPoints.data() + loops[hole.loop].first;
        const uint32_t holeSize = loops[hole.loop].size();
        const Point q = h[hole.extreme];
        bool found = false;
        float bestU = 0.0f;
        size_t bestAt = 0;
        for (size_t k = 0; k < list.size(); ++k) {
            const Point& prev = list[(k + list.size() - 1) % list.size()];
            const Point& cur = list[k];
            // The half-open range counts a corner between two rising edges once and excludes edges
            // of constant v, for which the division below would be by zero.
            if (!(std::min(prev[v], cur[v]) < q[v] && q[v] <= std::max(prev[v], cur[v])))
                continue;
            // For prev (0, 0), cur (2, 4) and q (5, 2) this gives 0 + 2 * (2 / 4) = 1; the largest
            // such value left of q is the nearest hit.
            const float ux = prev[u] + (q[v] - prev[v]) * ((cur[u] - prev[u]) / (cur[v] - prev[v]));
            if (ux < q[u] && (!found || ux > bestU)) {
                found = true;
                bestU = ux;
                bestAt = k;
            }
        }
        // A corner lying on the ray itself (a hole of the same row on a
        // grid) is met by no edge above, yet the bridge would run through it:
        // the nearest such corner takes the bridge.
        for (size_t k = 0; k < list.size(); ++k) {
            const Point& corner = list[k];
            if (corner[v] == q[v] && corner[u] < q[u] && (!found || corner[u] > bestU)) {
                found = true;
                bestU = corner[u];
                // Makes the corner the previous point of the insertion place, where the landing
                // test looks for it.
                bestAt = (k + 1) % list.size();
            }
        }
        if (!found)
            continue;
        const Point& landing = list[(bestAt + list.size() - 1) % list.size()];
        Point bridge;
        // Copying the corner keeps its t coordinate bit for bit; solving the plane equation could
        // round differently and defeat the equality tests below.
        if (landing[v] == q[v] && landing[u] == bestU) {
            bridge = landing;
        } else {
            bridge[u] = bestU;
            bridge[v] = q[v];
            bridge[t] = -(plane[u] * bestU + plane[v] * q[v] + plane[3]) / plane[t];
        }
        // A bridge landing exactly on a corner of the edge starts from that
        // corner: a second copy beside it would make an edge of no length,
        // whose turn the triangulation cannot see.
        const Point& cur = list[bestAt];
        const Point& prev = list[(bestAt + list.size() - 1) % list.size()];
        // Built apart from the list, because prev and cur refer into it and the insertion
        // invalidates them.
        std::vector<Point> inserted;
        inserted.reserve(holeSize + 3);
        if (!(bridge == prev))
            inserted.push_back(bridge);
        // The hole is walked once round from its extreme point, which is repeated to close it: an
        // outline of 4 and a hole of 4 with a bridge inside an edge give 4 + 5 + 2 = 11 points.
        inserted.insert(inserted.end(), h + hole.extreme, h + holeSize);
        inserted.insert(inserted.end(), h, h + hole.extreme + 1);
        if (bridge == prev)
            inserted.push_back(prev);
        else if (!(bridge == cur))
            inserted.push_back(bridge);
        list.insert(list.begin() + std::ptrdiff_t(bestAt), inserted.begin(), inserted.end());
    }
    if (list.size() < 3)
        return 0;
    // Appends without clearing, so several outlines can share one vector; the returned count tells
    // how many points belong to this one.
    polygon.insert(polygon.end(), list.begin(), list.end());
    return uint32_t(list.size());
}

} // namespace clip::detail
