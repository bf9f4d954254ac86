#pragma once

#include "kernel/database/kydDMComponentVisitor.h"
#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/database/kydDMTypes.h"
#include "kernel/kydKernelApi.h"

#include <QString>

#include <map>

namespace kyd {

// Gathers, over the visited components and instances, every metadata key
// with the value types met under it, into a map the caller owns.
class KYD_KERNEL_API kydDMVisitor : public kydDMComponentVisitor, public kydDMInstanceVisitor {
public:
    explicit kydDMVisitor(std::map<QString, kydDMTypes>& types) : mTypes(types) {}
    ~kydDMVisitor() override;

    void initVisit() { mTypes.clear(); }
    void onComponent(oxDMComponentId id, const ComponentData& data) override;
    void onVisitDone() override {}
    // Always descends, so that a visit covers the whole tree.
    bool onInstance(oxDMInstanceId id, const InstanceData& data) override;

private:
    std::map<QString, kydDMTypes>& mTypes;
};

} // namespace kyd
