/*
 * Converts a binary triangle hierarchy into a four-wide one whose boxes and triangles are stored
 * in groups of four, one lane each. buildFromBVH first decides which binary nodes survive and
 * numbers them and the leaves' quadruplets, then allocates arrays of exactly that size, and
 * finally fills them recursively through fillNode and fillLeaf. BuildState carries the numbering
 * and the raw array pointers between these steps. buildFromMesh puts a linear binary build in
 * front, and the plane equation functions at the end stand apart from the conversion.
 */
#include "addons/qbvh/oxQBVH.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVH.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace ox {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The memory is uninitialised and no constructor runs, so callers must write every record they
// later read. It has to be released with std::free. A count of zero gives null rather than an
// allocation.
template <class T>
T* allocateAligned(std::size_t count)
{
    if (count == 0)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment; every
    // record size is.
    void* p = std::aligned_alloc(16, count * sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

} // namespace

// What the conversion of a binary hierarchy needs besides the two hierarchies.
struct oxQBVH::BuildState {
    // Per binary node: its four-wide index (marked inner nodes) or its first
    // quadruplet (leaves).
    std::vector<std::int32_t> target;
    std::uint32_t flags = 0;
    const oxVertexBuffer* vertices = nullptr;
    const int* indices = nullptr;
    Node* nodes = nullptr;
    TriangleIds* ids = nullptr;
    // These two stay null when the flags did not ask for that layout; fillLeaf tests them before
    // writing.
    TriangleVertices* corners = nullptr;
    TriangleEquations* equations = nullptr;
};

oxQBVH::oxQBVH() = default;

oxQBVH::~oxQBVH() = default;

// Old arrays go first, so the old and new sets are not held together. The contents are left for
// fillNode and fillLeaf to write.
void oxQBVH::allocate(std::uint32_t flags, std::uint32_t nodeCount, std::uint32_t quadrupletCount)
{
    mNodes.reset();
    mVertices.reset();
    mEquations.reset();
    mIds.reset();
    mFlags = flags;
    mNodeCount = nodeCount;
    mQuadrupletCount = quadrupletCount;
    mNodes.reset(allocateAligned<Node>(nodeCount));
    if (flags & eTrianglesVertices)
        mVertices.reset(allocateAligned<TriangleVertices>(quadrupletCount));
    if (flags & eTrianglesEquations)
        mEquations.reset(allocateAligned<TriangleEquations>(quadrupletCount));
    // The ids go with either triangle layout, since both need a way back from a lane to its mesh
    // triangle.
    if (flags & (eTrianglesVertices | eTrianglesEquations))
        mIds.reset(allocateAligned<TriangleIds>(quadrupletCount));
}

// Needs filled nodes. Unused lanes hold a default box, which adds nothing to the union. False
// means there is no four-wide node at all, and the caller must take the box from elsewhere.
bool oxQBVH::computeRootNodeBBox()
{
    if (mNodeCount == 0)
        return false;
    const Node& root = mNodes[0];
    oxBBox box;
    for (int k = 0; k < 4; ++k)
        box.selfUnion(oxBBox::Make(root.minX[k], root.minY[k], root.minZ[k], root.maxX[k], root.maxY[k],
                                   root.maxZ[k]));
    mRootBox = box;
    return true;
}

void oxQBVH::buildFromMesh(tQBVHDataFlags flags, const oxTriMesh& mesh, unsigned maxLeaf)
{
    oxGenericBVH bvh;
    {
        // The inner scope releases the builder's item arrays before the conversion allocates its
        // own.
        oxLinearGenericBVHBuilder builder(oxBVHTriangleContainer{mesh});
        builder.setMaxPrimitivesPerLeaf(maxLeaf);
        // No cancel flag is passed, so the result needs no check. 20 levels select the 64-bit
        // codes.
        builder.build(bvh, nullptr, 20);
    }
    buildFromBVH(flags, bvh, mesh);
}

void oxQBVH::buildFromBVH(tQBVHDataFlags flags, const oxGenericBVH& bvh, const oxTriMesh& mesh)
{
    const std::uint32_t binaryCount = std::uint32_t(bvh.getNoNodes() > 0 ? bvh.getNoNodes() : 0);
    BuildState state;
    // Inner nodes at odd depth keep -1. They vanish in the conversion, and fillNode does not look
    // them up because it steps from a node straight to its grandchildren.
    state.target.assign(binaryCount, -1);

    // Marks: the root and every inner node at even depth become four-wide
    // nodes; leaves record their quadruplets. Numbered by binary index.
    std::vector<std::uint32_t> quadruplets(binaryCount, 0);
    std::vector<char> marked(binaryCount, 0);
    if (binaryCount > 0) {
        struct Entry {
            std::uint32_t node, depth;
        };
        std::vector<Entry> stack{{0, 0}};
        while (!stack.empty()) {
            const Entry entry = stack.back();
            stack.pop_back();
            const oxGNode& node = bvh.getNode(entry.node);
            if (node.isLeaf()) {
                // Rounded up, so 5 triangles take 2 quadruplets and an empty leaf takes none.
                quadruplets[entry.node] = (node.getNoPrimitives() + 3) / 4;
                continue;
            }
            // Only the depth parity matters, so the order in which the stack yields nodes does not
            // affect the result.
            marked[entry.node] = entry.depth % 2 == 0;
            stack.push_back({node.getLeftChildIdx(), entry.depth + 1});
            stack.push_back({node.getRightChildIdx(), entry.depth + 1});
        }
    }
    std::uint32_t nodeCount = 0, quadrupletCount = 0;
    // Ascending order gives an inner root the four-wide index 0, where computeRootNodeBBox looks
    // for it. Quadruplets are a running sum: leaves of 5 and 3 triangles start at 0 and 2, for a
    // total of 3.
    for (std::uint32_t i = 0; i < binaryCount; ++i) {
        if (marked[i])
            state.target[i] = std::int32_t(nodeCount++);
        else if (bvh.getNode(i).isLeaf()) {
            state.target[i] = std::int32_t(quadrupletCount);
            quadrupletCount += quadruplets[i];
        }
    }

    allocate(flags, nodeCount, quadrupletCount);
    state.flags = flags;
    state.vertices = mesh.getVertexBuffer();
    state.indices = mesh.getIndexBuffer() ? mesh.getIndexBuffer()->getData() : nullptr;
    state.nodes = mNodes.get();
    state.ids = mIds.get();
    state.corners = mVertices.get();
    state.equations = mEquations.get();
    if (binaryCount > 0) {
        // A root that is itself a leaf produces quadruplets but no four-wide node; its box is then
        // taken from the binary hierarchy below.
        if (bvh.getNode(0).isLeaf())
            fillLeaf(state, bvh, 0);
        else
            fillNode(state, bvh, 0);
    }
    if (!computeRootNodeBBox())
        mRootBox = binaryCount > 0 ? bvh.getNode(0).getBBox() : oxBBox();
}

void oxQBVH::fillNode(BuildState& state, const oxGenericBVH& bvh, std::uint32_t binary) const
{
    Node& node = state.nodes[state.target[binary]];
    const oxGNode& parent = bvh.getNode(binary);
    // Signed 64-bit entries hold any 32-bit node index and still leave -1 free to mean an unused
    // lane.
    std::int64_t slots[4];
    int k = 0;
    for (std::uint32_t child : {parent.getLeftChildIdx(), parent.getRightChildIdx()}) {
        const oxGNode& c = bvh.getNode(child);
        // A leaf child has no children to pull up, so it takes one lane of its pair and leaves the
        // other unused. An inner child is replaced by its own two children.
        if (c.isLeaf()) {
            slots[k++] = child;
            slots[k++] = -1;
        } else {
            slots[k++] = c.getLeftChildIdx();
            slots[k++] = c.getRightChildIdx();
        }
    }
    for (k = 0; k < 4; ++k) {
        oxBBox box;
        std::int32_t index = -1, count = 0;
        if (slots[k] >= 0) {
            const oxGNode& c = bvh.getNode(std::uint32_t(slots[k]));
            box = c.getBBox();
            index = state.target[std::size_t(slots[k])];
            // The count tells the lane kinds apart: -1 for an inner node, whose index is a
            // four-wide node, and otherwise the number of quadruplets starting at index. A leaf of
            // 6 triangles gets 2; an unused lane has index -1 and count 0.
            count = c.isLeaf() ? std::int32_t((c.getNoPrimitives() + 3) / 4) : -1;
        }
        node.minX[k] = box.xMin();
        node.minY[k] = box.yMin();
        node.minZ[k] = box.zMin();
        node.maxX[k] = box.xMax();
        node.maxY[k] = box.yMax();
        node.maxZ[k] = box.zMax();
        node.index[k] = index;
        node.count[k] = count;
    }
    // Children can be filled in whatever order, because their places were fixed before the
    // recursion began.
    for (k = 0; k < 4; ++k) {
        if (slots[k] < 0)
            continue;
        const std::uint32_t child = std::uint32_t(slots[k]);
        if (bvh.getNode(child).isLeaf())
            fillLeaf(state, bvh, child);
        else
            fillNode(state, bvh, child);
    }
}

// Writes the leaf's triangles in primitive order, four to a quadruplet, starting at the leaf's
// target. With 6 triangles the second quadruplet uses lanes 0 and 1 and pads lanes 2 and 3 with id
// -1.
void oxQBVH::fillLeaf(BuildState& state, const oxGenericBVH& bvh, std::uint32_t binary) const
{
    const oxGNode& leaf = bvh.getNode(binary);
    const std::uint32_t start = leaf.getPrimStartIdx(), count = leaf.getNoPrimitives();
    const std::uint32_t first = std::uint32_t(state.target[binary]);
    for (std::uint32_t g = 0; g < (count + 3) / 4; ++g) {
        const std::uint32_t q = first + g;
        for (std::uint32_t lane = 0; lane < 4; ++lane) {
            const std::uint32_t position = 4 * g + lane;
            if (position >= count) {
                // Empty lanes: zero corners, and planes no ray can reach.
                state.ids[q].id[lane] = -1;
                if (state.corners) {
                    TriangleVertices& v = state.corners[q];
                    v.px[lane] = v.py[lane] = v.pz[lane] = 0.0f;
                    v.qx[lane] = v.qy[lane] = v.qz[lane] = 0.0f;
                    v.rx[lane] = v.ry[lane] = v.rz[lane] = 0.0f;
                }
                if (state.equations) {
                    TriangleEquations& e = state.equations[q];
                    e.nx[lane] = e.ny[lane] = e.nz[lane] = 0.0f;
                    e.nd[lane] = kInf;
                    e.b1x[lane] = e.b1y[lane] = e.b1z[lane] = 0.0f;
                    // With zero vectors, b1 and b2 evaluate to -1 at every point, so a test for
                    // non-negative weights fails.
                    e.b1w[lane] = -1.0f;
                    e.b2x[lane] = e.b2y[lane] = e.b2z[lane] = 0.0f;
                    e.b2w[lane] = -1.0f;
                }
                continue;
            }
            const std::uint32_t triangle = bvh.getPrimitive(start + position);
            // Three indices per triangle; widening before the multiplication keeps large triangle
            // numbers from overflowing 32 bits.
            const int* corner = state.indices + 3 * std::size_t(triangle);
            const Wm4::Vector3<float> P = state.vertices->Position3(corner[0]);
            const Wm4::Vector3<float> Q = state.vertices->Position3(corner[1]);
            const Wm4::Vector3<float> R = state.vertices->Position3(corner[2]);
            state.ids[q].id[lane] = std::int32_t(triangle);
            if (state.corners) {
                TriangleVertices& v = state.corners[q];
                v.px[lane] = P[0], v.py[lane] = P[1], v.pz[lane] = P[2];
                v.qx[lane] = Q[0], v.qy[lane] = Q[1], v.qz[lane] = Q[2];
                v.rx[lane] = R[0], v.ry[lane] = R[1], v.rz[lane] = R[2];
            }
            if (state.equations) {
                TriangleEquations& e = state.equations[q];
                const Wm4::Vector3<float> e1 = Q - P, e2 = R - P;
                Wm4::Vector3<float> n = e1.Cross(e2);
                const float length = std::sqrt(n.Dot(n));
                // A triangle without area keeps d = 1 with a zero normal, so its plane expression
                // is 1 everywhere and never reaches zero.
                float d = 1.0f;
                if (length > 0.0f) {
                    n = n / length;
                    d = -n.Dot(P);
                } else {
                    n = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
                }
                // b1 and b2 are the dual basis of the edges: b1.e1 = 1 and b1.e2 = 0, and the
                // reverse for b2. For e1 = (1,0,0) and e2 = (1,1,0), k = 1, a = 1, c = 0.5 and s =
                // 2, giving b1 = (1,-1,0) and b2 = (0,1,0).
                const float k = e1.Dot(e2);
                const float a = 1.0f / e1.Dot(e1);
                const float c = 1.0f / e2.Dot(e2);
                const float s = 1.0f / (1.0f - k * k * a * c);
                const Wm4::Vector3<float> b1 = (e1 - e2 * (k * c)) * (s * a);
                const Wm4::Vector3<float> b2 = (e2 - e1 * (k * a)) * (s * c);
                e.nx[lane] = n[0], e.ny[lane] = n[1], e.nz[lane] = n[2], e.nd[lane] = d;
                // The w terms shift both expressions to zero at P, so at a point in the plane they
                // give the barycentric weights of Q and R directly.
                e.b1x[lane] = b1[0], e.b1y[lane] = b1[1], e.b1z[lane] = b1[2], e.b1w[lane] = -b1.Dot(P);
                e.b2x[lane] = b2[0], e.b2y[lane] = b2[1], e.b2z[lane] = b2[2], e.b2w[lane] = -b2.Dot(P);
            }
        }
    }
}

// The caller owns the returned set and hands it back to DeleteSOAPlaneEquationSet. A count of zero
// returns null.
oxQBVH::tSOASinglePlaneEqn* oxQBVH::CreateSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, unsigned count)
{
    tSOASinglePlaneEqn* set = allocateAligned<tSOASinglePlaneEqn>(count);
    InitSOAPlaneEquationSet(planes, set, count);
    return set;
}

// Copies each plane into all four lanes of its own record, so one plane can be evaluated against
// four values at once. The destination must have room for count records.
void oxQBVH::InitSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, tSOASinglePlaneEqn* destination,
                                     unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        for (int lane = 0; lane < 4; ++lane) {
            destination[i].nx[lane] = planes[i][0];
            destination[i].ny[lane] = planes[i][1];
            destination[i].nz[lane] = planes[i][2];
            destination[i].d[lane] = planes[i][3];
        }
    }
}

void oxQBVH::DeleteSOAPlaneEquationSet(tSOASinglePlaneEqn* set)
{
    // Matches the aligned_alloc in allocateAligned; delete would not. Null is accepted.
    std::free(set);
}

} // namespace ox
