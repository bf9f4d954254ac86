/*
 * Walks a scene subtree with a world-space line and records the triangles it hits. Execute stores
 * the query in members that the recursive calls share, and searchSpatial descends through nodes
 * whose world bound is met until it reaches triangle geometries. There searchTriangles moves the
 * line into model space, gets candidates from a box tree cached in the geometry, and appends a
 * record per accepted hit. The three closest-hit getters then scan Records, so they describe the
 * latest Execute.
 */
#include "scenegraph/bounds/oxPicker.h"

#include "scenegraph/bounds/IntrRay3CullTriangle3f.h"
#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/bounds/detail/oxTriangleTree.h"
#include "scenegraph/bounds/detail/oxTriangleTree.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/nodes/oxNode.h"

#include <algorithm>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

// Its Intersected is null and its T is 0, so callers must check Intersected, not T, to detect a
// miss.
const oxPickRecord oxPicker::ms_kInvalid;

void oxPicker::Execute(oxSpatial* root, const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                       float tMin, float tMax, bool trimeshOnly)
{
    Origin = origin;
    Direction = direction;
    TMin = tMin;
    TMax = tMax;
    // References returned by the getters point into this vector and do not survive the next pick.
    Records.clear();
    if (trimeshOnly)
        ExecuteRecursiveTrimeshOnly(root);
    else
        ExecuteRecursive(root);
}

void oxPicker::ExecuteRecursive(oxSpatial* spatial)
{
    if (!spatial || spatial->isIgnored() ||
        (IgnoreCullAlways && spatial->getCullingMode() == oxSpatial::CULLING_HIDDEN))
        return;
    searchSpatial(spatial);
}

void oxPicker::ExecuteRecursiveTrimeshOnly(oxSpatial* spatial)
{
    // The ignore and culling checks are bypassed for this object only; children of a node go
    // through ExecuteRecursive, which applies them.
    if (spatial)
        searchSpatial(spatial);
}

void oxPicker::searchSpatial(oxSpatial* spatial)
{
    if (auto* node = oxStaticCast<oxNode>(spatial)) {
        if (node->getWorldBound().testIntersection(Origin, Direction, TMin, TMax))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (oxSpatial* child = node->getChild(i))
                    ExecuteRecursive(child);
        return;
    }
    // A leaf that is not an oxTriangles adds no records.
    if (auto* geometry = oxStaticCast<oxTriangles>(spatial))
        if (geometry->getWorldBound().testIntersection(Origin, Direction, TMin, TMax))
            searchTriangles(geometry);
}

void oxPicker::searchTriangles(oxTriangles* geometry)
{
    // Copies loaded for this pick go again when the geometry is done; the
    // triangle tree keeps no vertex data, so it outlives them.
    detail::oxCPUDataLease vertices(geometry->getVertexBuffer());
    detail::oxCPUDataLease indices(geometry->getIndexBuffer());
    int stride = 0;
    // Must follow the leases, which bring the data into CPU memory, and the pointer is used only
    // while they are alive.
    const char* positions = oxBoundingVolume::residentPositions(geometry->getVertexBuffer(), stride);
    const oxIndexBuffer* list = geometry->getIndexBuffer();
    if (!positions || !list || !list->isCPUResident())
        return;
    const int vertexCount = geometry->getVertexBuffer()->GetVertexQuantity();
    const oxGenericTransformation<float>& world = geometry->getWorldTransform();
    // Origin and direction go through the same inverse transform, so the parameter t found in
    // model space is compared directly with the world TMin and TMax and stored as T.
    const Wm4::Ray3<float> ray(world.ApplyInverse(Origin, true), world.InvertVector(Direction));
    auto read = [&](int v) {
        float p[3];
        // The copy makes no assumption about alignment, and widening before the multiplication
        // avoids int overflow: vertex 100000000 at stride 32 lies 3200000000 bytes in.
        std::memcpy(p, positions + ptrdiff_t(v) * stride, sizeof(p));
        return Wm4::Vector3<float>(p[0], p[1], p[2]);
    };
    auto test = [&](int i, int v0, int v1, int v2) {
        // The unsigned comparison rejects negative indices as well: -1 becomes 4294967295, which
        // is beyond any vertex count.
        if (unsigned(v0) >= unsigned(vertexCount) || unsigned(v1) >= unsigned(vertexCount) ||
            unsigned(v2) >= unsigned(vertexCount))
            return;
        float t = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        if (!IntrRay3CullTriangle3f::FindHit(ray.Origin, ray.Direction, read(v0), read(v1), read(v2), IgnoreBackfacing,
                                             t, b0, b1, b2))
            return;
        // Both ends are inclusive, so a hit exactly at TMin or TMax is kept.
        if (t < TMin || t > TMax)
            return;
        oxPickRecord record;
        record.Intersected = geometry;
        record.T = t;
        record.Triangle = i;
        record.Bary0 = b0;
        record.Bary1 = b1;
        record.Bary2 = b2;
        Records.push_back(record);
    };
    auto finite = [](const Wm4::Vector3<float>& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    if (!finite(ray.Origin) || !finite(ray.Direction)) {
        // No box can bound such a line; every triangle is tried.
        const int quantity = geometry->GetTriangleQuantity();
        for (int i = 0; i < quantity; ++i) {
            int v0 = 0, v1 = 0, v2 = 0;
            if (geometry->GetTriangle(i, v0, v1, v2))
                test(i, v0, v1, v2);
        }
        return;
    }
    const detail::oxTriangleTree::Key key = detail::oxTriangleTree::keyOf(*geometry, stride);
    // A reference to the geometry's own pointer, so a tree built here stays there for later picks.
    // A key that no longer matches forces a rebuild.
    std::unique_ptr<detail::oxTriangleTree>& tree = geometry->editPickTree();
    if (!tree || !(tree->key() == key))
        tree = detail::oxTriangleTree::build(*geometry, positions, stride);
    // Hits behind the origin are never found, whatever tMin says. The
    // candidates are gathered first: their vertices are then fetched
    // together, and tried in triangle order, the order of a plain scan on
    // which the queries' tie rule depends.
    mCandidates.clear();
    // (A NaN bound lets every t through the range test of a hit, so it must not
    // narrow the walk either.)
    const float low = TMin > 0.0f ? TMin : 0.0f;
    const float high = std::isnan(TMax) ? std::numeric_limits<float>::infinity() : TMax;
    tree->forEachCandidate(ray.Origin, ray.Direction, low, high, [this](const detail::oxTriangleTree::Entry& e) {
        // Copying the vertex indices along with the triangle number lets the candidates be tested
        // without going back to the index buffer.
        mCandidates.push_back({e.triangle, e.v[0], e.v[1], e.v[2]});
    });
    std::sort(mCandidates.begin(), mCandidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.triangle < b.triangle; });
    // Only the first vertex of each candidate is prefetched, and an index out of range is skipped
    // here as it is in test.
    for (const Candidate& c : mCandidates)
        if (unsigned(c.v0) < unsigned(vertexCount))
            __builtin_prefetch(positions + ptrdiff_t(c.v0) * stride);
    for (const Candidate& c : mCandidates)
        test(c.triangle, c.v0, c.v1, c.v2);
}

const oxPickRecord& oxPicker::GetClosestToZero() const
{
    if (Records.empty())
        return ms_kInvalid;
    size_t best = 0;
    // The strict comparison keeps the earlier record on a tie: T values -2, 1.5 and -1.5 select
    // 1.5.
    for (size_t i = 1; i < Records.size(); ++i)
        if (std::fabs(Records[i].T) < std::fabs(Records[best].T))
            best = i;
    return Records[best];
}

const oxPickRecord& oxPicker::GetClosestNonnegative() const
{
    const oxPickRecord* best = nullptr;
    // A T of 0 qualifies here and in GetClosestNonpositive.
    for (const oxPickRecord& record : Records)
        if (record.T >= 0.0f && (!best || record.T < best->T))
            best = &record;
    return best ? *best : ms_kInvalid;
}

const oxPickRecord& oxPicker::GetClosestNonpositive() const
{
    const oxPickRecord* best = nullptr;
    // Closest means the largest T here: of -5 and -2 the record with -2 wins.
    for (const oxPickRecord& record : Records)
        if (record.T <= 0.0f && (!best || record.T > best->T))
            best = &record;
    return best ? *best : ms_kInvalid;
}

} // namespace ox
