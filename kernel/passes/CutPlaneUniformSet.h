#pragma once

#include "kernel/kydKernelApi.h"

#include "platform/wm4/Wm4Vector4.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox {
class oxBoundingVolume;
class oxCutPlane;
class oxShader;
} // namespace ox

namespace kyd {

// The enabled cut planes of a frame as the batch shaders read them: uniform
// array slot n holds the plane whose id is bit n, so a geometry's 16-bit
// exclusion mask names slots directly.
class KYD_KERNEL_API CutPlaneUniformSet {
public:
    struct Plane {
        int32_t bit = 0;
        Wm4::Vector4<float> equation;
        uint32_t groupId = 0;
        uint32_t id = 0;
    };

    CutPlaneUniformSet();

    // The bit number of a one-bit 16-bit id.
    static int32_t BitNumber(uint32_t id);

    // Rebuilds the records from the enabled planes of the list.
    void collect(const std::vector<ox::oxCutPlane*>& planes);
    // Sets the cut-plane uniforms on a shader that is in use, and gives the
    // valid mask to the GL renderer for its own draw path.
    void send(const ox::oxShader& shader);

    bool hasPlanes() const { return !mPlanes.empty(); }
    bool isGrouped() const { return mGrouped; }
    // Bit n set when the plane with bit number n is enabled.
    uint32_t getValidMask() const { return mValidMask; }
    // One more than the highest bit number in use; 0 without planes.
    int32_t getCount() const { return mCount; }
    const std::vector<Plane>& getPlanes() const { return mPlanes; }
    // Whether the batch shaders would discard every fragment inside the
    // bound: a plane on its own, or every plane of a group, has the whole box
    // on its cutting side, beyond a margin for the shaders' rounding. The
    // planes whose id is in excludedIds do not cut, as in the shaders. An
    // invalid or empty bound is never cut away.
    bool cutsAway(const ox::oxBoundingVolume& bound, uint32_t excludedIds) const;
    // Whether the batch shaders would keep every fragment inside the bound:
    // each plane on its own, and one plane at least of every group, has the
    // whole box on its kept side, beyond the same margin. True without
    // planes; an invalid or empty bound is never known to be kept whole.
    bool cutsNothing(const ox::oxBoundingVolume& bound, uint32_t excludedIds) const;

private:
    // "CutPlaneEqs[", "CutPlaneGroupId[", "CutPlaneId[" with room for "15]".
    std::array<char, 18> mEqsName{};
    std::array<char, 22> mGroupName{};
    std::array<char, 17> mIdName{};
    uint32_t mValidMask = 0;
    int32_t mCount = 0;
    bool mGrouped = false;
    std::vector<Plane> mPlanes;
};

} // namespace kyd
