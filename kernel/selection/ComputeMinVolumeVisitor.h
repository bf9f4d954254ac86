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
struct MinVolumeRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API ComputeMinVolumeVisitor {
public:
    explicit ComputeMinVolumeVisitor(oxDMIApplication* application);
    ComputeMinVolumeVisitor(const ComputeMinVolumeVisitor&) = delete;
    ComputeMinVolumeVisitor& operator=(const ComputeMinVolumeVisitor&) = delete;
    virtual ~ComputeMinVolumeVisitor();

// The leaf instances of the model in the visible space whose bounding
// sphere's radius is at most threshold; sorted. A threshold not above 0
// (NaN too) selects nothing.
    void getAllInstanceIds(float threshold, std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::MinVolumeRule>> mMaster;
};

} // namespace kyd
