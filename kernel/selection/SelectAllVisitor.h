#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace kyd {

namespace detail {
struct SelectAllRule;
}

class KYD_KERNEL_API SelectAllVisitor : public SceneWalkVisitor<detail::SelectAllRule> {
public:
    explicit SelectAllVisitor(oxDMIApplication* application);
    ~SelectAllVisitor() override;

    // Every leaf instance under root in the renderer's visible space, in no
    // particular order: what "select all" selects.
    void getAllInstanceIds(const ox::oxSpatial* root, std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
