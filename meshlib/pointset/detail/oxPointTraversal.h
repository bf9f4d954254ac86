#pragma once

#include "meshlib/pointset/oxPointSetProcessing.h"

#include "addons/box/oxBBox.h"

#include <cstdint>

namespace ox::detail {

// Depth-first descent of a point hierarchy: `test` accepts or prunes a node
// by its box, `visit` receives the sorted index of every point of an accepted
// leaf. The left subtree is finished before the right one, so a test that
// tightens as points are visited prunes the rest of the walk. The hierarchy
// is at most 21 levels deep, far below the stack's room.
template <class Test, class Visit>
void traversePointHierarchy(const oxPointSetProcessing::oxMiniBVH& bvh, Test&& test, Visit&& visit)
{
    if (bvh.getNoNodes() == 0)
        return;
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const std::uint32_t index = stack[--top];
        if (!test(bvh.getNodeBBox(index)))
            continue;
        const oxPointSetProcessing::oxMiniBVHNode& node = bvh.getNode(index);
        if (node.isLeaf()) {
            const std::uint32_t first = node.getFirstPrimIdx();
            const std::uint32_t last = first + node.getNoPrimitives();
            for (std::uint32_t i = first; i < last; ++i)
                visit(i);
        } else {
            const std::uint32_t left = bvh.nodeIndex(node.leftChildNode());
            stack[top++] = left + 1;
            stack[top++] = left;
        }
    }
}

} // namespace ox::detail
