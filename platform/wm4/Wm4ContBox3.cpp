/*
 * Fits boxes around point sets, tests points against a box and merges two boxes. Both fits take
 * the smallest and largest coordinate along each box axis, place the centre midway and use half
 * the span as the extent. They then go over the points a second time to absorb rounding. That pass
 * and the inside test share one projection helper, so they measure a point in the same way.
 */
#include "platform/wm4/Wm4ContBox3.h"

#include <initializer_list>

#include "platform/wm4/Wm4ApprGaussPointsFit3.h"
#include "platform/wm4/Wm4Quaternion.h"
#include "platform/wm4/Wm4StridedPoints.h"

namespace Wm4 {

namespace {

// |(point - centre) . axis| exactly as InBox computes it.
template <class Real>
Real Projection(const Vector3<Real>& point, const Box3<Real>& box, int axis)
{
    // The result compares directly with an extent only while the axis has unit length.
    const Vector3<Real> diff = point - box.Center;
    return Math<Real>::FAbs(diff.Dot(box.Axis[axis]));
}

// Rounding the centre and the extents can leave a source point a few units in
// the last place outside the box it was fitted to. Each extent grows to the
// largest projection measured the way InBox measures, so every source point
// tests inside without a margin of the caller's.
template <class Real>
void GrowToHold(Box3<Real>& box, int quantity, const Vector3<Real>* points, int stride)
{
    // Extents only grow and the centre stays put, so a point already held stays inside while later
    // ones are handled.
    for (int i = 0; i < quantity; ++i) {
        const Vector3<Real>& p = StridedPoint(points, stride, i);
        for (int j = 0; j < 3; ++j) {
            const Real projection = Projection(p, box, j);
            if (projection > box.Extent[j])
                box.Extent[j] = projection;
        }
    }
}

} // namespace

// Both bounds start at the first point, so min never exceeds max and one value can't pass both,
// which is why the else is enough. For x values 1, 5 and 3 the bounds are 1 and 5, giving centre 3
// and extent 2.
template <class Real>
Box3<Real> ContAlignedBox(int quantity, const Vector3<Real>* points, int stride)
{
    Box3<Real> box;
    if (quantity <= 0 || points == nullptr) {
        return box;
    }
    Vector3<Real> min = StridedPoint(points, stride, 0), max = min;
    for (int i = 1; i < quantity; ++i) {
        const Vector3<Real>& p = StridedPoint(points, stride, i);
        for (int j = 0; j < 3; ++j) {
            if (p[j] < min[j])
                min[j] = p[j];
            else if (p[j] > max[j])
                max[j] = p[j];
        }
    }
    box.Center = (min + max) * Real(0.5);
    Vector3<Real> half = (max - min) * Real(0.5);
    for (int j = 0; j < 3; ++j)
        box.Extent[j] = half[j];
    // Has to come last, because it measures from the final centre and compares with the final
    // extents.
    GrowToHold(box, quantity, points, stride);
    return box;
}

template <class Real>
Box3<Real> ContOrientedBox(int quantity, const Vector3<Real>* points, int stride)
{
    if (quantity <= 0 || points == nullptr) {
        return Box3<Real>();
    }
    // The fit supplies the axes, but its centre serves just as a temporary origin for the
    // measurements and is moved below.
    Box3<Real> box = GaussPointsFit3(quantity, points, stride);

    // Keep the fitted axes, measure the points along them.
    Vector3<Real> diff = StridedPoint(points, stride, 0) - box.Center;
    Vector3<Real> min(diff.Dot(box.Axis[0]), diff.Dot(box.Axis[1]), diff.Dot(box.Axis[2]));
    Vector3<Real> max = min;
    for (int i = 1; i < quantity; ++i) {
        diff = StridedPoint(points, stride, i) - box.Center;
        for (int j = 0; j < 3; ++j) {
            Real dot = diff.Dot(box.Axis[j]);
            if (dot < min[j])
                min[j] = dot;
            else if (dot > max[j])
                max[j] = dot;
        }
    }
    // The bounds are relative to the fitted centre, so they must be complete before it moves. With
    // bounds -1 and 3 on an axis, the centre shifts by 1 along it and the extent becomes 2.
    for (int j = 0; j < 3; ++j) {
        box.Center += box.Axis[j] * (Real(0.5) * (min[j] + max[j]));
        box.Extent[j] = Real(0.5) * (max[j] - min[j]);
    }
    GrowToHold(box, quantity, points, stride);
    return box;
}

// A point must pass on all three axes, and the first failure ends the test. The comparison is
// strict, so a projection equal to the widened extent is inside.
template <class Real>
bool InBox(const Vector3<Real>& point, const Box3<Real>& box, Real epsilon)
{
    for (int i = 0; i < 3; ++i) {
        if (Projection(point, box, i) > box.Extent[i] + epsilon) {
            return false;
        }
    }
    return true;
}

template <class Real>
Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1)
{
    Box3<Real> box;
    box.Center = (box0.Center + box1.Center) * Real(0.5);

    // Average the two orientations on the shorter arc.
    Quaternion<Real> q0, q1;
    q0.FromRotationMatrix(box0.Axis);
    q1.FromRotationMatrix(box1.Axis);
    // A quaternion and its negative describe the same rotation. Without the flip, two similar
    // orientations with opposite signs would nearly cancel in the sum.
    if (q0.Dot(q1) < Real(0)) {
        q1 = -q1;
    }
    Quaternion<Real> q = q0 + q1;
    // After the flip, two unit quaternions sum to a length of at least sqrt(2). The fallback to
    // the first box's orientation thus matters only for input that isn't unit length.
    if (q.Normalize() == Real(0)) {
        q = q0;
    }
    q.ToRotationMatrix(box.Axis);

    // Fit the extents to the corners of both boxes along the averaged axes.
    Vector3<Real> vertex[8];
    Vector3<Real> min = Vector3<Real>::ZERO, max = Vector3<Real>::ZERO;
    // Makes the very first corner set both bounds. Otherwise the initial zeros would count as
    // measured values. It isn't reset for the second box, so both boxes widen one common range.
    bool first = true;
    for (const Box3<Real>* source : {&box0, &box1}) {
        source->ComputeVertices(vertex);
        for (const Vector3<Real>& v : vertex) {
            Vector3<Real> diff = v - box.Center;
            for (int j = 0; j < 3; ++j) {
                Real dot = diff.Dot(box.Axis[j]);
                if (first || dot > max[j])
                    max[j] = dot;
                if (first || dot < min[j])
                    min[j] = dot;
            }
            first = false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        box.Center += box.Axis[j] * (Real(0.5) * (max[j] + min[j]));
        box.Extent[j] = Real(0.5) * (max[j] - min[j]);
    }
    return box;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here.
template Box3<float> ContAlignedBox(int, const Vector3<float>*, int);
template Box3<double> ContAlignedBox(int, const Vector3<double>*, int);
template Box3<float> ContOrientedBox(int, const Vector3<float>*, int);
template Box3<double> ContOrientedBox(int, const Vector3<double>*, int);
template bool InBox(const Vector3<float>&, const Box3<float>&, float);
template bool InBox(const Vector3<double>&, const Box3<double>&, double);
template Box3<float> MergeBoxes(const Box3<float>&, const Box3<float>&);
template Box3<double> MergeBoxes(const Box3<double>&, const Box3<double>&);

} // namespace Wm4
