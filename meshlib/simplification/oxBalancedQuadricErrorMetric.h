#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/simplification/oxBalancedQuadric.h"
#include "meshlib/simplification/oxSortedIndexSet.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ox {

class oxTriMesh;

// The error metric of the progressive and non-manifold collapses: one
// quadric per vertex (plane terms weighted by area, and a strong term on
// open-boundary edges that holds their ends in place), merged when two
// vertices merge. Collapsing an edge costs the summed quadric's residual at
// its minimiser; a collapse that turns a surviving triangle over costs
// +infinity. The connectivity belongs to the caller and is passed in.
template <class Real>
class oxBalancedQuadricErrorMetric;

template <>
class OX_MESHLIB_API oxBalancedQuadricErrorMetric<double> {
public:
    using Edges = std::vector<std::pair<uint32_t, uint32_t>>;
    using Parents = std::vector<uint32_t>;
    using TriangleSets = std::vector<oxSortedIndexSet>;
    using Triangles = std::vector<std::array<uint32_t, 3>>;

    // Builds every vertex's record and writes the cost of every edge.
    void init(const oxTriMesh& mesh, const Edges& edges, const Parents& parent, const TriangleSets& vertexTriangles,
              const Triangles& triangles, std::vector<double>& costs);
    // The cost of collapsing the edge; `position` receives the merged
    // vertex's absolute position. Changes no record.
    double estimateEdgeCost(uint32_t edge, const oxTriMesh& mesh, const Edges& edges, const Parents& parent,
                            const TriangleSets& vertexTriangles, const Triangles& triangles, double position[3]) const;
    // Merges the records of the edge's two vertices, which must be roots.
    void collapseEdge(const std::pair<uint32_t, uint32_t>& edge);

    const std::vector<tBalancedQuadric>& quadrics() const { return mQuadrics; }
    Wm4::Vector3<float> center() const { return Wm4::Vector3<float>(mCenter[0], mCenter[1], mCenter[2]); }
    float scale() const { return mScale; }

private:
    bool turnsOver(uint32_t around, uint32_t other, const Wm4::Vector3<float>& merged, const oxTriMesh& mesh,
                   const Parents& parent, const TriangleSets& vertexTriangles, const Triangles& triangles,
                   const char* message) const;

    float mCenter[3] = {0.0f, 0.0f, 0.0f};
    float mScale = 1.0f;
    std::vector<tBalancedQuadric> mQuadrics;
};

} // namespace ox
