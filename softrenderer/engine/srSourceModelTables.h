#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/srSceneHierarchy.h"

#include "addons/bvh/oxGenericBVH.h"

#include <vector>

namespace sr {

// The triangle hierarchy and leaf-ordered vertex tables of one indexed
// triangle mesh, as a source model of a scene hierarchy reads them. Inside a
// leaf the slots follow first use, so the leaf's first corner opens its
// contiguous slot range.
class OX_SOFTWARERENDERER_API srSourceModelTables {
public:
    // The positions of vertices must be in memory; indices are trusted.
    void build(const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices);
    // Points the record at this object's tables and the given buffers.
    void fill(srSceneHierarchy::tSrcModelData& model, const ox::oxVertexBuffer& vertices,
              const ox::oxIndexBuffer& indices) const;

    const ox::oxGenericBVH& getBVH() const { return mBVH; }
    const std::vector<unsigned>& getCornerSlots() const { return mCornerSlots; }
    const std::vector<unsigned>& getLeafVertices() const { return mLeafVertices; }

private:
    ox::oxGenericBVH mBVH;
    std::vector<unsigned> mCornerSlots;
    std::vector<unsigned> mLeafVertices;
};

} // namespace sr
