#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "system/oxProgressNotifier.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ox {

class oxBBox;
class oxPointSetSurface;

// The public face of the voxeliser; each operation is the implementation's
// member of the same name with the suffix Implemented.
template <class Impl>
class oxHierarchicalVoxelizerPublicInterface {
public:
    // One lattice point shared by every voxel that has it as a corner.
    struct tVertexData {
        float position[3];
        // The surface's potential there.
        float potential;
        // The level of the voxels whose subdivision made the vertex: 0 for the
        // root's corners and for voxel centres.
        std::uint32_t level;
    };

    // One voxel. Corner or child k lies in the upper half along x, y, z when
    // bits 0, 1, 2 of k are set.
    struct tNode {
        static constexpr std::int32_t kNone = -1;
        static constexpr std::uint32_t kLeafBit = 0x80000000u;

        // Across the faces -x, +x, -y, +y, -z, +z: a voxel of the same level
        // or a coarser leaf, kNone at the border.
        std::int32_t neighbours[6];
        // A leaf's corner vertices, an inner node's children.
        std::int32_t entries[8];
        std::uint32_t levelWord;

        bool isLeaf() const { return (levelWord & kLeafBit) != 0; }
        std::uint32_t level() const { return levelWord & ~kLeafBit; }
    };

    void computeVoxelization() { self().computeVoxelizationImplemented(); }
    void computeVoxelization(const oxBBox& box) { self().computeVoxelizationImplemented(box); }
    const tVertexData& getVertex(unsigned index) const { return self().getVertexImplemented(index); }
    const tNode& getNode(unsigned index) const { return self().getNodeImplemented(index); }
    unsigned getNoVertices() const { return self().getNoVerticesImplemented(); }
    unsigned getNoNodes() const { return self().getNoNodesImplemented(); }
    unsigned getMaxLevel() const { return self().getMaxLevelImplemented(); }
    void setMaxLevel(unsigned level) { self().setMaxLevelImplemented(level); }
    const oxPointSetSurface* getPointSetSurface() const { return self().getPointSetSurfaceImplemented(); }

private:
    Impl& self() { return static_cast<Impl&>(*this); }
    const Impl& self() const { return static_cast<const Impl&>(*this); }
};

// An adaptive octree of voxels around a point-set surface, every corner
// carrying the surface's potential. Voxels are split everywhere down to
// level 5 and, below it, where the points inside are too complex for one
// local fit, down to the maximum level. Leaves sharing a face or an edge
// differ by one level at most, and every lattice point is one shared vertex,
// so the surface is evaluated once per point.
class OX_MESHLIB_API oxHierarchicalVoxelizer : public oxHierarchicalVoxelizerPublicInterface<oxHierarchicalVoxelizer>,
                                               public oxProgressMonitorable {
    friend class oxHierarchicalVoxelizerPublicInterface<oxHierarchicalVoxelizer>;

public:
    using Facade = oxHierarchicalVoxelizerPublicInterface<oxHierarchicalVoxelizer>;
    using tVertexData = Facade::tVertexData;
    using tNode = Facade::tNode;

    // The surface is the caller's and must outlive the voxeliser.
    explicit oxHierarchicalVoxelizer(const oxPointSetSurface* surface);
    oxHierarchicalVoxelizer(const oxHierarchicalVoxelizer&) = default;
    oxHierarchicalVoxelizer& operator=(const oxHierarchicalVoxelizer&) = default;
    ~oxHierarchicalVoxelizer() = default;

private:
    // The points' box grown by four mean spacings; no points give no voxel.
    void computeVoxelizationImplemented();
    // The box as it is.
    void computeVoxelizationImplemented(const oxBBox& box);
    const tVertexData& getVertexImplemented(unsigned index) const { return mVertices[index]; }
    const tNode& getNodeImplemented(unsigned index) const { return mNodes[index]; }
    unsigned getNoVerticesImplemented() const { return unsigned(mVertices.size()); }
    unsigned getNoNodesImplemented() const { return unsigned(mNodes.size()); }
    unsigned getMaxLevelImplemented() const { return mMaxLevel; }
    void setMaxLevelImplemented(unsigned level) { mMaxLevel = level; }
    const oxPointSetSurface* getPointSetSurfaceImplemented() const { return mSurface; }

    void checkAndRecurseSubdivide(unsigned node, float progressStart, float progressEnd);
    // Splits a leaf into eight, first splitting the coarser leaves around it
    // that would otherwise end up two levels apart.
    void subdivideVoxel(unsigned node);
    // A new vertex midway between two, evaluated on the surface.
    std::int32_t addMidpoint(std::int32_t a, std::int32_t b, std::uint32_t level);

    const oxPointSetSurface* mSurface;
    std::vector<tNode> mNodes;
    std::vector<tVertexData> mVertices;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> mEdgeMidpoints;
    unsigned mMaxLevel = 10;
    unsigned mMinLevel = 5;
};

} // namespace ox
