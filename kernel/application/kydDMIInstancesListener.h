#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"

#include <vector>

namespace kyd {

// Told when instances leave the model and when they come back (undo).
class KYD_KERNEL_API kydDMIInstancesListener {
public:
    virtual ~kydDMIInstancesListener() = default;
    virtual void onInstancesRemoved(const std::vector<oxDMInstanceId>& instances,
                                    const std::vector<oxDMComponentId>& components) = 0;
    virtual void onInstancesRestored(const std::vector<oxDMInstanceId>& instances,
                                     const std::vector<oxDMComponentId>& components) = 0;

protected:
    kydDMIInstancesListener() = default;
};

} // namespace kyd
