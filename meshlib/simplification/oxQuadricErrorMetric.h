#pragma once

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/oxMeshLibApi.h"
#include "meshlib/simplification/oxSortedIndexSet.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

#include <utility>
#include <vector>

namespace ox {

class oxTriMesh;

// The metric of the manifold edge collapse: two single-precision quadrics
// per vertex in coordinates normalised to the mesh's box. The plane quadric
// (planes of the well-shaped triangles around the vertex) prices a
// collapse; the placement quadric adds, for slivers, a strong pull to the
// line of their longest edge and places the merged vertex, regularised
// towards the edge's midpoint. Turning a surrounding triangle over, or
// leaving more than ten triangles around the merged vertex, costs +infinity.
class OX_MESHLIB_API oxQuadricErrorMetric {
public:
    using VertexMaps = std::vector<oxSortedIndexMap>;

    explicit oxQuadricErrorMetric(float regularization = 0.01f) : mRegularization(regularization) {}

    // Builds the quadrics and writes the cost of every edge; costs holds one
    // entry per edge.
    void init(const oxTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<unsigned>& vertexParents,
              const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps, std::vector<float>& costs);
    // The cost of collapsing the edge, and the merged vertex's position in
    // mesh coordinates. Triangles that do not exist (the missing side of a
    // boundary edge) are not gathered.
    float estimateEdgeCost(unsigned edge, const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                           const std::vector<unsigned>& vertexParents, const std::vector<unsigned>& edgeParents,
                           const VertexMaps& vertexMaps, Wm4::Vector3<float>& position) const;
    // Merges the quadrics of the edge's two vertices, the current roots.
    void collapseEdge(const tEdge& edge);

    // The two halves of estimateEdgeCost. The first reads only the two
    // roots' quadrics and positions, so a caller may keep its answer for as
    // long as neither root changes; the second looks at the triangles
    // around and gives +infinity or the first half's cost.
    float placementCost(unsigned r0, unsigned r1, const oxTriMesh& mesh, Wm4::Vector3<float>& position) const;
    // A hint for a caller that knows which vertices' placements it makes
    // next.
    void prefetchQuadrics(unsigned vertex) const
    {
        __builtin_prefetch(&mQuadrics[vertex].plane);
        __builtin_prefetch(&mQuadrics[vertex].all);
    }
    float checkedCost(unsigned edge, unsigned r0, unsigned r1, float cost, const Wm4::Vector3<float>& position,
                      const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                      const std::vector<unsigned>& vertexParents, const std::vector<unsigned>& edgeParents,
                      const VertexMaps& vertexMaps) const;

    // The triangles around each vertex as checkedCost gathers them, kept
    // between calls: a collapse re-costs a few dozen edges whose ends are a
    // few dozen vertices, and only a handful of those vertices see their
    // triangles change. The caller forgets a vertex whenever its map, an
    // edge parent reached through its map, or the triangles of an edge in
    // its map change, and forgets them all when it cannot tell.
    class RingMemo {
    public:
        void reset(size_t vertices);
        void forget();
        void forget(unsigned vertex) { mRings[vertex].stamp = 0; }
        // A hint for a caller that knows which vertices' rings it reads next.
        void prefetch(unsigned vertex) const { __builtin_prefetch(&mRings[vertex]); }

        // The caller's clock readings of a vertex: when it last moved and
        // when its ring last changed, zero after reset and never touched by
        // the memo. A caller asks them for each end of each edge whose ring
        // it reads, so they share the ring's record: one cache line for both.
        struct Clocks {
            unsigned moved = 0;
            unsigned ringChanged = 0;
        };
        Clocks& clocks(unsigned vertex) { return mRings[vertex].clocks; }

    private:
        friend class oxQuadricErrorMetric;
        struct alignas(32) Ring {
            unsigned stamp = 0;
            unsigned first = 0; // in mItems
            unsigned count = 0;
            Clocks clocks;
        };
        static_assert(sizeof(Ring) == 32);
        std::vector<Ring> mRings; // per vertex
        std::vector<unsigned> mItems;
        unsigned mCurrent = 1;
    };
    float checkedCost(unsigned edge, unsigned r0, unsigned r1, float cost, const Wm4::Vector3<float>& position,
                      const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                      const std::vector<unsigned>& vertexParents, const std::vector<unsigned>& edgeParents,
                      const VertexMaps& vertexMaps, RingMemo& memo) const;

    // What the look at the triangles around found. checkedCost is the cost
    // when every triangle passes and +infinity otherwise; a caller may keep
    // the verdict for as long as the triangles around, the edge's own
    // triangles and the position stay as they were.
    enum class Verdict : unsigned { Passes, TooMany, TurnsOver };
    Verdict checkedVerdict(unsigned edge, unsigned r0, unsigned r1, const Wm4::Vector3<float>& position,
                           const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                           const std::vector<unsigned>& vertexParents, const std::vector<unsigned>& edgeParents,
                           const VertexMaps& vertexMaps, RingMemo& memo) const;
    // The verdict again for an edge that passed when the clock stood at
    // `since`, for a caller that vouches that since then neither root's
    // triangles (as the memo gathers them), nor the edge's own triangles,
    // nor the position changed. `touched` holds per triangle the clock
    // reading of the last move or merge of one of its corners: only the
    // triangles touched after `since` are tested again.
    Verdict recheckedVerdict(unsigned edge, unsigned r0, unsigned r1, const Wm4::Vector3<float>& position,
                             unsigned since, const std::vector<unsigned>& touched, const oxTriMesh& mesh,
                             const std::vector<tEdge>& edges, const std::vector<unsigned>& vertexParents,
                             const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps,
                             RingMemo& memo) const;

    float maxSquaredError = 0.0f;

    // Per vertex, built by init (none before).
    size_t quadricCount() const { return mQuadrics.size(); }
    const Wm4::Matrix4<float>& planeQuadric(size_t vertex) const { return mQuadrics[vertex].plane; }
    const Wm4::Matrix4<float>& allQuadric(size_t vertex) const { return mQuadrics[vertex].all; }

private:
    // The triangles around a root as the memo keeps them: the first item
    // and the count.
    static std::pair<unsigned, unsigned> ringOf(unsigned r, const std::vector<tEdge>& edges,
                                                const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps,
                                                RingMemo& memo);
    // Whether moving the corners at r0 or r1 to `position` turns one of
    // the gathered triangles over.
    static bool turnsOver(const unsigned* around, size_t count, unsigned r0, unsigned r1,
                          const Wm4::Vector3<float>& position, const oxTriMesh& mesh,
                          const std::vector<unsigned>& vertexParents);

    // A vertex's two quadrics are read together, and an edge's ends lie
    // anywhere in the mesh: side by side, each on a cache line of its own,
    // a vertex costs two lines where two arrays of unaligned matrices cost
    // up to four.
    struct alignas(64) VertexQuadrics {
        Wm4::Matrix4<float> plane;
        Wm4::Matrix4<float> all;
    };
    static_assert(sizeof(VertexQuadrics) == 128);
    std::vector<VertexQuadrics> mQuadrics;
    Wm4::Vector3<float> mCenter = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float mHalfExtent = 1.0f;
    float mRegularization;
};

} // namespace ox
