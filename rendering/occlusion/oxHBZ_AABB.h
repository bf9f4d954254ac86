#pragma once

#include "rendering/oxRenderingApi.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// One axis-aligned box tested by the hierarchical Z-buffer occlusion test. A
// new box is empty: its minimum corner lies beyond its maximum one.
class OX_RENDERING_API oxHBZ_AABB {
public:
    // The float whose bits are 0x7EFFFFFF.
    static constexpr float kEmptyMinimum = 1.7014117e38f;

    oxHBZ_AABB() = default;
    oxHBZ_AABB(const oxHBZ_AABB&) = default;
    oxHBZ_AABB& operator=(const oxHBZ_AABB&) = default;
    virtual ~oxHBZ_AABB() = default;

    // Whether the corners were just recomputed; never for a plain box.
    virtual bool hasMoved() { return false; }

    Wm4::Vector3<float> mMin{kEmptyMinimum, kEmptyMinimum, kEmptyMinimum};
    Wm4::Vector3<float> mMax{0.0f, 0.0f, 0.0f};
};

} // namespace ox
