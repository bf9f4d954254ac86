#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

namespace kyd {

struct InstanceData;

// Called for every instance of a database walk, in pre-order.
class KYD_KERNEL_API kydDMInstanceVisitor {
public:
    virtual ~kydDMInstanceVisitor();
    // True descends into the instance's children.
    virtual bool onInstance(oxDMInstanceId id, const InstanceData& data) = 0;

protected:
    kydDMInstanceVisitor() = default;
    kydDMInstanceVisitor(const kydDMInstanceVisitor&) = default;
    kydDMInstanceVisitor& operator=(const kydDMInstanceVisitor&) = default;
};

} // namespace kyd
