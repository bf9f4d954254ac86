#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/exact/BakedVertex.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxGenericBVH.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxTriMesh;
} // namespace ox

namespace ctr {

class DiscreteProjectionSpace;
class LineSegmentSet;

// The triangles of a set of meshes baked into a projection space: every
// vertex on the grid, every triangle counter-clockwise on screen with an
// exact normal towards the viewer, triangles crossing the view's borders
// replaced by their clipped pieces, and a hierarchy over all of them whose
// boxes are grid boxes. Keeps pointers to the space and the meshes, which
// must outlive it; initialize again after either changes.
class OX_CONTOURING_API BakedTriangles {
public:
    BakedTriangles();
    BakedTriangles(const BakedTriangles&);
    BakedTriangles(BakedTriangles&&) noexcept;
    BakedTriangles& operator=(const BakedTriangles&);
    BakedTriangles& operator=(BakedTriangles&&) noexcept;
    ~BakedTriangles();

    void setProjectionSpace(const DiscreteProjectionSpace* space) { mSpace = space; }
    const DiscreteProjectionSpace* getProjectionSpace() const { return mSpace; }
    void setMeshes(const std::vector<const ox::oxTriMesh*>& meshes) { mMeshes = meshes; }

    // Rebuilds every array and the hierarchy from the meshes and the space.
    void initialize();
    // Empties the baked data and the hierarchy; space, meshes and records stay.
    void clearData();

    uint32_t getQuantity() const { return uint32_t(mNormals.size()); }
    void getTriangleIndices(uint32_t triangle, uint32_t& i0, uint32_t& i1, uint32_t& i2) const
    {
        i0 = mIndices[3 * size_t(triangle)];
        i1 = mIndices[3 * size_t(triangle) + 1];
        i2 = mIndices[3 * size_t(triangle) + 2];
    }
    const BakedVertex& getBakedVertex(uint32_t vertex) const { return mVertices[vertex]; }
    const Vector3i64& getTriangleNormal(uint32_t triangle) const { return mNormals[triangle]; }
    // World box of the unbaked vertices (the hierarchy's shape follows it).
    ox::oxBBox getBBox(uint32_t triangle) const;
    // Grid box, rounded outward where floats cannot hold the coordinates.
    ox::oxBBox getBakedBBox(uint32_t triangle) const;
    const ox::oxGenericBVH& getBVH() const { return mBVH; }

    // Appends one interval per stored triangle hiding part of P0->P1;
    // unsorted, possibly overlapping.
    void computeOcclusionIntervals(const BakedVertex& p0, const BakedVertex& p1,
                                   std::vector<RationalInterval>& out) const;
    // One new set per mesh (null where a mesh has none) into an empty vector.
    [[nodiscard]] bool computeSilhouetteEdges(std::vector<LineSegmentSet*>& out) const;
    // A new world-space mesh of every baked triangle, owned by the caller.
    ox::oxTriMesh* computeBakedMesh() const;

private:
    struct tClippedPolygon {
        std::vector<Wm4::Vector4<float>> vertices;
        uint32_t count = 0;
        uint32_t triangle = 0;
        uint32_t edgeFlags = 0;
    };
    struct tFirstPassData {
        uint32_t totalVertices = 0;
        uint32_t totalTriangles = 0;
        std::vector<std::vector<tClippedPolygon>> clipped;
        std::vector<std::vector<uint32_t>> unclipped;
        // Per mesh: vertices to bake and the most triangles it can store.
        std::vector<uint32_t> vertices;
        std::vector<uint32_t> triangles;
    };

    void initializeFirstPass(tFirstPassData& data);
    void computeBakedBVHBBoxes();
    void computeBakedBVHInnerBBox(uint32_t node);
    void computeOcclusionIntervalsIter(uint32_t node, const BakedVertex& p0, const BakedVertex& p1,
                                       const ox::oxBBox& query, std::vector<RationalInterval>& out) const;
    uint32_t bakeMesh(size_t mesh, const tFirstPassData& data, uint32_t firstTriangle);

    const DiscreteProjectionSpace* mSpace = nullptr;
    std::vector<const ox::oxTriMesh*> mMeshes;
    std::vector<BakedVertex> mVertices;
    std::vector<uint32_t> mIndices;
    std::vector<Vector3i64> mNormals;
    std::vector<uint32_t> mFirstVertex;
    std::vector<uint32_t> mFirstTriangle;
    std::vector<std::vector<uint32_t>> mClipRecords;
    ox::oxGenericBVH mBVH;
};

} // namespace ctr
