/*
 * Decides whether the surface within a box needs more than one local fit. Points whose spheres and
 * tangent planes reach the box are sorted into clusters by normal, and too many of them settles
 * the question at once. Otherwise each well-filled cluster is reduced to one mean plane, and
 * planes with clearly different normals are tested in pairs. One pair that cannot be a single
 * folded sheet is enough to answer yes.
 */
#include "meshlib/pointset/oxPointSetSurface.h"

#include "meshlib/pointset/detail/oxOrientedPoints.h"

#include "addons/box/oxBBox.h"

#include <cmath>
#include <limits>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// The mean tangent plane of one cluster: n.y + d = 0 around `position`.
struct MeanPlane {
    // A weighted mean of normals, so it is shorter than one where the normals of the cluster
    // differ.
    Vec3 normal;
    float offset;
    Vec3 position;
};

// Whether two mean planes inside the box can stand for one sheet folded
// along an edge that crosses the box.
bool compatiblePlanes(const MeanPlane& a, const MeanPlane& b, const oxBBox& box)
{
    // The value of each plane at the other's mean position. For the planes x = 1 and y = 1 with
    // outward normals and means (1, 0.5, 0) and (0.5, 1, 0), both are -0.5: the signs agree and
    // the edge is convex.
    const float sa = a.normal.Dot(b.position) + a.offset;
    const float sb = b.normal.Dot(a.position) + b.offset;
    // Each mean position on the other's far side: an inflection, not an edge.
    if (sa * sb < 0.0f)
        return false;

    // Convex edges are the intersection of the half-spaces (maximum),
    // concave ones their union (minimum).
    const bool convex = sa < 0.0f;
    const Vec3& lo = box.getMinPoint();
    const Vec3& hi = box.getMaxPoint();
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    // Samples the eight box corners, whose bits choose the high or low side per axis (5 is high x,
    // low y, high z), and then the centre.
    for (int corner = 0; corner < 9; ++corner) {
        const Vec3 p = corner == 8 ? box.getCenter()
                                   : Vec3((corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                                          (corner & 4) ? hi[2] : lo[2]);
        const float va = a.normal.Dot(p) + a.offset;
        const float vb = b.normal.Dot(p) + b.offset;
        const float v = convex ? std::fmax(va, vb) : std::fmin(va, vb);
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    // The same sign at all nine samples means the folded sheet was not seen to cross the box.
    if (high * low > 0.0f)
        return false;

    Vec3 direction = a.normal.Cross(b.normal);
    // Nearly parallel planes have no usable line of intersection. This also bounds the division
    // below, whose divisor has the length of this cross product as its magnitude.
    if (direction.Length() < 0.01f)
        return false;
    direction.Normalize();
    // Starts at the point of plane a nearest the origin and slides within a until b is met. For x
    // = 1 and y = 2, p0 is (1, 0, 0), across is (0, -1, 0), t is -2 and the line passes through
    // (1, 2, 0).
    const Vec3 p0 = (-a.offset / a.normal.SquaredLength()) * a.normal;
    const Vec3 across = a.normal.Cross(direction);
    const float t = -(b.normal.Dot(p0) + b.offset) / b.normal.Dot(across);
    const Vec3 onLine = p0 + t * across;
    // An infinite range in both directions tests the whole line, not a ray from onLine.
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    return box.intersectRay(onLine, direction, tmin, tmax);
}

} // namespace

bool oxPointSetSurface::hasHighVarianceInside(const oxBBox& box) const
{
    const detail::oxOrientedPoints points(mPointSet);
    if (points.empty())
        return false;

    // A copy, so gathering leaves the shared set untouched, while its indices still match those of
    // GetOppositeNormalClusters.
    NormalsClusterizer local = GetOrCreateNormalClusters(128);
    unsigned sampleCount = 0;
    detail::traversePointHierarchy(
        *points.bvh, [&](const oxBBox& node) { return node.overlaps(box); },
        [&](std::uint32_t i) {
            const Vec3 p = points.position(i);
            const Vec3 n = points.normal(i);
            const float h = points.radius(i);
            if (!box.overlapsSphere(p, h * h))
                return;
            const float d = -p.Dot(n);
            if (!box.overlapsPlane(n, d))
                return;
            // A point inside the box is its own projection and weighs 1. One whose distance to the
            // box is half its radius weighs 0.75^4, about 0.32.
            const float w = WeightFunction((p - box.projectOntoBBox(p)).Length() / h);
            local.pushSample(n, d, w, p);
            ++sampleCount;
        });

    if (sampleCount <= 1)
        return false;
    const float ratio = mPointSet->getDensityToRadiusRatio();
    // The limit grows with the square of the ratio: a ratio of 2 allows 120 samples, and the 121st
    // makes the box too complex.
    if (sampleCount > unsigned(ratio * ratio * 30.0f))
        return true;

    std::vector<unsigned> candidates;
    std::vector<MeanPlane> planes(local.getNoClusters());
    for (unsigned i = 0; i < local.getNoClusters(); ++i) {
        const NormalsClusterizer::Cluster& c = local.getCluster(i);
        // Points that only touch the box weigh nothing: no mean to take.
        if (c.count < 4 || !(c.weightSum > 0.0f))
            continue;
        const float s = 1.0f / c.weightSum;
        planes[i] = MeanPlane{c.normalSum * s, c.offsetSum * s, c.positionSum * s};
        if (box.overlapsPlane(planes[i].normal, planes[i].offset))
            candidates.push_back(i);
    }
    for (std::size_t ia = 0; ia < candidates.size(); ++ia) {
        const unsigned a = candidates[ia];
        const std::set<unsigned>& opposite = GetOppositeNormalClusters(a);
        for (std::size_t ib = ia + 1; ib < candidates.size(); ++ib) {
            const unsigned b = candidates[ib];
            // Clusters within 30 degrees of each other pass as one smooth sheet without a test.
            if (opposite.count(b) && !compatiblePlanes(planes[a], planes[b], box))
                return true;
        }
    }
    return false;
}

} // namespace ox
