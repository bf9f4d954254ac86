/*
 * Keeps an axis-aligned rectangle as two corners and answers containment, overlap, clamping and
 * segment queries on it. Boxes usually start empty or as a point and grow through the self...
 * operations, which change the box in place and return it so that calls chain; the const forms
 * copy the box and run the self... form on the copy. No operation checks or repairs corner order,
 * so an inverted result stays inverted until a caller tests isEmpty. The segment test is defined
 * out of line and shares kInf, lower and upper with the inline code.
 */
#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "platform/wm4/Wm4Vector2.h"

#include <limits>

namespace ox {

// The two-dimensional twin of oxBBox: min x, min y, max x, max y. The same
// empty box (+infinity minima, -infinity maxima) and the same semantics for
// every operation the two share.
class OX_COMMONADDONS_API oxBBox2D {
public:
    oxBBox2D()
        : mMin(kInf, kInf), mMax(-kInf, -kInf)
    {}
    explicit oxBBox2D(const Wm4::Vector2<float>& point)
        : mMin(point), mMax(point)
    {}
    oxBBox2D(const oxBBox2D&) = default;
    oxBBox2D(oxBBox2D&&) = default;
    oxBBox2D& operator=(const oxBBox2D&) = default;
    oxBBox2D& operator=(oxBBox2D&&) = default;

    static oxBBox2D Make(const Wm4::Vector2<float>& min, const Wm4::Vector2<float>& max) { return oxBBox2D(min, max); }
    static oxBBox2D Make(float minX, float minY, float maxX, float maxY)
    {
        return oxBBox2D(Wm4::Vector2<float>(minX, minY), Wm4::Vector2<float>(maxX, maxY));
    }
    // Sorts each axis on its own, so the points may be any two opposite corners: (3, 1) and (0, 5)
    // give minima (0, 1) and maxima (3, 5).
    static oxBBox2D RobustMake(const Wm4::Vector2<float>& p, const Wm4::Vector2<float>& q)
    {
        return oxBBox2D(Wm4::Vector2<float>(lower(p[0], q[0]), lower(p[1], q[1])),
                        Wm4::Vector2<float>(upper(p[0], q[0]), upper(p[1], q[1])));
    }
    static oxBBox2D RobustMake(float px, float py, float qx, float qy)
    {
        return RobustMake(Wm4::Vector2<float>(px, py), Wm4::Vector2<float>(qx, qy));
    }

    bool isEmpty() const { return mMin[0] > mMax[0] || mMin[1] > mMax[1]; }
    // Not the negation of isEmpty: a point or an axis-aligned line has neither extent nor
    // emptiness.
    bool hasExtent() const { return mMax[0] > mMin[0] && mMax[1] > mMin[1]; }
    bool contains(const Wm4::Vector2<float>& p) const
    {
        return mMin[0] <= p[0] && p[0] <= mMax[0] && mMin[1] <= p[1] && p[1] <= mMax[1];
    }
    bool strictlyContains(const Wm4::Vector2<float>& p) const
    {
        return mMin[0] < p[0] && p[0] < mMax[0] && mMin[1] < p[1] && p[1] < mMax[1];
    }
    // The default empty box overlaps nothing, but a finite inverted box can pass: x from 3 to 1
    // against x from 0 to 4 satisfies both x comparisons.
    bool overlaps(const oxBBox2D& b) const
    {
        return b.mMax[0] >= mMin[0] && mMax[0] >= b.mMin[0] && b.mMax[1] >= mMin[1] && mMax[1] >= b.mMin[1];
    }
    bool strictlyOverlaps(const oxBBox2D& b) const
    {
        return b.mMax[0] > mMin[0] && mMax[0] > b.mMin[0] && b.mMax[1] > mMin[1] && mMax[1] > b.mMin[1];
    }
    // Whether the segment from p0 to p1 meets the box (touching counts).
    bool intersectSegment(const Wm4::Vector2<float>& p0, const Wm4::Vector2<float>& p1) const;

    Wm4::Vector2<float> projectOntoBBox(const Wm4::Vector2<float>& p) const
    {
        return Wm4::Vector2<float>(clampTo(p[0], 0), clampTo(p[1], 1));
    }
    // On the default empty box this adds infinity and -infinity, which gives NaN.
    Wm4::Vector2<float> getCenter() const
    {
        return Wm4::Vector2<float>(mMin[0] + (mMax[0] - mMin[0]) * 0.5f, mMin[1] + (mMax[1] - mMin[1]) * 0.5f);
    }
    float extentX() const { return mMax[0] - mMin[0]; }
    float extentY() const { return mMax[1] - mMin[1]; }
    // The product of two signed extents: a box inverted on both axes gets a positive area, and the
    // default empty box +infinity, so test isEmpty first.
    float area() const { return (mMax[1] - mMin[1]) * (mMax[0] - mMin[0]); }

    float xMin() const { return mMin[0]; }
    float yMin() const { return mMin[1]; }
    float xMax() const { return mMax[0]; }
    float yMax() const { return mMax[1]; }
    const Wm4::Vector2<float>& getMinPoint() const { return mMin; }
    Wm4::Vector2<float>& getMinPoint() { return mMin; }
    const Wm4::Vector2<float>& getMaxPoint() const { return mMax; }
    Wm4::Vector2<float>& getMaxPoint() { return mMax; }

    oxBBox2D bboxUnion(const oxBBox2D& b) const { return oxBBox2D(*this).selfUnion(b); }
    oxBBox2D& selfUnion(const oxBBox2D& b)
    {
        for (int i = 0; i < 2; ++i) {
            mMin[i] = lower(mMin[i], b.mMin[i]);
            mMax[i] = upper(mMax[i], b.mMax[i]);
        }
        return *this;
    }
    // Boxes that only touch give a zero-width box that is not empty; x ranges 0..1 and 2..3 give
    // minimum 2 and maximum 1, which isEmpty reports.
    oxBBox2D bboxIntersection(const oxBBox2D& b) const { return oxBBox2D(*this).selfIntersection(b); }
    oxBBox2D& selfIntersection(const oxBBox2D& b)
    {
        for (int i = 0; i < 2; ++i) {
            mMin[i] = upper(mMin[i], b.mMin[i]);
            mMax[i] = lower(mMax[i], b.mMax[i]);
        }
        return *this;
    }
    oxBBox2D expand(const Wm4::Vector2<float>& p) const { return oxBBox2D(*this).selfExpand(p); }
    oxBBox2D& selfExpand(const Wm4::Vector2<float>& p)
    {
        for (int i = 0; i < 2; ++i) {
            mMin[i] = lower(mMin[i], p[i]);
            mMax[i] = upper(mMax[i], p[i]);
        }
        return *this;
    }
    oxBBox2D grow(float r) const { return oxBBox2D(*this).selfGrow(r); }
    // A negative r can invert the box: 0..1 with r = -1 becomes 1..0.
    oxBBox2D& selfGrow(float r)
    {
        for (int i = 0; i < 2; ++i) {
            mMin[i] -= r;
            mMax[i] += r;
        }
        return *this;
    }

private:
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    oxBBox2D(const Wm4::Vector2<float>& min, const Wm4::Vector2<float>& max)
        : mMin(min), mMax(max)
    {}

    // A NaN in b fails the comparison and a is kept, so expanding by a NaN coordinate leaves that
    // bound unchanged; a NaN already in a stays.
    static float lower(float a, float b) { return b < a ? b : a; }
    static float upper(float a, float b) { return a < b ? b : a; }
    // The maximum is tested last, so it wins on an inverted axis.
    float clampTo(float v, int i) const
    {
        if (v < mMin[i])
            v = mMin[i];
        if (v > mMax[i])
            v = mMax[i];
        return v;
    }

    Wm4::Vector2<float> mMin;
    Wm4::Vector2<float> mMax;
};

static_assert(sizeof(oxBBox2D) == 4 * sizeof(float), "node records embed a box as four floats");

} // namespace ox
