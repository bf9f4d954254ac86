#pragma once

#include "simplification/oxSimplificationApi.h"
#include "simplification/records/oxSimplificationRecords.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxAttributes;
class oxSpatial;
class oxVertexBuffer;

namespace MultiPassSimplification {

// Replaces every triangle mesh of the subtree, in place, by lighter buffers
// or by a level-of-detail node with one level per ratio (below 1: a share of
// the triangles to keep; above 1: a triangle count; 1 keeps the original as
// level 0). Each ratio is met for the whole subtree, instanced meshes counted
// as often as their instance counter says, by ranking the collapse costs of
// every mesh together. Blocks until both passes end; no other thread may
// touch the subtree meanwhile. Returns the result bits (ResultCode); 0 and
// eInvalidMesh are success.
OX_SIMPLIFICATION_API uint32_t simplifyMeshes(oxSpatial* subtree, std::vector<float>& ratios,
                                              const tSimplificationAttributes& settings, bool forceFreeCPUData);

// One vertex of the layout holding the default weights: 0.001 per normal
// component, 0.5 per texture coordinate, 0 elsewhere. The caller owns it.
OX_SIMPLIFICATION_API oxVertexBuffer* CreateDefaultWeights(const oxAttributes& layout);

// Process-wide layouts: texture-coordinate sets 0 to 2 of 2 floats; 3 normal
// floats; both.
OX_SIMPLIFICATION_API const oxAttributes& TCoordsOnly();
OX_SIMPLIFICATION_API const oxAttributes& NormalsOnly();
OX_SIMPLIFICATION_API const oxAttributes& NormalsAndTCoords();

// The triangles to remove from K for each ratio, ascending, without
// repeats; a count of 0 is dropped and sets keepOriginal.
std::vector<uint64_t> removalCounts(const std::vector<float>& ratios, uint64_t K, bool& keepOriginal);

// Saves each child node of the root, whole, into its own scene-stream file in
// the folder; false when one could not be saved.
bool saveUnsimplifiedMeshes(oxSpatial* root, const std::string& utf8Folder);

} // namespace MultiPassSimplification
} // namespace ox
