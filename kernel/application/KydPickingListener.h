#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace kyd {

// One hit of a pick, in world space; a rectangle pick leaves position and
// normal at zero. Instance 0: the hit resolves to no instance.
struct KydPickingResult {
    oxDMInstanceId instanceId;
    Wm4::Vector3<float> position{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> normal{0.0f, 0.0f, 0.0f};
};

// What a pick requester hands to the renderer beside its listener; GUI
// subclasses add their own members. The renderer deletes it after the result.
class KYD_KERNEL_API KydPickingBasicUserData {
public:
    KydPickingBasicUserData() = default;
    KydPickingBasicUserData(const KydPickingBasicUserData&) = default;
    KydPickingBasicUserData& operator=(const KydPickingBasicUserData&) = default;
    virtual ~KydPickingBasicUserData() = default;

    // The pick position in view pixels.
    int32_t x = 0;
    int32_t y = 0;
    // True keeps the exact instance hit; false climbs to the nearest reachable one.
    bool exactInstance = false;
    // Set by the renderer: true for a point pick, false for a rectangle.
    bool pointPick = false;
};

// Receives the records of one pick request; the renderer deletes it after
// the call.
class KYD_KERNEL_API KydPickingListener {
public:
    KydPickingListener() = default;
    virtual ~KydPickingListener() = default;
    virtual void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) = 0;
};

} // namespace kyd
