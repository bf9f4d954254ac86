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
struct InvertRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API InvertVisitor {
public:
    explicit InvertVisitor(oxDMIApplication* application);
    InvertVisitor(const InvertVisitor&) = delete;
    InvertVisitor& operator=(const InvertVisitor&) = delete;
    virtual ~InvertVisitor();

// The leaf instances of the model in the visible space that are not in
// selected (sorted ascending) nor under a selected assembly; sorted.
    void getComplementaryInstanceIds(const std::vector<oxDMInstanceId>& selected, std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::InvertRule>> mMaster;
};

} // namespace kyd
