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
struct BoxingRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API ComputeBoxingVisitor {
public:
    explicit ComputeBoxingVisitor(oxDMIApplication* application);
    ComputeBoxingVisitor(const ComputeBoxingVisitor&) = delete;
    ComputeBoxingVisitor& operator=(const ComputeBoxingVisitor&) = delete;
    virtual ~ComputeBoxingVisitor();

// The leaf instances of the model in the visible space inside the volume
// (overlapped: touching it); sorted. An invalid volume selects nothing.
    void getAllInstanceIds(const ox::oxBoundingVolume& volume, bool overlapped, std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::BoxingRule>> mMaster;
};

} // namespace kyd
