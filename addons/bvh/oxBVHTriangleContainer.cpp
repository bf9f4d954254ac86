/*
 * Computes triangle boxes on demand from borrowed buffers, so both must be non-null and outlive
 * the container.
 */
#include "addons/bvh/oxBVHTriangleContainer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

namespace ox {

oxBVHTriangleContainer::oxBVHTriangleContainer(const oxVertexBuffer* vertices, const oxIndexBuffer* indices)
    : mVertices(vertices), mIndices(indices)
{}

oxBVHTriangleContainer::oxBVHTriangleContainer(const oxTriMesh& mesh)
    : mVertices(mesh.getVertexBuffer()), mIndices(mesh.getIndexBuffer())
{}

unsigned oxBVHTriangleContainer::getQuantity() const
{
    return unsigned(mIndices->GetIndexQuantity() / 3);
}

oxBBox oxBVHTriangleContainer::getBBox(unsigned i) const
{
    // Triangle 2 reads indices 6, 7 and 8; widening i first keeps the product from wrapping at 32
    // bits where size_t is wider.
    const int* indices = mIndices->getData() + 3 * std::size_t(i);
    oxBBox box;
    for (int k = 0; k < 3; ++k)
        box.selfExpand(mVertices->Position3(indices[k]));
    return box;
}

} // namespace ox
