#include "contouring/occlusion/TrianglesIntersection.h"

#include "contouring/exact/IntervalTools.h"
#include "contouring/exact/RationalTools.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/lines/detail/LineGeometry.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/occlusion/detail/GridBox.h"
#include "contouring/occlusion/detail/IntersectionFilters.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace ctr {

namespace impl {

namespace {
std::atomic<bool> gFloatFilters{true};
} // namespace

void setIntersectionFloatFilters(bool enabled)
{
    gFloatFilters.store(enabled, std::memory_order_relaxed);
}

bool intersectionFloatFilters()
{
    return gFloatFilters.load(std::memory_order_relaxed);
}

} // namespace impl

struct TrianglesIntersection::Data {
    const BakedTriangles* triangles = nullptr;
    const ox::oxGenericBVH* bvh = nullptr;
    ox::oxProgressNotifierInterface* notifier = nullptr;
};

namespace {

struct TriangleRecord {
    BakedVertex v[3];
    Vector3i64 normal;
    uint32_t index = 0;
    // The exact grid box of the three vertices.
    int32_t lo[3];
    int32_t hi[3];
};

// Where one edge of a triangle crosses the plane of another: exactly at t
// along start->end, and its grid approximation.
struct PlaneCrossing {
    BakedVertex start;
    BakedVertex end;
    Rational t;
    BakedVertex grid;
};

struct Candidate {
    PlaneCrossing e1;
    PlaneCrossing e2;
};

int signOf(int64_t v)
{
    return (v > 0) - (v < 0);
}

// Written out here rather than through RationalTools: the pair and
// occlusion loops call it tens of millions of times, and the library's
// exported helpers are not inlined across files.
[[gnu::always_inline]] inline int64_t planeValue(const Vector3i64& n, const BakedVertex& q, const BakedVertex& p)
{
    return n[0] * (int64_t(p.x) - q.x) + n[1] * (int64_t(p.y) - q.y) + n[2] * (int64_t(p.z) - q.z);
}

// The triangle's vertices against the plane through q with normal n; true
// when it properly crosses it (touching with a vertex or an edge does not count).
[[gnu::always_inline]] inline bool straddles(const BakedVertex t[3], const BakedVertex& q, const Vector3i64& n,
                                             int64_t d[3])
{
    d[0] = planeValue(n, q, t[0]);
    d[1] = planeValue(n, q, t[1]);
    d[2] = planeValue(n, q, t[2]);
    // Bitwise, not short-circuit: whether a pair straddles is a coin toss
    // the branch predictor loses, and the six compares cost less.
    const bool negative = (d[0] < 0) | (d[1] < 0) | (d[2] < 0);
    const bool positive = (d[0] > 0) | (d[1] > 0) | (d[2] > 0);
    return negative & positive;
}

// The two crossings of a straddling triangle with the plane, from its
// vertices' values d. Without depth the grid points hold no z (the pair test
// decides on x and y alone).
void planeCrossings(const BakedVertex t[3], const int64_t d[3], bool depth, PlaneCrossing out[2])
{
    int found = 0;
    for (int k = 0; k < 3 && found < 2; ++k) {
        const int64_t da = d[k], db = d[(k + 1) % 3];
        // A vertex on the plane counts once, as the end of the edge arriving at it.
        if (da == 0 || (db != 0 && signOf(da) == signOf(db)))
            continue;
        const int64_t den = da - db;
        PlaneCrossing& c = out[found++];
        c.start = t[k];
        c.end = t[(k + 1) % 3];
        c.t = den > 0 ? Rational(da, den) : Rational(-da, -den);
        BakedVertex end = c.end;
        if (!depth)
            end.z = c.start.z; // no step on z: no rounding work for it
        c.grid = RationalTools::ComputePointLerpApproximation(c.start, end, c.t);
    }
}

// A crossing computed in double as start + (end - start) * (da / (da - db))
// lies within 2^-18 of the exact point on every axis, for any int32 grid
// coordinates and 64-bit plane values; the bound used keeps a margin.
constexpr double kCrossingError = 1.0 / 65536.0;

double crossingCoordinate(int32_t start, int32_t end, double t)
{
    return double(start) + double(int64_t(end) - start) * t;
}

// The x and y span of a straddling triangle's crossings with a plane, in
// double: the same two edges planeCrossings takes.
struct FloatSpan {
    double lo[2];
    double hi[2];
};

void floatSpan(const BakedVertex t[3], const int64_t d[3], FloatSpan& span)
{
    double x[2] = {0.0, 0.0}, y[2] = {0.0, 0.0};
    int found = 0;
    for (int k = 0; k < 3 && found < 2; ++k) {
        const int64_t da = d[k], db = d[(k + 1) % 3];
        if (da == 0 || (db != 0 && signOf(da) == signOf(db)))
            continue;
        const double f = double(da) / double(da - db);
        const BakedVertex& a = t[k];
        const BakedVertex& b = t[(k + 1) % 3];
        x[found] = crossingCoordinate(a.x, b.x, f);
        y[found] = crossingCoordinate(a.y, b.y, f);
        ++found;
    }
    span.lo[0] = std::min(x[0], x[1]), span.hi[0] = std::max(x[0], x[1]);
    span.lo[1] = std::min(y[0], y[1]), span.hi[1] = std::max(y[0], y[1]);
}

// True when the grid spans pairSegment rounds the crossings to cannot meet
// on the axis it will choose, whatever the rounding: the pair gives no
// segment. Each grid point is the floor of the exact one, so a gap of one
// step between the exact spans stays a gap, and the rounded extents on x and
// y lie within one step of the exact ones. Undecided cases answer false.
bool surelyApart(const FloatSpan& r, const FloatSpan& j)
{
    constexpr double margin = 2.0 * kCrossingError;
    bool apart[2];
    double extent[2];
    for (int a = 0; a < 2; ++a) {
        apart[a] = j.lo[a] - r.hi[a] >= 1.0 + margin || r.lo[a] - j.hi[a] >= 1.0 + margin;
        extent[a] = std::max(r.hi[a], j.hi[a]) - std::min(r.lo[a], j.lo[a]);
    }
    if (apart[0] && apart[1])
        return true;
    if (apart[0] && extent[0] - extent[1] > 2.0 + margin)
        return true;
    return apart[1] && extent[1] - extent[0] > 2.0 + margin;
}

// Integer boxes of two triangles overlap (touching counts).
[[gnu::always_inline]] inline bool boxesOverlap(const TriangleRecord& a, const TriangleRecord& b)
{
    return a.hi[0] >= b.lo[0] && b.hi[0] >= a.lo[0] && a.hi[1] >= b.lo[1] && b.hi[1] >= a.lo[1] && a.hi[2] >= b.lo[2] &&
           b.hi[2] >= a.lo[2];
}

// The exact grid box of some triangle records.
struct GridBounds {
    int32_t lo[3];
    int32_t hi[3];
};

GridBounds boundsOf(const TriangleRecord* records, uint32_t n)
{
    GridBounds b{{INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN}};
    for (uint32_t k = 0; k < n; ++k)
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], records[k].lo[a]);
            b.hi[a] = std::max(b.hi[a], records[k].hi[a]);
        }
    return b;
}

// The triangle's box meets the box (touching counts).
[[gnu::always_inline]] inline bool meetsBox(const TriangleRecord& t, const GridBounds& b)
{
    return t.hi[0] >= b.lo[0] && b.hi[0] >= t.lo[0] && t.hi[1] >= b.lo[1] && b.hi[1] >= t.lo[1] && t.hi[2] >= b.lo[2] &&
           b.hi[2] >= t.lo[2];
}

// Grid points of the box lie strictly on both sides of the triangle's plane:
// otherwise no triangle inside the box straddles it. The extremes are the
// plane's values at two corners, grid points like any vertex, so the sums
// stay within the range the grid's size budget keeps plane values in.
[[gnu::always_inline]] inline bool planeCutsBox(const TriangleRecord& t, const GridBounds& b)
{
    const int32_t q[3] = {t.v[0].x, t.v[0].y, t.v[0].z};
    int64_t lowest = 0, highest = 0;
    for (int a = 0; a < 3; ++a) {
        const int64_t atLo = t.normal[a] * (int64_t(b.lo[a]) - q[a]);
        const int64_t atHi = t.normal[a] * (int64_t(b.hi[a]) - q[a]);
        lowest += std::min(atLo, atHi);
        highest += std::max(atLo, atHi);
    }
    return lowest < 0 && highest > 0;
}

int64_t axisValue(const BakedVertex& v, int axis)
{
    return axis == 0 ? v.x : v.y;
}

// The rest of pairSegment, for two triangles each straddling the other's
// plane, with their vertices' plane values. Out of line: the pair search
// reaches it for a fifth of its pairs.
[[gnu::noinline]] bool segmentOfStraddlingPair(const TriangleRecord& r, const TriangleRecord& j, const int64_t rd[3],
                                               const int64_t jd[3], bool depth, bool filtered, Candidate& out)
{
    // Most pairs whose planes cut each other still lie far apart along the
    // common line: doubles settle those before any exact rounding work.
    if (filtered && !depth) {
        FloatSpan rs, js;
        floatSpan(r.v, rd, rs);
        floatSpan(j.v, jd, js);
        if (surelyApart(rs, js))
            return false;
    }
    PlaneCrossing rc[2], jc[2];
    planeCrossings(r.v, rd, depth, rc);
    planeCrossings(j.v, jd, depth, jc);
    const BakedVertex* g[4] = {&rc[0].grid, &rc[1].grid, &jc[0].grid, &jc[1].grid};
    int64_t lo[2] = {g[0]->x, g[0]->y}, hi[2] = {g[0]->x, g[0]->y};
    for (const BakedVertex* p : g) {
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], axisValue(*p, a));
            hi[a] = std::max(hi[a], axisValue(*p, a));
        }
    }
    if (lo[0] == hi[0] && lo[1] == hi[1])
        return false;
    const int axis = hi[0] - lo[0] > hi[1] - lo[1] ? 0 : 1;
    const auto at = [axis](const PlaneCrossing& c) { return axisValue(c.grid, axis); };
    const bool rSwap = at(rc[1]) < at(rc[0]);
    const bool jSwap = at(jc[1]) < at(jc[0]);
    const PlaneCrossing& rLow = rc[rSwap ? 1 : 0];
    const PlaneCrossing& rHigh = rc[rSwap ? 0 : 1];
    const PlaneCrossing& jLow = jc[jSwap ? 1 : 0];
    const PlaneCrossing& jHigh = jc[jSwap ? 0 : 1];
    const PlaneCrossing& start = at(rLow) > at(jLow) ? rLow : jLow;
    const PlaneCrossing& end = at(jHigh) < at(rHigh) ? jHigh : rHigh;
    if (at(end) > at(start)) {
        out = {start, end};
        return true;
    }
    const bool lowestIsR = at(rLow) <= at(jLow);
    const bool lowestUpperIsR = at(rHigh) <= at(jHigh);
    if (lowestIsR == lowestUpperIsR)
        return false;
    // One span shrank to a single coordinate inside the other.
    out = {end, start};
    return true;
}

// Without depth, only the answer counts: the ends' grid points hold no z.
// Inline, as the pair search calls it for millions of pairs that mostly end
// at its first tests.
[[gnu::always_inline]] inline bool pairSegment(const TriangleRecord& r, const TriangleRecord& j, bool depth,
                                               bool filtered, Candidate& out)
{
    // Cheap rejections first. Two triangles that each straddle the other's
    // plane cannot lie in parallel planes, so no colinearity test is needed.
    if (!boxesOverlap(r, j))
        return false;
    int64_t rd[3], jd[3];
    // Both tests in full before one branch: each fails about half the
    // time, unpredictably.
    if (!(straddles(r.v, j.v[0], j.normal, rd) & straddles(j.v, r.v[0], r.normal, jd)))
        return false;
    return segmentOfStraddlingPair(r, j, rd, jd, depth, filtered, out);
}

// A linear function of the grid point, known at both vertices of the edge an
// end of the candidate lies on.
struct EndValue {
    const PlaneCrossing* crossing;
    int64_t atStart;
    int64_t atEnd;
};

// The exact sign of the function at the crossing.
int signAt(const EndValue& v)
{
    const int64_t p = v.crossing->t[0], q = v.crossing->t[1];
    // Exact: q f(t) = (q - p) f(start) + p f(end), within 128 bits.
    const __int128 scaled = __int128(q - p) * v.atStart + __int128(p) * v.atEnd;
    return (scaled > 0) - (scaled < 0);
}

// The function's value at the crossing, estimated, with the exact sign.
int64_t estimateAt(const EndValue& v, int sign)
{
    const int64_t p = v.crossing->t[0], q = v.crossing->t[1];
    int64_t estimate = v.atEnd;
    if (p != q)
        estimate = int64_t(std::trunc(double(v.atStart) + double(v.atEnd - v.atStart) * (double(p) / double(q))));
    // The estimate only places the cut; the side comes from the exact sign.
    if (sign != 0 && signOf(estimate) != sign)
        estimate = sign;
    return estimate;
}

// Narrows the hidden interval by one linear constraint (negative = hidden
// side); false when the triangle hides nothing of the segment. Most
// constraints end here on their exact signs alone, before any estimate.
bool narrow(RationalInterval& interval, const EndValue& firstValue, const EndValue& secondValue)
{
    const int firstSign = signAt(firstValue), secondSign = signAt(secondValue);
    const bool opposite = (firstSign < 0 && secondSign > 0) || (firstSign > 0 && secondSign < 0);
    if (!opposite)
        return firstSign + secondSign < 0;
    const int64_t f1 = estimateAt(firstValue, firstSign), f2 = estimateAt(secondValue, secondSign);
    const int64_t den = f1 - f2;
    const Rational s = den > 0 ? Rational(f1, den) : Rational(-f1, -den);
    if (firstSign < 0) {
        if (RationalTools::GreaterThan(s, interval.end) < 0)
            interval.end = s;
    } else if (RationalTools::GreaterThan(s, interval.start) > 0) {
        interval.start = s;
    }
    return true;
}

int64_t sideValue(const BakedVertex& a, const BakedVertex& b, const BakedVertex& x)
{
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    return -(dx * (int64_t(x.y) - a.y) - dy * (int64_t(x.x) - a.x));
}

// A candidate's two ends in double, each within kCrossingError of the exact
// crossing on every axis.
struct FloatEnds {
    double x[2];
    double y[2];
    double z[2];
};

FloatEnds floatEndsOf(const Candidate& s)
{
    FloatEnds ends;
    const PlaneCrossing* crossings[2] = {&s.e1, &s.e2};
    for (int k = 0; k < 2; ++k) {
        const PlaneCrossing& c = *crossings[k];
        const double t = double(c.t[0]) / double(c.t[1]);
        ends.x[k] = crossingCoordinate(c.start.x, c.end.x, t);
        ends.y[k] = crossingCoordinate(c.start.y, c.end.y, t);
        ends.z[k] = crossingCoordinate(c.start.z, c.end.z, t);
    }
    return ends;
}

// a x + b y + c z at both ends, relative to the point q, is surely positive
// at both: the value's rounding error is bounded by the ends' error times
// the coefficients plus a relative term for the products and sums, with a
// wide margin on both.
bool surelyPositiveAtBoth(const FloatEnds& e, double a, double b, double c, const BakedVertex& q)
{
    const double weight = (std::fabs(a) + std::fabs(b) + std::fabs(c)) * kCrossingError;
    for (int k = 0; k < 2; ++k) {
        const double ta = a * (e.x[k] - q.x), tb = b * (e.y[k] - q.y), tc = c * (e.z[k] - q.z);
        const double error = weight + (std::fabs(ta) + std::fabs(tb) + std::fabs(tc)) * 0x1p-48;
        if (!(ta + tb + tc > error))
            return false;
    }
    return true;
}

// True when the triangle hides none of the candidate whatever the exact
// values: one of hides' four constraints is positive at both ends, which
// makes it answer false on its exact signs. Undecided cases answer false.
bool surelyVisibleOf(const FloatEnds& e, const BakedVertex u[3], const Vector3i64& n)
{
    if (surelyPositiveAtBoth(e, double(n[0]), double(n[1]), double(n[2]), u[0]))
        return true;
    for (int k = 0; k < 3; ++k) {
        const BakedVertex& a = u[k];
        const BakedVertex& b = u[(k + 1) % 3];
        // sideValue: (b.y - a.y)(x - a.x) - (b.x - a.x)(y - a.y).
        if (surelyPositiveAtBoth(e, double(int64_t(b.y) - a.y), -double(int64_t(b.x) - a.x), 0.0, a))
            return true;
    }
    return false;
}

bool hides(const Candidate& s, const BakedVertex u[3], const Vector3i64& n, RationalInterval& interval)
{
    interval = RationalInterval{}; // [0, 1]
    const EndValue d1{&s.e1, planeValue(n, u[0], s.e1.start), planeValue(n, u[0], s.e1.end)};
    const EndValue d2{&s.e2, planeValue(n, u[0], s.e2.start), planeValue(n, u[0], s.e2.end)};
    if (!narrow(interval, d1, d2))
        return false;
    for (int k = 0; k < 3; ++k) {
        const BakedVertex& a = u[k];
        const BakedVertex& b = u[(k + 1) % 3];
        const EndValue g1{&s.e1, sideValue(a, b, s.e1.start), sideValue(a, b, s.e1.end)};
        const EndValue g2{&s.e2, sideValue(a, b, s.e2.start), sideValue(a, b, s.e2.end)};
        if (!narrow(interval, g1, g2))
            return false;
    }
    return RationalTools::GreaterThan(interval.start, interval.end) < 0;
}

TriangleRecord recordOf(const BakedTriangles& triangles, uint32_t i)
{
    TriangleRecord r;
    uint32_t i0 = 0, i1 = 0, i2 = 0;
    triangles.getTriangleIndices(i, i0, i1, i2);
    r.v[0] = triangles.getBakedVertex(i0);
    r.v[1] = triangles.getBakedVertex(i1);
    r.v[2] = triangles.getBakedVertex(i2);
    r.normal = triangles.getTriangleNormal(i);
    r.index = i;
    const auto [xLo, xHi] = std::minmax({r.v[0].x, r.v[1].x, r.v[2].x});
    const auto [yLo, yHi] = std::minmax({r.v[0].y, r.v[1].y, r.v[2].y});
    const auto [zLo, zHi] = std::minmax({r.v[0].z, r.v[1].z, r.v[2].z});
    r.lo[0] = xLo, r.lo[1] = yLo, r.lo[2] = zLo;
    r.hi[0] = xHi, r.hi[1] = yHi, r.hi[2] = zHi;
    return r;
}

// Visits the primitive positions of every leaf whose box the test does not prune, left child first.
template <class Prune, class Visit>
void walkLeaves(const ox::oxGenericBVH& bvh, std::vector<uint32_t>& stack, Prune prune, Visit visit)
{
    stack.assign(1, 0);
    while (!stack.empty()) {
        const ox::oxGNode& node = bvh.getNode(stack.back());
        stack.pop_back();
        if (prune(node.getBBox()))
            continue;
        if (!node.isLeaf()) {
            stack.push_back(node.getRightChildIdx());
            stack.push_back(node.getLeftChildIdx());
            continue;
        }
        const uint32_t start = node.getPrimStartIdx();
        for (uint32_t k = 0; k < node.getNoPrimitives(); ++k)
            visit(start + k);
    }
}

// A pair of BVH nodes whose triangles are to be paired: a node with itself
// (the pairs inside it) or two nodes whose boxes overlap.
struct NodePair {
    uint32_t a;
    uint32_t b;
};

// Visits every leaf (first position, count) and every pair of distinct
// leaves whose boxes overlap, once, walking both trees together: far fewer
// box tests than one walk from the root per triangle.
template <class VisitLeaf, class VisitLeaves>
void walkPairs(const ox::oxGenericBVH& bvh, NodePair start, std::vector<NodePair>& stack, VisitLeaf visitLeaf,
               VisitLeaves visitLeaves)
{
    stack.assign(1, start);
    while (!stack.empty()) {
        const NodePair pair = stack.back();
        stack.pop_back();
        const ox::oxGNode& a = bvh.getNode(pair.a);
        if (pair.a == pair.b) {
            if (!a.isLeaf()) {
                stack.push_back({a.getLeftChildIdx(), a.getRightChildIdx()});
                stack.push_back({a.getRightChildIdx(), a.getRightChildIdx()});
                stack.push_back({a.getLeftChildIdx(), a.getLeftChildIdx()});
                continue;
            }
            visitLeaf(a.getPrimStartIdx(), a.getNoPrimitives());
            continue;
        }
        const ox::oxGNode& b = bvh.getNode(pair.b);
        if (!a.getBBox().overlaps(b.getBBox()))
            continue;
        if (a.isLeaf() && b.isLeaf()) {
            visitLeaves(a.getPrimStartIdx(), a.getNoPrimitives(), b.getPrimStartIdx(), b.getNoPrimitives());
            continue;
        }
        // Split the node that is not a leaf, the larger one when neither is.
        const bool splitA = b.isLeaf() || (!a.isLeaf() && a.getBBox().halfArea() >= b.getBBox().halfArea());
        if (splitA) {
            stack.push_back({a.getRightChildIdx(), pair.b});
            stack.push_back({a.getLeftChildIdx(), pair.b});
        } else {
            stack.push_back({pair.a, b.getRightChildIdx()});
            stack.push_back({pair.a, b.getLeftChildIdx()});
        }
    }
}

// Splits the pairing of the whole tree into at least target independent node pairs (fewer when the tree is small).
std::vector<NodePair> pairTasks(const ox::oxGenericBVH& bvh, size_t target)
{
    std::vector<NodePair> tasks{{0, 0}}, next;
    for (bool split = true; split && tasks.size() < target;) {
        split = false;
        next.clear();
        for (const NodePair& pair : tasks) {
            const ox::oxGNode& a = bvh.getNode(pair.a);
            const ox::oxGNode& b = bvh.getNode(pair.b);
            if (pair.a == pair.b && !a.isLeaf()) {
                next.push_back({a.getLeftChildIdx(), a.getLeftChildIdx()});
                next.push_back({a.getRightChildIdx(), a.getRightChildIdx()});
                next.push_back({a.getLeftChildIdx(), a.getRightChildIdx()});
                split = true;
            } else if (pair.a != pair.b && !a.getBBox().overlaps(b.getBBox())) {
                split = true;
            } else if (pair.a != pair.b && !a.isLeaf()) {
                next.push_back({a.getLeftChildIdx(), pair.b});
                next.push_back({a.getRightChildIdx(), pair.b});
                split = true;
            } else if (pair.a != pair.b && !b.isLeaf()) {
                next.push_back({pair.a, b.getLeftChildIdx()});
                next.push_back({pair.a, b.getRightChildIdx()});
                split = true;
            } else {
                next.push_back(pair);
            }
        }
        tasks.swap(next);
    }
    return tasks;
}

// The parts joined and sorted on every core: each pair goes to the bucket of
// its lower triangle's range, each part's share of a bucket to a range of its
// own, and the buckets are sorted apart. Buckets follow the order of the
// pairs, so the result is that of one sort of them all. Empties the parts.
std::vector<uint64_t> sortedPairs(std::vector<std::vector<uint64_t>>& parts, uint32_t triangles)
{
    constexpr size_t kBuckets = 512;
    const size_t partCount = parts.size();
    const auto bucketOf = [triangles](uint64_t pair) { return size_t((pair >> 32) * kBuckets / triangles); };
    // Per part and bucket: its count, then where its share starts.
    std::vector<size_t> slots(partCount * kBuckets, 0);
    (void)ox::parallelFor(partCount, 1, [&](const ox::ParallelChunk& chunk) {
        for (size_t p = chunk.begin; p < chunk.end; ++p)
            for (uint64_t pair : parts[p])
                ++slots[p * kBuckets + bucketOf(pair)];
    });
    std::vector<size_t> bucketStart(kBuckets + 1, 0);
    size_t total = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        bucketStart[b] = total;
        for (size_t p = 0; p < partCount; ++p) {
            const size_t here = slots[p * kBuckets + b];
            slots[p * kBuckets + b] = total;
            total += here;
        }
    }
    bucketStart[kBuckets] = total;
    std::vector<uint64_t> pairs;
    ox::reserveHugeTouched(pairs, total);
    pairs.resize(total);
    (void)ox::parallelFor(partCount, 1, [&](const ox::ParallelChunk& chunk) {
        for (size_t p = chunk.begin; p < chunk.end; ++p) {
            size_t* next = &slots[p * kBuckets];
            for (uint64_t pair : parts[p])
                pairs[next[bucketOf(pair)]++] = pair;
            std::vector<uint64_t>().swap(parts[p]);
        }
    });
    (void)ox::parallelFor(kBuckets, 1, [&](const ox::ParallelChunk& chunk) {
        for (size_t b = chunk.begin; b < chunk.end; ++b)
            std::sort(pairs.begin() + std::ptrdiff_t(bucketStart[b]), pairs.begin() + std::ptrdiff_t(bucketStart[b + 1]));
    });
    return pairs;
}

} // namespace

TrianglesIntersection::TrianglesIntersection(const BakedTriangles& triangles) : mData(std::make_unique<Data>())
{
    mData->triangles = &triangles;
    mData->bvh = &triangles.getBVH();
}

TrianglesIntersection::~TrianglesIntersection() = default;

void TrianglesIntersection::setProgressNotifier(ox::oxProgressNotifierInterface* notifier)
{
    mData->notifier = notifier;
}

LineSegmentSet* TrianglesIntersection::computeIntersectionEdges() const
{
    const BakedTriangles& triangles = *mData->triangles;
    const ox::oxGenericBVH& bvh = *mData->bvh;
    ox::oxProgressNotifierInterface* notifier = mData->notifier;
    const uint32_t count = triangles.getQuantity();
    if (count == 0)
        return nullptr;

    // Triangles and candidates are independent of each other: both loops run
    // in chunks on every core, joined in chunk order so the result does not
    // depend on the scheduling.
    const auto pollBy = [notifier](double perItem) -> std::function<bool(size_t)> {
        if (!notifier)
            return {};
        return [notifier, perItem](size_t finished) {
            if (finished != 0)
                notifier->incrementCurrentStepProgress(perItem * double(finished));
            return !notifier->shouldCancel();
        };
    };
    // The triangles in the hierarchy's primitive order, with their exact
    // boxes: a leaf's triangles sit side by side, and every pair and
    // occlusion test reads one record instead of gathering its vertices.
    const std::vector<uint32_t>& primitives = bvh.getPrimitives();
    // Made in place on every core: filling megabytes of records with zeros
    // first, on this thread alone, cost more than making them.
    // On huge pages: first touches of fresh pages cost more than the records.
    static_assert(std::is_trivially_destructible_v<TriangleRecord>);
    constexpr std::align_val_t kHugePage{size_t(2) << 20};
    const size_t recordBytes = primitives.size() * sizeof(TriangleRecord);
    const std::unique_ptr<TriangleRecord[], void (*)(TriangleRecord*)> records(
        static_cast<TriangleRecord*>(::operator new(recordBytes, kHugePage)),
        [](TriangleRecord* p) { ::operator delete(p, kHugePage); });
    ox::adviseHugePages(records.get(), recordBytes);
    std::vector<uint32_t> positionOf;
    ox::reserveHugeTouched(positionOf, count);
    positionOf.resize(count);
    (void)ox::parallelFor(primitives.size(), 4096, [&](const ox::ParallelChunk& chunk) {
        for (size_t k = chunk.begin; k < chunk.end; ++k) {
            new (&records[k]) TriangleRecord(recordOf(triangles, primitives[k]));
            positionOf[primitives[k]] = uint32_t(k);
        }
    });
    const bool filtered = impl::intersectionFloatFilters();
    const std::vector<NodePair> tasks = pairTasks(bvh, 256);
    // Only the pairs are kept, (lower triangle, higher triangle) in one word:
    // a candidate is cheap to make again from its pair, far cheaper than
    // moving every candidate through the join and the sort.
    std::vector<std::vector<uint64_t>> found(tasks.size());
    const bool pairsDone = ox::parallelFor(
        tasks.size(), 1,
        [&](const ox::ParallelChunk& chunk) {
            std::vector<NodePair> stack;
            std::vector<uint64_t>& out = found[chunk.index];
            // Only the answer counts here: one scratch candidate, not one per pair.
            Candidate c;
            std::vector<uint32_t> rows, columns;
            const auto test = [&](const TriangleRecord* r, const TriangleRecord* q) {
                if (q->index < r->index)
                    std::swap(r, q);
                if (pairSegment(*r, *q, false, filtered, c))
                    out.push_back(uint64_t(r->index) << 32 | q->index);
            };
            // A triangle can only straddle the plane of one whose box meets
            // its leaf's box and whose plane cuts through that box: whole
            // rows and columns of a leaf pair go at once.
            const auto keep = [&](uint32_t first, uint32_t n, const GridBounds& other, std::vector<uint32_t>& kept) {
                kept.clear();
                for (uint32_t k = first; k < first + n; ++k)
                    if (meetsBox(records[k], other) && planeCutsBox(records[k], other))
                        kept.push_back(k);
            };
            walkPairs(
                bvh, tasks[chunk.index], stack,
                [&](uint32_t first, uint32_t n) {
                    keep(first, n, boundsOf(&records[first], n), rows);
                    for (size_t k = 0; k < rows.size(); ++k)
                        for (size_t l = k + 1; l < rows.size(); ++l)
                            test(&records[rows[k]], &records[rows[l]]);
                },
                [&](uint32_t firstA, uint32_t nA, uint32_t firstB, uint32_t nB) {
                    keep(firstB, nB, boundsOf(&records[firstA], nA), columns);
                    if (columns.empty())
                        return;
                    keep(firstA, nA, boundsOf(&records[firstB], nB), rows);
                    for (uint32_t k : rows)
                        for (uint32_t l : columns)
                            test(&records[k], &records[l]);
                });
        },
        pollBy(double(count) / double(std::max<size_t>(tasks.size(), 1))));
    if (!pairsDone)
        return nullptr;

    // The pairs come in the order of the tree walk; ordered by triangle they
    // give the same segments, in the same order, however the walk was split.
    const std::vector<uint64_t> pairs = sortedPairs(found, count);
    std::vector<std::vector<uint64_t>>().swap(found);

    double step = 0.0;
    if (notifier && !pairs.empty()) {
        double current = 0.0, maximum = 0.0;
        notifier->getCurrentStepProgress(current, maximum);
        step = (maximum - current) / double(pairs.size());
    }
    const DiscreteProjectionSpace& space = *triangles.getProjectionSpace();
    constexpr size_t kCandidateGrain = 256;
    constexpr size_t kBatch = 16;
    std::vector<std::vector<Wm4::Vector3<float>>> pieces(ox::parallelChunkCount(pairs.size(), kCandidateGrain));
    const bool piecesDone = ox::parallelFor(
        pairs.size(), kCandidateGrain,
        [&](const ox::ParallelChunk& chunk) {
            // A gathered triangle's exact box beside its position: the scans
            // read these short records instead of the full triangle records.
            struct Nearby {
                int32_t lo[2];
                int32_t hi[2];
                int32_t zLo;
                uint32_t position;
            };
            std::vector<uint32_t> stack;
            std::vector<Nearby> nearby;
            std::vector<RationalInterval> hidden, visible;
            std::vector<Wm4::Vector3<float>>& points = pieces[chunk.index];
            Candidate batch[kBatch];
            FloatEnds batchEnds[kBatch];
            int64_t batchLo[kBatch][2], batchHi[kBatch][3];
            for (size_t first = chunk.begin; first < chunk.end;) {
                // The segments of one triangle lie close together: one walk
                // of the hierarchy gathers the triangles near all of them,
                // in walk order, and each segment then scans that short list.
                size_t count = 0;
                int64_t unionLo[2] = {INT64_MAX, INT64_MAX}, unionHi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
                while (count < kBatch && first + count < chunk.end &&
                       (pairs[first + count] >> 32) == (pairs[first] >> 32)) {
                    const uint64_t pair = pairs[first + count];
                    Candidate& s = batch[count];
                    (void)pairSegment(records[positionOf[uint32_t(pair >> 32)]], records[positionOf[uint32_t(pair)]],
                                      true, false, s);
                    batchEnds[count] = floatEndsOf(s);
                    // One step wider: triangles touching the rounded ends count.
                    int64_t* lo = batchLo[count];
                    int64_t* hi = batchHi[count];
                    lo[0] = int64_t(std::min(s.e1.grid.x, s.e2.grid.x)) - 1;
                    lo[1] = int64_t(std::min(s.e1.grid.y, s.e2.grid.y)) - 1;
                    hi[0] = int64_t(std::max(s.e1.grid.x, s.e2.grid.x)) + 1;
                    hi[1] = int64_t(std::max(s.e1.grid.y, s.e2.grid.y)) + 1;
                    hi[2] = int64_t(std::max(s.e1.grid.z, s.e2.grid.z)) + 1;
                    for (int a = 0; a < 2; ++a)
                        unionLo[a] = std::min(unionLo[a], lo[a]);
                    for (int a = 0; a < 3; ++a)
                        unionHi[a] = std::max(unionHi[a], hi[a]);
                    ++count;
                }
                const int64_t queryLo[3] = {unionLo[0], unionLo[1], 0};
                const ox::oxBBox query = impl::gridBox(queryLo, unionHi);
                nearby.clear();
                walkLeaves(
                    bvh, stack,
                    [&query](const ox::oxBBox& box) {
                        return impl::separatedXY(box, query) || box.zMin() > query.zMax();
                    },
                    [&](uint32_t position) {
                        // The node boxes are rounded to floats: the exact box of each triangle prunes further.
                        const TriangleRecord& u = records[position];
                        if (u.hi[0] < unionLo[0] || u.lo[0] > unionHi[0] || u.hi[1] < unionLo[1] ||
                            u.lo[1] > unionHi[1] || u.lo[2] > unionHi[2])
                            return;
                        nearby.push_back({{u.lo[0], u.lo[1]}, {u.hi[0], u.hi[1]}, u.lo[2], position});
                    });
                for (size_t c = 0; c < count; ++c) {
                    const Candidate& s = batch[c];
                    const int64_t* lo = batchLo[c];
                    const int64_t* hi = batchHi[c];
                    hidden.clear();
                    for (const Nearby& near : nearby) {
                        if (near.hi[0] < lo[0] || near.lo[0] > hi[0] || near.hi[1] < lo[1] || near.lo[1] > hi[1] ||
                            near.zLo > hi[2])
                            continue;
                        // The two triangles that made the segment hide nothing of it: it lies in both planes.
                        const TriangleRecord& u = records[near.position];
                        if (filtered && surelyVisibleOf(batchEnds[c], u.v, u.normal))
                            continue;
                        RationalInterval interval;
                        if (hides(s, u.v, u.normal, interval))
                            hidden.push_back(interval);
                    }
                    IntervalTools::FuseOverlappingIntervals(hidden);
                    IntervalTools::BuildOppositeIntervals(hidden, visible, false);
                    for (const RationalInterval& piece : visible) {
                        const BakedVertex a =
                            RationalTools::ComputePointLerpApproximation(s.e1.grid, s.e2.grid, piece.start);
                        const BakedVertex b =
                            RationalTools::ComputePointLerpApproximation(s.e1.grid, s.e2.grid, piece.end);
                        if (a.x == b.x && a.y == b.y)
                            continue;
                        points.push_back(space.unbakeVertexWorld(a));
                        points.push_back(space.unbakeVertexWorld(b));
                    }
                }
                first += count;
            }
        },
        pollBy(step));
    if (!piecesDone)
        return nullptr;
    // Each chunk's points have their place in the buffers beforehand: copied on every core.
    std::vector<size_t> firstPoint(pieces.size() + 1, 0);
    for (size_t k = 0; k < pieces.size(); ++k)
        firstPoint[k + 1] = firstPoint[k] + pieces[k].size();
    const size_t pointCount = firstPoint.back();
    if (pointCount == 0)
        return nullptr;

    ox::oxVertexBuffer* vertices = impl::newPositionBuffer(int(pointCount));
    ox::oxIndexBuffer* indices = impl::newIndexBuffer(int(pointCount));
    int* entries = indices->getData();
    (void)ox::parallelFor(pieces.size(), 16, [&](const ox::ParallelChunk& chunk) {
        for (size_t part = chunk.begin; part < chunk.end; ++part) {
            size_t k = firstPoint[part];
            for (const Wm4::Vector3<float>& point : pieces[part]) {
                vertices->Position3(int(k)) = point;
                entries[k] = int(k);
                ++k;
            }
            std::vector<Wm4::Vector3<float>>().swap(pieces[part]);
        }
    });
    auto* set = new LineSegmentSet;
    set->setVertexBuffer(vertices);
    set->setIndexBuffer(indices);
    set->UpdateMS(true, false, -2);
    return set;
}

} // namespace ctr
