/*
 * Finds the closest pair of points of two features and an error for their distance.
 * computeMinimumDistance orders the operands by kind, wraps them in primitive sets that all answer
 * the same node questions, and gives closestPairSearch a leaf test for that pair of kinds. Leaf
 * tests report through SearchState::offer, and the best squared distance kept there prunes the
 * rest of the search. Two operands that are lines or points need no search and make one offer.
 * Errors that depend on the point or triangle found are computed after the offers.
 */
#include "measure/distance/oxMinimumDistance.h"

#include "measure/distance/detail/oxArcChordHierarchy.h"
#include "measure/distance/detail/oxDistancePrimitives.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "addons/bvh/oxGNode.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4DistSegment3Segment3.h"
#include "platform/wm4/Wm4DistSegment3Triangle3.h"
#include "platform/wm4/Wm4DistTriangle3Triangle3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using namespace detail;

// The primitive sets: one hierarchy each, descended by node number.
struct PointSet {
    Vec3 p;
    static bool isLeaf(std::uint32_t) { return true; }
    oxBBox box(std::uint32_t) const { return oxBBox(p); }
    static void children(std::uint32_t, std::uint32_t*) {}
};

struct LineSet {
    Vec3 s0, s1;
    static bool isLeaf(std::uint32_t) { return true; }
    oxBBox box(std::uint32_t) const { return oxBBox::RobustMake(s0, s1); }
    static void children(std::uint32_t, std::uint32_t*) {}
};

struct ArcSet {
    oxArcChordHierarchy tree;
    static bool isLeaf(std::uint32_t node) { return oxArcChordHierarchy::isLeaf(node); }
    oxBBox box(std::uint32_t node) const { return tree.getNodeBox(node); }
    // No child numbers are stored: the root is node 0 with children 1 and 2, and node 3 has 7 and
    // 8. closestPairSearch also starts at node 0.
    static void children(std::uint32_t node, std::uint32_t* out)
    {
        out[0] = 2 * node + 1;
        out[1] = 2 * node + 2;
    }
};

// Borrows the feature's buffers, so the feature has to outlive the set. Making one dereferences
// both buffers, hence the null tests before it in computeMinimumDistance.
struct MeshSet {
    const oxGeometryDataFeature* geometry;
    const oxGenericBVH& bvh;
    const oxVertexBuffer& vertices;
    const int* indices;
    bool isLeaf(std::uint32_t node) const { return bvh.getNode(node).isLeaf(); }
    oxBBox box(std::uint32_t node) const { return bvh.getNode(node).getBBox(); }
    void children(std::uint32_t node, std::uint32_t* out) const
    {
        out[0] = bvh.getNode(node).getLeftChildIdx();
        out[1] = bvh.getNode(node).getRightChildIdx();
    }
    template <class Visit>
    void forTriangles(std::uint32_t node, Visit&& visit) const
    {
        // The leaf names a run of slots in the primitive list, and each slot holds a triangle
        // number t. Triangle 4 takes its corners from indices 12, 13 and 14.
        const oxGNode& leaf = bvh.getNode(node);
        for (std::uint32_t k = 0; k < leaf.getNoPrimitives(); ++k) {
            const std::uint32_t t = bvh.getPrimitive(leaf.getPrimStartIdx() + k);
            const Wm4::Triangle3<float> triangle(vertices.Position3(indices[3 * t]),
                                                 vertices.Position3(indices[3 * t + 1]),
                                                 vertices.Position3(indices[3 * t + 2]));
            if (!visit(t, triangle))
                return;
        }
    }
};

// best is a squared distance, so bounds compared with it must be squared too. The primitive
// numbers stay at -1 until an offer is accepted, which is how the caller tells that nothing was
// found.
struct SearchState {
    float best = FLT_MAX;
    Vec3 first{0.0f, 0.0f, 0.0f};
    Vec3 second{0.0f, 0.0f, 0.0f};
    std::int32_t firstPrimitive = -1;
    std::int32_t secondPrimitive = -1;

    void offer(float squared, const Vec3& p, const Vec3& q, std::int32_t a, std::int32_t b)
    {
        // Equal distances keep the earlier pair.
        if (squared < best) {
            best = squared;
            first = p;
            second = q;
            firstPrimitive = a;
            secondPrimitive = b;
        }
    }
};

// Best-first over node pairs, keyed by boxPairKey: a pair is skipped once a
// pair closer than its boxes is known, and the search ends when the nearest
// queued pair cannot improve the best.
template <class First, class Second, class LeafTest>
void closestPairSearch(const First& first, const Second& second, SearchState& state, const bool* cancel,
                       LeafTest&& leafTest)
{
    // Ordered by key, then by the node numbers, so begin() has the lowest key and ties are taken
    // in a fixed order.
    std::set<std::tuple<float, std::uint32_t, std::uint32_t>> queue;
    queue.emplace(-1.0f, 0u, 0u);
    // No squared distance lies below 0, so a touching pair ends the search. A cancel leaves a
    // partial result in state, which the caller has to discard.
    while (state.best != 0.0f && !queue.empty() && !cancelRequested(cancel)) {
        // The bindings refer to a copy of the tuple, so they outlive the erase below.
        const auto [key, a, b] = *queue.begin();
        // Overlapping boxes have negative keys and come up before boxes with a gap: ratios of 0.8
        // and 0.1 give -0.8 and -0.1, a gap of 2 gives 4. With best at 3, the key 4 ends the
        // search, as all later keys are at least as large.
        if (!(key < state.best))
            break;
        queue.erase(queue.begin());
        const bool leafA = first.isLeaf(a), leafB = second.isLeaf(b);
        if (leafA && leafB) {
            leafTest(a, b, state);
            continue;
        }
        // A leaf cannot be split, so the other node is. Of two inner nodes the one with the larger
        // extent is split, and the second when they are equal.
        bool descendFirst = !leafA;
        if (!leafA && !leafB) {
            oxBBox::tAxis axis;
            descendFirst = first.box(a).getMaxExtent(axis) > second.box(b).getMaxExtent(axis);
        }
        std::uint32_t children[2];
        if (descendFirst) {
            first.children(a, children);
            const oxBBox other = second.box(b);
            for (std::uint32_t child : children) {
                const float childKey = boxPairKey(first.box(child), other);
                // A NaN key fails this test too and so stays out of the set, whose ordering it
                // would break. Popped keys are tested again, since best may have dropped
                // meanwhile.
                if (childKey < state.best)
                    queue.emplace(childKey, child, b);
            }
        } else {
            second.children(b, children);
            const oxBBox other = first.box(a);
            for (std::uint32_t child : children) {
                const float childKey = boxPairKey(other, second.box(child));
                if (childKey < state.best)
                    queue.emplace(childKey, a, child);
            }
        }
    }
}

// The point-to-triangle test of the mesh searches: the projection when it
// falls inside all three edges, else the nearest of the edges the point lies
// outside of (the first such edge alone misses the nearest point beside an
// obtuse corner). A degenerate triangle never wins.
float pointTriangle(const Vec3& q, const Wm4::Triangle3<float>& t, Vec3& closest)
{
    const Vec3* P = t.V;
    Vec3 n = (P[1] - P[0]).Cross(P[2] - P[0]);
    n.Normalize();
    // NaN fails the caller's comparison with its nearest distance, so a degenerate triangle drops
    // out without a separate flag. closest is not written in this case.
    if (!(n.SquaredLength() > 0.0f))
        return std::numeric_limits<float>::quiet_NaN();
    float best = std::numeric_limits<float>::infinity();
    // The cross product points against n when q lies outside the edge. For corners (0,0,0),
    // (1,0,0), (0,1,0) and q = (0.25,-1,3) the three edges give -1, 1.75 and 0.25, so only the
    // first is measured: 1 + 9 = 10, at (0.25,0,0).
    for (int e = 0; e < 3; ++e) {
        const Vec3& a = P[e];
        const Vec3& b = P[(e + 1) % 3];
        if ((b - a).Cross(q - a).Dot(n) < 0.0f) {
            Vec3 onEdge;
            const float squared = closestPointOnSegment(q, a, b, onEdge);
            if (squared < best)
                best = squared, closest = onEdge;
        }
    }
    if (best != std::numeric_limits<float>::infinity())
        return best;
    // q lies outside no edge, so its foot on the plane is in the triangle. With the same corners,
    // q = (0.25,0.25,3) gives (0.25,0.25,0) and 9.
    closest = q - n * (q - P[0]).Dot(n);
    return (q - closest).SquaredLength();
}

// A squared lower bound of the distance between two triangles: their gap
// along each one's normal and along the line through their centroids, as
// projecting shortens no distance.
float separationLowerBound(const Wm4::Triangle3<float>& a, const Wm4::Triangle3<float>& b)
{
    // The third axis is three times the vector between the centroids; the factor vanishes when the
    // axis is normalised. It can still find a gap between triangles in one plane, where both
    // normals show none.
    const Vec3 axes[3] = {(a.V[1] - a.V[0]).Cross(a.V[2] - a.V[0]), (b.V[1] - b.V[0]).Cross(b.V[2] - b.V[0]),
                          (b.V[0] + b.V[1] + b.V[2]) - (a.V[0] + a.V[1] + a.V[2])};
    float gap = 0.0f;
    // axis is a copy because safeNormalize changes it. Passing over an axis without direction only
    // weakens the bound, which still holds.
    for (Vec3 axis : axes) {
        if (safeNormalize(axis) == 0.0f)
            continue;
        const float a0 = axis.Dot(a.V[0]), a1 = axis.Dot(a.V[1]), a2 = axis.Dot(a.V[2]);
        const float b0 = axis.Dot(b.V[0]), b1 = axis.Dot(b.V[1]), b2 = axis.Dot(b.V[2]);
        // At most one order gives a positive gap. Intervals 0 to 1 and 3 to 5 give 3 - 1 = 2 and 0
        // - 5 = -5, hence a bound of 4. Overlaps give negative values, which the starting gap of 0
        // absorbs.
        const float separation = std::max(std::min({b0, b1, b2}) - std::max({a0, a1, a2}),
                                          std::min({a0, a1, a2}) - std::max({b0, b1, b2}));
        gap = std::max(gap, separation);
    }
    return gap * gap;
}

oxBBox triangleBox(const Wm4::Triangle3<float>& t)
{
    return oxBBox::RobustMake(t.V[0], t.V[1]).selfExpand(t.V[2]);
}

float segmentSegment(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, Vec3& a, Vec3& b)
{
    Wm4::DistSegment3Segment3<float> distance(centredSegment(p0, p1), centredSegment(q0, q1));
    // GetSquared also works out the two closest points, so it has to run before they are read.
    const float squared = distance.GetSquared();
    a = distance.GetClosestPoint0();
    b = distance.GetClosestPoint1();
    return squared;
}

// A segment against the triangles of a leaf: the nearest triangle of the leaf, then the best.
void segmentLeaf(const MeshSet& mesh, std::uint32_t node, const Vec3& s0, const Vec3& s1, std::int32_t segmentId,
                 SearchState& state)
{
    const Wm4::Segment3<float> segment = centredSegment(s0, s1);
    float nearest = FLT_MAX;
    Vec3 onMesh, onSegment;
    std::int32_t triangleId = -1;
    mesh.forTriangles(node, [&](std::uint32_t t, const Wm4::Triangle3<float>& triangle) {
        Wm4::DistSegment3Triangle3<float> distance(segment, triangle);
        const float squared = distance.GetSquared();
        if (squared < nearest) {
            nearest = squared;
            // The distance object takes the segment first, while SearchState wants the point of
            // the first operand, here the mesh, first. The offer below therefore exchanges the
            // two.
            onSegment = distance.GetClosestPoint0();
            onMesh = distance.GetClosestPoint1();
            triangleId = std::int32_t(t);
        }
        return true;
    });
    if (triangleId >= 0)
        state.offer(nearest, onMesh, onSegment, triangleId, segmentId);
}

struct Operand {
    const oxSingleFeature* feature;
    oxGenericTransformation<float> M;
};

Vec3 mapPoint(const Operand& o, const Vec3& p)
{
    return o.M.ApplyForward(p, true);
}

float arcError(const oxArcOfCircleData& arc)
{
    return oxArcChordHierarchy(Vec3(), Vec3(1, 0, 0), Vec3(0, 1, 0), arc.radius, arc.radiusError, arc.angle).error();
}

// The arc in the operand's space. The radius follows the length the
// transformation gives the arc's axis, so files in other units measure right.
ArcSet makeArc(const Operand& o, float& error)
{
    const auto& data = static_cast<const oxArcOfCircleFeature*>(o.feature)->getCircleData();
    Vec3 u = o.M.ApplyForward(data.axisU, false);
    Vec3 v = o.M.ApplyForward(data.axisV, false);
    // safeNormalize returns the length that u had. If axisU has unit length and the transformation
    // doubles lengths, scale is 2, and a radius of 5 with an error of 0.01 becomes 10 with 0.02.
    // The angle is no length and stays unscaled.
    const float scale = safeNormalize(u);
    safeNormalize(v);
    oxArcOfCircleData scaled = data;
    scaled.radius = data.radius * scale;
    scaled.radiusError = data.radiusError * scale;
    error = arcError(scaled);
    return ArcSet{oxArcChordHierarchy(mapPoint(o, data.center), u, v, scaled.radius, scaled.radiusError, data.angle)};
}

} // namespace

oxDistanceResult computeMinimumDistance(const oxSingleFeature* a, const oxSingleFeature* b,
                                        const oxGenericTransformation<float>& Ta,
                                        const oxGenericTransformation<float>& Tb, const bool* cancel, Vec3& firstPoint,
                                        Vec3& secondPoint, bool& swapped)
{
    const oxDistanceResult unsupported{std::numeric_limits<float>::infinity(), -1.0f};
    if (!a || !b)
        return unsupported;
    const int kindA = a->getFeatureType(), kindB = b->getFeatureType();
    if (kindA < 0 || kindA > FEATURE_GEOMETRY_DATA || kindB < 0 || kindB > FEATURE_GEOMETRY_DATA)
        return unsupported;
    // A mesh and a point reach the same branch in either order. second is never of a higher kind
    // than first, and the closing else of each branch below relies on that. Each operand keeps the
    // transformation given for its feature.
    swapped = kindA < kindB;
    Operand first{swapped ? b : a, {}}, second{swapped ? a : b, {}};
    first.M.Product(swapped ? Tb : Ta, first.feature->getWorldInverse());
    second.M.Product(swapped ? Ta : Tb, second.feature->getWorldInverse());
    const int kindFirst = first.feature->getFeatureType(), kindSecond = second.feature->getFeatureType();
    // This kind passes the range test but has no branch below, and would otherwise fall into an
    // else meant for another kind.
    if (kindFirst == FEATURE_GEOMETRY || kindSecond == FEATURE_GEOMETRY)
        return unsupported;

    SearchState state;
    float errorFirst = 0.0f, errorSecond = 0.0f;
    auto pointOf = [](const Operand& o) {
        return mapPoint(o, static_cast<const oxPointFeature*>(o.feature)->getPointData().position);
    };
    auto lineOf = [](const Operand& o) {
        const auto& data = static_cast<const oxLineFeature*>(o.feature)->getLineData();
        return LineSet{mapPoint(o, data.start), mapPoint(o, data.end)};
    };

    if (kindFirst == FEATURE_GEOMETRY_DATA) {
        const auto* geometry = static_cast<const oxGeometryDataFeature*>(first.feature);
        if (!geometry->getVertexBuffer() || !geometry->getIndexBuffer() || geometry->getBVH().getNoNodes() <= 0 ||
            geometry->getBVH().getNoPrimitives() <= 0)
            return unsupported; // no triangle: nothing to measure to
        const MeshSet mesh{geometry, geometry->getBVH(), *geometry->getVertexBuffer(),
                           geometry->getIndexBuffer()->getData()};
        if (kindSecond == FEATURE_POINT) {
            const PointSet point{pointOf(second)};
            closestPairSearch(mesh, point, state, cancel, [&](std::uint32_t node, std::uint32_t, SearchState& s) {
                float nearest = FLT_MAX;
                Vec3 onMesh;
                std::int32_t triangleId = -1;
                mesh.forTriangles(node, [&](std::uint32_t t, const Wm4::Triangle3<float>& triangle) {
                    Vec3 closest;
                    const float squared = pointTriangle(point.p, triangle, closest);
                    if (squared < nearest)
                        nearest = squared, onMesh = closest, triangleId = std::int32_t(t);
                    return true;
                });
                if (triangleId >= 0)
                    s.offer(nearest, onMesh, point.p, triangleId, 0);
            });
            errorSecond = oxSingleFeature::ComputePositionError(state.second);
        } else if (kindSecond == FEATURE_STRAIGHT_LINE) {
            const LineSet line = lineOf(second);
            closestPairSearch(mesh, line, state, cancel, [&](std::uint32_t node, std::uint32_t, SearchState& s) {
                segmentLeaf(mesh, node, line.s0, line.s1, 0, s);
            });
            errorSecond = oxSingleFeature::ComputePositionError(state.second);
        } else if (kindSecond == FEATURE_ARC_OF_CIRCLE) {
            const ArcSet arc = makeArc(second, errorSecond);
            closestPairSearch(mesh, arc, state, cancel, [&](std::uint32_t node, std::uint32_t leaf, SearchState& s) {
                Vec3 c0, c1;
                // The distance is measured to the leaf's chord, not to the curve. The leaf's node
                // number also serves as the primitive number.
                arc.tree.getChord(leaf, c0, c1);
                segmentLeaf(mesh, node, c0, c1, std::int32_t(leaf), s);
            });
        } else {
            const auto* other = static_cast<const oxGeometryDataFeature*>(second.feature);
            if (!other->getVertexBuffer() || !other->getIndexBuffer() || other->getBVH().getNoNodes() <= 0 ||
                other->getBVH().getNoPrimitives() <= 0)
                return unsupported;
            const MeshSet otherMesh{other, other->getBVH(), *other->getVertexBuffer(),
                                    other->getIndexBuffer()->getData()};
            // The second leaf's triangles with their boxes, gathered once per leaf pair:
            // the exact test is dear, and most triangle pairs of two leaves lie
            // farther apart than the best pair known.
            std::vector<std::tuple<std::uint32_t, Wm4::Triangle3<float>, oxBBox>> others;
            closestPairSearch(
                mesh, otherMesh, state, cancel, [&](std::uint32_t nodeA, std::uint32_t nodeB, SearchState& s) {
                    others.clear();
                    otherMesh.forTriangles(nodeB, [&](std::uint32_t tb, const Wm4::Triangle3<float>& t1) {
                        others.emplace_back(tb, t1, triangleBox(t1));
                        return true;
                    });
                    mesh.forTriangles(nodeA, [&](std::uint32_t ta, const Wm4::Triangle3<float>& t0) {
                        const oxBBox box0 = triangleBox(t0);
                        for (const auto& [tb, t1, box1] : others) {
                            // The box test comes first, then the tighter look along the axes. A
                            // lower bound that reaches best rules the pair out: with best at 4, a
                            // box gap of 1 passes, but a separation of 2 gives 4 and skips the
                            // exact test.
                            if (!(boxPairKey(box0, box1) < s.best) || !(separationLowerBound(t0, t1) < s.best))
                                continue;
                            Wm4::DistTriangle3Triangle3<float> distance(t0, t1);
                            const float squared = distance.GetSquared();
                            s.offer(squared, distance.GetClosestPoint0(), distance.GetClosestPoint1(), std::int32_t(ta),
                                    std::int32_t(tb));
                            // Nothing can beat triangles that touch: false ends this leaf, and
                            // best at 0 then ends the search.
                            if (s.best == 0.0f)
                                return false;
                        }
                        return true;
                    });
                });
            // Without an accepted pair the number is -1, which would turn into triangle 4294967295
            // in the cast.
            if (state.secondPrimitive >= 0)
                errorSecond = triangleTessellationError(*other, std::uint32_t(state.secondPrimitive));
        }
        if (state.firstPrimitive >= 0)
            errorFirst = triangleTessellationError(*geometry, std::uint32_t(state.firstPrimitive));
    } else if (kindFirst == FEATURE_ARC_OF_CIRCLE) {
        const ArcSet arc = makeArc(first, errorFirst);
        if (kindSecond == FEATURE_POINT) {
            const PointSet point{pointOf(second)};
            closestPairSearch(arc, point, state, cancel, [&](std::uint32_t leaf, std::uint32_t, SearchState& s) {
                Vec3 c0, c1, closest;
                arc.tree.getChord(leaf, c0, c1);
                // offer takes closest by reference, so it reads the value this call has filled in,
                // whatever order the arguments are evaluated in.
                s.offer(closestPointOnSegment(point.p, c0, c1, closest), closest, point.p, std::int32_t(leaf), 0);
            });
            errorSecond = oxSingleFeature::ComputePositionError(state.second);
        } else if (kindSecond == FEATURE_STRAIGHT_LINE) {
            const LineSet line = lineOf(second);
            closestPairSearch(arc, line, state, cancel, [&](std::uint32_t leaf, std::uint32_t, SearchState& s) {
                Vec3 c0, c1, p, q;
                arc.tree.getChord(leaf, c0, c1);
                s.offer(segmentSegment(c0, c1, line.s0, line.s1, p, q), p, q, std::int32_t(leaf), 0);
            });
            errorSecond = oxSingleFeature::ComputePositionError(state.second);
        } else {
            const ArcSet other = makeArc(second, errorSecond);
            closestPairSearch(arc, other, state, cancel, [&](std::uint32_t la, std::uint32_t lb, SearchState& s) {
                Vec3 c0, c1, d0, d1, p, q;
                arc.tree.getChord(la, c0, c1);
                other.tree.getChord(lb, d0, d1);
                s.offer(segmentSegment(c0, c1, d0, d1, p, q), p, q, std::int32_t(la), std::int32_t(lb));
            });
        }
    } else if (kindFirst == FEATURE_STRAIGHT_LINE) {
        const LineSet line = lineOf(first);
        if (kindSecond == FEATURE_POINT) {
            const Vec3 q = pointOf(second);
            Vec3 closest;
            // A single pair goes through offer too, so that the checks at the end serve it as
            // well. The zeros only mark that a pair was accepted.
            state.offer(closestPointOnSegment(q, line.s0, line.s1, closest), closest, q, 0, 0);
        } else {
            const LineSet other = lineOf(second);
            Vec3 p, q;
            state.offer(segmentSegment(line.s0, line.s1, other.s0, other.s1, p, q), p, q, 0, 0);
        }
        errorFirst = oxSingleFeature::ComputePositionError(state.first);
        errorSecond = oxSingleFeature::ComputePositionError(state.second);
    } else {
        const Vec3 p = pointOf(first), q = pointOf(second);
        state.offer((q - p).SquaredLength(), p, q, 0, 0);
        errorFirst = oxSingleFeature::ComputePositionError(state.first);
        errorSecond = oxSingleFeature::ComputePositionError(state.second);
    }

    // This comes before the test for an empty result, because a cancelled search may hold no pair,
    // or one that is not the closest. A finished result is dropped too if the flag is set by now.
    if (cancelRequested(cancel))
        return {0.0f, 0.0f};
    // No offer was accepted, for instance because a point met only degenerate triangles or the
    // squared distance was NaN. The caller's points stay as they were.
    if (state.firstPrimitive < 0)
        return unsupported;
    firstPoint = state.first;
    secondPoint = state.second;
    // best is squared while the errors are lengths: a best of 25 with errors of 0.01 and 0.02
    // gives a length of 5 and an error of 0.03.
    return {std::sqrt(state.best), errorFirst + errorSecond};
}

} // namespace ox
