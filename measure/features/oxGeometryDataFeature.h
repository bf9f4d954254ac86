#pragma once

#include "measure/features/oxSingleFeature.h"

#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/core/oxPointer.h"

namespace ox {

class oxIndexBuffer;
class oxVertexBuffer;

// The triangles of a whole geometry merged into one position-only vertex
// buffer and one 32-bit index buffer, with a hierarchy over the triangles.
// Made and dropped by the distance worker; never displayed nor loaded, and
// saved as its common part only.
class OX_MEASURE_API oxGeometryDataFeature : public oxSimpleFeature {
public:
    explicit oxGeometryDataFeature(const oxGenericTransformation<float>& W);
    ~oxGeometryDataFeature() override;

    oxSpatial* instanciateGeometry(const oxGenericTransformation<float>&) const override { return nullptr; }
    [[nodiscard]] bool load(oxBaseStream&) override { return false; }

    const oxVertexBuffer* getVertexBuffer() const { return mVertices.get(); }
    const oxIndexBuffer* getIndexBuffer() const { return mIndices.get(); }
    const oxGenericBVH& getBVH() const { return mBVH; }
    // Takes a reference on both buffers and the hierarchy's contents.
    void setData(oxVertexBuffer* vertices, oxIndexBuffer* indices, oxGenericBVH& bvh);

private:
    oxPointer<oxVertexBuffer> mVertices;
    oxPointer<oxIndexBuffer> mIndices;
    oxGenericBVH mBVH;
};

} // namespace ox
