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
struct ReducerRule;
template <class Rule>
class WalkWorker;
} // namespace detail

// A parallel walk of the scene for the selection (see the walk rules in
// detail/kydSelectionWalk.h). Calls from several threads take turns on the
// pool; the scene and the model must not change during a call.
class KYD_KERNEL_API SelectionReducer {
public:
    explicit SelectionReducer(oxDMIApplication* application);
    SelectionReducer(const SelectionReducer&) = delete;
    SelectionReducer& operator=(const SelectionReducer&) = delete;
    virtual ~SelectionReducer();

// The topmost nodes under root whose instance id is in ids (sorted
// ascending): a listed descendant of a listed assembly is dropped, and so
// is an id that is not under root. Sorted.
    void reduceSelection(const ox::oxSpatial* root, const std::vector<oxDMInstanceId>& ids,
                         std::vector<oxDMInstanceId>& out);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<detail::ReducerRule>> mMaster;
};

} // namespace kyd
