#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace kyd {

namespace detail {
struct InvertRule;
}

class KYD_KERNEL_API InvertVisitor : public SceneWalkVisitor<detail::InvertRule> {
public:
    explicit InvertVisitor(oxDMIApplication* application);
    ~InvertVisitor() override;

    // The leaf instances of the model in the visible space that are not in
    // selected (sorted ascending) nor under a selected assembly; sorted.
    void getComplementaryInstanceIds(const std::vector<oxDMInstanceId>& selected, std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
