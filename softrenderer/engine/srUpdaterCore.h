#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/srSceneHierarchy.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ox {
class oxBBox;
class oxMaterialState;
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

} // namespace sr
