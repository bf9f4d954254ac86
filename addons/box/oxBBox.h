#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <limits>

namespace ox {

// Axis-aligned box of single-precision floats: the minimum corner, then the
// maximum corner, six consecutive floats. The hierarchy node records embed a
// box as their first six words, so the layout must not change.
//
// The empty box has +infinity minima and -infinity maxima: a union with it
// changes nothing and expanding it by a point gives the point box. Apart from
// RobustMake nothing reorders corners; a box with min > max on an axis is just
// empty.
//
// Operations come in two forms: one returns a new box, the one named self...
// changes this box and returns it.
class OX_COMMONADDONS_API oxBBox {
public:
    // The split axis code, kept in the top two bits of a word so that a node
    // record can store it beside a 30-bit index. 0xC0000000 is no axis (the
    // hierarchies mark leaves with it); operations taking an axis read every
    // value other than X and Y as Z.
    using tAxis = std::uint32_t;
    static constexpr tAxis eAxisX = 0u;
    static constexpr tAxis eAxisY = 0x40000000u;
    static constexpr tAxis eAxisZ = 0x80000000u;

    // The empty box.
    oxBBox()
        : mMin(kInf, kInf, kInf), mMax(-kInf, -kInf, -kInf)
    {}
    // The point box.
    explicit oxBBox(const Wm4::Vector3<float>& point)
        : mMin(point), mMax(point)
    {}
    oxBBox(const oxBBox&) = default;
    oxBBox(oxBBox&&) = default;
    oxBBox& operator=(const oxBBox&) = default;
    oxBBox& operator=(oxBBox&&) = default;

    // The corners as given, not reordered (min > max makes an empty box).
    static oxBBox Make(const Wm4::Vector3<float>& min, const Wm4::Vector3<float>& max) { return oxBBox(min, max); }
    static oxBBox Make(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    {
        return oxBBox(minX, minY, minZ, maxX, maxY, maxZ);
    }
    // The box spanned by two points in any order.
    static oxBBox RobustMake(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& q)
    {
        return oxBBox(lower(p[0], q[0]), lower(p[1], q[1]), lower(p[2], q[2]), upper(p[0], q[0]), upper(p[1], q[1]),
                      upper(p[2], q[2]));
    }
    static oxBBox RobustMake(float px, float py, float pz, float qx, float qy, float qz)
    {
        return RobustMake(Wm4::Vector3<float>(px, py, pz), Wm4::Vector3<float>(qx, qy, qz));
    }

    // Strict: a point box is not empty.
    bool isEmpty() const { return mMin[0] > mMax[0] || mMin[1] > mMax[1] || mMin[2] > mMax[2]; }
    // Strictly positive volume.
    bool hasExtent() const { return mMax[0] > mMin[0] && mMax[1] > mMin[1] && mMax[2] > mMin[2]; }
    // Faces included.
    bool contains(const Wm4::Vector3<float>& p) const
    {
        return mMin[0] <= p[0] && p[0] <= mMax[0] && mMin[1] <= p[1] && p[1] <= mMax[1] && mMin[2] <= p[2] &&
               p[2] <= mMax[2];
    }
    bool strictlyContains(const Wm4::Vector3<float>& p) const
    {
        return mMin[0] < p[0] && p[0] < mMax[0] && mMin[1] < p[1] && p[1] < mMax[1] && mMin[2] < p[2] &&
               p[2] < mMax[2];
    }
    // Touching faces count.
    bool overlaps(const oxBBox& b) const
    {
        return b.mMax[0] >= mMin[0] && mMax[0] >= b.mMin[0] && b.mMax[1] >= mMin[1] && mMax[1] >= b.mMin[1] &&
               b.mMax[2] >= mMin[2] && mMax[2] >= b.mMin[2];
    }
    bool strictlyOverlaps(const oxBBox& b) const
    {
        return b.mMax[0] > mMin[0] && mMax[0] > b.mMin[0] && b.mMax[1] > mMin[1] && mMax[1] > b.mMin[1] &&
               b.mMax[2] > mMin[2] && mMax[2] > b.mMin[2];
    }
    // Whether the plane n.x + d = 0 meets the box; a corner on the plane counts.
    bool overlapsPlane(const Wm4::Vector3<float>& n, float d) const;
    // r2 is the squared radius: true when c lies in the box or its squared
    // distance to the box is strictly below r2.
    bool overlapsSphere(const Wm4::Vector3<float>& c, float r2) const;
    // Separating-axis test without tolerance; touching counts.
    bool overlapsTriangle(const Wm4::Vector3<float>& t0, const Wm4::Vector3<float>& t1,
                          const Wm4::Vector3<float>& t2) const;
    // Slab test: narrows [tmin, tmax] to the part of the ray inside the box and
    // returns whether it is still non-empty (false once a bound is NaN). The
    // narrowed bounds stay in the caller's variables whatever the result. A
    // ray lying in a face plane (zero direction component, origin on the
    // face) counts as inside on that axis.
    bool intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float& tmin,
                      float& tmax) const;

    // The nearest point of the box.
    Wm4::Vector3<float> projectOntoBBox(const Wm4::Vector3<float>& p) const
    {
        return Wm4::Vector3<float>(clampTo(p[0], 0), clampTo(p[1], 1), clampTo(p[2], 2));
    }
    // The same on x, y, z; w is copied.
    Wm4::Vector4<float> projectOntoBBox(const Wm4::Vector4<float>& p) const
    {
        return Wm4::Vector4<float>(clampTo(p[0], 0), clampTo(p[1], 1), clampTo(p[2], 2), p[3]);
    }
    Wm4::Vector3<float> getCenter() const
    {
        return Wm4::Vector3<float>(mMin[0] + (mMax[0] - mMin[0]) * 0.5f, mMin[1] + (mMax[1] - mMin[1]) * 0.5f,
                                   mMin[2] + (mMax[2] - mMin[2]) * 0.5f);
    }
    float extentX() const { return mMax[0] - mMin[0]; }
    float extentY() const { return mMax[1] - mMin[1]; }
    float extentZ() const { return mMax[2] - mMin[2]; }
    float getExtent(tAxis axis) const
    {
        const int i = AxisIndex(axis);
        return mMax[i] - mMin[i];
    }
    // Ties: Y over Z, Y or Z over X (a cube answers Y).
    float getMaxExtent(tAxis& axis) const;
    // Ties as getMaxExtent (a cube answers Y).
    float getMinExtent(tAxis& axis) const;
    // Half the surface area, the measure of the surface-area heuristic.
    float halfArea() const
    {
        const float dx = mMax[0] - mMin[0], dy = mMax[1] - mMin[1], dz = mMax[2] - mMin[2];
        return (dz + dy) * dx + dz * dy;
    }

    float xMin() const { return mMin[0]; }
    float yMin() const { return mMin[1]; }
    float zMin() const { return mMin[2]; }
    float xMax() const { return mMax[0]; }
    float yMax() const { return mMax[1]; }
    float zMax() const { return mMax[2]; }
    const Wm4::Vector3<float>& getMinPoint() const { return mMin; }
    Wm4::Vector3<float>& getMinPoint() { return mMin; }
    const Wm4::Vector3<float>& getMaxPoint() const { return mMax; }
    Wm4::Vector3<float>& getMaxPoint() { return mMax; }
    // The same box as an oriented box along the unit axes.
    Wm4::Box3<float> convert() const;

    oxBBox bboxUnion(const oxBBox& b) const { return oxBBox(*this).selfUnion(b); }
    oxBBox& selfUnion(const oxBBox& b)
    {
        for (int i = 0; i < 3; ++i) {
            mMin[i] = lower(mMin[i], b.mMin[i]);
            mMax[i] = upper(mMax[i], b.mMax[i]);
        }
        return *this;
    }
    // Disjoint boxes give an inverted (empty) box.
    oxBBox bboxIntersection(const oxBBox& b) const { return oxBBox(*this).selfIntersection(b); }
    oxBBox& selfIntersection(const oxBBox& b)
    {
        for (int i = 0; i < 3; ++i) {
            mMin[i] = upper(mMin[i], b.mMin[i]);
            mMax[i] = lower(mMax[i], b.mMax[i]);
        }
        return *this;
    }
    oxBBox expand(const Wm4::Vector3<float>& p) const { return oxBBox(*this).selfExpand(p); }
    oxBBox& selfExpand(const Wm4::Vector3<float>& p)
    {
        for (int i = 0; i < 3; ++i) {
            mMin[i] = lower(mMin[i], p[i]);
            mMax[i] = upper(mMax[i], p[i]);
        }
        return *this;
    }
    // Every face moved outward by r; a negative r shrinks without clamping.
    oxBBox grow(float r) const { return oxBBox(*this).selfGrow(r); }
    oxBBox& selfGrow(float r)
    {
        for (int i = 0; i < 3; ++i) {
            mMin[i] -= r;
            mMax[i] += r;
        }
        return *this;
    }
    // Cuts this box at x along the axis: this box keeps the lower part, the
    // returned box is the upper part. An x outside the box leaves one of them
    // inverted.
    oxBBox split(tAxis axis, float x)
    {
        oxBBox right = splitRight(axis, x);
        const int i = AxisIndex(axis);
        mMax[i] = lower(mMax[i], x);
        return right;
    }
    oxBBox splitLeft(tAxis axis, float x) const
    {
        oxBBox left(*this);
        const int i = AxisIndex(axis);
        left.mMax[i] = lower(mMax[i], x);
        return left;
    }
    oxBBox splitRight(tAxis axis, float x) const
    {
        oxBBox right(*this);
        const int i = AxisIndex(axis);
        right.mMin[i] = upper(mMin[i], x);
        return right;
    }

    // 0 for X, 1 for Y, 2 for any other code.
    static int AxisIndex(tAxis axis) { return axis == eAxisX ? 0 : axis == eAxisY ? 1 : 2; }

private:
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    oxBBox(const Wm4::Vector3<float>& min, const Wm4::Vector3<float>& max)
        : mMin(min), mMax(max)
    {}
    oxBBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
        : mMin(minX, minY, minZ), mMax(maxX, maxY, maxZ)
    {}

    static float lower(float a, float b) { return b < a ? b : a; }
    static float upper(float a, float b) { return a < b ? b : a; }
    float clampTo(float v, int i) const
    {
        if (v < mMin[i])
            v = mMin[i];
        if (v > mMax[i])
            v = mMax[i];
        return v;
    }

    Wm4::Vector3<float> mMin;
    Wm4::Vector3<float> mMax;
};

static_assert(sizeof(oxBBox) == 6 * sizeof(float), "node records embed a box as six floats");

} // namespace ox
