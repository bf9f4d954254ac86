#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace ox::detail {

// The steps the linear builders share once every item has its Morton code:
// sorting, reading the hierarchy off the sorted codes, boxes, merging small
// subtrees and compaction. Node is oxGNode or oxGNode2D, Box its box type.
//
// The hierarchy is the one a level-by-level reading of the code bits gives:
// on level j a run of items agreeing on the top j - 1 bits splits in two where
// bit B - j changes. Every boundary between two neighbouring sorted codes is
// the split of exactly one run, on the level of the highest bit in which the
// two codes differ, so the splits in (level, position) order number the nodes
// exactly as that reading would, and each node finds its own split by a
// binary search on its range instead of a walk over every run of its level.
template <class Code, class Node, class Box>
class oxMortonTree {
public:
    // cancel may be null; it is read, never written.
    oxMortonTree(std::vector<Code>& codes, std::vector<std::uint32_t>& order, unsigned bits, bool* cancel)
        : mCodes(codes), mOrder(order), mBits(bits), mCancel(cancel)
    {}

    // Another thread may set the flag at any time: read it as an atomic.
    bool cancelled() const { return mCancel && std::atomic_ref<bool>(*mCancel).load(std::memory_order_relaxed); }

    // Stable least-significant-digit radix sort of the codes by bytes, moving
    // the item order along; the order is reset to 0 .. n - 1 first, so equal
    // codes keep ascending item order. Bytes on which all codes agree are
    // skipped: the pass would not move anything.
    void sort()
    {
        const std::size_t n = mCodes.size();
        for (std::size_t i = 0; i < n; ++i)
            mOrder[i] = std::uint32_t(i);
        std::vector<Code> codeScratch(n);
        std::vector<std::uint32_t> orderScratch(n);
        for (unsigned shift = 0; shift < 8 * sizeof(Code); shift += 8) {
            std::size_t histogram[257] = {};
            for (std::size_t i = 0; i < n; ++i)
                ++histogram[((mCodes[i] >> shift) & 0xFF) + 1];
            bool trivial = false;
            for (int b = 1; b < 257; ++b)
                trivial = trivial || histogram[b] == n;
            if (trivial)
                continue;
            for (int b = 1; b < 257; ++b)
                histogram[b] += histogram[b - 1];
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t to = histogram[(mCodes[i] >> shift) & 0xFF]++;
                codeScratch[to] = mCodes[i];
                orderScratch[to] = mOrder[i];
            }
            mCodes.swap(codeScratch);
            mOrder.swap(orderScratch);
        }
    }

    // Level of the split between sorted items i and i + 1 (0: equal codes).
    unsigned boundaryLevel(std::size_t i) const
    {
        const Code diff = mCodes[i] ^ mCodes[i + 1];
        if (diff == 0)
            return 0;
        const unsigned highest = unsigned(8 * sizeof(Code) - 1 - std::countl_zero(diff));
        return mBits - highest;
    }

    // Numbers the splits by (level, position); returns the number of runs of
    // equal codes.
    std::size_t rankSplits()
    {
        const std::size_t n = mCodes.size();
        std::vector<std::size_t> perLevel(mBits + 2, 0);
        for (std::size_t i = 0; i + 1 < n; ++i)
            ++perLevel[boundaryLevel(i)];
        // Exclusive prefix over levels 1 .. B; level 0 (equal codes) is no split.
        std::size_t next = 0;
        for (unsigned level = 1; level <= mBits; ++level) {
            const std::size_t count = perLevel[level];
            perLevel[level] = next;
            next += count;
        }
        mSplitRank.assign(n > 0 ? n - 1 : 0, 0);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const unsigned level = boundaryLevel(i);
            if (level > 0)
                mSplitRank[i] = std::uint32_t(perLevel[level]++);
        }
        return n > 0 ? next + 1 : 0;
    }

    // Creates the children of every split below node, which covers sorted
    // positions first .. last. setInner(node, level, left, right) marks node
    // as inner. False when the flag stopped it.
    template <class SetInner>
    bool split(std::vector<Node>& nodes, std::uint32_t node, std::uint32_t first, std::uint32_t last,
               SetInner&& setInner)
    {
        if (first == last || mCodes[first] == mCodes[last])
            return true;
        if (cancelled())
            return false;
        const Code diff = mCodes[first] ^ mCodes[last];
        const unsigned highest = unsigned(8 * sizeof(Code) - 1 - std::countl_zero(diff));
        // The last position whose code still has the bit at 0: the codes share
        // every bit above it.
        std::uint32_t lo = first, hi = last;
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if ((mCodes[mid] >> highest) & 1)
                hi = mid;
            else
                lo = mid;
        }
        const std::uint32_t rank = mSplitRank[lo];
        const std::uint32_t left = 1 + 2 * rank, right = left + 1;
        setInner(nodes[node], mBits - highest, left, right);
        nodes[left].setLeaf(first, lo - first + 1);
        nodes[right].setLeaf(lo + 1, last - lo);
        return split(nodes, left, first, lo, setInner) && split(nodes, right, lo + 1, last, setInner);
    }

    // Leaf boxes from the items, inner boxes from their children.
    bool computeBoxes(std::vector<Node>& nodes, std::uint32_t index, const std::vector<Box>& itemBoxes)
    {
        if (cancelled())
            return false;
        Node& node = nodes[index];
        Box box;
        if (node.isLeaf()) {
            const std::uint32_t start = node.getPrimStartIdx();
            for (std::uint32_t k = 0; k < node.getNoPrimitives(); ++k)
                box.selfUnion(itemBoxes[mOrder[start + k]]);
        } else {
            const std::uint32_t left = node.getLeftChildIdx(), right = node.getRightChildIdx();
            if (!computeBoxes(nodes, left, itemBoxes) || !computeBoxes(nodes, right, itemBoxes))
                return false;
            box = nodes[left].getBBox().bboxUnion(nodes[right].getBBox());
        }
        nodes[index].setBBox(box);
        return true;
    }

    // Children before parents: an inner node whose subtree holds at most
    // maxLeaf items becomes a leaf over both children's ranges. count gets the
    // subtree's item count.
    bool merge(std::vector<Node>& nodes, std::uint32_t index, std::uint32_t maxLeaf, std::uint32_t& count)
    {
        if (cancelled())
            return false;
        Node& node = nodes[index];
        if (node.isLeaf()) {
            count = node.getNoPrimitives();
            return true;
        }
        const std::uint32_t left = node.getLeftChildIdx(), right = node.getRightChildIdx();
        std::uint32_t leftCount = 0, rightCount = 0;
        if (!merge(nodes, left, maxLeaf, leftCount) || !merge(nodes, right, maxLeaf, rightCount))
            return false;
        count = leftCount + rightCount;
        if (count <= maxLeaf) {
            const std::uint32_t start = nodes[left].getPrimStartIdx() < nodes[right].getPrimStartIdx()
                                            ? nodes[left].getPrimStartIdx()
                                            : nodes[right].getPrimStartIdx();
            nodes[index].setLeaf(start, count);
        }
        return true;
    }

    // Renumbers the nodes still reached from the root densely, in their old
    // order, and cuts the array to exactly them. relink(node, left, right)
    // rewrites an inner node's links. Returns the new node count.
    template <class Relink>
    static std::uint32_t compact(std::vector<Node>& nodes, std::uint32_t nodeCount, Relink&& relink)
    {
        std::vector<std::uint32_t> newIndex(nodeCount, 0);
        std::vector<char> kept(nodeCount, 0);
        std::vector<std::uint32_t> stack{0};
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            kept[index] = 1;
            if (!nodes[index].isLeaf()) {
                stack.push_back(nodes[index].getLeftChildIdx());
                stack.push_back(nodes[index].getRightChildIdx());
            }
        }
        std::uint32_t keptCount = 0;
        for (std::uint32_t i = 0; i < nodeCount; ++i)
            if (kept[i])
                newIndex[i] = keptCount++;
        std::vector<Node> compacted;
        compacted.reserve(keptCount);
        for (std::uint32_t i = 0; i < nodeCount; ++i) {
            if (!kept[i])
                continue;
            compacted.push_back(nodes[i]);
            if (!nodes[i].isLeaf())
                relink(compacted.back(), newIndex[nodes[i].getLeftChildIdx()], newIndex[nodes[i].getRightChildIdx()]);
        }
        nodes.swap(compacted);
        return keptCount;
    }

private:
    std::vector<Code>& mCodes;
    std::vector<std::uint32_t>& mOrder;
    unsigned mBits;
    bool* mCancel;
    std::vector<std::uint32_t> mSplitRank;
};

} // namespace ox::detail
