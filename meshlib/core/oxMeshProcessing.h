#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace ox {

class oxTriMesh;
class oxProgressNotifierInterface;
class oxQuadricErrorMetric;

// The library's mesh algorithms: static operations over the scene graph's
// meshes, run on the caller's thread.
class OX_MESHLIB_API oxMeshProcessing {
public:
    using oxQuadricErrorMetric = ::ox::oxQuadricErrorMetric;

    // Angle-weighted vertex normals written into the mesh's own vertex
    // buffer; nothing when its layout has no normal channel. The old normals
    // are cleared first, so that a second call recomputes rather than adds.
    static void RecomputeNormals(oxTriMesh& mesh);

    // Every pair of distinct vertices closer than relativeTolerance times the
    // mesh's largest extent (strictly), added to `pairs` as (smaller,
    // larger). Nothing for a tolerance of 0 or less, a mesh whose vertices
    // all share one position, or a grid too fine to hash (more than ten
    // million cells along an axis). progress may be null.
    // Collapses edges of a closed manifold mesh, cheapest first under the
    // metric (fresh; initialised here), keeping it manifold, for a budget of
    // (T - targetTriangles) / 2 candidates or until the cheapest cost reaches
    // maxError squared; then rebuilds the buffers without the removed
    // vertices and triangles (positions, normals and colour set 0 kept;
    // colour set 0 turns red, absorbing vertices blue). A mask restricts the
    // collapses to edges whose two triangles are marked. Open edges are never
    // collapsed. A mesh with a repeated corner or an edge of three triangles
    // is left as it is, with a message.
    static void GenericEdgeCollapse(oxTriMesh& mesh, oxQuadricErrorMetric& metric, unsigned int targetTriangles,
                                    float maxError, const std::vector<bool>* triangleMask,
                                    oxProgressNotifierInterface* progress);

    static void FindCloseVertexPairs(const oxTriMesh& mesh, std::set<std::pair<uint32_t, uint32_t>>& pairs,
                                     float relativeTolerance, oxProgressNotifierInterface* progress);
};

} // namespace ox
