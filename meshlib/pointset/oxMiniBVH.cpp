/*
 * Sorts a point array along a Morton curve and builds a binary tree over it by splitting runs of
 * codes at their highest differing bit. build reorders the caller's array in place and each leaf
 * names a contiguous run of it, so the tree keeps no copy of the points and the array has to
 * outlive its use. Grid origin and scale come first because the codes need them; the sorted codes
 * feed buildTree, whose index words then become linked nodes. computeBBoxes is a separate step
 * after build, and node boxes mean nothing before it.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"

#include "meshlib/pointset/detail/oxPointMark.h"

#include "addons/box/oxBBox.h"
#include "system/oxAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

namespace ox {

using detail::gridCell;
using detail::highestDifferingBit;

struct oxPointSetProcessing::oxMiniBVH::State {
    // Sized once per build: inner nodes hold the addresses of their children.
    std::unique_ptr<oxMiniBVHNode[]> nodes;
    std::uint32_t capacity = 0;
    std::uint32_t nodeCount = 0;
    std::vector<oxBBox> boxes;
    // The caller's array, not owned; build clears marks in it and reorders it.
    float* points = nullptr;
    // Distance between points in floats, not bytes; at least 3, as x, y and z are read from each
    // point.
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    std::uint32_t depth = 0;
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    std::uint32_t maxCell = 0;

    void cells(const float* p, std::uint32_t& x, std::uint32_t& y, std::uint32_t& z) const
    {
        x = gridCell((detail::unmarkedX(p) - origin[0]) * scale, maxCell);
        y = gridCell((p[1] - origin[1]) * scale, maxCell);
        z = gridCell((p[2] - origin[2]) * scale, maxCell);
    }
};

namespace {

// Stable LSD radix sort of (code, index) pairs, one byte a pass; a byte on
// which every code agrees is skipped.
template <class Code>
void radixSortByCode(std::vector<Code>& codes, std::vector<std::uint32_t>& order)
{
    const std::size_t n = codes.size();
    constexpr unsigned kBytes = sizeof(Code);
    // One pass over the codes fills the histograms of all bytes. They stay valid while the passes
    // reorder the codes, because order does not change how often a byte value occurs.
    std::vector<std::uint32_t> histogram(kBytes * 256, 0);
    for (Code c : codes)
        for (unsigned b = 0; b < kBytes; ++b)
            ++histogram[b * 256 + ((c >> (8 * b)) & 0xFF)];
    std::vector<Code> codesTmp(n);
    std::vector<std::uint32_t> orderTmp(n);
    for (unsigned b = 0; b < kBytes; ++b) {
        std::uint32_t* h = &histogram[b * 256];
        if (std::any_of(h, h + 256, [n](std::uint32_t v) { return v == n; }))
            continue;
        // Turns counts into start slots: counts 2, 0, 3 become 0, 2, 2. The scatter loop advances
        // a slot on each use, and its front-to-back reading is what keeps equal codes in their
        // order.
        std::uint32_t sum = 0;
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t v = h[i];
            h[i] = sum;
            sum += v;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t slot = h[(codes[i] >> (8 * b)) & 0xFF]++;
            codesTmp[slot] = codes[i];
            orderTmp[slot] = order[i];
        }
        codes.swap(codesTmp);
        order.swap(orderTmp);
    }
}

struct PendingSplit {
    std::uint32_t node;
    std::uint32_t first;
    std::uint32_t last;
};

// Level by level: a cell splits on the first level where its points' codes
// differ, so a run [s, e] splits at level bits - highestDifferingBit(code s,
// code e). Nodes are appended in the order of (level, first point), which is
// the order of a walk over every level's cells.
template <class Code>
std::vector<std::uint64_t> buildTree(const std::vector<Code>& codes, std::uint32_t bits, std::uint32_t leafSize)
{
    // Must be at least 1, since n - 1 is the last index of the root's run; build returns early on
    // empty input.
    const std::uint32_t n = std::uint32_t(codes.size());
    std::vector<std::uint64_t> words;
    words.reserve(std::max<std::size_t>(1, 4 * (n / std::max<std::uint32_t>(leafSize, 1) + 1)));
    // A leaf word has the first point in the upper 32 bits, the count from bit 1 up and bit 0 set:
    // first 5 and count 3 give (5 << 32) + 7. Inner words have bit 0 clear.
    auto leafWord = [](std::uint64_t first, std::uint64_t count) { return (first << 32) + count * 2u + 1u; };
    words.push_back(leafWord(0, n));
    std::vector<std::vector<PendingSplit>> levels(bits + 1);
    // Equal codes at both ends of a sorted run mean equal codes throughout. No bit can separate
    // them, so the run stays a leaf whatever its size.
    auto schedule = [&](std::uint32_t node, std::uint32_t s, std::uint32_t e) {
        if (codes[s] == codes[e])
            return;
        levels[bits - highestDifferingBit(codes[s], codes[e])].push_back({node, s, e});
    };
    schedule(0, 0, n - 1);
    for (std::uint32_t level = 1; level <= bits; ++level) {
        // Both halves of a split agree on the splitting bit and all above it, so schedule files
        // them under later levels and this list does not grow while it is walked.
        std::vector<PendingSplit>& pending = levels[level];
        std::sort(pending.begin(), pending.end(),
                  [](const PendingSplit& a, const PendingSplit& b) { return a.first < b.first; });
        const std::uint32_t bit = bits - level;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const PendingSplit split = pending[k];
            // The first point whose code has the splitting bit set.
            const Code* begin = codes.data() + split.first;
            const Code* end = codes.data() + split.last + 1;
            const Code* upper = std::partition_point(begin, end, [bit](Code c) { return ((c >> bit) & 1u) == 0; });
            // The first code of the run has the bit clear and the last has it set, so neither half
            // is empty. With 3 bits and codes 1, 2, 6 the ends differ first in bit 2, which is
            // level 1; upper is index 2, m is 1, and the halves hold 2 points and 1.
            const std::uint32_t m = std::uint32_t(upper - codes.data()) - 1;
            const std::uint32_t leftCount = m - split.first + 1;
            const std::uint32_t rightCount = split.last - m;
            // A split is dropped only when both halves are small. With leafSize 4, a 3/3 split
            // leaves one leaf of 6, while a 5/1 split is made and gives a leaf of a single point.
            if (leftCount < leafSize && rightCount < leafSize)
                continue;
            // Children are appended as a pair; tree walks rely on the right child being at left +
            // 1.
            const std::uint32_t left = std::uint32_t(words.size());
            words.push_back(leafWord(split.first, leftCount));
            words.push_back(leafWord(m + 1, rightCount));
            // Inner nodes hold the index of their left child until the array
            // has its final place.
            words[split.node] = std::uint64_t(left) << 1;
            schedule(left, split.first, m);
            schedule(left + 1, m + 1, split.last);
        }
        std::vector<PendingSplit>().swap(pending);
    }
    return words;
}

} // namespace

oxPointSetProcessing::oxMiniBVH::oxMiniBVH() : mState(std::make_unique<State>())
{}

oxPointSetProcessing::oxMiniBVH::~oxMiniBVH() = default;

// All stride floats of a point move together, so data stored beside the coordinates follows the
// sort. Arrays held elsewhere do not, and the permutation is not handed out. Node addresses and
// point indices taken from an earlier build no longer hold.
void oxPointSetProcessing::oxMiniBVH::build(float* points, std::uint32_t count, std::uint32_t stride,
                                            std::uint32_t depth, std::uint32_t leafSize)
{
    State& s = *mState;
    s.points = points;
    s.count = count;
    s.stride = stride;
    s.depth = std::min(depth, kMaxDepth);
    s.nodeCount = 0;
    if (count == 0 || points == nullptr) {
        s.count = 0;
        s.boxes.clear();
        return;
    }

    for (int a = 0; a < 3; ++a) {
        s.boxMin[a] = std::numeric_limits<float>::infinity();
        s.boxMax[a] = -std::numeric_limits<float>::infinity();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        float* p = points + std::size_t(i) * stride;
        // Has to precede the measuring, since the loop below reads p[0] as stored.
        detail::clearMark(p);
        for (int a = 0; a < 3; ++a) {
            s.boxMin[a] = std::min(s.boxMin[a], p[a]);
            s.boxMax[a] = std::max(s.boxMax[a], p[a]);
        }
    }
    // The grid is a cube about the box centre, with the longest side as its edge. At depth 10 and
    // extent 2 the scale is 512, and a point on the far face comes to 1024, one more than maxCell.
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
        extent = std::max(extent, s.boxMax[a] - s.boxMin[a]);
        s.centre[a] = (s.boxMin[a] + s.boxMax[a]) * 0.5f;
    }
    for (int a = 0; a < 3; ++a)
        s.origin[a] = s.centre[a] - extent * 0.5f;
    // For a tiny extent cells / extent can overflow to infinity; the scale then falls back to 1,
    // as for no extent at all.
    const float cells = float(1u << s.depth);
    // Points that all coincide have no extent: every point in cell 0.
    s.scale = extent > 0.0f && std::isfinite(cells / extent) ? cells / extent : 1.0f;
    s.maxCell = (1u << s.depth) - 1u;

    // A level takes three bits: depth 10 needs 30 and fits a 32-bit code, depth 11 needs 33.
    const bool wide = s.depth > 10;
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::vector<std::uint64_t> words;
    // Runs after the sort and moves point order[i] to place i, through a second buffer because
    // source and target places overlap. From then on codes[i] belongs to point i, which the index
    // ranges made by buildTree depend on.
    auto permute = [&]() {
        std::vector<float> sorted(std::size_t(count) * stride);
        for (std::uint32_t i = 0; i < count; ++i)
            std::memcpy(&sorted[std::size_t(i) * stride], points + std::size_t(order[i]) * stride,
                        sizeof(float) * stride);
        std::memcpy(points, sorted.data(), sorted.size() * sizeof(float));
    };
    if (wide) {
        std::vector<std::uint64_t> codes(count);
        for (std::uint32_t i = 0; i < count; ++i)
            codes[i] = mortonCode63(points + std::size_t(i) * stride);
        radixSortByCode(codes, order);
        permute();
        words = buildTree(codes, 3 * s.depth, leafSize);
    } else {
        std::vector<std::uint32_t> codes(count);
        for (std::uint32_t i = 0; i < count; ++i)
            codes[i] = mortonCode30(points + std::size_t(i) * stride);
        radixSortByCode(codes, order);
        permute();
        words = buildTree(codes, 3 * s.depth, leafSize);
    }

    const std::uint32_t nodeCount = std::uint32_t(words.size());
    // The array is reused while the new tree fills at least a quarter of it: with a capacity of
    // 400, trees of 100 to 400 nodes reuse it, and 99 or 401 nodes allocate afresh.
    if (nodeCount > s.capacity || nodeCount < s.capacity / 4) {
        s.nodes = std::make_unique<oxMiniBVHNode[]>(nodeCount);
        s.capacity = nodeCount;
    }
    oxMiniBVHNode* nodes = s.nodes.get();
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        const std::uint64_t w = words[i];
        if (w & 1u)
            nodes[i].setLeaf(w >> 32, (w >> 1) & 0x7FFFFFFFu);
        else
            nodes[i].setNode(nodes + (w >> 1));
    }
    s.nodeCount = nodeCount;
    s.boxes.resize(nodeCount);
}

// Works bottom up: a leaf box encloses the spheres of its points, an inner box those of both
// children. radii is read in the order in which build left the points, and a radiusStride of 0
// applies the first radius to all.
void oxPointSetProcessing::oxMiniBVH::computeBBoxes(const float* radii, std::uint32_t radiusStride)
{
    State& s = *mState;
    if (s.nodeCount == 0)
        return;
    struct Recurse {
        State& s;
        const float* radii;
        std::uint32_t radiusStride;
        // Every split uses a lower bit than its parent's, so the recursion goes at most 3 * depth
        // levels below the root.
        const oxBBox& box(std::uint32_t index)
        {
            const oxMiniBVHNode& node = s.nodes[index];
            oxBBox result;
            if (node.isLeaf()) {
                const std::uint32_t first = node.getFirstPrimIdx();
                const std::uint32_t last = first + node.getNoPrimitives();
                for (std::uint32_t i = first; i < last; ++i) {
                    const float* p = s.points + std::size_t(i) * s.stride;
                    const float r = radii[std::size_t(i) * radiusStride];
                    result.selfUnion(oxBBox::Make(p[0] - r, p[1] - r, p[2] - r, p[0] + r, p[1] + r, p[2] + r));
                }
            } else {
                const std::uint32_t left = std::uint32_t(node.leftChildNode() - s.nodes.get());
                result = box(left);
                result.selfUnion(box(left + 1));
            }
            s.boxes[index] = result;
            return s.boxes[index];
        }
    } recurse{s, radii, radiusStride};
    recurse.box(0);
}

bool oxPointSetProcessing::oxMiniBVH::check() const
{
    const State& s = *mState;
    if (s.nodeCount == 0)
        return s.count == 0;
    std::vector<bool> covered(s.count, false);
    for (std::uint32_t i = 0; i < s.nodeCount; ++i) {
        const oxMiniBVHNode& node = s.nodes[i];
        if (!node.isLeaf())
            continue;
        // Held in 64 bits so that first plus count cannot wrap before it is compared with the
        // point count.
        const std::uint64_t first = node.getFirstPrimIdx();
        const std::uint64_t last = first + node.getNoPrimitives();
        if (last > s.count)
            return false;
        for (std::uint64_t p = first; p < last; ++p) {
            if (covered[p])
                return false;
            covered[p] = true;
        }
    }
    if (std::find(covered.begin(), covered.end(), false) != covered.end())
        return false;
    std::vector<bool> reached(s.nodeCount, false);
    reached[0] = true;
    // Depth first, left before right; an address outside the array fails too.
    std::vector<std::uint32_t> stack;
    if (!s.nodes[0].isLeaf())
        stack.push_back(0);
    while (!stack.empty()) {
        const std::uint32_t index = stack.back();
        stack.pop_back();
        const oxMiniBVHNode* left = s.nodes[index].leftChildNode();
        const std::ptrdiff_t l = left - s.nodes.get();
        // Index 0 is the root and so no valid child, and the right child at l + 1 has to fit as
        // well.
        if (l < 1 || l + 1 >= std::ptrdiff_t(s.nodeCount))
            return false;
        // A second arrival means a cycle or a shared child. Refusing it also ends the loop, as no
        // node can be pushed twice.
        for (std::uint32_t child : {std::uint32_t(l + 1), std::uint32_t(l)}) {
            if (reached[child])
                return false;
            reached[child] = true;
        }
        if (!s.nodes[l + 1].isLeaf())
            stack.push_back(std::uint32_t(l + 1));
        if (!s.nodes[l].isLeaf())
            stack.push_back(std::uint32_t(l));
    }
    return true;
}

std::uint32_t oxPointSetProcessing::oxMiniBVH::getNoNodes() const
{
    return mState->nodeCount;
}

oxPointSetProcessing::oxMiniBVHNode& oxPointSetProcessing::oxMiniBVH::getNode(std::uint32_t index)
{
    OX_ASSERT(index < mState->nodeCount);
    return mState->nodes[index];
}

const oxPointSetProcessing::oxMiniBVHNode& oxPointSetProcessing::oxMiniBVH::getNode(std::uint32_t index) const
{
    OX_ASSERT(index < mState->nodeCount);
    return mState->nodes[index];
}

const oxBBox& oxPointSetProcessing::oxMiniBVH::getNodeBBox(std::uint32_t index) const
{
    OX_ASSERT(index < mState->boxes.size());
    return mState->boxes[index];
}

std::uint32_t oxPointSetProcessing::oxMiniBVH::nodeIndex(const oxMiniBVHNode* node) const
{
    return std::uint32_t(node - mState->nodes.get());
}

const float* oxPointSetProcessing::oxMiniBVH::getPoints() const
{
    return mState->points;
}
std::uint32_t oxPointSetProcessing::oxMiniBVH::getNoPoints() const
{
    return mState->count;
}
std::uint32_t oxPointSetProcessing::oxMiniBVH::getStride() const
{
    return mState->stride;
}
std::uint32_t oxPointSetProcessing::oxMiniBVH::getDepth() const
{
    return mState->depth;
}
float oxPointSetProcessing::oxMiniBVH::getScale() const
{
    return mState->scale;
}
const float* oxPointSetProcessing::oxMiniBVH::getOrigin() const
{
    return mState->origin;
}
const float* oxPointSetProcessing::oxMiniBVH::getBoxMin() const
{
    return mState->boxMin;
}
const float* oxPointSetProcessing::oxMiniBVH::getBoxMax() const
{
    return mState->boxMax;
}

// Each axis is capped at ten bits so that three of them fit a 32-bit code. The result depends on
// the grid of the last build, so codes from different builds do not compare.
std::uint32_t oxPointSetProcessing::oxMiniBVH::mortonCode30(const float* p) const
{
    std::uint32_t x, y, z;
    mState->cells(p, x, y, z);
    return detail::mortonCells30(std::min(x, 1023u), std::min(y, 1023u), std::min(z, 1023u));
}

std::uint64_t oxPointSetProcessing::oxMiniBVH::mortonCode63(const float* p) const
{
    std::uint32_t x, y, z;
    mState->cells(p, x, y, z);
    return detail::mortonCells63(x, y, z);
}

} // namespace ox
