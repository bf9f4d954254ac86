#pragma once

#include "addons/box/oxBBox.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox::detail {

// An arc split into 1024 chords of equal angle, the leaves of an implicit
// complete binary tree in breadth-first numbering (node a has children 2a + 1
// and 2a + 2, leaves are nodes 1023 to 2047). Nothing is tessellated: boxes
// and chords come from the node number. Node boxes hold the arc's points of
// largest and smallest coordinate, so each contains its exact arc portion.
class oxArcChordHierarchy {
public:
    static constexpr std::uint32_t kDepth = 10;
    static constexpr std::uint32_t kFirstLeaf = 1023;

    // The arc runs from centre + radius * u towards v over span degrees.
    oxArcChordHierarchy(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& v,
                        float radius, float radiusError, float span);

    static bool isLeaf(std::uint32_t node) { return node >= kFirstLeaf; }
    oxBBox getNodeBox(std::uint32_t node) const;
    void getChord(std::uint32_t leaf, Wm4::Vector3<float>& start, Wm4::Vector3<float>& end) const;
    // The largest distance between the arc and a chord, plus the radius error.
    float error() const;
    Wm4::Vector3<float> pointAt(float radians) const;

private:
    Wm4::Vector3<float> mCentre;
    Wm4::Vector3<float> mU;
    Wm4::Vector3<float> mV;
    Wm4::Vector3<float> mN;
    float mRadius;
    float mRadiusError;
    float mSpan;
    Wm4::Vector3<float> mExtremes[6];
    std::uint32_t mExtremeLeaves[6] = {};
    std::uint32_t mExtremeCount = 0;
};

} // namespace ox::detail
