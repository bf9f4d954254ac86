#pragma once

#include "kernel/kydKernelApi.h"

namespace kyd {

// Called once per frame of the GUI's frame timer while installed.
class KYD_KERNEL_API kydFrameUpdater {
public:
    virtual ~kydFrameUpdater() = default;
    virtual void onFrameUpdate() = 0;
    // Abandon the current work.
    virtual void cancelTreatment() = 0;

protected:
    kydFrameUpdater() = default;
};

} // namespace kyd
