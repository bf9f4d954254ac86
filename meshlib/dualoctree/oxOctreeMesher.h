#pragma once

#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxOctreeTraversal.h"
#include "meshlib/dualoctree/oxPotentialField.h"

#include "addons/box/oxBBox.h"
#include "system/oxTimer.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace ox {

using tVertexRecord = oxDualOctreeNode::tLeafInternalData;

// The surface point of a crossing edge and the output vertex it was given.
struct tEdgeMetaData {
    Wm4::Vector3<float> position;
    Wm4::Vector3<float> gradient;
    float potential = 0.0f; // divided by the half extent
    // Whether the assigned vertex belongs to the edge's first record.
    bool vertexOfFirst = false;
    const Wm4::Vector3<float>* vertex = nullptr;
};

// A point found on a segment by the root search.
struct tSurfacePoint {
    Wm4::Vector3<float> position;
    Wm4::Vector3<float> gradient;
    float potential = 0.0f;
};

// Ridders' method between two records of opposite sign, at most six steps;
// a step whose discriminant is below 1e-10 ends at the midpoint.
OX_MESHLIB_API tSurfacePoint refineAlongSegment(const tVertexRecord& a, const tVertexRecord& b,
                                                const oxDualOctree::oxPotentialFieldInterface& field,
                                                const Wm4::Vector3<float>& offset, float halfExtent);

// The crossing table's hash. Its keys are record addresses, which share
// their high bytes and differ by multiples of the node size: the byte hash
// of tDefaultHash maps them onto about a quarter as many values as there are
// keys, and the chains grow to dozens of nodes. A 64-bit multiply-xorshift
// mix spreads them; the table's walk order follows the addresses anyway.
struct tEdgeAddressHash {
    static std::uint32_t hash(const tEdgeKey& key)
    {
        std::uint64_t h = key.first ^ (key.second * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return std::uint32_t(h);
    }
    static std::uint32_t hash(const tEdgeKey& key, std::size_t n) { return std::uint32_t(std::size_t(hash(key)) % n); }
};

// What one `mesh` call shares: the octree's vertex table, the crossings of
// sign-changing edges keyed by their two records, and the output.
class OX_MESHLIB_API tMesherContext {
public:
    using tEdgeTable = oxHashTbl<tEdgeKey, std::pair<unsigned int, tEdgeMetaData*>, tEdgeAddressHash>;

    tMesherContext(const oxDualOctree& octree, const oxDualOctree::oxPotentialFieldInterface& field,
                   std::size_t edgeCount);
    ~tMesherContext();
    tMesherContext(const tMesherContext&) = delete;
    tMesherContext& operator=(const tMesherContext&) = delete;

    // The record of an octree vertex: the table's when the mesher sampled it
    // itself, else sampled exactly at the point now (replacing a fit).
    tVertexRecord* cornerRecord(const tVertexKey& key);
    // The table's record whoever wrote it, else sampled exactly now.
    tVertexRecord* vertexRecord(const tVertexKey& key);
    // The table's record, or null.
    tVertexRecord* findRecord(const tVertexKey& key) const;
    // Marching tetrahedra; swap exchanges t2 and t3 first, which reverses the
    // triangles.
    void polygoniseTetrahedron(const tVertexRecord* t0, const tVertexRecord* t1, const tVertexRecord* t2,
                               const tVertexRecord* t3, bool swap);
    // The surface point record of an edge, or null.
    tEdgeMetaData* edgeMetaData(const tVertexRecord* a, const tVertexRecord* b) const;
    // Positions the crossings, merges those assigned to one placed vertex,
    // compacts the numbering and drops the triangles that became degenerate.
    void finishVertices(const oxDualOctree::oxPotentialFieldInterface& field, oxProgressNotifierInterface* notifier);

    const oxDualOctree& octree() const { return *mOctree; }
    const oxDualOctree::oxPotentialFieldInterface& field() const { return *mField; }
    tEdgeTable& edgeTable() { return mEdgeTable; }

    // Positions (normalised) of the output vertices, filled by finishVertices.
    std::vector<Wm4::Vector3<float>> output;
    // Three output vertex numbers per triangle.
    std::vector<int> indices;
    // Vertices placed by the face and leaf processing; a deque, so that the
    // edges pointing at them stay valid as it grows.
    std::deque<Wm4::Vector3<float>> vertices;

private:
    tVertexRecord* exactSample(const tVertexKey& key);

    const oxDualOctree* mOctree;
    oxDualOctree::tVertexTable* mVertexTable;
    tEdgeTable mEdgeTable;
    const oxDualOctree::oxPotentialFieldInterface* mField;
};

// The mesher's functor: tetrahedra around every octree edge, then a vertex
// per surface piece in every face between leaves and in every leaf.
class OX_MESHLIB_API tOctreeMesherProcessingFunctor final : public tDefaultProcessingFunctor<tMetaNodeWithNgbs> {
public:
    using T = tMetaNodeWithNgbs;
    static constexpr unsigned kBatchCapacity = 64;
    // A root is found once its value is within this part of the value change
    // between the edge's ends: a thousandth of a cell edge lies far below the
    // cells' own error, and the fitted planes allow for the value left. Much
    // tighter, most roots never get there: the float positions along a fine
    // edge step by about a ten-thousandth of it.
    static constexpr float kRootTolerance = 1e-3f;

    tOctreeMesherProcessingFunctor(tMesherContext& context, const oxDualOctree::oxPotentialFieldInterface& field);
    // Flushes the queued edges.
    ~tOctreeMesherProcessingFunctor() override;
    tOctreeMesherProcessingFunctor(const tOctreeMesherProcessingFunctor&) = delete;
    tOctreeMesherProcessingFunctor& operator=(const tOctreeMesherProcessingFunctor&) = delete;

    bool processVoxel(const T& q) override;
    bool processFaceX(const T& lo, const T& hi) override { return processFaceAxis(0, lo, hi); }
    bool processFaceY(const T& lo, const T& hi) override { return processFaceAxis(1, lo, hi); }
    bool processFaceZ(const T& lo, const T& hi) override { return processFaceAxis(2, lo, hi); }
    bool processEdgeX(const T& q0, const T& q1, const T& q2, const T& q3) override;
    bool processEdgeY(const T& q0, const T& q1, const T& q2, const T& q3) override;
    bool processEdgeZ(const T& q0, const T& q1, const T& q2, const T& q3) override;
    bool processVertex(const T (&)[8]) override { return false; }

    void tetrahedrizeEdgeX(const T& m0, const T& m1, const T& m2, const T& m3) { tetrahedrizeEdge(0, m0, m1, m2, m3); }
    void tetrahedrizeEdgeY(const T& m0, const T& m1, const T& m2, const T& m3) { tetrahedrizeEdge(1, m0, m1, m2, m3); }
    void tetrahedrizeEdgeZ(const T& m0, const T& m1, const T& m2, const T& m3) { tetrahedrizeEdge(2, m0, m1, m2, m3); }

    using tEdge = std::pair<const tVertexRecord*, const tVertexRecord*>;
    // Queues the crossing edges of the list that have no surface point yet.
    // The queued edges of consecutive octree edges are refined together by
    // flushEdgeSurfacePoints: a batch of a few neighbouring octree edges costs
    // the field little more than one of a single one. Their points are
    // created empty at once (so that no edge is queued twice) and filled by
    // the flush, which runs whenever the queue is full, before any face or
    // leaf reads them, and at the end.
    void queueEdgeSurfacePoints(const tEdge* edges, unsigned count);
    // Positions the queued edges' points: a batched interpolation between the
    // ends' values, then up to six batched Ridders steps for the edges whose
    // point is not yet close enough to the root.
    void flushEdgeSurfacePoints();
    // Both, for one list.
    void computeEdgeSurfacePoints(const tEdge* edges, unsigned count);

    void processFace(const T& node, unsigned type);
    void placeFaceVertices(const std::vector<const tVertexRecord*>& ring, const tVertexRecord& face, const oxBBox& box);
    void processLeaf(const T& node);

    double edgeMs() const { return mDurations[0]; }
    double faceMs() const { return mDurations[1]; }
    double leafMs() const { return mDurations[2]; }

private:
    static bool isLeaf(const T& n) { return n.node && n.node->isLeaf(); }
    bool processFaceAxis(unsigned axis, const T& lo, const T& hi);
    void tetrahedrizeEdge(unsigned axis, const T& m0, const T& m1, const T& m2, const T& m3);
    void refineCrossingEdgeBatch(unsigned count, const oxBBox& box);
    // The queued edges refined and their points filled; the queue emptied.
    void refinePending();
    float sampleAt(const Wm4::Vector3<float>& p) const;
    const Wm4::Vector3<float>* placeVertex(const tSurfacePoint& point);

    tMesherContext& mContext;
    const oxDualOctree::oxPotentialFieldInterface& mField;
    Wm4::Vector3<float> mOffset;
    float mHalfExtent;
    oxTimer mTimers[3];
    double mDurations[3] = {0.0, 0.0, 0.0};

    tSOAMultipleVector3f mInside;
    tSOAMultipleVector3f mOutside;
    tSOAMultipleVector3f mLocal;
    tSOAMultipleVector3f mWorld;
    tSOAMultipleVector3f mGradients;
    tAlignedFloats mInsideValues;
    tAlignedFloats mOutsideValues;
    tAlignedFloats mSampled;
    // The entries still searched, and their latest samples in that order.
    unsigned mActive[kBatchCapacity];
    tSOAMultipleVector3f mBatchGradients;
    tAlignedFloats mBatchValues;
    // The queued edges' points, in the order of the batch arrays above.
    tEdgeMetaData* mPendingMeta[kBatchCapacity];
    unsigned mPending = 0;
    oxBBox mPendingBox;
};

} // namespace ox
