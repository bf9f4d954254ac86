/*
 * Supplies the box inputs for the hierarchy tests and the walk that judges a finished hierarchy.
 * BoxSoup offers the two calls a builder reads its items through, the count and the box by index,
 * and the random soups fill it from a seeded engine. checkHierarchy then follows the links from
 * node 0 and compares what it meets with the same soup, through the boxContains overload for its
 * dimension. It returns the shape of the tree, so a test can add its own limits on depth or leaf
 * size.
 */
#pragma once

#include "addons/box/oxBBox.h"
#include "addons/box/oxBBox2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ox::test {

// A primitive container over a plain array of boxes.
template <class Box>
struct BoxSoup {
    std::vector<Box> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    Box getBBox(unsigned i) const { return boxes[i]; }
};

// n random boxes of random size in a cube of the given side.
inline BoxSoup<oxBBox> randomSoup(unsigned n, unsigned seed, float side = 100.0f, float size = 2.0f)
{
    // A fixed seed repeats the same engine sequence, so a failing case can be run again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(0.0f, side), extent(0.0f, size);
    BoxSoup<oxBBox> soup;
    for (unsigned i = 0; i < n; ++i) {
        const Wm4::Vector3<float> p(where(random), where(random), where(random));
        // The extents are never negative, so the corners are in order. Only the minimum corner
        // stays within the side: with the defaults a box may reach up to 102.
        soup.boxes.push_back(oxBBox::Make(p, p + Wm4::Vector3<float>(extent(random), extent(random), extent(random))));
    }
    return soup;
}

inline BoxSoup<oxBBox2D> randomSoup2D(unsigned n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(0.0f, 50.0f), extent(0.0f, 1.0f);
    BoxSoup<oxBBox2D> soup;
    for (unsigned i = 0; i < n; ++i) {
        const Wm4::Vector2<float> p(where(random), where(random));
        soup.boxes.push_back(oxBBox2D::Make(p, p + Wm4::Vector2<float>(extent(random), extent(random))));
    }
    return soup;
}

inline bool boxContains(const oxBBox& outer, const oxBBox& inner)
{
    // An empty inner box fits in any outer box, which lets empty leaves pass below any parent. An
    // empty outer box takes no filled one.
    return inner.isEmpty() || (outer.xMin() <= inner.xMin() && outer.yMin() <= inner.yMin() &&
                               outer.zMin() <= inner.zMin() && inner.xMax() <= outer.xMax() &&
                               inner.yMax() <= outer.yMax() && inner.zMax() <= outer.zMax());
}

inline bool boxContains(const oxBBox2D& outer, const oxBBox2D& inner)
{
    return inner.isEmpty() || (outer.xMin() <= inner.xMin() && outer.yMin() <= inner.yMin() &&
                               inner.xMax() <= outer.xMax() && inner.yMax() <= outer.yMax());
}

// What a walk from the root finds.
struct TreeShape {
    unsigned leaves = 0;
    unsigned innerNodes = 0;
    unsigned maxDepth = 0;
    unsigned largestLeaf = 0;
};

// Walks the hierarchy the way every client does and checks its contract:
// every position 0 .. n - 1 lies in exactly one leaf, every primitive index is
// an item, every node's box contains its items' boxes and its children's
// boxes, and no link leaves the node count.
template <class Bvh, class Box>
TreeShape checkHierarchy(const Bvh& bvh, const BoxSoup<Box>& soup)
{
    // The function returns a value, and gtest's ASSERT_ macros need a void function. Broken links
    // are therefore recorded as non-fatal failures and skipped, and the walk goes on.
    TreeShape shape;
    const unsigned n = soup.getQuantity();
    EXPECT_EQ(unsigned(bvh.getNoPrimitives()), n);
    std::vector<int> seenPosition(n, 0), seenItem(n, 0);
    struct Entry {
        std::uint32_t node;
        unsigned depth;
    };
    std::vector<Entry> stack{{0, 0}};
    std::vector<int> visits(std::size_t(bvh.getNoNodes()), 0);
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // The link is tested before getNode or visits is indexed with it.
        if (entry.node >= std::uint32_t(bvh.getNoNodes())) {
            ADD_FAILURE() << "link " << entry.node << " beyond the node count " << bvh.getNoNodes();
            continue;
        }
        ++visits[entry.node];
        shape.maxDepth = std::max(shape.maxDepth, entry.depth);
        const auto& node = bvh.getNode(entry.node);
        if (node.isLeaf()) {
            ++shape.leaves;
            shape.largestLeaf = std::max(shape.largestLeaf, unsigned(node.getNoPrimitives()));
            for (std::uint32_t k = 0; k < node.getNoPrimitives(); ++k) {
                // A leaf names a run of positions, not items; getPrimitive maps each position to
                // its item. A leaf with start 5 and count 9 covers positions 5 to 13.
                const std::uint32_t position = node.getPrimStartIdx() + k;
                if (position >= n) {
                    ADD_FAILURE() << "position " << position << " beyond " << n;
                    continue;
                }
                ++seenPosition[position];
                const std::uint32_t item = bvh.getPrimitive(position);
                if (item >= n) {
                    ADD_FAILURE() << "item " << item << " beyond " << n;
                    continue;
                }
                ++seenItem[item];
                EXPECT_TRUE(boxContains(node.getBBox(), soup.boxes[item])) << "leaf " << entry.node << " item " << item;
            }
            continue;
        }
        ++shape.innerNodes;
        for (std::uint32_t child : {node.getLeftChildIdx(), node.getRightChildIdx()}) {
            // A child out of range is skipped here but still pushed, so it is reported once, when
            // it is popped.
            if (child < std::uint32_t(bvh.getNoNodes())) {
                EXPECT_TRUE(boxContains(node.getBBox(), bvh.getNode(child).getBBox()))
                    << "node " << entry.node << " child " << child;
            }
            stack.push_back({child, entry.depth + 1});
        }
    }
    // Both counts must be exactly 1: a 0 means something was lost, a 2 that two leaves share it.
    // Together they show that the primitive list is a permutation of the items.
    for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ(seenPosition[i], 1) << "position " << i;
        EXPECT_EQ(seenItem[i], 1) << "item " << i;
    }
    // Zero visits are accepted, so a counted node that no link reaches is no failure; only a
    // second parent is.
    for (std::size_t i = 0; i < visits.size(); ++i)
        EXPECT_LE(visits[i], 1) << "node " << i << " reached twice";
    return shape;
}

} // namespace ox::test
