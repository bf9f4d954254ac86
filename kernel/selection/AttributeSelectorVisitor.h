#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox {
class oxBoundingVolume;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;

namespace detail {
struct AttributeRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API AttributeSelectorVisitor {
public:
    explicit AttributeSelectorVisitor(oxDMIApplication* application);
    AttributeSelectorVisitor(const AttributeSelectorVisitor&) = delete;
    AttributeSelectorVisitor& operator=(const AttributeSelectorVisitor&) = delete;
    virtual ~AttributeSelectorVisitor();

// The instances whose attribute name (of the instance, or of its component
// with componentFields) has one of the values as text: leaf instances in the
// visible space and the topmost matching assemblies; sorted.
    void getAllInstanceIds(const std::string& name, const std::set<std::string>& values, bool componentFields,
                           std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::AttributeRule>> mMaster;
};

} // namespace kyd
