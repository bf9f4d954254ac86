/*
 * Builds a box hierarchy over a geometry's triangles by recursive median splits.
 * oxTriangleTree::build turns each usable triangle into an item with its box and box centre, sets
 * non-finite ones aside, and passes the rest to the builder. The builder reorders the items in
 * place while appending nodes, so a leaf can name a range of that array. The entries are copied to
 * mTriangles only after the last split, when the order is final.
 */
#include "scenegraph/bounds/detail/oxTriangleTree.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriangles.h"

#include <algorithm>
#include <cstring>

namespace ox::detail {

constexpr uint32_t kLeafTriangles = 4;

struct oxTriangleTreeItem {
    float lo[3];
    float hi[3];
    float centre[3];
    oxTriangleTree::Entry entry;
};
using TreeItem = oxTriangleTreeItem;

class oxTriangleTreeBuilder {
public:
    explicit oxTriangleTreeBuilder(oxTriangleTree& tree) : mTree(tree) {}

    // Each level passes over its own items once: O(n log n) in all.
    void build(std::vector<TreeItem>& items, size_t begin, size_t end)
    {
        // Takes this node's slot before any child's. The range must not be empty, since
        // items[begin] is read. The slot is kept as an index because the recursive calls can
        // reallocate mNodes, so node is filled locally and stored last.
        const uint32_t index = uint32_t(mTree.mNodes.size());
        mTree.mNodes.emplace_back();
        oxTriangleTree::Node node{};
        float cLo[3], cHi[3];
        for (int a = 0; a < 3; ++a) {
            node.lo[a] = items[begin].lo[a];
            node.hi[a] = items[begin].hi[a];
            cLo[a] = cHi[a] = items[begin].centre[a];
        }
        for (size_t i = begin + 1; i < end; ++i)
            for (int a = 0; a < 3; ++a) {
                node.lo[a] = std::min(node.lo[a], items[i].lo[a]);
                node.hi[a] = std::max(node.hi[a], items[i].hi[a]);
                cLo[a] = std::min(cLo[a], items[i].centre[a]);
                cHi[a] = std::max(cHi[a], items[i].centre[a]);
            }
        // Coordinates carry their own rounding: widen by a few units in their
        // last place so that a corner on the box face stays inside.
        for (int a = 0; a < 3; ++a) {
            // An axis reaching out to 1000 is widened by 0.01 on both sides; the added 1e-30 keeps
            // the pad above zero for a box lying at 0.
            const float pad = 1e-5f * std::max(std::fabs(node.lo[a]), std::fabs(node.hi[a])) + 1e-30f;
            node.lo[a] -= pad;
            node.hi[a] += pad;
        }
        const size_t count = end - begin;
        if (count <= kLeafTriangles) {
            node.first = uint32_t(begin);
            node.count = uint32_t(count);
            mTree.mNodes[index] = node;
            return;
        }
        // Splits along the axis where the box centres spread widest; on a tie the lower axis
        // stays.
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (cHi[a] - cLo[a] > cHi[axis] - cLo[axis])
                axis = a;
        // Splitting by count leaves neither half empty, even when all centres coincide, so the
        // recursion ends. Nine items become 4 and 5, and the 5 then become 2 and 3.
        const size_t middle = begin + count / 2;
        // Only partitions around the median, which is all a split needs and costs less than a full
        // sort.
        std::nth_element(items.begin() + ptrdiff_t(begin), items.begin() + ptrdiff_t(middle),
                         items.begin() + ptrdiff_t(end),
                         [axis](const TreeItem& x, const TreeItem& y) { return x.centre[axis] < y.centre[axis]; });
        // The left half has to come first: the traversal expects the left child at index + 1, and
        // the right child's index is known only when all left nodes are appended.
        build(items, begin, middle);
        node.first = uint32_t(mTree.mNodes.size());
        node.count = 0;
        build(items, middle, end);
        mTree.mNodes[index] = node;
    }

private:
    oxTriangleTree& mTree;
};

bool oxTriangleTree::Key::operator==(const Key& other) const
{
    return vertices == other.vertices && indices == other.indices && vertexId == other.vertexId &&
           indexId == other.indexId && vertexCount == other.vertexCount && indexCount == other.indexCount &&
           indexType == other.indexType && triangleCount == other.triangleCount && stride == other.stride;
}

oxTriangleTree::Key oxTriangleTree::keyOf(const oxTriangles& geometry, int stride)
{
    Key key;
    // Without a vertex buffer vertexCount stays 0, and build then drops every triangle.
    if (const oxVertexBuffer* vertices = geometry.getVertexBuffer()) {
        key.vertices = vertices;
        key.vertexId = vertices->GetID();
        key.vertexCount = vertices->GetVertexQuantity();
    }
    if (const oxIndexBuffer* indices = geometry.getIndexBuffer()) {
        key.indices = indices;
        key.indexId = indices->GetID();
        key.indexCount = indices->GetIndexQuantity();
        key.indexType = int(indices->GetIndexType());
    }
    key.triangleCount = geometry.GetTriangleQuantity();
    key.stride = stride;
    return key;
}

std::unique_ptr<oxTriangleTree> oxTriangleTree::build(const oxTriangles& geometry, const char* positions, int stride)
{
    auto tree = std::make_unique<oxTriangleTree>();
    tree->mKey = keyOf(geometry, stride);
    const int vertexCount = tree->mKey.vertexCount;
    const int quantity = tree->mKey.triangleCount;
    std::vector<TreeItem> items;
    items.reserve(size_t(std::max(quantity, 0)));
    for (int t = 0; t < quantity; ++t) {
        int v[3] = {0, 0, 0};
        if (!geometry.GetTriangle(t, v[0], v[1], v[2]))
            continue;
        // The unsigned casts turn a negative index into a huge one, so one comparison checks both
        // ends.
        if (unsigned(v[0]) >= unsigned(vertexCount) || unsigned(v[1]) >= unsigned(vertexCount) ||
            unsigned(v[2]) >= unsigned(vertexCount))
            continue;
        TreeItem item{};
        item.entry = {t, {v[0], v[1], v[2]}};
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            float p[3];
            // Copied bytewise, so the stride needn't keep floats aligned; widening the index first
            // avoids int overflow in large buffers.
            std::memcpy(p, positions + ptrdiff_t(v[k]) * stride, sizeof(p));
            for (int a = 0; a < 3; ++a) {
                finite = finite && std::isfinite(p[a]);
                item.lo[a] = k == 0 ? p[a] : std::min(item.lo[a], p[a]);
                item.hi[a] = k == 0 ? p[a] : std::max(item.hi[a], p[a]);
            }
        }
        // A corner at infinity or NaN has no box; such a triangle is tested
        // on every pick that reaches the geometry, as before the tree.
        if (!finite) {
            tree->mUnplaced.push_back(item.entry);
            continue;
        }
        for (int a = 0; a < 3; ++a)
            item.centre[a] = 0.5f * (item.lo[a] + item.hi[a]);
        items.push_back(item);
    }
    if (!items.empty()) {
        // An estimate, not a limit: 100 triangles reserve 52 nodes, and the vector grows if the
        // splits need more.
        tree->mNodes.reserve(2 * (items.size() / kLeafTriangles + 1));
        oxTriangleTreeBuilder(*tree).build(items, 0, items.size());
        tree->mTriangles.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            tree->mTriangles[i] = items[i].entry;
    }
    return tree;
}

} // namespace ox::detail
