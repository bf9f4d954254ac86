#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/core/oxObject.h"

#include <vector>

namespace ox {

class oxIndexBuffer;
class oxLinearGenericBVHBuilder;
class oxVertexBuffer;

// One bounding-volume hierarchy as a shared scene object, with the per-leaf
// vertex tables of a source model when it is built over triangles: for every
// corner in the hierarchy's primitive order its slot in leafVertices, then
// one entry with the slot count. Each leaf's distinct vertices take
// consecutive slots, in the order the leaf's corners first use them.
class OX_SOFTWARERENDERER_API oxGenericBVHWrapper : public oxObject {
public:
    static const oxRtti TYPE;
    const oxRtti& GetType() const override { return TYPE; }

    oxGenericBVHWrapper() = default;
    ~oxGenericBVHWrapper() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    // The triangle hierarchy of an indexed mesh and its leaf tables. Both
    // buffers must be in memory. An index outside the vertices (a damaged
    // model file) leaves the hierarchy empty: nothing of the model is drawn.
    void buildTriangles(const oxVertexBuffer& vertices, const oxIndexBuffer& indices,
                        oxLinearGenericBVHBuilder& builder, unsigned leafSize, unsigned levels);
    // The leaf tables of the current hierarchy over the triangles of indices.
    void packPerLeafIBuffer(const oxIndexBuffer& indices);
    // A single leaf with no primitive and an empty box.
    void makeEmpty();

    oxGenericBVH bvh;
    std::vector<unsigned> leafCornerSlots;
    std::vector<unsigned> leafVertices;
};

} // namespace ox
