/*
 * Turns an indexed triangle mesh into a triangle hierarchy plus two tables that give each leaf its
 * own contiguous run of vertex slots. build() must run before fill(), which only hands out
 * pointers into this object. Another build() can move the tables, so records filled earlier have
 * to be filled again.
 */
#include "softrenderer/engine/srSourceModelTables.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <unordered_map>

namespace sr {

void srSourceModelTables::build(const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices)
{
    const ox::oxBVHTriangleContainer triangles(&vertices, &indices);
    ox::oxGenericBVHBuilder builder(triangles);
    mBVH.clearBVH();
    mCornerSlots.clear();
    mLeafVertices.clear();
    const unsigned count = triangles.getQuantity();
    // The tables were cleared above, so an empty mesh leaves no old data behind and fill() then
    // hands out null table pointers.
    if (count == 0)
        return;
    builder.build(mBVH);
    mCornerSlots.assign(std::size_t(count) * 3 + 1, 0);
    const int* index = indices.getData();
    // A leaf's range ends where the next leaf in primitive order starts, so
    // the leaves take their slots in that order.
    std::vector<std::pair<unsigned, unsigned>> leaves;
    for (std::int32_t n = 0; n < mBVH.getNoNodes(); ++n) {
        const ox::oxGNode& node = mBVH.getNode(unsigned(n));
        if (node.isLeaf())
            leaves.emplace_back(node.getPrimStartIdx(), node.getNoPrimitives());
    }
    std::sort(leaves.begin(), leaves.end());
    std::unordered_map<unsigned, unsigned> slotOf;
    for (const auto& [first, primitives] : leaves) {
        // Slots are shared only within a leaf; a vertex used by two leaves gets a slot in each.
        slotOf.clear();
        for (unsigned p = first; p < first + primitives; ++p) {
            const unsigned triangle = mBVH.getPrimitive(p);
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned vertex = unsigned(index[triangle * 3 + c]);
                // The next free slot is offered, and kept only if the vertex is new to this leaf.
                // With 40 slots taken, triangles (5,6,7) and (7,6,8) get corner slots 40,41,42 and
                // 42,41,43; the next leaf opens at 44, which is also where this one ends.
                auto [it, added] = slotOf.emplace(vertex, unsigned(mLeafVertices.size()));
                if (added)
                    mLeafVertices.push_back(vertex);
                mCornerSlots[p * 3 + c] = it->second;
            }
        }
    }
    // Closes the last leaf's range, which has no following leaf to end it.
    mCornerSlots.back() = unsigned(mLeafVertices.size());
}

void srSourceModelTables::fill(srSceneHierarchy::tSrcModelData& model, const ox::oxVertexBuffer& vertices,
                               const ox::oxIndexBuffer& indices) const
{
    model.vertexBuffer = &vertices;
    model.indexBuffer = &indices;
    model.bvh = &mBVH;
    model.leafCornerSlots = mCornerSlots.empty() ? nullptr : mCornerSlots.data();
    model.leafVertices = mLeafVertices.empty() ? nullptr : mLeafVertices.data();
    model.triangleMaterials = nullptr;
    model.triangleIds = nullptr;
}

} // namespace sr
