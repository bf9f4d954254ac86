#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxBBox;
class oxProgressNotifierInterface;
class oxTriMesh;
class oxVertexBuffer;
template <class T>
class oxPointer;

// Point-set processing over raw strided float arrays: `count` records of
// `stride` floats, x, y and z first. Bit 0 of every x coordinate is a
// scratch mark: building a hierarchy clears it, the neighbour search and the
// normal estimation set it on points they have taken and clear it again
// before they return. Nothing here locks or starts a thread; the fits and the
// normal estimation share process-wide scratch, so one call at a time per
// process.
class OX_MESHLIB_API oxPointSetProcessing {
public:
    // One 64-bit word. A leaf (bit 0 set) holds its point count in bits 1-31
    // and its first sorted point in bits 32-63; an inner node holds the
    // address of its left child, the right child being the next node.
    class OX_MESHLIB_API oxMiniBVHNode {
    public:
        bool isLeaf() const { return (mWord & 1u) != 0; }
        oxMiniBVHNode* leftChildNode() { return reinterpret_cast<oxMiniBVHNode*>(mWord); }
        const oxMiniBVHNode* leftChildNode() const { return reinterpret_cast<const oxMiniBVHNode*>(mWord); }
        oxMiniBVHNode* rightChildNode() { return leftChildNode() + 1; }
        const oxMiniBVHNode* rightChildNode() const { return leftChildNode() + 1; }
        std::uint32_t getFirstPrimIdx() const { return std::uint32_t(mWord >> 32); }
        std::uint32_t getNoPrimitives() const { return std::uint32_t(mWord >> 1) & 0x7FFFFFFFu; }
        void setLeaf(std::uint64_t first, std::uint64_t count) { mWord = (first << 32) + count * 2u + 1u; }
        void setNode(const oxMiniBVHNode* left) { mWord = reinterpret_cast<std::uint64_t>(left); }
        std::uint64_t word() const { return mWord; }

    private:
        std::uint64_t mWord = 0;
    };
    static_assert(sizeof(oxMiniBVHNode) == 8, "a node is one word");

    // Binary hierarchy over a point array sorted in place along a Morton
    // curve; a leaf is a run of consecutive sorted points.
    class OX_MESHLIB_API oxMiniBVH {
    public:
        static constexpr std::uint32_t kMaxDepth = 21;

        oxMiniBVH();
        ~oxMiniBVH();
        oxMiniBVH(const oxMiniBVH&) = delete;
        oxMiniBVH& operator=(const oxMiniBVH&) = delete;

        // Sorts the records in place and rebuilds the tree; depth is capped at
        // 21 (cells per axis 2^depth). The array must outlive the hierarchy
        // and nobody else may reorder it. No points give no nodes; points
        // that all coincide give one leaf. Node boxes are stale until
        // computeBBoxes runs.
        void build(float* points, std::uint32_t count, std::uint32_t stride, std::uint32_t depth,
                   std::uint32_t leafSize);
        // radii[i * radiusStride] is the radius of sorted point i: every
        // box holds the cube of that half-side around each of its points.
        void computeBBoxes(const float* radii, std::uint32_t radiusStride);
        // Every point in exactly one leaf and every node reached once.
        bool check() const;

        std::uint32_t getNoNodes() const;
        oxMiniBVHNode& getNode(std::uint32_t index);
        const oxMiniBVHNode& getNode(std::uint32_t index) const;
        const oxBBox& getNodeBBox(std::uint32_t index) const;
        std::uint32_t nodeIndex(const oxMiniBVHNode* node) const;

        // The grid of the last build, for the neighbour search.
        const float* getPoints() const;
        std::uint32_t getNoPoints() const;
        std::uint32_t getStride() const;
        std::uint32_t getDepth() const;
        float getScale() const;
        const float* getOrigin() const;
        const float* getBoxMin() const;
        const float* getBoxMax() const;
        // Codes of a location on the grid (clamped to the grid; the mark bit
        // of x is ignored). 30-bit codes hold 10 bits per axis.
        std::uint32_t mortonCode30(const float* p) const;
        std::uint64_t mortonCode63(const float* p) const;

    private:
        struct State;
        std::unique_ptr<State> mState;
    };

    // Neighbour lists of every sorted point: lists[2i] entries of
    // neighbours starting at lists[2i + 1], nearest first.
    struct OX_MESHLIB_API KNN {
        std::vector<std::uint32_t> neighbours;
        std::vector<std::uint32_t> lists;
        std::uint32_t total = 0;

        std::uint32_t count(std::uint32_t point) const { return lists[2 * point]; }
        const std::uint32_t* begin(std::uint32_t point) const { return neighbours.data() + lists[2 * point + 1]; }
    };

    // Max-heap of one search on positions 1 .. size - 1 (size a power of
    // two); an empty slot holds (+inf, 0xFFFFFFFF).
    struct KNNHeap {
        float distances[256];
        std::uint32_t indices[256];
        std::uint32_t size = 2;
    };

    // The heap size of a search for k neighbours among count points: a power
    // of two from 2 to 256, at most count (1 for a single point).
    static std::uint32_t knnHeapSize(std::uint32_t count, std::uint32_t k);
    // Offers one point; false when it is farther than the root or already in
    // the heap (marked).
    static bool insertNeighbour(KNNHeap& heap, std::uint32_t index, float squaredDistance, float* points,
                                std::uint32_t stride);
    // Fills the heap with the nearest points of sorted point `query`, the
    // query itself included; marks stay set on the heap's points.
    static void computeKNNMorton30(float* points, std::uint32_t count, std::uint32_t stride, const oxMiniBVH& bvh,
                                   std::uint32_t query, KNNHeap& heap);
    static void computeKNNMorton63(float* points, std::uint32_t count, std::uint32_t stride, const oxMiniBVH& bvh,
                                   std::uint32_t query, KNNHeap& heap);

    // Replaces knn with the lists of every point of the array `bvh` was built
    // on: the nearest k (rounded down to a power of two, minus two) that no
    // nearer kept neighbour hides (a later candidate w is dropped unless it
    // lies strictly on the query's side of the plane through a kept w1
    // perpendicular to q - w1). Fewer than two points give empty lists.
    static void ComputeKNN(float* points, std::uint32_t count, std::uint32_t stride, const oxMiniBVH& bvh,
                           std::uint32_t k, KNN& knn, oxProgressNotifierInterface* progress);

    // Moves the points into [-1, 1]^3, spanning [-1, 1] along the longest
    // axis; point = (point - centre) / halfExtent. Points that all coincide
    // (and no points) use a half extent of 1.
    static void CenterAndScale(float* points, std::uint32_t count, std::uint32_t stride, float* centre,
                               float* halfExtent);
    // radius = sqrt(pi) * factor * (n / sum(1 / (d/2)^3))^(1/3) over the n
    // neighbours; 0 for a point without neighbours or with one at distance 0.
    static void ComputePointsRadii(std::uint32_t count, const float* points, std::uint32_t stride, float* radii,
                                   std::uint32_t radiusStride, const KNN& knn, float factor);
    // One sliver triangle (k, j, N + j) per neighbour k of every point j,
    // over 2N vertices (the second copy moved by 0.0001 on each axis).
    static oxPointer<oxTriMesh> KNNToMesh(const KNN& knn, const oxVertexBuffer* vertices);
    // The sphere u4 |x|^2 + (u1, u2, u3).x + u0 = 0 as a 10 x 10 mesh; empty
    // when the coefficients describe no real sphere.
    static oxPointer<oxTriMesh> MeshSphere(const double* u);

    // Weighted plane around (x, y, z) of the points closer than radius,
    // weight (1 - d^2 / radius^2)^4. The direct fit gives (n, 0) with n the
    // unit normal and the centroid apart; the robust fit reweights three
    // times by the distance to the plane and gives (n, -n.c). Without any
    // weighted point: the zero plane, the location as centroid. Always true.
    static bool FitPlane(float x, float y, float z, std::uint32_t count, const float* points, std::uint32_t stride,
                         const float* radii, std::uint32_t radiusStride, const oxMiniBVH& bvh, double radius,
                         double* plane, double* centroid, bool robust);
    // Algebraic sphere u0 |x|^2 + (u1, u2, u3).x + u4 normalised to
    // u1^2 + u2^2 + u3^2 - 4 u0 u4 = 1, with the same weights. False and a
    // zero sphere when no sphere can be fitted.
    static bool FitSphere(float x, float y, float z, std::uint32_t count, const float* points, std::uint32_t stride,
                          const float* radii, std::uint32_t radiusStride, const oxMiniBVH& bvh, double radius,
                          double* sphere, double* secondOutput, double& residual);
    // A = M + shift Q = R^T R (R upper, mirrored into the lower triangle on
    // output) and S = R^-T Q R^-1; false on a pivot that is not positive.
    static bool CholeskyMat5(const double* M, double* R, double* S, double shift);

    // Unit normals and neighbourhood radii of an unoriented point set, then
    // one consistent orientation per connected part of the neighbour graph.
    // points are the hierarchy's sorted points with node boxes computed.
    static void ComputeNormals(std::uint32_t count, float* points, std::uint32_t stride, float* normals,
                               std::uint32_t normalStride, float* radii, std::uint32_t radiusStride,
                               const oxMiniBVH& bvh, const KNN& knn, bool usePlaneFit,
                               oxProgressNotifierInterface* progress);
};

} // namespace ox
