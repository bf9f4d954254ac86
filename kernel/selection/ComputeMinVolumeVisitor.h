#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace kyd {

namespace detail {
struct MinVolumeRule;
}

class KYD_KERNEL_API ComputeMinVolumeVisitor : public SceneWalkVisitor<detail::MinVolumeRule> {
public:
    explicit ComputeMinVolumeVisitor(oxDMIApplication* application);
    ~ComputeMinVolumeVisitor() override;

    // The leaf instances of the model in the visible space whose bounding
    // sphere's radius is at most threshold; sorted. A threshold not above 0
    // (NaN too) selects nothing.
    void getAllInstanceIds(float threshold, std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
