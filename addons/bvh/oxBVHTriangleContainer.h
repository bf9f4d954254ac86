#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"

namespace ox {

class oxIndexBuffer;
class oxTriMesh;
class oxVertexBuffer;

// One hierarchy item per triangle of an indexed triangle list (three 32-bit
// indices per triangle), for the hierarchy builders. Neither buffer is owned;
// indices are trusted.
class OX_COMMONADDONS_API oxBVHTriangleContainer {
public:
    oxBVHTriangleContainer(const oxVertexBuffer* vertices, const oxIndexBuffer* indices);
    explicit oxBVHTriangleContainer(const oxTriMesh& mesh);

    // The index count divided by 3; a trailing partial triangle is ignored.
    unsigned getQuantity() const;
    // The box of the positions of triangle i's three vertices.
    oxBBox getBBox(unsigned i) const;

private:
    const oxVertexBuffer* mVertices;
    const oxIndexBuffer* mIndices;
};

} // namespace ox
