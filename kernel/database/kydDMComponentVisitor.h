#pragma once

#include "kernel/database/oxDMComponentId.h"
#include "kernel/kydKernelApi.h"

namespace kyd {

struct ComponentData;

// Called for every live component in increasing id order, then once more
// when all are done.
class KYD_KERNEL_API kydDMComponentVisitor {
public:
    virtual ~kydDMComponentVisitor();
    virtual void onComponent(oxDMComponentId id, const ComponentData& data) = 0;
    virtual void onVisitDone() = 0;

protected:
    kydDMComponentVisitor() = default;
    kydDMComponentVisitor(const kydDMComponentVisitor&) = default;
    kydDMComponentVisitor& operator=(const kydDMComponentVisitor&) = default;
};

} // namespace kyd
