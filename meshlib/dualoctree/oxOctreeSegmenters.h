#pragma once

#include "meshlib/dualoctree/oxOctreeTraversal.h"

#include <deque>
#include <utility>

namespace ox {

using tOctreeSegment = std::pair<tVertexKey, tVertexKey>;
using tCompactMetaNode = tMetaNodeWithNgbs::tCompactMetaNode;

// The minimal edge of four closed nodes around an edge along axis a: the
// edge of the deepest node (the first on ties) that lies on the shared line,
// as its lower end A, midpoint M and upper end B.
struct tMinimalEdge {
    tVertexKey A, M, B;
};
OX_MESHLIB_API tMinimalEdge minimalEdge(unsigned axis, const tCompactMetaNode (&q)[4]);

// Collects, for one leaf, the pieces of the octree's edges on the leaf's
// boundary, split at their midpoints, and the segments joining the face
// centres on the boundary to them: the boundary as finer neighbours cut it.
class OX_MESHLIB_API tFaceSegmenter final : public tDefaultProcessingFunctor<tCompactMetaNode> {
public:
    explicit tFaceSegmenter(const tCompactMetaNode& leaf);

    bool processVoxel(const tCompactMetaNode&) override { return true; }
    bool processFaceX(const tCompactMetaNode& a, const tCompactMetaNode& b) override { return anyOpen(a, b); }
    bool processFaceY(const tCompactMetaNode& a, const tCompactMetaNode& b) override { return anyOpen(a, b); }
    bool processFaceZ(const tCompactMetaNode& a, const tCompactMetaNode& b) override { return anyOpen(a, b); }
    bool processEdgeX(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(0, q0, q1, q2, q3);
    }
    bool processEdgeY(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(1, q0, q1, q2, q3);
    }
    bool processEdgeZ(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(2, q0, q1, q2, q3);
    }
    bool processVertex(const tCompactMetaNode (&)[8]) override { return false; }

    // Strictly inside one face of the leaf (not on its edges or corners).
    bool onBoundary(const tVertexKey& key) const;
    const std::deque<tOctreeSegment>& segments() const { return mSegments; }

private:
    static bool anyOpen(const tCompactMetaNode& a, const tCompactMetaNode& b);
    bool processEdge(unsigned axis, const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                     const tCompactMetaNode& q3);

    std::deque<tOctreeSegment> mSegments;
    float mPlanes[6];
    unsigned mPlaneIndices[6];
};

// Collects the chain of the finest pieces along one edge of a leaf: from its
// lower end to its upper end with the direction flag set, else from the upper
// end to the lower one with every segment reversed.
class OX_MESHLIB_API tEdgeSegmenter final : public tDefaultProcessingFunctor<tCompactMetaNode> {
public:
    bool direction = true;

    bool processVoxel(const tCompactMetaNode&) override { return true; }
    bool processFaceX(const tCompactMetaNode&, const tCompactMetaNode&) override { return true; }
    bool processFaceY(const tCompactMetaNode&, const tCompactMetaNode&) override { return true; }
    bool processFaceZ(const tCompactMetaNode&, const tCompactMetaNode&) override { return true; }
    bool processEdgeX(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(0, q0, q1, q2, q3);
    }
    bool processEdgeY(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(1, q0, q1, q2, q3);
    }
    bool processEdgeZ(const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                      const tCompactMetaNode& q3) override
    {
        return processEdge(2, q0, q1, q2, q3);
    }
    bool processVertex(const tCompactMetaNode (&)[8]) override { return false; }

    const std::deque<tOctreeSegment>& segments() const { return mSegments; }

private:
    bool processEdge(unsigned axis, const tCompactMetaNode& q0, const tCompactMetaNode& q1, const tCompactMetaNode& q2,
                     const tCompactMetaNode& q3);

    std::deque<tOctreeSegment> mSegments;
};

} // namespace ox
