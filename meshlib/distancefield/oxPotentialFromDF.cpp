#include "meshlib/distancefield/oxPotentialFromDF.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ox {

namespace {

constexpr float kPotInf = std::numeric_limits<float>::infinity();

float potDot(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z();
}

} // namespace

float oxSurfacicDistanceField::tPotentialFromDF::samplePotentialAndGradient(const Vec3& point, Vec3& gradient) const
{
    const oxGenericBVH& bvh = mField->getBVH();
    float best = kPotInf;
    if (bvh.getNoNodes() > 0) {
        unsigned stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const oxGNode& node = bvh.getNode(stack[--top]);
            const Vec3 gap = node.getBBox().projectOntoBBox(point) - point;
            if (potDot(gap, gap) > best)
                continue;
            if (node.isLeaf()) {
                const unsigned first = node.getPrimStartIdx(), count = node.getNoPrimitives();
                for (unsigned k = 0; k < count; ++k) {
                    const unsigned t = bvh.getPrimitive(first + k);
                    const Vec3 v = point - mField->computeNearestTrianglePoint(t, point);
                    const float s = potDot(v, v);
                    if (s < best) {
                        best = s;
                        gradient = v;
                    }
                }
                continue;
            }
            // The half of the node's box holding the point is searched first.
            const int axis = oxBBox::AxisIndex(node.getAxis());
            const oxBBox& box = node.getBBox();
            const float low = box.getMinPoint()[axis], high = box.getMaxPoint()[axis];
            const bool rightFirst = point[axis] - low > (high - low) * 0.5f;
            stack[top++] = rightFirst ? node.getLeftChildIdx() : node.getRightChildIdx();
            stack[top++] = rightFirst ? node.getRightChildIdx() : node.getLeftChildIdx();
        }
    }
    gradient = detail::unitOrZero(gradient);
    return std::sqrt(best) - mField->getSurfaceOffset();
}

void oxSurfacicDistanceField::tPotentialFromDF::multisamplePotentialAndGradient(const tSOAMultipleVector3f& points,
                                                                                unsigned count, const oxBBox& box,
                                                                                float* values,
                                                                                tSOAMultipleVector3f& gradients) const
{
    if (count == 0)
        return;
    // The padding lanes are evaluated too: give them values that compare.
    const unsigned padded = unsigned(tSOAMultipleVector3f::paddedCount(count));
    for (unsigned i = 0; i < padded; ++i) {
        values[i] = kPotInf;
        gradients.x[i] = gradients.y[i] = gradients.z[i] = 0.0f;
    }
    tSamplesDataSOA samples{points, gradients, values, mNearestTriangles};
    float bound = kPotInf;
    const oxGenericBVH& bvh = mField->getBVH();
    if (bvh.getNoNodes() > 0) {
        const Vec3 centre = box.getCenter();
        unsigned stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const oxGNode& node = bvh.getNode(stack[--top]);
            oxBBox grown = node.getBBox();
            grown.selfGrow(std::sqrt(bound));
            if (!grown.overlaps(box))
                continue;
            if (node.isLeaf()) {
                const unsigned first = node.getPrimStartIdx(), n = node.getNoPrimitives();
                for (unsigned k = 0; k < n; ++k) {
                    // A leaf's box is loose around most of its triangles: the
                    // same test per triangle skips those out of reach.
                    const unsigned t = bvh.getPrimitive(first + k);
                    oxBBox triangleBox(mField->corner(t, 0));
                    triangleBox.selfExpand(mField->corner(t, 1));
                    triangleBox.selfExpand(mField->corner(t, 2));
                    triangleBox.selfGrow(std::sqrt(bound));
                    if (triangleBox.overlaps(box))
                        mField->computeTriangleDistanceToSamples(t, samples, count, bound);
                }
                continue;
            }
            // This hierarchy keeps no split position: the child whose box
            // lies nearer the query box's centre goes first, so that the
            // bound shrinks early.
            const Vec3 toLeft = bvh.getNode(node.getLeftChildIdx()).getBBox().projectOntoBBox(centre) - centre;
            const Vec3 toRight = bvh.getNode(node.getRightChildIdx()).getBBox().projectOntoBBox(centre) - centre;
            const bool rightFirst = potDot(toRight, toRight) < potDot(toLeft, toLeft);
            stack[top++] = rightFirst ? node.getLeftChildIdx() : node.getRightChildIdx();
            stack[top++] = rightFirst ? node.getRightChildIdx() : node.getLeftChildIdx();
        }
    }
    const float offset = mField->getSurfaceOffset();
    for (unsigned i = 0; i < count; ++i) {
        values[i] = std::sqrt(values[i]) - offset;
        gradients.set(i, detail::unitOrZero(-gradients.get(i)));
    }
}

bool oxSurfacicDistanceField::tPotentialFromDF::isosurfaceInsideBBox(const oxBBox& box) const
{
    oxBBox grown = box;
    grown.selfGrow(mField->getSurfaceOffset());
    return mField->triangleNearBox(grown);
}

void oxSurfacicDistanceField::tPotentialFromDF::multiSamplePotentialAndGradientAlongLine(
    const Vec3& origin, const Vec3& direction, unsigned count, float* values, float* parameters,
    tSOAMultipleVector3f& gradients) const
{
    if (count == 0)
        return;
    std::vector<bool> skipped(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(parameters[i]);
        skipped[i] = !(values[i] > 0.0f);
        parameters[i] = std::bit_cast<float>(skipped[i] ? (bits | 1u) : (bits & ~1u));
        values[i] = kPotInf;
        gradients.set(i, Vec3(0.0f, 0.0f, 0.0f));
    }
    const oxGenericBVH& bvh = mField->getBVH();
    if (bvh.getNoNodes() == 0)
        return;
    const float offset = mField->getSurfaceOffset();
    const float first = parameters[0], last = parameters[count - 1];
    float lo = -kPotInf, hi = kPotInf;
    unsigned stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const oxGNode& node = bvh.getNode(stack[--top]);
        oxBBox grown = node.getBBox();
        grown.selfGrow(offset);
        float u0 = -kPotInf, u1 = kPotInf;
        if (!grown.intersectRay(origin, direction, u0, u1) || !(u1 > lo) || !(hi > u0))
            continue;
        if (!node.isLeaf()) {
            // Right child first: the stack takes the left one first.
            stack[top++] = node.getLeftChildIdx();
            stack[top++] = node.getRightChildIdx();
            continue;
        }
        const unsigned start = node.getPrimStartIdx(), n = node.getNoPrimitives();
        for (unsigned k = 0; k < n; ++k) {
            float w0 = kPotInf, w1 = -kPotInf;
            mField->intersectPaddedTriangle(bvh.getPrimitive(start + k), origin, direction, w0, w1);
            if (!(w1 > lo && hi > w0))
                continue;
            for (unsigned i = 0; i < count; ++i) {
                if (skipped[i])
                    continue;
                const float a = std::fabs(parameters[i] - w0), b = std::fabs(parameters[i] - w1);
                const float m = std::min(a, b);
                const float e = a > b ? w1 : w0;
                lo = std::max(lo, first - m);
                hi = std::min(hi, last + m);
                if (values[i] > m) {
                    values[i] = m;
                    gradients.set(i, parameters[i] > e ? direction : -direction);
                }
            }
        }
    }
}

} // namespace ox
