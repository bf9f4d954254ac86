/*
 * Computes boxes and chords of an arc from node numbers alone. The constructor finds where the arc
 * turns back along each coordinate axis and in which leaf that happens; getNodeBox then joins a
 * node's two end points with the turning points inside it. u and v must be perpendicular unit
 * vectors, as nothing normalizes them here.
 */
#include "measure/distance/detail/oxArcChordHierarchy.h"

#include <bit>
#include <cmath>

namespace ox::detail {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.295776f;

} // namespace

oxArcChordHierarchy::oxArcChordHierarchy(const Vec3& centre, const Vec3& u, const Vec3& v, float radius,
                                         float radiusError, float span)
    : mCentre(centre), mU(u), mV(v), mN(u.Cross(v)), mRadius(radius), mRadiusError(radiusError), mSpan(span)
{
    Vec3 directions[3];
    float angles[3];
    bool usable[3];
    for (int axis = 0; axis < 3; ++axis) {
        Vec3 world(0.0f, 0.0f, 0.0f);
        world[axis] = 1.0f;
        // The in-plane direction in which the circle reaches its largest coordinate on the axis.
        Vec3 e = world - mN * world.Dot(mN);
        // Zero when the axis is normal to the circle's plane: the coordinate is then constant and
        // has no extreme.
        usable[axis] = e.Normalize() > 0.0f;
        e *= radius;
        directions[axis] = e;
        // Angle from u towards v, from 0 to 360 degrees; a direction along v gives 90.
        angles[axis] = (3.14159265f - std::atan2(e.Dot(v), -e.Dot(u))) * kRadiansToDegrees;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!usable[axis])
                continue;
            float angle = angles[axis];
            if (pass == 1)
                angle = angle < 180.0f ? angle + 180.0f : angle - 180.0f;
            // The strict test keeps the leaf below 1024. For a span of 180, angle 90 falls in leaf
            // 512.
            if (!(angle < span))
                continue;
            mExtremes[mExtremeCount] = pass == 0 ? centre + directions[axis] : centre - directions[axis];
            mExtremeLeaves[mExtremeCount] = std::uint32_t(std::floor(angle / span * 1024.0f));
            ++mExtremeCount;
        }
    }
}

Vec3 oxArcChordHierarchy::pointAt(float radians) const
{
    return mCentre + (mU * std::cos(radians) + mV * std::sin(radians)) * mRadius;
}

oxBBox oxArcChordHierarchy::getNodeBox(std::uint32_t node) const
{
    // Node 4 gives level 2 and position 1, the second quarter of the arc; leaf 300 lies in it,
    // since 300 >> 8 is 1.
    const std::uint32_t level = std::uint32_t(std::bit_width(node + 1) - 1);
    const std::uint32_t position = node + 1 - (1u << level);
    const float step = mSpan * kDegreesToRadians / float(1u << level);
    oxBBox box = oxBBox::RobustMake(pointAt(float(position) * step), pointAt(float(position + 1) * step));
    for (std::uint32_t i = 0; i < mExtremeCount; ++i) {
        if ((mExtremeLeaves[i] >> (kDepth - level)) == position)
            box.selfUnion(oxBBox(mExtremes[i]));
    }
    return box;
}

void oxArcChordHierarchy::getChord(std::uint32_t leaf, Vec3& start, Vec3& end) const
{
    const float step = mSpan * kDegreesToRadians / 1024.0f;
    start = pointAt(float(leaf - kFirstLeaf) * step);
    end = pointAt(float(leaf - kFirstLeaf + 1) * step);
}

float oxArcChordHierarchy::error() const
{
    // For radius 100 and a full circle the chord term is about 0.0005.
    return mRadius * (1.0f - std::cos(mSpan * kDegreesToRadians / 1024.0f * 0.5f)) + mRadiusError;
}

} // namespace ox::detail
