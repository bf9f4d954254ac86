/*
 * Turns a reference-counted vertex buffer into a searchable point set and answers nearest-point
 * and sphere-count queries by walking its hierarchy. Construction only takes a reference;
 * computePointRadii does the work: normalise, sort and build, list neighbours, derive radii, then
 * fit node boxes to those radii. Queries prune on these boxes, so they depend on that order being
 * complete. Copies share the hierarchy and neighbour table, while each holds its own reference on
 * the buffer.
 */
#include "meshlib/pointset/oxPointSetQuery.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include "meshlib/pointset/detail/oxPointTraversal.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxAssert.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ox {

namespace {

// Stays squared so that callers can compare it with a squared radius without a root.
float squaredDistanceTo(const oxVertexBuffer& points, unsigned i, const Wm4::Vector3<float>& q)
{
    const Wm4::Vector3<float> p = points.Position3(int(i));
    const float dx = q[0] - p[0];
    const float dy = q[1] - p[1];
    const float dz = q[2] - p[2];
    float d = 0.0f;
    d += dx * dx;
    d += dy * dy;
    d += dz * dz;
    return d;
}

} // namespace

// Leaves mDirty false, so the given hierarchy and table are taken as matching the buffer's present
// order and are rebuilt only if the buffer lacks a point-size channel.
oxPointSetQuery::oxPointSetQuery(oxVertexBuffer* points, oxMiniBVH* bvh, KNN* knn)
    : mPoints(points), mBvh(bvh), mKnn(knn)
{
    // Refused points make an empty set: every query checks for none.
    if (mPoints && detail::refusesPointsInput(*mPoints, "Point-set query"))
        mPoints = nullptr;
    if (mPoints)
        mPoints->IncrementReferences();
}

// mDirty defers the build to the first computePointRadii; until then mBvh is null and both queries
// return 0.
oxPointSetQuery::oxPointSetQuery(oxVertexBuffer* points) : mPoints(points), mDirty(true)
{
    if (mPoints && detail::refusesPointsInput(*mPoints, "Point-set query"))
        mPoints = nullptr;
    if (mPoints)
        mPoints->IncrementReferences();
}

oxPointSetQuery::oxPointSetQuery(const oxPointSetQuery& other)
    : mPoints(other.mPoints),
      mBvh(other.mBvh),
      mKnn(other.mKnn),
      mCentre(other.mCentre),
      mScale(other.mScale),
      mDensityToRadiusRatio(other.mDensityToRadiusRatio),
      mDirty(other.mDirty),
      mOwnedBvh(other.mOwnedBvh),
      mOwnedKnn(other.mOwnedKnn)
{
    if (mPoints)
        mPoints->IncrementReferences();
}

// The buffer reference changes hands without touching its count. The source keeps its hierarchy
// pointers, but its null mPoints makes its queries return 0.
oxPointSetQuery::oxPointSetQuery(oxPointSetQuery&& other) noexcept
    : mPoints(std::exchange(other.mPoints, nullptr)),
      mBvh(other.mBvh),
      mKnn(other.mKnn),
      mCentre(other.mCentre),
      mScale(other.mScale),
      mDensityToRadiusRatio(other.mDensityToRadiusRatio),
      mDirty(other.mDirty),
      mOwnedBvh(other.mOwnedBvh),
      mOwnedKnn(other.mOwnedKnn)
{}

oxPointSetQuery& oxPointSetQuery::operator=(const oxPointSetQuery& other)
{
    if (this == &other)
        return *this;
    // With the same buffer on both sides the reference already held stays valid. Otherwise the new
    // buffer is retained before the old one is released.
    if (other.mPoints != mPoints) {
        if (other.mPoints)
            other.mPoints->IncrementReferences();
        release();
        mPoints = other.mPoints;
    }
    mBvh = other.mBvh;
    mKnn = other.mKnn;
    mCentre = other.mCentre;
    mScale = other.mScale;
    mDensityToRadiusRatio = other.mDensityToRadiusRatio;
    mDirty = other.mDirty;
    mOwnedBvh = other.mOwnedBvh;
    mOwnedKnn = other.mOwnedKnn;
    return *this;
}

oxPointSetQuery& oxPointSetQuery::operator=(oxPointSetQuery&& other) noexcept
{
    if (this == &other)
        return *this;
    // If both objects hold the same buffer, the reference held by other keeps it alive through
    // this release.
    release();
    mPoints = std::exchange(other.mPoints, nullptr);
    mBvh = other.mBvh;
    mKnn = other.mKnn;
    mCentre = other.mCentre;
    mScale = other.mScale;
    mDensityToRadiusRatio = other.mDensityToRadiusRatio;
    mDirty = other.mDirty;
    mOwnedBvh = other.mOwnedBvh;
    mOwnedKnn = other.mOwnedKnn;
    return *this;
}

oxPointSetQuery::~oxPointSetQuery()
{
    release();
}

// Clearing the pointer makes a second call harmless. The hierarchy and table are left as they are.
void oxPointSetQuery::release()
{
    if (mPoints)
        mPoints->DecrementReferences();
    mPoints = nullptr;
}

// An early return leaves mDirty as it was. On success the records have been reordered, so vertex
// indices obtained earlier no longer apply.
void oxPointSetQuery::computeAccelerationStructure()
{
    if (!mPoints)
        return;
    // A query given a buffer alone owns what it builds.
    if (!mBvh) {
        mOwnedBvh = std::make_shared<oxMiniBVH>();
        mBvh = mOwnedBvh.get();
    }
    if (!mKnn) {
        mOwnedKnn = std::make_shared<KNN>();
        mKnn = mOwnedKnn.get();
    }
    const int vertexSize = mPoints->GetVertexSizeByte();
    const std::uint32_t count = std::uint32_t(mPoints->GetVertexQuantity());
    OX_ASSERT(vertexSize % int(sizeof(float)) == 0);
    float* positions = count > 0 ? mPoints->PositionTuple(0) : nullptr;
    if (count > 0 && (positions == nullptr || vertexSize % int(sizeof(float)) != 0))
        return;
    const std::uint32_t stride = std::uint32_t(vertexSize) / sizeof(float);

    float centre[3];
    float scale = 1.0f;
    oxPointSetProcessing::CenterAndScale(positions, count, stride, centre, &scale);
    // Composed with any earlier normalisation, so that centre and scale
    // still lead back to the caller's coordinates.
    for (int a = 0; a < 3; ++a)
        mCentre[a] += mScale * centre[a];
    // Updated after the centre, which needs the earlier scale. With centre 10 and scale 4, a
    // further centre 0.5 and scale 0.5 give 10 + 4 * 0.5 = 12 and 4 * 0.5 = 2.
    mScale *= scale;
    mBvh->build(positions, count, stride, 21, 16);
    // Must follow build, because the lists refer to points by sorted index. Asking for 16 keeps at
    // most 14 neighbours per point.
    oxPointSetProcessing::ComputeKNN(positions, count, stride, *mBvh, 16, *mKnn, nullptr);
    mDirty = false;
}

void oxPointSetQuery::computePointRadii()
{
    if (!mPoints)
        return;
    if (mDirty)
        computeAccelerationStructure();
    const oxAttributes& layout = mPoints->GetAttributes();
    if (!layout.HasPSize()) {
        oxAttributes withRadii(layout);
        withRadii.SetPSizeChannels(1);
        const int count = mPoints->GetVertexQuantity();
        auto* replaced = new oxVertexBuffer(withRadii, count);
        const bool normals = layout.GetNormalChannels() >= 3;
        for (int i = 0; i < count; ++i) {
            replaced->Position3(i) = mPoints->Position3(i);
            if (normals)
                replaced->Normal3(i) = mPoints->Normal3(i);
            replaced->PSize1(i) = 0.0f;
        }
        // Retain the replacement before release drops the old buffer, which lives on if someone
        // else holds it.
        replaced->IncrementReferences();
        release();
        mPoints = replaced;
        // The hierarchy and lists were made for the old array, so they are rebuilt on the new one.
        // Normalising again is composed into mCentre and mScale.
        computeAccelerationStructure();
    }
    const int vertexSize = mPoints->GetVertexSizeByte();
    const std::uint32_t count = std::uint32_t(mPoints->GetVertexQuantity());
    if (count == 0 || !mBvh || !mKnn)
        return;
    const std::uint32_t stride = std::uint32_t(vertexSize) / sizeof(float);
    float* positions = mPoints->PositionTuple(0);
    float* radii = mPoints->PSizeTuple(0);
    // Radii lie inside the vertex records, so they share the positions' stride: a 28-byte vertex
    // gives 7 floats.
    oxPointSetProcessing::ComputePointsRadii(count, positions, stride, radii, stride, *mKnn, mDensityToRadiusRatio);
    // Comes last because each box is grown by the radii just written.
    mBvh->computeBBoxes(radii, stride);
}

unsigned oxPointSetQuery::getNearestVertex(const Vector3& point, unsigned excluded) const
{
    if (!mPoints || !mBvh)
        return 0;
    unsigned best = 0;
    float bestSquared = std::numeric_limits<float>::infinity();
    // The box test reads bestSquared by reference, so every closer point found tightens the
    // pruning of boxes tested later.
    detail::traversePointHierarchy(
        *mBvh, [&](const oxBBox& box) { return box.overlapsSphere(point, bestSquared); },
        [&](std::uint32_t i) {
            const float d = squaredDistanceTo(*mPoints, i, point);
            // The strict comparison keeps the first of equally distant points. Passing kNoVertex
            // as excluded rules out no real index.
            if (bestSquared > d && i != excluded) {
                best = i;
                // The exact squared distance: its square root squared may
                // round above it and let a farther point in.
                bestSquared = d;
            }
        });
    return best;
}

unsigned oxPointSetQuery::getNoPointsInSphere(const Vector3& centre, float radius) const
{
    if (!mPoints || !mBvh)
        return 0;
    const float squared = radius * radius;
    unsigned inside = 0;
    detail::traversePointHierarchy(
        *mBvh, [&](const oxBBox& box) { return box.overlapsSphere(centre, squared); },
        [&](std::uint32_t i) {
            // A point on the surface is not counted: with radius 2, a point at distance 2 compares
            // 4 > 4. A zero radius therefore counts nothing.
            if (squared > squaredDistanceTo(*mPoints, i, centre))
                ++inside;
        });
    return inside;
}

} // namespace ox
