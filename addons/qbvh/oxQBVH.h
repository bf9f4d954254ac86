#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ox {

class oxGenericBVH;
class oxTriMesh;

// A four-wide hierarchy over the triangles of one mesh, in four-lane
// structure-of-arrays form: one node test checks four child boxes, one leaf
// step four triangles, with SSE arithmetic. Built from a binary hierarchy
// over the mesh's triangles (every other level of it becomes a four-wide
// node) or directly from the mesh. Read-only after a build: concurrent
// queries on one hierarchy are fine.
class OX_COMMONADDONS_API oxQBVH {
public:
    // What a build keeps: the vertices serve the convex-region query, the
    // plane and barycentric equations both ray queries.
    enum tQBVHDataFlags : std::uint32_t {
        eTrianglesVertices = 1,
        eTrianglesEquations = 2,
    };
    // Which side of a triangle a ray may hit, by the sign of n . direction.
    enum tIntersectionPolicy : std::uint32_t {
        eBothSides = 0,
        eFrontSide = 1, // n . direction <= 0
        eBackSide = 2,  // n . direction >= 0
    };

    // One plane of a convex region, each of nx, ny, nz, d broadcast to four
    // lanes. A point p is inside when n . p + d > 0.
    struct alignas(16) tSOASinglePlaneEqn {
        float nx[4];
        float ny[4];
        float nz[4];
        float d[4];
    };

    // Four child slots: their boxes, then per slot the child's node index
    // (inner child), first quadruplet (leaf child) or -1 (empty), and -1
    // (inner child), the quadruplet count (leaf child) or 0 (empty).
    struct alignas(16) Node {
        float minX[4], minY[4], minZ[4];
        float maxX[4], maxY[4], maxZ[4];
        std::int32_t index[4];
        std::int32_t count[4];
    };
    // Corners P, Q, R of four triangles in index-buffer order.
    struct alignas(16) TriangleVertices {
        float px[4], py[4], pz[4];
        float qx[4], qy[4], qz[4];
        float rx[4], ry[4], rz[4];
    };
    // Per lane the plane (n, d) and the planes b1, b2 whose value at a point
    // of the triangle's plane is the weight of Q and of R.
    struct alignas(16) TriangleEquations {
        float nx[4], ny[4], nz[4], nd[4];
        float b1x[4], b1y[4], b1z[4], b1w[4];
        float b2x[4], b2y[4], b2z[4], b2w[4];
    };
    // The mesh triangle of each lane, -1 for an empty lane.
    struct alignas(16) TriangleIds {
        std::int32_t id[4];
    };

    oxQBVH();
    ~oxQBVH();
    // The hierarchy owns its arrays alone: copying is refused.
    oxQBVH(const oxQBVH&) = delete;
    oxQBVH& operator=(const oxQBVH&) = delete;

    // A linear hierarchy (20 levels, leaves of maxLeaf triangles) over the
    // mesh's triangles, converted.
    void buildFromMesh(tQBVHDataFlags flags, const oxTriMesh& mesh, unsigned maxLeaf);
    // bvh was built over the mesh's triangles: its primitives are triangle numbers.
    void buildFromBVH(tQBVHDataFlags flags, const oxGenericBVH& bvh, const oxTriMesh& mesh);

    // The nearest hit with tMin <= t' <= t on the sides the policy accepts: t
    // gets its distance, uv the weights of the triangle's first and second
    // vertex, triangle its number (all bits set when nothing was hit). Needs
    // the equations (otherwise a message on the standard error and false).
    bool intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin, float& t,
                      Wm4::Vector2<float>& uv, unsigned& triangle, tIntersectionPolicy policy) const;
    // The nearest front-side hit along the whole line, either direction, within
    // |t|; t gets its positive distance. Needs the equations (otherwise false,
    // silently, outputs untouched).
    bool intersectRaySymmetric(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float& t,
                               Wm4::Vector2<float>& uv, unsigned& triangle) const;
    // Whether any triangle meets the region inside all count planes (a value
    // of exactly 0 is outside). Needs the vertices (otherwise a message on the
    // standard error and false).
    bool intersectConvexHull(const tSOASinglePlaneEqn* planes, unsigned count) const;

    // Plane sets in four-lane form from planes (nx, ny, nz, d).
    static tSOASinglePlaneEqn* CreateSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, unsigned count);
    static void InitSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, tSOASinglePlaneEqn* destination,
                                        unsigned count);
    static void DeleteSOAPlaneEquationSet(tSOASinglePlaneEqn* set);

    std::uint32_t getNoNodes() const { return mNodeCount; }
    std::uint32_t getNoTriangleQuadruplets() const { return mQuadrupletCount; }
    std::uint32_t getDataFlags() const { return mFlags; }
    const oxBBox& getRootBBox() const { return mRootBox; }
    const Node* getNodes() const { return mNodes.get(); }
    const TriangleIds* getTriangleIds() const { return mIds.get(); }
    const TriangleVertices* getTriangleVertices() const { return mVertices.get(); }
    const TriangleEquations* getTriangleEquations() const { return mEquations.get(); }

protected:
    // Frees the arrays, then allocates those the flags ask for.
    void allocate(std::uint32_t flags, std::uint32_t nodeCount, std::uint32_t quadrupletCount);
    // The union of node 0's slot boxes; false without nodes.
    bool computeRootNodeBBox();

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using AlignedArray = std::unique_ptr<T[], FreeDeleter>;

    struct RayQuery;
    struct BuildState;
    void fillNode(BuildState& state, const oxGenericBVH& bvh, std::uint32_t binary) const;
    void fillLeaf(BuildState& state, const oxGenericBVH& bvh, std::uint32_t binary) const;
    // Runs a query from the root (or over every quadruplet when there is no
    // node) and hands its result out when it hit.
    bool runRay(RayQuery& query, float& t, Wm4::Vector2<float>& uv, unsigned& triangle) const;
    bool traverseRay(RayQuery& query, std::uint32_t node) const;
    void leafRay(RayQuery& query, std::uint32_t first, std::uint32_t count) const;
    bool traverseHull(const tSOASinglePlaneEqn* planes, unsigned count, float* scratch, std::uint32_t node) const;
    bool leafHull(const tSOASinglePlaneEqn* planes, unsigned count, float* scratch, std::uint32_t first,
                  std::uint32_t quadruplets) const;

    AlignedArray<Node> mNodes;
    AlignedArray<TriangleVertices> mVertices;
    AlignedArray<TriangleEquations> mEquations;
    AlignedArray<TriangleIds> mIds;
    oxBBox mRootBox;
    std::uint32_t mFlags = 0;
    std::uint32_t mNodeCount = 0;
    std::uint32_t mQuadrupletCount = 0;
};

static_assert(sizeof(oxQBVH::Node) == 128, "node records are 128 bytes");
static_assert(sizeof(oxQBVH::TriangleVertices) == 144, "vertex quadruplets are 144 bytes");
static_assert(sizeof(oxQBVH::TriangleEquations) == 192, "equation quadruplets are 192 bytes");
static_assert(sizeof(oxQBVH::tSOASinglePlaneEqn) == 64, "a plane in four lanes is 64 bytes");

} // namespace ox
