#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <set>
#include <string>
#include <vector>

namespace kyd {

namespace detail {
struct AttributeRule;
}

class KYD_KERNEL_API AttributeSelectorVisitor : public SceneWalkVisitor<detail::AttributeRule> {
public:
    explicit AttributeSelectorVisitor(oxDMIApplication* application);
    ~AttributeSelectorVisitor() override;

    // The instances whose attribute name (of the instance, or of its component
    // with componentFields) has one of the values as text: leaf instances in the
    // visible space and the topmost matching assemblies; sorted.
    void getAllInstanceIds(const std::string& name, const std::set<std::string>& values, bool componentFields,
                           std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
