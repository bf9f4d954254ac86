/*
 * Answers the dual octree's questions about a scalar field by asking a point-set surface. Single
 * and batched samples go through the same surface call, so batching does not change how a point is
 * evaluated. The box test works differently: it walks the point hierarchy and counts influence
 * spheres, without fitting a surface.
 */
#include "meshlib/dualoctree/oxPSSField.h"

#include "meshlib/pointset/detail/oxPointTraversal.h"
#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/oxPointSetSurface.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

float oxPSSField::samplePotentialAndGradient(const Wm4::Vector3<float>& point, Wm4::Vector3<float>& gradient) const
{
    return mSurface->computePotentialAndGradient(point, gradient);
}

void oxPSSField::multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count,
                                                 const oxBBox& /*box*/, float* values,
                                                 tSOAMultipleVector3f& gradients) const
{
    for (unsigned i = 0; i < count; ++i) {
        Wm4::Vector3<float> gradient;
        values[i] = mSurface->computePotentialAndGradient(points.get(i), gradient);
        gradients.set(i, gradient);
    }
}

bool oxPSSField::isosurfaceInsideBBox(const oxBBox& box) const
{
    const oxPointSetQuery* query = mSurface->getPointSet();
    const oxVertexBuffer* points = query ? query->getVertices() : nullptr;
    // Without vertices, a hierarchy or radii there is nothing to count, and the answer is false.
    if (!points || points->GetVertexQuantity() <= 0 || !query->getBVH() || !points->PSizeTuple(0))
        return false;
    unsigned count = 0;
    // After the fifth sphere the node test rejects every remaining node, so the walk ends early.
    // The leaf in hand is still finished, so count can pass five.
    detail::traversePointHierarchy(
        *query->getBVH(), [&](const oxBBox& node) { return count <= 4 && node.overlaps(box); },
        [&](std::uint32_t i) {
            const float size = points->PSize1(int(i));
            if (box.overlapsSphere(points->Position3(int(i)), size * size))
                ++count;
        });
    return count > 4;
}

void oxPSSField::multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                                                          unsigned, float*, float*, tSOAMultipleVector3f&) const
{}

} // namespace ox
