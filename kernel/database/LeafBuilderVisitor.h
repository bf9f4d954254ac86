#pragma once

#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/kydKernelApi.h"

#include <vector>

namespace kyd {

// Collects the visible leaves of a sub-tree and, for each hidden sub-tree,
// the parent where it starts (leaves) and its top (unreachables), in pre-order.
class KYD_KERNEL_API LeafBuilderVisitor : public kydDMInstanceVisitor {
public:
    LeafBuilderVisitor(std::vector<oxDMInstanceId>& leaves, std::vector<oxDMInstanceId>& unreachables)
        : mLeaves(leaves), mUnreachables(unreachables)
    {}
    ~LeafBuilderVisitor() override;

    bool onInstance(oxDMInstanceId id, const InstanceData& data) override;

private:
    std::vector<oxDMInstanceId>& mLeaves;
    std::vector<oxDMInstanceId>& mUnreachables;
};

} // namespace kyd
