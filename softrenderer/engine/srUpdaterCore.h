#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srInstanceTables.h"
#include "softrenderer/engine/srSceneHierarchy.h"

#include "scenegraph/core/oxPointer.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ox {
class oxBBox;
class oxGenericBVH;
class oxLinearGenericBVHBuilder;
class oxIndexBuffer;
class oxMaterialState;
class oxVertexBuffer;
} // namespace ox

namespace sr {

// The pieces of a scene-hierarchy updater that every updater shares.

// Hash of a world placement: the bit patterns of the 4 x 3 homogeneous
// entries (rows 0 to 3, columns 0 to 2) folded with the linear congruence
// h = h * 1103515245 + 12345 (mod 2^32). Equal hashes do not prove equal
// placements: a hit must be confirmed by comparing the placements.
OX_SOFTWARERENDERER_API std::uint32_t srTransformationHash(const ox::oxGenericTransformation<float>& placement);

// The packed material of a state: word 0 blue, green, red (diffuse x 255)
// and the specular intensity (mean specular x level x 255, 0 when the
// shininess byte is 0); word 1 the shininess / 4 in its top byte. Every value
// is held to 0 ... 255 and truncated. No state gives the grey record.
OX_SOFTWARERENDERER_API srSceneHierarchy::tMaterialData srPackMaterial(const ox::oxMaterialState* state);

// The world box of a model box under a placement: exact for the transformed
// corners, the placement read as rows of its homogeneous matrix.
OX_SOFTWARERENDERER_API ox::oxBBox srInstanceWorldBox(const ox::oxBBox& box,
                                                      const ox::oxGenericTransformation<float>& placement);

// A new triangle hierarchy of a source model, with its leaf tables. Buffers
// read back from their files on demand are loaded for the build; the index
// data goes again after it, as the rasteriser reads the leaf tables, never
// the index data. Data that cannot be had leaves the hierarchy empty.
OX_SOFTWARERENDERER_API ox::oxPointer<ox::oxGenericBVHWrapper>
srBuildModelHierarchy(ox::oxVertexBuffer& vertices, ox::oxIndexBuffer& indices, ox::oxLinearGenericBVHBuilder& builder,
                      unsigned leafSize, unsigned levels);

// Builds over the instances of hierarchy the hierarchy that finds them: one
// item per instance, its model's root box under its placement (an empty box
// for a model without triangles). No instance leaves a single leaf with an
// empty box.
OX_SOFTWARERENDERER_API void srBuildInstanceHierarchy(const srSceneHierarchy& hierarchy,
                                                      ox::oxLinearGenericBVHBuilder& builder, unsigned leafSize,
                                                      unsigned levels, ox::oxGenericBVH& out);

// Numbers the distinct materials of the instances in order of first use,
// gives each instance record (in instance order, the ghost ones in ghost's
// records when there is a ghost hierarchy) the drawn flag and its material's
// number, and fills main's material table with the packed records.
template <class Instances, class MaterialOf, class IsGhost>
void srAssignMaterials(const Instances& instances, const MaterialOf& materialOf, const IsGhost& isGhost,
                       srSceneHierarchy& main, srSceneHierarchy* ghost)
{
    std::unordered_map<const ox::oxMaterialState*, unsigned> indexOf;
    std::vector<const ox::oxMaterialState*> order;
    std::size_t nextMain = 0, nextGhost = 0;
    for (const auto& instance : instances) {
        const ox::oxMaterialState* material = materialOf(instance);
        const auto [it, added] = indexOf.emplace(material, unsigned(order.size()));
        if (added)
            order.push_back(material);
        srSceneHierarchy::tInstanceData& record =
            ghost && isGhost(instance) ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
        record.material = (record.material & ~srSceneHierarchy::kMaterialIndexMask) | srSceneHierarchy::kDrawnFlag |
                          (it->second & srSceneHierarchy::kMaterialIndexMask);
    }
    std::vector<srSceneHierarchy::tMaterialData>& packed = main.editMaterials();
    packed.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        packed[i] = srPackMaterial(order[i]);
}

// Rewrites main's source-model records and the instance records of main and
// ghost from the tables, and the material tables. Model m's record takes its
// buffers and the hierarchy and leaf tables of wrapperOf(model), which
// builds them where they are missing. The instances follow in table order,
// each numbered by its position + 1, the ghost ones (isGhost) in ghost's
// records when there is a ghost scene; ghost shares main's models and
// materials. An instance of a model whose vertices carry no normals is
// drawn with face normals. The scene hierarchies of both are unset: they
// index the records and are built again by the caller. Model needs the
// members vertices and indices, Instance the member cutPlanes.
template <class Model, class Instance, class WrapperOf, class PlacementOf, class MaterialOf, class IsGhost>
void srWriteRecords(srInstanceTables<Model, Instance>& tables, srSceneHierarchy& main, srSceneHierarchy* ghost,
                    const WrapperOf& wrapperOf, const PlacementOf& placementOf, const MaterialOf& materialOf,
                    const IsGhost& isGhost)
{
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    main.editSrcModels().assign(tables.getNoModels(), srSceneHierarchy::tSrcModelData{});
    const std::vector<Instance>& instances = tables.getInstances();
    const std::size_t ghostCount = ghost ? std::size_t(std::count_if(instances.begin(), instances.end(), isGhost)) : 0;
    main.editInstances().assign(instances.size() - ghostCount, srSceneHierarchy::tInstanceData{});
    if (ghost)
        ghost->editInstances().assign(ghostCount, srSceneHierarchy::tInstanceData{});
    std::size_t nextMain = 0, nextGhost = 0;
    for (std::size_t m = 0; m < tables.getNoModels(); ++m) {
        Model& model = tables.editModel(m);
        const ox::oxGenericBVHWrapper& wrapper = wrapperOf(model);
        srSceneHierarchy::tSrcModelData& record = main.editSrcModels()[m];
        record.vertexBuffer = model.vertices;
        record.indexBuffer = model.indices;
        record.bvh = &wrapper.bvh;
        record.leafCornerSlots = wrapper.leafVertices.empty() ? nullptr : wrapper.leafCornerSlots.data();
        record.leafVertices = wrapper.leafVertices.empty() ? nullptr : wrapper.leafVertices.data();
        const unsigned shading = model.vertices && model.vertices->GetAttributes().GetNormalChannels() > 0
                                     ? 0u
                                     : srSceneHierarchy::kFaceNormalsFlag;
        const auto range = tables.getRange(m);
        for (std::size_t p = range.first; p < std::size_t(range.first) + range.count; ++p) {
            const Instance& instance = instances[p];
            srSceneHierarchy::tInstanceData& out =
                ghost && isGhost(instance) ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
            out.srcModel = unsigned(m);
            out.id = unsigned(p + 1);
            out.excludedCutPlanes = instance.cutPlanes;
            out.material = srSceneHierarchy::kDrawnFlag | shading;
            out.transformation = placementOf(instance);
        }
    }
    srAssignMaterials(instances, materialOf, isGhost, main, ghost);
    if (ghost) {
        ghost->editSrcModels() = main.editSrcModels();
        ghost->editMaterials() = main.editMaterials();
    }
}

} // namespace sr
