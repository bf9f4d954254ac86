/*
 * Hands merged vertex and index buffers and their hierarchy to the feature in one call, so that
 * they are replaced together.
 */
#include "measure/features/oxGeometryDataFeature.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

oxGeometryDataFeature::oxGeometryDataFeature(const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_GEOMETRY_DATA, W)
{}

oxGeometryDataFeature::~oxGeometryDataFeature() = default;

void oxGeometryDataFeature::setData(oxVertexBuffer* vertices, oxIndexBuffer* indices, oxGenericBVH& bvh)
{
    mVertices = vertices;
    mIndices = indices;
    // Swapped instead of copied, so bvh no longer holds the caller's hierarchy afterwards.
    mBVH.swapBVH(bvh);
}

} // namespace ox
