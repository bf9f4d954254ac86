#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>

namespace ox {

// Where the computer takes its power from and how full its battery is.
struct OX_SYSTEM_API oxPowerStatus {
    enum Source : int32_t { OnBattery = 0, OnMains = 1, UnknownSource = 2 };
    static constexpr int32_t kUnknownCharge = 101;

    int32_t mPowerSource = UnknownSource;
    // 0 to 100 percent, kUnknownCharge when unknown.
    int32_t mBatteryCharge = kUnknownCharge;

    bool operator==(const oxPowerStatus& other) const = default;
};

} // namespace ox
