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
struct VisibleRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API VisibleVisitor {
public:
    explicit VisibleVisitor(oxDMIApplication* application);
    VisibleVisitor(const VisibleVisitor&) = delete;
    VisibleVisitor& operator=(const VisibleVisitor&) = delete;
    virtual ~VisibleVisitor();

// The bound of the end nodes under root in the renderer's visible space;
// the empty volume (extents -1) when there is none.
    void computeVisibleBoundingBox(const ox::oxSpatial* root, ox::oxBoundingVolume& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::VisibleRule>> mMaster;
};

} // namespace kyd
