#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <set>
#include <utility>

namespace ox {

class oxTriMesh;
class oxProgressNotifierInterface;

// The library's mesh algorithms: static operations over the scene graph's
// meshes, run on the caller's thread.
class OX_MESHLIB_API oxMeshProcessing {
public:
    // Angle-weighted vertex normals written into the mesh's own vertex
    // buffer; nothing when its layout has no normal channel. The old normals
    // are cleared first, so that a second call recomputes rather than adds.
    static void RecomputeNormals(oxTriMesh& mesh);

    // Every pair of distinct vertices closer than relativeTolerance times the
    // mesh's largest extent (strictly), added to `pairs` as (smaller,
    // larger). Nothing for a tolerance of 0 or less, a mesh whose vertices
    // all share one position, or a grid too fine to hash (more than ten
    // million cells along an axis). progress may be null.
    static void FindCloseVertexPairs(const oxTriMesh& mesh, std::set<std::pair<uint32_t, uint32_t>>& pairs,
                                     float relativeTolerance, oxProgressNotifierInterface* progress);
};

} // namespace ox
