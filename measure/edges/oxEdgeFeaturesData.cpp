/*
 * Extracts a mesh's crease edges, sorts them into line and arc features, and answers picks and
 * queries on them. computeEdgeFeatures bakes the transform into the vertices, then installChains
 * classifies the segments, replaces the index buffer so that a feature's segments lie side by
 * side, and has computeFeaturesBVH build the hierarchy. pickFeature walks that hierarchy and
 * returns a feature number with end point flags, which getFeature turns into a measurable object.
 * The index buffer, mOffsets and the two counts describe one ordering, so they must change
 * together. Queries use T times mWorldInverse to carry stored positions to the world.
 */
#include "measure/edges/oxEdgeFeaturesData.h"

#include "measure/distance/detail/oxDistancePrimitives.h"
#include "measure/edges/detail/oxEdgeChains.h"
#include "measure/features/detail/oxPickVolume.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxTransformationEquivalent.h"

#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "contouring/lines/LineSegmentSet.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec3d = Wm4::Vector3<double>;

// Leaves the set alone while something holds a reference to it, since that holder then decides its
// lifetime.
struct SetDeleter {
    void operator()(ctr::LineSegmentSet* set) const
    {
        if (set && set->GetReferences() == 0)
            delete set;
    }
};

// The builder's items: one box per feature.
struct FeatureBoxes {
    std::vector<oxBBox> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    oxBBox getBBox(unsigned i) const { return boxes[i]; }
};

// The box is outside the plane when even its corner farthest along the normal lies behind it.
bool boxOutside(const oxBBox& box, const detail::oxPickPlane& plane)
{
    Vec3 corner;
    for (int i = 0; i < 3; ++i)
        corner[i] = plane.n[i] >= 0.0f ? box.getMaxPoint()[i] : box.getMinPoint()[i];
    // The test only rejects: a box can pass all eight planes one by one and still miss the volume,
    // which costs a visit but loses no feature.
    return plane.distance(corner) < 0.0f;
}

// Depth of the box corner nearest to the camera, or of the farthest one when farthest is set,
// picked axis by axis from the sign of the normal. With n = (0, 0, 1), d = -5 and z from 6 to 9
// the results are 1 and 4.
float nearestDepth(const oxBBox& box, const detail::oxPickPlane& depthPlane, bool farthest)
{
    Vec3 corner;
    for (int i = 0; i < 3; ++i) {
        const bool high = (depthPlane.n[i] >= 0.0f) == farthest;
        corner[i] = high ? box.getMaxPoint()[i] : box.getMinPoint()[i];
    }
    return depthPlane.distance(corner);
}

// Parametric clipping of p0-p1 against the planes: whether a part is left,
// and the middle of that part.
bool clipSegment(const detail::oxPickVolume& volume, const Vec3& p0, const Vec3& p1, float& middle)
{
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 8; ++i) {
        const detail::oxPickPlane& plane = volume.plane(i);
        const float d0 = plane.distance(p0), d1 = plane.distance(p1);
        if (d0 < 0.0f && d1 < 0.0f)
            return false;
        // The signs differ here, so the divisor is not zero. Distances -1 and 3 give t0 = 0.25; if
        // no other plane cuts the segment, the middle is 0.625.
        if (d0 < 0.0f)
            t0 = std::max(t0, d0 / (d0 - d1));
        else if (d1 < 0.0f)
            t1 = std::min(t1, d0 / (d0 - d1));
        if (t0 > t1)
            return false;
    }
    middle = 0.5f * (t0 + t1);
    return true;
}

} // namespace

// Both are defined here, where ctr::LineSegmentSet is a complete type; the header only declares
// it.
oxEdgeFeaturesData::oxEdgeFeaturesData() = default;
oxEdgeFeaturesData::~oxEdgeFeaturesData() = default;

void oxEdgeFeaturesData::DecrementReferences() const
{
    // The object deletes itself, so it must live on the heap and must not be touched after the
    // last release.
    if (--mReferences == 0)
        delete this;
}

oxVertexBuffer* oxEdgeFeaturesData::getLineVertexBuffer() const
{
    return mPolylines->getVertexBuffer();
}

oxIndexBuffer* oxEdgeFeaturesData::getLineIndexBuffer() const
{
    return mPolylines->getIndexBuffer();
}

bool oxEdgeFeaturesData::computeEdgeFeatures(const oxTriMesh* mesh, bool* cancel, float creaseAngle)
{
    if (!mesh)
        return false;
    return computeEdgeFeatures(mesh->getVertexBuffer(), mesh->getIndexBuffer(), mesh->getWorldTransform(), cancel,
                               creaseAngle);
}

bool oxEdgeFeaturesData::computeEdgeFeatures(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                             const oxGenericTransformation<float>& T, bool* cancel, float creaseAngle)
{
    if (!vertices || !indices)
        return false;
    std::unique_ptr<ctr::LineSegmentSet, SetDeleter> creases(ctr::LineSegmentSet::GetCreaseEdgesFromMesh(
        const_cast<oxVertexBuffer*>(vertices), indices, T, cancel, creaseAngle, true));
    if (!creases)
        return false;
    oxPointer<ctr::LineSegmentSet> polylines(ctr::LineSegmentSet::BuildPolylines(creases.get()));
    creases.reset();
    // Fewer than two index entries cannot form a segment, so such a mesh counts as having no
    // edges.
    if (!polylines || !polylines->getIndexBuffer() || polylines->getIndexBuffer()->GetIndexQuantity() < 2 ||
        detail::cancelRequested(cancel))
        return false;

    const oxVertexBuffer& buffer = *polylines->getVertexBuffer();
    std::vector<Vec3> positions(size_t(std::max(0, buffer.GetVertexQuantity())));
    for (size_t v = 0; v < positions.size(); ++v)
        positions[v] = T.ApplyForward(buffer.Position3(int(v)), true);
    const std::uint32_t segments = polylines->getSegmentQuantity();
    const int* entries = polylines->getIndexBuffer()->getData();
    // The pairs are copied because installChains replaces the index buffer that entries points
    // into.
    std::vector<std::uint32_t> pairs(entries, entries + 2 * size_t(segments));
    std::vector<bool> straight(segments, false);
    if (const std::uint32_t* flags = polylines->getStraightLineFlags()) {
        // One bit per segment, lowest bit first: segment 37 is bit 5 of word 1.
        for (std::uint32_t s = 0; s < segments; ++s)
            straight[s] = (flags[s / 32] >> (s % 32)) & 1u;
    }
    // The features lie in the space the positions were carried to.
    for (size_t v = 0; v < positions.size(); ++v)
        polylines->getVertexBuffer()->Position3(int(v)) = positions[v];
    // T is already in the vertices, so the set's own transforms become identity and cannot apply
    // it again.
    polylines->editLocalTransform(true) = oxGenericTransformation<float>();
    polylines->editWorldTransform(true) = oxGenericTransformation<float>();
    // Set before installChains, which would otherwise see no polylines and build a vertex buffer
    // of its own; taken back on failure so that hasPolylines stays honest.
    mPolylines = polylines;
    if (!installChains(positions, pairs, straight, cancel)) {
        mPolylines = nullptr;
        return false;
    }
    return true;
}

bool oxEdgeFeaturesData::installChains(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& segments,
                                       const std::vector<bool>& straight, bool* cancel)
{
    detail::oxEdgeChains chains;
    if (!detail::classifyEdgeChains(positions, segments, straight, cancel, chains))
        return false;
    if (!mPolylines) {
        // Chains given directly: a polyline set of their own.
        mPolylines = new ctr::LineSegmentSet;
        oxAttributes layout;
        layout.SetPositionChannels(3);
        auto* vertices = new oxVertexBuffer(layout, int(positions.size()));
        vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
        for (size_t v = 0; v < positions.size(); ++v)
            vertices->Position3(int(v)) = positions[v];
        mPolylines->setVertexBuffer(vertices);
    }
    // The indices are written in chain order. Feature f owns segments mOffsets[f] up to but not
    // including mOffsets[f + 1], and segment s owns entries 2s and 2s + 1. With offsets 0, 1, 5,
    // feature 1 has segments 1 to 4, which are entries 2 to 9.
    auto* indices = new oxIndexBuffer(int(chains.indices.size()), oxIndexBuffer::IBT_32);
    indices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    std::copy(chains.indices.begin(), chains.indices.end(), indices->getData());
    mPolylines->setIndexBuffer(indices);
    mLines = chains.lines;
    mArcs = chains.arcs;
    mOffsets = std::make_unique<std::uint32_t[]>(chains.offsets.size());
    std::copy(chains.offsets.begin(), chains.offsets.end(), mOffsets.get());
    mBVH.clearBVH();
    // Must come last: it reads the new index buffer, the counts and the offsets.
    computeFeaturesBVH(cancel);
    return true;
}

bool oxEdgeFeaturesData::computeFeaturesBVH(bool* cancel)
{
    mBVH.clearBVH();
    const std::uint32_t features = getNbFeatures();
    if (features == 0 || !mPolylines) {
        oxGNode leaf;
        leaf.setLeaf(0, 0);
        // A single empty leaf; the counts stay 0, so nothing walks it.
        mBVH.editNodes().assign(1, leaf);
        return true;
    }
    const oxVertexBuffer& vertices = *mPolylines->getVertexBuffer();
    const int* entries = mPolylines->getIndexBuffer()->getData();
    FeatureBoxes items;
    items.boxes.resize(features);
    for (std::uint32_t f = 0; f < features; ++f) {
        // Starts from the chain's first point and adds the end of each segment, which covers the
        // chain because a segment starts where the one before it ends.
        oxBBox box(vertices.Position3(entries[2 * mOffsets[f]]));
        for (std::uint32_t s = mOffsets[f]; s < mOffsets[f + 1]; ++s)
            box.selfUnion(oxBBox(vertices.Position3(entries[2 * s + 1])));
        items.boxes[f] = box;
    }
    if (detail::cancelRequested(cancel))
        return false;
    oxLinearGenericBVHBuilder builder(items);
    // One feature per leaf, so that the pick can reject features singly by their boxes.
    builder.setMaxPrimitivesPerLeaf(1);
    return builder.build(mBVH, cancel, 10);
}

// Best-first search: nodes wait in a queue ordered by the smallest depth their box can have, and
// the nearest is opened first. Features are tested against the eight planes in their own space, so
// no vertex is transformed.
std::uint32_t oxEdgeFeaturesData::pickFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                                              const Wm4::Vector2<float>& screenPosition,
                                              const oxGenericTransformation<float>& T, float tolerance,
                                              float* depth) const
{
    if (!mPolylines || !camera || mBVH.getNoNodes() <= 0 || mBVH.getNoPrimitives() <= 0)
        return kNothing;
    oxGenericTransformation<float> M;
    // M takes stored positions to the world. Carrying the planes back through it without
    // renormalising keeps the depths in world terms, so they compare with the caller's *depth.
    M.Product(T, mWorldInverse);
    const detail::oxPickVolume volume =
        detail::oxPickVolume(*camera, viewportSize, screenPosition, tolerance).carried(M);
    const oxVertexBuffer& vertices = *mPolylines->getVertexBuffer();
    const int* entries = mPolylines->getIndexBuffer()->getData();
    float best = depth ? *depth : std::numeric_limits<float>::infinity();
    std::uint32_t result = kNothing;
    std::multimap<float, std::uint32_t> queue{{0.0f, 0u}};
    // Once the nearest waiting box is no nearer than the best hit, nothing left can improve it. If
    // best falls to 3.5 and the next box starts at 5, the search ends. The root enters at depth 0,
    // so a *depth of 0 or less finds nothing.
    while (!queue.empty() && best > queue.begin()->first) {
        const std::uint32_t node = queue.begin()->second;
        queue.erase(queue.begin());
        const oxGNode& record = mBVH.getNode(node);
        if (!record.isLeaf()) {
            for (std::uint32_t child : {record.getLeftChildIdx(), record.getRightChildIdx()}) {
                const oxBBox& box = mBVH.getNode(child).getBBox();
                bool outside = false;
                for (int i = 0; i < 8 && !outside; ++i)
                    outside = boxOutside(box, volume.plane(i));
                // Also drops boxes that lie wholly behind the camera. The negated comparison
                // rejects a NaN depth as well.
                if (outside || !(nearestDepth(box, volume.depthPlane(), true) > 0.0f))
                    continue;
                queue.emplace(nearestDepth(box, volume.depthPlane(), false), child);
            }
            continue;
        }
        for (std::uint32_t k = 0; k < record.getNoPrimitives(); ++k) {
            const std::uint32_t feature = mBVH.getPrimitive(record.getPrimStartIdx() + k);
            const std::uint32_t first = mOffsets[feature], end = mOffsets[feature + 1];
            const Vec3 start = vertices.Position3(entries[2 * first]);
            const Vec3 last = vertices.Position3(entries[2 * (end - 1) + 1]);
            const bool startInside = volume.contains(start), endInside = volume.contains(last);
            // On a closed chain both ends are the same point, and the strict comparison below then
            // keeps the start flag.
            if (startInside && volume.depth(start) < best) {
                best = volume.depth(start);
                result = feature | kStartPoint;
            }
            if (endInside && volume.depth(last) < best) {
                best = volume.depth(last);
                result = feature | kEndPoint;
            }
            // With an end point in the volume the segments are not tried, so the end point wins
            // even where the edge itself passes nearer to the camera.
            if (startInside || endInside)
                continue;
            for (std::uint32_t s = first; s < end; ++s) {
                const Vec3 p0 = vertices.Position3(entries[2 * s]), p1 = vertices.Position3(entries[2 * s + 1]);
                float middle = 0.0f;
                if (!clipSegment(volume, p0, p1, middle))
                    continue;
                // The hit depth is taken at the middle of the clipped part, not at its nearest
                // point.
                const float d = volume.depth(p0 + (p1 - p0) * middle);
                if (d < best) {
                    best = d;
                    result = feature;
                }
            }
        }
    }
    // Without a hit this writes back the value that came in.
    if (depth)
        *depth = best;
    return result;
}

oxSingleFeature* oxEdgeFeaturesData::getFeature(unsigned index) const
{
    if (!mOffsets || !mPolylines)
        return nullptr;
    // Masking drops the end point flags. kNothing becomes 0x3FFFFFFF and normally fails the range
    // test that follows.
    const std::uint32_t feature = index & kFeatureMask;
    if (feature >= getNbFeatures())
        return nullptr;
    const oxVertexBuffer& vertices = *mPolylines->getVertexBuffer();
    const int* entries = mPolylines->getIndexBuffer()->getData();
    const std::uint32_t first = mOffsets[feature], end = mOffsets[feature + 1];
    const Vec3 p0 = vertices.Position3(entries[2 * first]);
    const Vec3 p1 = vertices.Position3(entries[2 * (end - 1) + 1]);
    // If both flags are set, the start point is returned. The point gets a zero normal, since an
    // edge end has no direction of its own here.
    if (index & (kStartPoint | kEndPoint)) {
        const Vec3 p = (index & kStartPoint) ? p0 : p1;
        return new oxPointFeature(p, Vec3(0.0f, 0.0f, 0.0f), mWorldInverse);
    }
    if (feature < mLines) {
        oxStraightLineData line;
        line.start = p0;
        line.end = p1;
        line.length = (p1 - p0).Length();
        line.positionError = oxSingleFeature::ComputePositionError(p0) + oxSingleFeature::ComputePositionError(p1);
        return new oxLineFeature(line, mWorldInverse);
    }
    // Only the segments are stored for an arc, so its circle is fitted anew on each call, in
    // double precision.
    detail::oxChainSums sums;
    for (std::uint32_t s = first; s < end; ++s)
        sums.add(vertices.Position3(entries[2 * s]), vertices.Position3(entries[2 * s + 1]));
    Vec3d centreD, normalD;
    if (!sums.fitCircle(p0, centreD, normalD))
        return nullptr;
    oxArcOfCircleData arc;
    arc.center = Vec3(float(centreD[0]), float(centreD[1]), float(centreD[2]));
    arc.normal = Vec3(float(normalD[0]), float(normalD[1]), float(normalD[2]));
    // U points at the chain's start, so the arc's angle is measured from there.
    arc.axisU = p0 - arc.center;
    detail::safeNormalize(arc.axisU);
    Vec3 v = arc.normal.Cross(arc.axisU);
    const float r0 = (p0 - arc.center).SquaredLength();
    float smallest = r0, largest = r0;
    // atan2 covers a single turn, so whole turns are counted where the chain crosses the negative
    // U axis: +1 when y goes from positive to negative, -1 the other way. A 270 degree arc ends at
    // -0.25 turns and crosses once, giving 0.75.
    int windings = 0;
    float previousX = (p0 - arc.center).Dot(arc.axisU), previousY = (p0 - arc.center).Dot(v);
    for (std::uint32_t s = first; s < end; ++s) {
        const Vec3 offset = vertices.Position3(entries[2 * s + 1]) - arc.center;
        const float x = arc.axisU.Dot(offset), y = v.Dot(offset);
        smallest = std::min(smallest, x * x + y * y);
        largest = std::max(largest, x * x + y * y);
        if ((y >= 0.0f) != (previousY >= 0.0f)) {
            // Where the segment crosses y = 0.
            const float crossing = previousX + (x - previousX) * (previousY / (previousY - y));
            if (crossing < 0.0f)
                windings += previousY >= 0.0f ? 1 : -1;
        }
        previousX = x;
        previousY = y;
    }
    float turns = std::atan2(previousY, previousX) / 6.2831853f + float(windings);
    // The chain runs the other way round the normal. Turning V makes the angle positive and lets U
    // to V follow the chain; the normal is kept.
    if (turns < 0.0f) {
        v = -v;
        turns = -turns;
    }
    arc.axisV = v;
    // The radius is midway between the smallest and largest distance, and its error is half their
    // spread: 9.8 and 10.2 give 10 and 0.2.
    arc.radius = (std::sqrt(smallest) + std::sqrt(largest)) * 0.5f;
    arc.radiusError = arc.radius - std::sqrt(smallest);
    const float t = std::min(1.0f, turns);
    arc.angle = 360.0f * t;
    // Half the angle of the arc or of its gap, whichever is smaller. A quarter and a three-quarter
    // arc both give pi / 4.
    const float phi = 3.14159265f * std::min(t, 1.0f - t);
    // Shifts the centre by the radius error along the bisector, both ways, and sees how far the
    // half angle moves. The final factor converts to degrees and doubles, because phi is half an
    // angle.
    const float a1 = std::atan2(std::sin(phi) * arc.radius, std::cos(phi) * arc.radius - arc.radiusError);
    const float a2 = std::atan2(std::sin(phi) * arc.radius, std::cos(phi) * arc.radius + arc.radiusError);
    arc.angleError = std::max(std::fabs(phi - a2), std::fabs(phi - a1)) * 114.59155f;
    return new oxArcOfCircleFeature(arc, mWorldInverse);
}

oxLine* oxEdgeFeaturesData::createFeaturesRepresentation(const oxGenericTransformation<float>& T) const
{
    if (!mPolylines)
        return nullptr;
    // The stored data only fits a T whose equivalent transformation has mWorldInverse as its
    // inverse; under another one the extracted shape would be wrong, so nothing is drawn.
    oxGenericTransformation<float> equivalent, inverse;
    oxTransformationEquivalent(T).getTransform(equivalent);
    equivalent.Inverse(inverse);
    if (!inverse.Equals(mWorldInverse))
        return nullptr;
    // The line set is given the same buffers that picking reads, so changing them through the line
    // would upset the features too.
    auto* line = new oxLine(mPolylines->getVertexBuffer(), mPolylines->getIndexBuffer(), false);
    line->UpdateMS(false, false, -2);
    oxGenericTransformation<float> M;
    M.Product(T, mWorldInverse);
    line->editLocalTransform(true) = M;
    return line;
}

std::uint64_t oxEdgeFeaturesData::getCPUSize() const
{
    std::uint64_t size = 8;
    if (mPolylines) {
        size = 520;
        if (mPolylines->getVertexBuffer())
            size += mPolylines->getVertexBuffer()->getCPUSize();
        if (mPolylines->getIndexBuffer())
            size += mPolylines->getIndexBuffer()->getCPUSize();
    }
    size += mBVH.getMemoryUsed();
    if (mOffsets)
        size += 4ull * getNbFeatures();
    return size;
}

} // namespace ox
