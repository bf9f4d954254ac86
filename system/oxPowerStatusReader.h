#pragma once

#include "system/oxSystemApi.h"

#include "system/oxPowerStatus.h"

#include <cstdint>
#include <functional>

namespace ox {

// Reads the power status at most once per refresh interval, so that it can
// be asked every frame.
class OX_SYSTEM_API oxPowerStatusReader {
public:
    // Where a read comes from; the default reads the system's power supplies.
    using Source = std::function<oxPowerStatus()>;

    explicit oxPowerStatusReader(int64_t refreshIntervalMs = 250, Source source = Source());

    // Reads again when the interval has passed.
    const oxPowerStatus& getPowerStatus();
    // True when a read took place and the status changed.
    bool updatePowerStatusReader(bool force);

private:
    int64_t mRefreshIntervalMs;
    int64_t mLastRead = 0;
    oxPowerStatus mStatus;
    Source mSource;
};

} // namespace ox
