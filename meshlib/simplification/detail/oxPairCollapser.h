#pragma once

#include "meshlib/core/oxCandidateHeap.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"
#include "meshlib/simplification/oxSortedIndexSet.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {

class oxTriMesh;
class oxProgressNotifierInterface;

namespace detail {

// The greedy vertex-pair contraction under the balanced metric that the
// progressive simplification and the non-manifold collapses share: no
// topological test, vertices merged in a union-find array whose roots are
// the smallest index of their class, the mesh's own vertex buffer taking
// the merged positions, its index buffer untouched.
class oxPairCollapser {
public:
    struct Collapse {
        float cost = 0.0f;  // the heap cost it was taken at
        uint32_t first = 0; // the roots of the edge's two ends, in edge order
        uint32_t second = 0;
        uint32_t kept = 0; // the smaller of the two, which survives
        uint32_t gone = 0;
        Wm4::Vector3<float> keptPosition; // both ends before the collapse
        Wm4::Vector3<float> gonePosition;
        Wm4::Vector3<float> merged;
        uint32_t removedTriangles = 0;
    };

    // Tables from the mesh's triangles; with pairTolerance > 0 the close
    // vertex pairs are candidates too. Then the metric's records and every
    // edge's cost in the heap; initialCosts() holds them in double
    // precision only when `keepInitialCosts` is set.
    oxPairCollapser(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric, float pairTolerance,
                    oxProgressNotifierInterface* progress, bool keepInitialCosts = false);

    // A candidate left whose cost is below the limit.
    bool canCollapse(float squaredLimit) const;
    Collapse collapseCheapest();

    uint32_t root(uint32_t v);
    const oxSortedIndexSet& trianglesOf(uint32_t v) const { return mVertexTriangles[v]; }
    const std::array<uint32_t, 3>& triangle(uint32_t t) const { return mTriangles[t]; }
    const std::vector<double>& initialCosts() const { return mCosts; }
    size_t edgeCount() const { return mEdges.size(); }
    uint32_t triangleCount() const { return uint32_t(mTriangles.size()); }

private:
    static constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

    oxTriMesh& mMesh;
    oxBalancedQuadricErrorMetric<double>& mMetric;
    std::vector<std::array<uint32_t, 3>> mTriangles;
    std::vector<oxSortedIndexSet> mVertexTriangles;
    std::vector<std::pair<uint32_t, uint32_t>> mEdges;
    std::vector<uint32_t> mParent;
    std::vector<oxSortedIndexSet> mVertexEdges;
    std::vector<double> mCosts;
    std::unique_ptr<oxCandidateHeap> mHeap;
    // Scratch of the neighbour lists, kept between collapses.
    std::vector<uint64_t> mKeptList, mGoneList, mScratch;
    std::vector<uint32_t> mRemoval, mMoving;
    // What the merge walk of one collapse does to each edge, in its order.
    struct Step {
        uint32_t edge;
        uint32_t neighbour; // its end other than the kept vertex
        bool recost;        // else it leaves the heap
        float cost = 0.0f;
    };
    std::vector<Step> mSteps;
    // The edges re-costed, in the walk's order, and their records' part.
    std::vector<uint32_t> mRecosted;
    std::vector<oxBalancedQuadricErrorMetric<double>::Minimum> mMinima;
    oxBalancedQuadricErrorMetric<double>::Ring mRing;
};

} // namespace detail
} // namespace ox
