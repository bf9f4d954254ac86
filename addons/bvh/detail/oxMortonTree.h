#pragma once

#include "addons/bvh/detail/oxHugePages.h"

#include "system/oxParallelFor.h"
#include "system/oxParallelRadixSort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace ox::detail {

// The steps the linear builders share once every item has its Morton code:
// sorting, reading the hierarchy off the sorted codes, and boxes. Node is
// oxGNode or oxGNode2D, Box its box type.
//
// The hierarchy is the one a level-by-level reading of the code bits gives,
// after merging subtrees of at most "largest leaf" items and compacting: on
// level j a run of items agreeing on the top j - 1 bits splits in two where
// bit B - j changes, the children numbered in the order of the splits by
// level, then position. Merging undoes exactly the splits of runs of at most
// largest-leaf items, and compaction renumbers the rest in the same order, so
// the builders never make those splits: they find the kept splits depth first
// (each run by a binary search on its sorted codes), number them by (level,
// position), and write the nodes once into an array of their exact count.
template <class Code, class Node, class Box>
class oxMortonTree {
public:
    // cancel may be null; it is read, never written.
    oxMortonTree(std::vector<Code>& codes, std::vector<std::uint32_t>& order, unsigned bits, bool* cancel)
        : mCodes(codes), mOrder(order), mBits(bits), mCancel(cancel)
    {}

    // Another thread may set the flag at any time: read it as an atomic.
    bool cancelled() const { return mCancel && std::atomic_ref<bool>(*mCancel).load(std::memory_order_relaxed); }

    // Stable radix sort of the codes, moving the item order along; the order
    // is reset to 0 .. n - 1 first, so equal codes keep ascending item order.
    void sort()
    {
        const std::size_t n = mCodes.size();
        for (std::size_t i = 0; i < n; ++i)
            mOrder[i] = std::uint32_t(i);
        std::vector<Code> codeScratch;
        std::vector<std::uint32_t> orderScratch;
        reserveHugeTouched(codeScratch, n);
        reserveHugeTouched(orderScratch, n);
        constexpr std::size_t kGrain = 65536;
        parallelRadixSort(mCodes, mOrder, codeScratch, orderScratch, kGrain);
    }

    // The position of the split of the run first .. last: the last item whose
    // code still has the highest differing bit of the run at 0 (every bit
    // above it is common to the run).
    std::uint32_t splitPosition(std::uint32_t first, std::uint32_t last, unsigned& level) const
    {
        const Code diff = mCodes[first] ^ mCodes[last];
        const unsigned highest = unsigned(8 * sizeof(Code) - 1 - std::countl_zero(diff));
        level = mBits - highest;
        std::uint32_t lo = first, hi = last;
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if ((mCodes[mid] >> highest) & 1)
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }

    // Finds every split the hierarchy keeps, depth first, left before right.
    // A run of at most maxLeaf items is not split: merging would make its
    // whole subtree one leaf again. False when the flag stopped it.
    bool collectSplits(std::uint32_t first, std::uint32_t last, std::uint32_t maxLeaf)
    {
        mMaxLeaf = maxLeaf;
        if (mSplits.empty())
            reserveHuge(mSplits, std::size_t(last - first) + 1);
        if (!splits(first, last))
            return true;
        if (cancelled())
            return false;
        unsigned level;
        const std::uint32_t position = splitPosition(first, last, level);
        mSplits.push_back(Split{position, level, 0});
        return collectSplits(first, position, maxLeaf) && collectSplits(position + 1, last, maxLeaf);
    }

    // Numbers the kept splits by level, then position: the order in which a
    // level-by-level reading creates their children. Depth-first order lists
    // the splits of one level by ascending position already, so a stable
    // counting sort by level gives it. Returns the node count, 1 + 2 per split.
    std::uint32_t rankSplits()
    {
        std::vector<std::uint32_t> perLevel(mBits + 2, 0);
        for (const Split& split : mSplits)
            ++perLevel[split.level];
        std::uint32_t next = 0;
        for (unsigned level = 0; level <= mBits + 1; ++level) {
            const std::uint32_t count = perLevel[level];
            perLevel[level] = next;
            next += count;
        }
        for (Split& split : mSplits)
            split.rank = perLevel[split.level]++;
        return 1 + 2 * std::uint32_t(mSplits.size());
    }

    // Writes the nodes, replaying the depth-first walk of collectSplits.
    // setInner(node, level, left, right) marks node as inner.
    template <class SetInner>
    void writeNodes(std::vector<Node>& nodes, std::uint32_t first, std::uint32_t last, SetInner&& setInner)
    {
        nodes[0].setLeaf(first, last - first + 1);
        std::size_t next = 0;
        writeNode(nodes, 0, first, last, next, setInner);
    }

    // Leaf boxes from the items, on every core, then inner boxes from their
    // children. Children are numbered after their parent (their split lies
    // on a deeper level), so one backward pass meets every child first.
    bool computeBoxes(std::vector<Node>& nodes, const std::vector<Box>& itemBoxes)
    {
        if (cancelled())
            return false;
        (void)parallelFor(nodes.size(), 16384, [&](const ParallelChunk& chunk) {
            for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
                Node& node = nodes[i];
                if (!node.isLeaf())
                    continue;
                Box box;
                const std::uint32_t start = node.getPrimStartIdx();
                for (std::uint32_t k = 0; k < node.getNoPrimitives(); ++k)
                    box.selfUnion(itemBoxes[mOrder[start + k]]);
                node.setBBox(box);
            }
        });
        if (cancelled())
            return false;
        for (std::size_t i = nodes.size(); i-- > 0;) {
            Node& node = nodes[i];
            if (!node.isLeaf())
                node.setBBox(nodes[node.getLeftChildIdx()].getBBox().bboxUnion(nodes[node.getRightChildIdx()].getBBox()));
        }
        return true;
    }

private:
    struct Split {
        std::uint32_t position;
        unsigned level;
        std::uint32_t rank;
    };

    bool splits(std::uint32_t first, std::uint32_t last) const
    {
        return last - first + 1 > mMaxLeaf && mCodes[first] != mCodes[last];
    }

    template <class SetInner>
    void writeNode(std::vector<Node>& nodes, std::uint32_t node, std::uint32_t first, std::uint32_t last,
                   std::size_t& next, SetInner& setInner)
    {
        if (!splits(first, last))
            return;
        const Split split = mSplits[next++];
        const std::uint32_t left = 1 + 2 * split.rank, right = left + 1;
        setInner(nodes[node], split.level, left, right);
        nodes[left].setLeaf(first, split.position - first + 1);
        nodes[right].setLeaf(split.position + 1, last - split.position);
        writeNode(nodes, left, first, split.position, next, setInner);
        writeNode(nodes, right, split.position + 1, last, next, setInner);
    }

    std::vector<Code>& mCodes;
    std::vector<std::uint32_t>& mOrder;
    unsigned mBits;
    bool* mCancel;
    std::vector<Split> mSplits;
    std::uint32_t mMaxLeaf = 1;
};

} // namespace ox::detail
