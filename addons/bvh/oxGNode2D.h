#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "addons/box/oxBBox2D.h"

#include <cstdint>

namespace ox {

// One node of a two-dimensional hierarchy, 24 bytes: the box, then word 0 =
// left child or first position (low 30 bits; top two bits set for a leaf, no
// axis stored) and word 1 = right child or primitive count, unmasked.
class OX_COMMONADDONS_API oxGNode2D {
public:
    static constexpr std::uint32_t kLeafMark = 0xC0000000u;
    static constexpr std::uint32_t kIndexMask = 0x3FFFFFFFu;

    oxGNode2D() = default;
    oxGNode2D(const oxGNode2D&) = default;
    oxGNode2D(oxGNode2D&&) = default;
    oxGNode2D& operator=(const oxGNode2D&) = default;
    oxGNode2D& operator=(oxGNode2D&&) = default;

    const oxBBox2D& getBBox() const { return mBox; }
    oxBBox2D& getBBox() { return mBox; }
    void setBBox(const oxBBox2D& box) { mBox = box; }

    void setLeaf(std::uint32_t start, std::uint32_t count)
    {
        mWord0 = start | kLeafMark;
        mWord1 = count;
    }
    void setNode(std::uint32_t left, std::uint32_t right)
    {
        mWord0 = left & kIndexMask;
        mWord1 = right;
    }
    bool isLeaf() const { return (mWord0 & kLeafMark) == kLeafMark; }
    std::uint32_t getLeftChildIdx() const { return mWord0 & kIndexMask; }
    std::uint32_t getPrimStartIdx() const { return mWord0 & kIndexMask; }
    std::uint32_t getRightChildIdx() const { return mWord1; }
    std::uint32_t getNoPrimitives() const { return mWord1; }

private:
    oxBBox2D mBox;
    std::uint32_t mWord0 = 0;
    std::uint32_t mWord1 = 0;
};

static_assert(sizeof(oxGNode2D) == 24, "a two-dimensional node record is 24 bytes");

} // namespace ox
