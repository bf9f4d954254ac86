/*
 * Small geometric helpers for a distance search: guarded normalization, point to segment distance,
 * a key that ranks box pairs, and an estimate of how far a triangle strays from the surface it
 * approximates.
 */
#include "measure/distance/detail/oxDistancePrimitives.h"

#include "measure/features/oxGeometryDataFeature.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace ox::detail {

using Vec3 = Wm4::Vector3<float>;

float safeNormalize(Vec3& v)
{
    const float length = v.Length();
    const float reciprocal = 1.0f / length;
    // Fails for zero and for lengths so small that the reciprocal overflows; the caller then gets
    // a zero vector and length 0.
    if (std::isfinite(reciprocal)) {
        v *= reciprocal;
        return length;
    }
    v = Vec3(0.0f, 0.0f, 0.0f);
    return 0.0f;
}

float closestPointOnSegment(const Vec3& q, const Vec3& s0, const Vec3& s1, Vec3& closest)
{
    const Vec3 d = s1 - s0;
    const float squared = d.SquaredLength();
    if (squared == 0.0f) {
        closest = s0;
        return (q - s0).SquaredLength();
    }
    // Clamping keeps the point on the segment: for q = (3, 1, 0) and a segment from the origin to
    // (2, 0, 0), t is 1.5, cut to 1, and the squared distance returned is 2.
    const float t = std::clamp((q - s0).Dot(d) / squared, 0.0f, 1.0f);
    closest = s0 + d * t;
    return (q - closest).SquaredLength();
}

Wm4::Segment3<float> centredSegment(const Vec3& s0, const Vec3& s1)
{
    Vec3 direction = s1 - s0;
    const float length = safeNormalize(direction);
    // Wm4 segments are centre, unit direction and half length. Equal end points give a zero
    // direction and extent.
    return Wm4::Segment3<float>((s0 + s1) * 0.5f, direction, length * 0.5f);
}

float boxOverlapRatio(const oxBBox& a, const oxBBox& b)
{
    float overlap = 1.0f, volumeA = 1.0f, volumeB = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float extentA = a.getMaxPoint()[axis] - a.getMinPoint()[axis];
        const float extentB = b.getMaxPoint()[axis] - b.getMinPoint()[axis];
        // An axis on which either box is flat is left out, as it would make a volume zero. If all
        // are left out the ratio is 1.
        if (!(extentA > 0.0f && extentB > 0.0f))
            continue;
        const float lo = std::max(a.getMinPoint()[axis], b.getMinPoint()[axis]);
        const float hi = std::min(a.getMaxPoint()[axis], b.getMaxPoint()[axis]);
        overlap *= std::max(0.0f, hi - lo);
        volumeA *= extentA;
        volumeB *= extentB;
    }
    return overlap / std::max(volumeA, volumeB);
}

float boxPairKey(const oxBBox& a, const oxBBox& b)
{
    float gap = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float separation =
            std::max(a.getMinPoint()[axis] - b.getMaxPoint()[axis], b.getMinPoint()[axis] - a.getMaxPoint()[axis]);
        const float s = std::max(0.0f, separation);
        gap += s * s;
    }
    // Separated boxes give their squared gap, so gaps of 3 and 4 on two axes give 25. Touching or
    // overlapping ones give 0 down to -1, so deeper overlap sorts first.
    if (gap <= 0.0f)
        return -boxOverlapRatio(a, b);
    return gap;
}

float triangleTessellationError(const oxGeometryDataFeature& geometry, std::uint32_t triangle)
{
    const oxVertexBuffer& vertices = *geometry.getVertexBuffer();
    const int* indices = geometry.getIndexBuffer()->getData();
    const int corner[3] = {indices[3 * triangle], indices[3 * triangle + 1], indices[3 * triangle + 2]};
    const Vec3 P[3] = {vertices.Position3(corner[0]), vertices.Position3(corner[1]), vertices.Position3(corner[2])};
    Vec3 face = (P[1] - P[0]).Cross(P[2] - P[0]);
    safeNormalize(face);
    const bool normals = vertices.GetAttributes().GetNormalChannels() >= 3;
    float error = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Without vertex normals the face normal is used, which is perpendicular to the edges and
        // gives practically no error.
        const Vec3 N = normals ? vertices.Normal3(corner[i]) : face;
        const float along =
            std::max(std::fabs((P[(i + 1) % 3] - P[i]).Dot(N)), std::fabs((P[(i + 2) % 3] - P[i]).Dot(N)));
        error = std::max(error, along * std::fabs(N.Dot(face)));
    }
    return error;
}

} // namespace ox::detail
