#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include <memory>
#include <vector>

namespace ox {
class oxBoundingVolume;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;

namespace detail {
struct SelectAllRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API SelectAllVisitor {
public:
    explicit SelectAllVisitor(oxDMIApplication* application);
    SelectAllVisitor(const SelectAllVisitor&) = delete;
    SelectAllVisitor& operator=(const SelectAllVisitor&) = delete;
    virtual ~SelectAllVisitor();

// Every leaf instance under root in the renderer's visible space, in no
// particular order: what "select all" selects.
    void getAllInstanceIds(const ox::oxSpatial* root, std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::SelectAllRule>> mMaster;
};

} // namespace kyd
