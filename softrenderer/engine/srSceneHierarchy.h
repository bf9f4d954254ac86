#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxGenericBVH;
class oxIndexBuffer;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace sr {

// The flattened copy of the visible triangle geometry that the rasteriser
// draws: source models with triangle hierarchies and leaf-ordered vertex
// tables, instances placing them, packed materials and a hierarchy over the
// instances. Nothing here is owned: whoever fills the hierarchy keeps the
// buffers, tables and transformations alive while frames are drawn.
class OX_SOFTWARERENDERER_API srSceneHierarchy {
public:
    struct tSrcModelData {
        const ox::oxVertexBuffer* vertexBuffer = nullptr;
        const ox::oxIndexBuffer* indexBuffer = nullptr;
        // Primitives are the model's triangles.
        const ox::oxGenericBVH* bvh = nullptr;
        // Three vertex-table slots per triangle, in the hierarchy's primitive
        // order, then one entry holding the table length. The triangles of a
        // leaf use the slots from the leaf's first entry up to the entry after
        // the leaf.
        const unsigned* leafCornerSlots = nullptr;
        // Per slot: the vertex index in the vertex buffer.
        const unsigned* leafVertices = nullptr;
        // Optional, per primitive position.
        const unsigned* triangleMaterials = nullptr;
        const unsigned* triangleIds = nullptr;
    };

    // material: bits 0-29 the material index, bit 30 drawn, bit 31 drawn
    // with face normals (positions only).
    struct tInstanceData {
        unsigned srcModel = 0;
        unsigned id = 0;
        unsigned excludedCutPlanes = 0;
        unsigned material = 0;
        const ox::oxGenericTransformation<float>* transformation = nullptr;
    };
    static constexpr unsigned kMaterialIndexMask = 0x3FFFFFFFu;
    static constexpr unsigned kDrawnFlag = 0x40000000u;
    static constexpr unsigned kFaceNormalsFlag = 0x80000000u;

    // word 0 goes to the colour plane as it is, word 1 is OR-ed into the normal plane.
    struct tMaterialData {
        std::uint32_t word0 = 0;
        std::uint32_t word1 = 0;
    };
    // The grey of geometry without a material state.
    static constexpr tMaterialData kDefaultMaterial{0x80808080u, 0x64000000u};

    srSceneHierarchy() = default;
    virtual ~srSceneHierarchy();

    std::vector<tSrcModelData>& editSrcModels() { return mSrcModels; }
    std::vector<tInstanceData>& editInstances() { return mInstances; }
    std::vector<tMaterialData>& editMaterials() { return mMaterials; }
    const std::vector<tInstanceData>& getInstances() const { return mInstances; }
    const tSrcModelData& getSrcModel(unsigned i) const { return mSrcModels[i]; }
    const tInstanceData& getInstance(unsigned i) const { return mInstances[i]; }
    const tMaterialData& getMaterial(unsigned i) const { return mMaterials[i]; }
    unsigned getNoSrcModels() const { return unsigned(mSrcModels.size()); }
    unsigned getNoInstances() const { return unsigned(mInstances.size()); }
    unsigned getNoMaterials() const { return unsigned(mMaterials.size()); }

    // Primitives are instance indices; not owned.
    const ox::oxGenericBVH* getSceneBVH() const { return mSceneBVH; }
    void setSceneBVH(const ox::oxGenericBVH* bvh) { mSceneBVH = bvh; }

private:
    const ox::oxGenericBVH* mSceneBVH = nullptr;
    std::vector<tSrcModelData> mSrcModels;
    std::vector<tInstanceData> mInstances;
    std::vector<tMaterialData> mMaterials;
};

} // namespace sr
