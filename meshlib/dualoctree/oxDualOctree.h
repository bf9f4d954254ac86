#pragma once

#include "meshlib/dualoctree/oxDualOctreeNode.h"
#include "meshlib/dualoctree/oxHashTbl.h"
#include "meshlib/oxMeshLibApi.h"

#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ox {

class oxBBox;
class oxGeometry;

// Adaptive octree over the cube enclosing a box, whose cells carry vertices
// fitted to the tangent planes of a potential field; `mesh` extracts the
// field's iso-surface from it as a closed triangle mesh that keeps creases and
// corners. Positions inside are normalised: the cube is [-1, 1]^3 and p stands
// for offset + halfExtent * p; stored potentials are divided by halfExtent.
class OX_MESHLIB_API oxDualOctree : public oxProgressMonitorable {
public:
    class oxPotentialFieldInterface;
    using tVertexTable = oxHashTbl<tVertexKey, oxDualOctreeNode::tLeafInternalData, tDefaultHash<tVertexKey>>;
    using tCornerValues = oxHashTbl<tVertexKey, float, tDefaultHash<tVertexKey>>;
    struct tInitContext;

    // The deepest level whose point keys (dyadic indices of cell midpoints one
    // level further down) still fit their 16-bit fields.
    static constexpr unsigned kDeepestLevel = 14;
    // Most buckets of the vertex table, reserved once per build.
    static constexpr std::size_t kVertexTableSize = 16777216;
    // The vertex table's buckets for a build down to maxLevel: sixteen per
    // cell of a surface crossing the cube at that level (4^level cells), at
    // most kVertexTableSize. The table is only looked up, never walked, so
    // its bucket count changes nothing but speed and memory; 128 MiB of
    // buckets for a shallow octree cost more in first-touch page clearing
    // than its whole vertex fitting.
    static std::size_t vertexTableBuckets(unsigned maxLevel);

    explicit oxDualOctree(unsigned maxLevel = 10);
    ~oxDualOctree();
    // Two octrees sharing a tree would both release it.
    oxDualOctree(const oxDualOctree&) = delete;
    oxDualOctree& operator=(const oxDualOctree&) = delete;
    oxDualOctree(oxDualOctree&& other) noexcept;
    oxDualOctree& operator=(oxDualOctree&& other) noexcept;

    void setPrecision(float precision) { mPrecision = precision; }
    float getPrecision() const { return mPrecision; }
    // Clamped, with a message, to kDeepestLevel.
    void setMaxLevel(unsigned maxLevel);
    unsigned getMaxLevel() const { return mMaxLevel; }
    // At least 2: a cell needs samples on both of its faces.
    void setNoSamplesPerVoxelEdge(unsigned n) { mSamplesPerVoxelEdge = n < 2 ? 2 : n; }
    unsigned getNoSamplesPerVoxelEdge() const { return mSamplesPerVoxelEdge; }
    const Wm4::Vector3<float>& getOffset() const { return mOffset; }
    float getHalfExtent() const { return mHalfExtent; }
    oxDualOctreeNode& getRootNode() { return *mRoot; }
    const oxDualOctreeNode& getRootNode() const { return *mRoot; }
    bool hasTree() const { return mRoot != nullptr; }
    tVertexTable* getVertexTable() const { return mVertexTable.get(); }
    // The potential (divided by the half extent) that init sampled at the
    // corner of a leaf, under the corner's point key; false when init did
    // not sample it there, or sampled another field.
    bool sampledCornerValue(const oxPotentialFieldInterface& field, const tVertexKey& key, float& value) const;

    // Builds the octree over the cube enclosing box; cells at batchLevel or
    // deeper are sampled with one batch call of the field.
    void init(const oxPotentialFieldInterface& field, const oxBBox& box, unsigned batchLevel);
    // The iso-surface as a new geometry (the caller takes the reference);
    // null before init.
    oxGeometry* mesh(const oxPotentialFieldInterface& field, bool withNormals) const;

    // The largest squared plane residual of (vertex, t) over a sub-range of
    // the current cell's sample grid.
    double scanVoxelRange(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                          const Wm4::Vector3<float>& cellMin, const Wm4::Vector3<float>& cellMax, float halfExtent,
                          const tInitContext& context, const Wm4::Vector3<float>& vertex, float t) const;

private:
    struct tCellDescriptor;
    void releaseTree();
    void buildOctreeNode(oxDualOctreeNode& node, const tMetaNodeCommon& cell, tInitContext& context, float a, float b);
    void fitNodeVertices(tInitContext& context, const tMetaNodeCommon& cell, Wm4::Vector3<float>& v, float& t,
                         double& error) const;

    oxDualOctreeNode* mRoot = nullptr;
    unsigned mMaxLevel = 10;
    float mPrecision = 1e-4f;
    std::unique_ptr<tVertexTable> mVertexTable;
    // The leaves' corner samples: the mesher needs the field's own value at
    // every leaf corner, and init already sampled it there.
    std::unique_ptr<tCornerValues> mCornerValues;
    const oxPotentialFieldInterface* mSampledField = nullptr;
    Wm4::Vector3<float> mOffset{0.0f, 0.0f, 0.0f};
    float mHalfExtent = 1.0f;
    unsigned mSamplesPerVoxelEdge = 5;
};

// Releases a child array and everything under it (leaf records included).
OX_MESHLIB_API void releaseOctreeChildren(oxDualOctreeNode& node);

} // namespace ox
