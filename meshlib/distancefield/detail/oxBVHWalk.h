#pragma once

#include "addons/bvh/oxGenericBVH.h"

namespace ox::detail {

// Depth-first over the hierarchy, left child first (the stack takes the right
// one first): `enter` decides whether a node is looked into, `visit` sees each
// triangle of an entered leaf and ends the walk by answering true.
template <class Enter, class Visit>
bool walkLeftFirst(const oxGenericBVH& bvh, Enter enter, Visit visit)
{
    if (bvh.getNoNodes() == 0)
        return false;
    unsigned stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const oxGNode& node = bvh.getNode(stack[--top]);
        if (!enter(node))
            continue;
        if (!node.isLeaf()) {
            stack[top++] = node.getRightChildIdx();
            stack[top++] = node.getLeftChildIdx();
            continue;
        }
        const unsigned first = node.getPrimStartIdx(), count = node.getNoPrimitives();
        for (unsigned k = 0; k < count; ++k)
            if (visit(bvh.getPrimitive(first + k)))
                return true;
    }
    return false;
}

} // namespace ox::detail
