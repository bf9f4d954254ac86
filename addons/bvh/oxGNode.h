#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox.h"

#include <cstdint>

namespace ox {

// One node of a binary hierarchy, 32 bytes: the box, then two link words.
//   inner node: word 0 = split axis (top two bits) | left child (low 30 bits),
//               word 1 = quantised split position f (top four bits) | right child (low 28 bits)
//   leaf:       word 0 = 0xC0000000 | first position in the primitive order,
//               word 1 = number of primitives
class OX_COMMONADDONS_API oxGNode {
public:
    static constexpr std::uint32_t kLeafMark = 0xC0000000u;
    static constexpr std::uint32_t kIndexMask = 0x3FFFFFFFu;
    static constexpr std::uint32_t kRightMask = 0x0FFFFFFFu;

    // The empty box and zero link words.
    oxGNode() = default;
    oxGNode(const oxGNode&) = default;
    oxGNode(oxGNode&&) = default;
    oxGNode& operator=(const oxGNode&) = default;
    oxGNode& operator=(oxGNode&&) = default;

    const oxBBox& getBBox() const { return mBox; }
    oxBBox& getBBox() { return mBox; }
    void setBBox(const oxBBox& box) { mBox = box; }

    // start must be below 2^30: it is not masked, and larger values lose
    // their top bits to the leaf mark.
    void setLeaf(std::uint32_t start, std::uint32_t count)
    {
        mWord0 = start | kLeafMark;
        mWord1 = count;
    }
    // The split position is not stored (no builder of the library keeps one).
    void setNode(oxBBox::tAxis axis, std::uint32_t left, std::uint32_t right, float /*split*/)
    {
        mWord0 = axis | (left & kIndexMask);
        mWord1 = right;
    }
    bool isLeaf() const { return (mWord0 & kLeafMark) == kLeafMark; }
    oxBBox::tAxis getAxis() const { return mWord0 & kLeafMark; }
    std::uint32_t getLeftChildIdx() const { return mWord0 & kIndexMask; }
    std::uint32_t getPrimStartIdx() const { return mWord0 & kIndexMask; }
    std::uint32_t getRightChildIdx() const { return mWord1 & kRightMask; }
    std::uint32_t getNoPrimitives() const { return mWord1; }
    // min + (max - min) * f / 15 along the split axis, f the top four bits of
    // the second word.
    float getSplitPlane() const
    {
        const int axis = oxBBox::AxisIndex(getAxis());
        const float lo = mBox.getMinPoint()[axis], hi = mBox.getMaxPoint()[axis];
        return lo + (hi - lo) * float(mWord1 >> 28) / 15.0f;
    }

    // The raw link words, for code that copies records word by word.
    std::uint32_t word0() const { return mWord0; }
    std::uint32_t word1() const { return mWord1; }

private:
    oxBBox mBox;
    std::uint32_t mWord0 = 0;
    std::uint32_t mWord1 = 0;
};

static_assert(sizeof(oxGNode) == 32, "a binary node record is 32 bytes");

} // namespace ox
