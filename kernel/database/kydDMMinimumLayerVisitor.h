#pragma once

#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/kydKernelApi.h"

#include <vector>

namespace kyd {

class oxDMDatabase;

// Walks the reachable tree for the layers of a model. Layers have no content
// in this system, so nothing is ever collected.
class KYD_KERNEL_API kydDMMinimumLayerVisitor : public kydDMInstanceVisitor {
public:
    kydDMMinimumLayerVisitor(const oxDMDatabase* database, std::vector<oxDMInstanceId>* output)
        : mDatabase(database), mOutput(output)
    {}
    ~kydDMMinimumLayerVisitor() override;

    bool onInstance(oxDMInstanceId id, const InstanceData& data) override;

protected:
    bool inLayer(const oxDMInstanceId&) const { return false; }

private:
    [[maybe_unused]] const oxDMDatabase* mDatabase;
    [[maybe_unused]] std::vector<oxDMInstanceId>* mOutput;
};

} // namespace kyd
