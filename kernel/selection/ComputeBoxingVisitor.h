#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace ox {
class oxBoundingVolume;
}

namespace kyd {

namespace detail {
struct BoxingRule;
}

class KYD_KERNEL_API ComputeBoxingVisitor : public SceneWalkVisitor<detail::BoxingRule> {
public:
    explicit ComputeBoxingVisitor(oxDMIApplication* application);
    ~ComputeBoxingVisitor() override;

    // The leaf instances of the model in the visible space inside the volume
    // (overlapped: touching it); sorted. An invalid volume selects nothing.
    void getAllInstanceIds(const ox::oxBoundingVolume& volume, bool overlapped, std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
