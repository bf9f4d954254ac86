/*
 * Builds a triangle hierarchy over an indexed mesh and then derives from it the tables that let
 * the corners of one leaf share their vertices. The buffers are checked first, the builder fills
 * the hierarchy, and the packing walks the finished tree. Packing reads the hierarchy's primitive
 * order, so it has to run after each build over triangles; tables from an earlier build would not
 * fit the new order.
 */
#include "softrenderer/engine/oxGenericBVHWrapper.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <utility>

namespace ox {

const oxRtti oxGenericBVHWrapper::TYPE(".oxGenericBVHWrapper", &oxObject::TYPE);

namespace {

struct tNoItems {
    unsigned getQuantity() const { return 0; }
    oxBBox getBBox(unsigned) const { return oxBBox(); }
};

// Indices that do not complete a triangle are ignored: of 8 indices only the first 6 are checked.
// With no whole triangle the answer is true, even when the data pointer is null.
bool indicesInRange(const oxVertexBuffer& vertices, const oxIndexBuffer& indices)
{
    const int* data = indices.getData();
    const int count = indices.GetIndexQuantity() / 3 * 3;
    const int limit = vertices.GetVertexQuantity();
    if (count > 0 && !data)
        return false;
    for (int i = 0; i < count; ++i)
        if (data[i] < 0 || data[i] >= limit)
            return false;
    return true;
}

} // namespace

void oxGenericBVHWrapper::makeEmpty()
{
    oxLinearGenericBVHBuilder builder;
    builder.init(tNoItems());
    (void)builder.build(bvh, nullptr, 1);
    // The single entry is the closing slot count, 0, the same table that packing leaves for a mesh
    // without triangles.
    leafCornerSlots.assign(1, 0);
    leafVertices.clear();
}

void oxGenericBVHWrapper::buildTriangles(const oxVertexBuffer& vertices, const oxIndexBuffer& indices,
                                         oxLinearGenericBVHBuilder& builder, unsigned leafSize, unsigned levels)
{
    // Residency is tested first because the range check reads the index data.
    if (!vertices.isCPUResident() || !indices.isCPUResident() || !indicesInRange(vertices, indices)) {
        bvh.clearBVH();
        leafCornerSlots.clear();
        leafVertices.clear();
        return;
    }
    builder.init(oxBVHTriangleContainer(&vertices, &indices));
    builder.setMaxPrimitivesPerLeaf(leafSize);
    (void)builder.build(bvh, nullptr, levels);
    packPerLeafIBuffer(indices);
}

void oxGenericBVHWrapper::packPerLeafIBuffer(const oxIndexBuffer& indices)
{
    const int* index = indices.getData();
    const unsigned triangles = unsigned(std::max(indices.GetIndexQuantity(), 0) / 3);
    // Two triangles give 7 entries: six corners and the closing count.
    leafCornerSlots.assign(std::size_t(triangles) * 3 + 1, 0);
    leafVertices.clear();
    if (bvh.getNoNodes() < 1 || !index)
        return;
    // Depth first, first child before second; the rasteriser finds a leaf's
    // slot range from the first slot of the next leaf in primitive order, so
    // the walk is put in that order should the two ever differ.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> leaves;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const oxGNode& node = bvh.getNode(stack.back());
        stack.pop_back();
        if (node.isLeaf()) {
            if (node.getNoPrimitives() > 0)
                leaves.emplace_back(node.getPrimStartIdx(), node.getNoPrimitives());
            continue;
        }
        // The right child is pushed first so that the left one is popped first.
        stack.push_back(node.getRightChildIdx());
        stack.push_back(node.getLeftChildIdx());
    }
    std::stable_sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // (vertex, corner) sorted: the first corner of each run of one vertex
    // opens its slot, the others of the run share it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> corners;
    std::vector<std::uint32_t> owner;
    for (const auto& [first, count] : leaves) {
        const std::uint32_t cornerCount = count * 3;
        corners.clear();
        for (std::uint32_t c = 0; c < cornerCount; ++c) {
            const std::uint32_t triangle = bvh.getPrimitive(first + c / 3);
            corners.emplace_back(std::uint32_t(index[std::size_t(triangle) * 3 + c % 3]), c);
        }
        std::sort(corners.begin(), corners.end());
        owner.assign(cornerCount, 0);
        // For a leaf with triangles (5,7,9) and (7,5,8), the sorted pairs start (5,0), (5,4),
        // (7,1), (7,3), so owner becomes 0,1,2,1,0,5. The corners then get slots 0,1,2,1,0,3 from
        // the leaf's first slot, and leafVertices gains 5,7,9,8.
        for (std::size_t k = 0; k < corners.size();) {
            std::size_t j = k;
            for (; j < corners.size() && corners[j].first == corners[k].first; ++j)
                owner[corners[j].second] = corners[k].second;
            k = j;
        }
        unsigned* slots = leafCornerSlots.data() + std::size_t(first) * 3;
        for (std::uint32_t c = 0; c < cornerCount; ++c) {
            // An owner is the lowest corner of its run, so its slot is already written when a
            // later corner copies it.
            if (owner[c] != c) {
                slots[c] = slots[owner[c]];
                continue;
            }
            slots[c] = unsigned(leafVertices.size());
            leafVertices.push_back(unsigned(index[std::size_t(bvh.getPrimitive(first + c / 3)) * 3 + c % 3]));
        }
    }
    leafCornerSlots.back() = unsigned(leafVertices.size());
}

} // namespace ox
