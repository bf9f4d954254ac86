/*
 * Finds where rays meet the mesh, and where a line passes within the offset of one triangle. A ray
 * descends the hierarchy recursively, leaves test their triangles one by one, and each accepted
 * hit lowers the shared tMax, so that later tests accept nothing farther. The padded test stands
 * apart from this descent: it gathers the line's crossings with slab faces, edge cylinders and
 * corner balls into one interval.
 */
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

float rayDot(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z();
}

void widen(float x, float& tMin, float& tMax)
{
    // The argument order matters: with x second, a NaN compares false and leaves both bounds as
    // they were.
    tMin = std::min(tMin, x);
    tMax = std::max(tMax, x);
}

} // namespace

bool oxSurfacicDistanceField::intersectRay(const Vec3& origin, const Vec3& direction, float& tMin, float& tMax,
                                           unsigned& triangle, bool cullFrontFaces) const
{
    // An empty hierarchy has no root to read; the range and triangle stay untouched.
    if (mBVH.getNoNodes() == 0)
        return false;
    return nodeIntersectRay(0, origin, direction, tMin, tMax, triangle, cullFrontFaces);
}

bool oxSurfacicDistanceField::intersectTriangle(unsigned t, const Vec3& origin, const Vec3& direction, float& hit,
                                                bool cullFrontFaces) const
{
    const Vec3 n = mRecords[t].normal();
    const float e = rayDot(n, direction);
    if (cullFrontFaces && e < 0.0f)
        return false;
    if (e == 0.0f)
        return false;
    // hit is a parameter in units of direction's length, which need not be 1. It is written even
    // when the gap test then rejects the triangle, so callers read it only after true.
    hit = rayDot(corner(t, 0) - origin, n) / e;
    const Vec3 q = origin + direction * hit;
    const Vec3 x = computeNearestTrianglePoint(t, q);
    const Vec3 gap = x - q;
    // A degenerate triangle has an infinite nearest point and fails here. With offset 2, gaps
    // below 0.02 pass; the comparison is strict, so an offset of 0 accepts nothing.
    return std::sqrt(rayDot(gap, gap)) < 0.01f * mOffset;
}

bool oxSurfacicDistanceField::nodeIntersectRay(unsigned index, const Vec3& origin, const Vec3& direction, float& tMin,
                                               float& tMax, unsigned& triangle, bool cullFrontFaces) const
{
    const oxGNode& node = mBVH.getNode(index);
    if (node.isLeaf()) {
        bool found = false;
        const unsigned first = node.getPrimStartIdx(), count = node.getNoPrimitives();
        for (unsigned k = 0; k < count; ++k) {
            const unsigned t = mBVH.getPrimitive(first + k);
            float h;
            // The triangle test must come first, since it may return false without setting h. At
            // equal parameters the later triangle wins.
            if (intersectTriangle(t, origin, direction, h, cullFrontFaces) && tMin <= h && h <= tMax) {
                tMax = h;
                triangle = t;
                found = true;
            }
        }
        return found;
    }
    const unsigned left = node.getLeftChildIdx(), right = node.getRightChildIdx();
    // The boxes are tested on copies, so the caller's range changes only through a triangle hit.
    float leftMin = tMin, leftMax = tMax, rightMin = tMin, rightMax = tMax;
    const bool hitLeft = mBVH.getNode(left).getBBox().intersectRay(origin, direction, leftMin, leftMax);
    const bool hitRight = mBVH.getNode(right).getBBox().intersectRay(origin, direction, rightMin, rightMax);
    // Entering the nearer box first tends to lower tMax early, which narrows the range for box
    // tests deeper in the second child.
    const bool rightFirst = hitLeft && hitRight && leftMin > rightMin;
    const unsigned first = rightFirst ? right : left, second = rightFirst ? left : right;
    const bool hitFirst = rightFirst ? hitRight : hitLeft, hitSecond = rightFirst ? hitLeft : hitRight;
    bool found = false;
    if (hitFirst)
        found = nodeIntersectRay(first, origin, direction, tMin, tMax, triangle, cullFrontFaces);
    // The call stands left of the ||, so the second child is searched even after a hit in the
    // first, as it may hold a nearer one.
    if (hitSecond)
        found = nodeIntersectRay(second, origin, direction, tMin, tMax, triangle, cullFrontFaces) || found;
    return found;
}

// The padded triangle is convex, so a line meets it in a single interval, and the smallest and
// largest crossings of its parts bound it. A line that misses every part leaves tMin and tMax
// unchanged.
void oxSurfacicDistanceField::intersectPaddedTriangle(unsigned t, const Vec3& origin, const Vec3& direction,
                                                      float& tMin, float& tMax) const
{
    const tUVMatrix& record = mRecords[t];
    const float* rec = record.m;
    const float r = mOffset;
    const Vec3 p[3] = {corner(t, 0), corner(t, 1), corner(t, 2)};
    const Vec3 n = record.normal();
    const Vec3 b = p[1] - p[0], c = p[0] - p[2];
    const float m = rayDot(n, origin) - rayDot(n, p[0]);
    const float g = rayDot(n, direction);
    // The two faces of the slab, where the plane hit falls inside the triangle.
    for (const float s : {r, -r}) {
        // For a line parallel to the plane g is 0 and h infinite or NaN; the weights then fail the
        // test below.
        const float h = (s - m) / g;
        const Vec3 q = origin + direction * h;
        const Vec3 d = q - p[0];
        // w weighs p[1] and v weighs p[2]. Both edges are perpendicular to n, so the shift of q
        // off the plane drops out of the dot products.
        const float w = rec[4] * rayDot(c, d) + rec[5] * rayDot(b, d);
        const float v = -rec[4] * rayDot(b, d) - rec[3] * rayDot(c, d);
        if (w > 0.0f && v > 0.0f && 1.0f - w - v > 0.0f)
            widen(h, tMin, tMax);
    }
    // The edge cylinders, within their length.
    for (int k = 0; k < 3; ++k) {
        const Vec3& from = p[k];
        const Vec3 edge = p[(k + 1) % 3] - from;
        const float length = std::sqrt(rayDot(edge, edge));
        const Vec3 u = edge * (1.0f / length);
        const Vec3 w = origin - from;
        const float h = rayDot(w, u), cu = rayDot(u, direction);
        // Coefficients of the squared distance to the edge's axis minus r * r, as a quadratic in
        // the line parameter; they hold only for a unit direction.
        const float qa = 1.0f - cu * cu, qb = 2.0f * (rayDot(w, direction) - h * cu);
        const float qk = rayDot(w, w) - h * h - r * r;
        const float disc = qb * qb - 4.0f * qa * qk;
        // Written negated so that NaN is skipped too, as from an edge of zero length.
        if (!(disc >= 0.0f))
            continue;
        // Adding the root with the sign of qb avoids cancellation. For qa = 1, qb = -10, qk = 9,
        // disc is 64 and q is 9, so the roots are 9 / 9 = 1 and 9 / 1 = 9.
        const float q = -0.5f * (qb + (qb > 0.0f ? 1.0f : -1.0f) * std::sqrt(disc));
        for (const float x : {qk / q, q / qa}) {
            const float axial = x * cu + h;
            if (axial > 0.0f && axial < length)
                widen(x, tMin, tMax);
        }
    }
    // The corner balls.
    for (const Vec3& corner : p) {
        const Vec3 to = corner - origin;
        // The parameter of closest approach: a corner 5 ahead on the line with r = 1 gives half =
        // 5, disc = 25 - 24 = 1 and the interval 4 to 6.
        const float half = rayDot(to, direction);
        const float disc = half * half - (rayDot(to, to) - r * r);
        if (disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        tMin = std::min(tMin, half - root);
        tMax = std::max(tMax, half + root);
    }
}

} // namespace ox
