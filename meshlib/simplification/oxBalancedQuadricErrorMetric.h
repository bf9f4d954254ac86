#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/simplification/oxBalancedQuadric.h"
#include "meshlib/simplification/oxSortedIndexSet.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ox {

class oxTriMesh;
namespace detail {
class oxSideBuckets;
}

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
    // What init does before costing the edges, from the sides of the mesh's
    // triangles bucketed by their smaller end: a caller that has them for
    // its edge list builds them once, and a caller that costs the edges
    // itself needs no cost array.
    void initRecords(const oxTriMesh& mesh, const detail::oxSideBuckets& sides);
    // The cost of collapsing the edge; `position` receives the merged
    // vertex's absolute position. Changes no record.
    double estimateEdgeCost(uint32_t edge, const oxTriMesh& mesh, const Edges& edges, const Parents& parent,
                            const TriangleSets& vertexTriangles, const Triangles& triangles, double position[3]) const;
    // Merges the records of the edge's two vertices, which must be roots.
    void collapseEdge(const std::pair<uint32_t, uint32_t>& edge);
    // The same, and in `position` the merged vertex's absolute position as
    // estimateEdgeCost gives it, without the fold-over test.
    void collapseEdge(const std::pair<uint32_t, uint32_t>& edge, double position[3]);

    // The triangles around one vertex as the fold-over test reads them: a
    // collapse re-costs every edge at the merged vertex, and the initial
    // costing meets each vertex's edges one after the other, so the same
    // triangles, corners and normals would otherwise be read again for each
    // edge. Valid until a triangle, a parent or a position changes.
    // Where the vertex buffer keeps the positions: found once per ring (or
    // per cost without one), the buffer's layout being the same for all.
    struct PositionArray {
        const char* base = nullptr;
        ptrdiff_t stride = 0;
        Wm4::Vector3<float> operator[](uint32_t v) const
        {
            return *reinterpret_cast<const Wm4::Vector3<float>*>(base + ptrdiff_t(v) * stride);
        }
    };
    // x, y, z and a zero: each edge's test works out a triangle's normal
    // after the collapse in the lanes of one register, each lane the
    // operation and order of the scalar cross and dot products.
    using Lanes = float __attribute__((vector_size(16)));
    struct RingTriangle {
        uint32_t roots[3];
        Lanes q, s; // the two other corners, in order
        Lanes before;
    };
    struct Ring {
        // Set by a caller that keeps every triangle of the sets with root
        // corners and every edge with root ends: the root walks, one read
        // of a scattered parent entry each, are then left out.
        bool rootsOnly = false;
        uint32_t vertex = 0xFFFFFFFFu;
        // False when a triangle does not touch the vertex or is degenerate:
        // the plain test then runs and reports it.
        bool usable = false;
        std::vector<RingTriangle> triangles;
        PositionArray positions;
    };
    void gatherRing(uint32_t vertex, const oxTriMesh& mesh, const Parents& parent, const TriangleSets& vertexTriangles,
                    const Triangles& triangles, Ring& ring) const;
    // What an edge's cost takes from its two records: the merged record's
    // c and origin, before any fold-over test.
    struct Minimum {
        double cost;
        double origin[3];
    };
    // The minima of the edges edges[which[i]], whose ends must be roots,
    // two at a time: a caller costing many edges in a row hands them in
    // here first.
    void minima(const Edges& edges, const uint32_t* which, size_t count, Minimum* out) const;
    // estimateEdgeCost, the side of the ring's vertex read from the ring,
    // and the other side from `otherRing` when it is given and gathered
    // around the edge's other end. Both rings must share rootsOnly. With
    // `minimum`, the edge's own from minima(), the records are not read.
    // `position` may be null: a caller that only ranks the edges needs none.
    double estimateEdgeCost(uint32_t edge, const oxTriMesh& mesh, const Edges& edges, const Parents& parent,
                            const TriangleSets& vertexTriangles, const Triangles& triangles, const Ring& ring,
                            double position[3], const Ring* otherRing = nullptr,
                            const Minimum* minimum = nullptr) const;

    const std::vector<tBalancedQuadric>& quadrics() const { return mQuadrics; }
    // Starts reading a vertex's record, for a caller about to cost its edges.
    void prefetchVertex(uint32_t v) const
    {
        if (v < mQuadrics.size()) {
            // A record is longer than a cache line and may touch three.
            const char* record = reinterpret_cast<const char*>(&mQuadrics[v]);
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
            __builtin_prefetch(record + sizeof(tBalancedQuadric) - 1);
        }
    }
    Wm4::Vector3<float> center() const { return Wm4::Vector3<float>(mCenter[0], mCenter[1], mCenter[2]); }
    float scale() const { return mScale; }

private:
    bool turnsOver(uint32_t around, uint32_t other, const Wm4::Vector3<float>& merged,
                   const PositionArray& positions, const Parents& parent, const TriangleSets& vertexTriangles,
                   const Triangles& triangles, bool rootsOnly, const char* message) const;
    bool turnsOver(const Ring& ring, uint32_t other, const Wm4::Vector3<float>& merged) const;
    bool sideTurnsOver(uint32_t around, uint32_t other, const Wm4::Vector3<float>& merged,
                       const PositionArray& positions, const Parents& parent, const TriangleSets& vertexTriangles,
                       const Triangles& triangles, const Ring& ring, const Ring* otherRing,
                       const char* message) const;

    float mCenter[3] = {0.0f, 0.0f, 0.0f};
    float mScale = 1.0f;
    std::vector<tBalancedQuadric> mQuadrics;
};

} // namespace ox
