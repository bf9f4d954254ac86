#pragma once

#include "meshlib/dualoctree/oxPotentialField.h"
#include "meshlib/oxMeshLibApi.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxGenericBVH.h"
#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

namespace ox {

class oxTriMesh;
class oxMeshProcessing;
template <class T>
class oxPointer;

// Unsigned distance to one triangle mesh, shifted by a surface offset: the
// zero set of the potential is the shell at distance offset around the mesh.
// Nearest points come from a triangle hierarchy and one precomputed record
// per triangle. The mesh is not owned and must outlive the field; building
// the field rotates the corners of each triangle in the mesh's index buffer
// (keeping its orientation) so that an obtuse corner comes first.
class OX_MESHLIB_API oxSurfacicDistanceField : public oxProgressMonitorable {
public:
    using Vec3 = Wm4::Vector3<float>;
    class tPotentialFromDF;

    // Twelve floats per triangle: the unit normal, the inverse Gram matrix of
    // the two edges from the first corner and the edge projection factors.
    // Floats 9, 10 and 11 carry the obtuse, degenerate and sliver flags in
    // their lowest mantissa bit; the values are used with the bit in place.
    // A sliver's inverse Gram matrix is too ill-conditioned for float
    // weights: its nearest points come from the corner and edge regions.
    struct tUVMatrix {
        float m[12] = {};

        Vec3 normal() const { return Vec3(m[0], m[1], m[2]); }
        bool isObtuse() const { return (std::bit_cast<std::uint32_t>(m[9]) & 1u) != 0; }
        bool isDegenerate() const { return (std::bit_cast<std::uint32_t>(m[10]) & 1u) != 0; }
        bool isSliver() const { return (std::bit_cast<std::uint32_t>(m[11]) & 1u) != 0; }
        void setObtuse(bool on) { setBit(m[9], on); }
        void setDegenerate(bool on) { setBit(m[10], on); }
        void setSliver(bool on) { setBit(m[11], on); }

    private:
        static void setBit(float& f, bool on)
        {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
            f = std::bit_cast<float>(on ? (bits | 1u) : (bits & ~1u));
        }
    };
    static_assert(sizeof(tUVMatrix) == 48, "a triangle record is twelve floats");

    // The argument block of the batched distance: every array holds the count
    // rounded up to a multiple of four and is 16-byte aligned.
    struct tSamplesDataSOA {
        const tSOAMultipleVector3f& positions;
        // Nearest point minus sample, written where a triangle comes closer.
        tSOAMultipleVector3f& vectors;
        float* squaredDistances;
        unsigned* triangles; // may be null
    };

    // Marching-cubes output of remesh, keyed by grid edge.
    struct tEdgeVertices {
        std::map<std::int64_t, unsigned> edges;
        std::vector<Vec3> vertices;
        std::vector<unsigned> indices;
    };

    // The mesh's triangles are rotated here; see the class comment.
    explicit oxSurfacicDistanceField(const oxTriMesh* mesh);
    oxSurfacicDistanceField(const oxSurfacicDistanceField& other) = default;
    oxSurfacicDistanceField& operator=(const oxSurfacicDistanceField& other) = default;
    oxSurfacicDistanceField(oxSurfacicDistanceField&& other) noexcept;
    oxSurfacicDistanceField& operator=(oxSurfacicDistanceField&& other) noexcept;
    ~oxSurfacicDistanceField() = default;

    void setSurfaceOffset(float offset) { mOffset = offset; }
    float getSurfaceOffset() const { return mOffset; }
    // offset = scale x the largest extent of the mesh's vertex box.
    void setSurfaceOffsetWRTObjectScale(float scale);

    const oxGenericBVH& getBVH() const { return mBVH; }
    const oxTriMesh* getMesh() const { return mMesh; }
    std::size_t getNoTriangles() const { return mRecords.size(); }
    // No bounds check: t below the triangle count.
    const tUVMatrix& getUVMatrix(unsigned t) const { return mRecords[t]; }
    const Vec3& corner(unsigned t, int k) const { return mCorners[3 * std::size_t(t) + std::size_t(k)]; }
    // The squared distance from point to triangle t's own box: a leaf's box
    // is loose around most of its triangles, and a triangle whose box lies
    // farther than the best so far cannot come closer, for far less than its
    // nearest point costs.
    float squaredGapToTriangleBox(unsigned t, const Vec3& point) const
    {
        const Vec3 &c0 = corner(t, 0), &c1 = corner(t, 1), &c2 = corner(t, 2);
        float gap = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float low = std::min(std::min(c0[a], c1[a]), c2[a]);
            const float high = std::max(std::max(c0[a], c1[a]), c2[a]);
            const float e = std::max(std::max(low - point[a], point[a] - high), 0.0f);
            gap += e * e;
        }
        return gap;
    }

    // The box of the triangle in primitive slot `slot` of the hierarchy,
    // equal to the one squaredGapToTriangleBox takes from the corners: the
    // walks test a leaf's triangles by box from one or two cache lines, and
    // read a triangle's scattered corners only when it may come closer.
    const float* slotBox(unsigned slot) const { return mSlotBoxes.data() + 6 * std::size_t(slot); }
    float squaredGapToSlotBox(unsigned slot, const Vec3& point) const
    {
        const float* box = slotBox(slot);
        float gap = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float e = std::max(std::max(box[a] - point[a], point[a] - box[3 + a]), 0.0f);
            gap += e * e;
        }
        return gap;
    }

    // The nearest point of triangle t; (+inf, +inf, +inf) for a degenerate
    // triangle, so that it never wins a comparison.
    Vec3 computeNearestTrianglePoint(unsigned t, const Vec3& point) const;

    // The nearest triangle within twice the offset (exact then; beyond, some
    // triangle of a visited leaf): the squared distance (+inf when no leaf box
    // comes near), the nearest point (the query itself when none) and the
    // triangle (0xFFFFFFFF when none).
    float findNearest(const Vec3& point, Vec3& nearest, unsigned& triangle) const;
    // The same search from an explicit squared radius.
    float findNearest(const Vec3& point, float squaredRadius, Vec3& nearest, unsigned& triangle) const;

    // Distance to the surface minus the offset; +inf when no triangle lies near.
    float computePotential(const Vec3& point) const;
    // The unit vector towards the nearest surface point; zero on the surface
    // and when no triangle lies near.
    void computeGradient(const Vec3& point, Vec3& gradient) const;
    float computePotentialAndGradient(const Vec3& point, Vec3& gradient) const;

    // One triangle against count samples, four at a time (padding lanes
    // included); lowers bound to the largest squared distance of the first
    // count samples.
    void computeTriangleDistanceToSamples(unsigned t, tSamplesDataSOA& samples, unsigned count, float& bound) const;

    // The nearest triangle hit by origin + t * direction with tMin <= t <=
    // tMax: tMax becomes the hit parameter and triangle its index. With
    // cullFrontFaces, triangles whose normal faces the ray are ignored.
    bool intersectRay(const Vec3& origin, const Vec3& direction, float& tMin, float& tMax, unsigned& triangle,
                      bool cullFrontFaces) const;
    // A plane hit within a hundredth of the offset of the triangle counts, so
    // that rays through shared edges are not lost.
    bool intersectTriangle(unsigned t, const Vec3& origin, const Vec3& direction, float& hit,
                           bool cullFrontFaces) const;
    // Widens [tMin, tMax] to cover where the line (unit direction) lies within
    // the offset of the triangle; start from (+inf, -inf).
    void intersectPaddedTriangle(unsigned t, const Vec3& origin, const Vec3& direction, float& tMin, float& tMax) const;

    // The offset surface meshed with the dual octree, then `iterations`
    // quadric projection passes. Empty, with a message, when the octree gives
    // no mesh or the offset is not positive and finite.
    oxPointer<oxTriMesh> remeshV2(unsigned iterations, float precision, unsigned maxLevel,
                                  unsigned samplesPerVoxelEdge);
    // The offset surface by adaptive marching cubes, then `iterations` rounds
    // of local refinement and simplification. Empty, with a message, when the
    // offset is not positive and finite or the grid would not fit the edge
    // keys.
    oxPointer<oxTriMesh> remesh(unsigned iterations, bool dualProjection);

private:
    friend class oxMeshProcessing;
    friend class oxSurfacicDistanceFieldTestAccess;

    void computeUVMatrices();
    void computeAccelerationStructure();
    // Flags the triangles of `mesh` lying in front of the nearest-triangle
    // plane of a vertex of this field's mesh. False, nothing flagged, when
    // `mesh` has fewer triangles than this field's mesh (its flags are
    // indexed by this field's triangles).
    bool detectInnerTriangles(const oxTriMesh& mesh, float threshold, std::vector<bool>& flags) const;

    bool nodeIntersectRay(unsigned node, const Vec3& origin, const Vec3& direction, float& tMin, float& tMax,
                          unsigned& triangle, bool cullFrontFaces) const;
    // Whether a triangle meets the box (already grown by the caller).
    bool triangleNearBox(const oxBBox& box) const;

    void projectToSurface(oxTriMesh& mesh, const oxSurfacicDistanceField& field, unsigned iterations, bool quadricStep,
                          const std::vector<bool>* flags, unsigned fixedCount) const;
    // Splits the edges below which the surface bends; false, mesh unchanged,
    // for an offset that is not positive and finite.
    bool projectOnEdges(oxTriMesh& mesh) const;

    void remeshNode(unsigned x0, unsigned y0, unsigned z0, unsigned x1, unsigned y1, unsigned z1, const Vec3& origin,
                    float cellSize, tEdgeVertices& edges, float progressStart, float progressEnd);
    void meshVoxel(unsigned x, unsigned y, unsigned z, const oxBBox& box, tEdgeVertices& edges) const;

    const oxTriMesh* mMesh = nullptr;
    std::vector<tUVMatrix> mRecords;
    // Corner positions after rotation, three per triangle, so that a query
    // reads one contiguous block and not the vertex buffer.
    std::vector<Vec3> mCorners;
    oxGenericBVH mBVH;
    // The triangles' boxes in the hierarchy's primitive order, six floats
    // each (low x, y, z, high x, y, z): the boxes of a leaf lie together.
    std::vector<float> mSlotBoxes;
    float mOffset = 1.0f;
};

} // namespace ox
