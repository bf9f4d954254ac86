#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace kyd {

namespace detail {
struct ReducerRule;
}

class KYD_KERNEL_API SelectionReducer : public SceneWalkVisitor<detail::ReducerRule> {
public:
    explicit SelectionReducer(oxDMIApplication* application);
    ~SelectionReducer() override;

    // The topmost nodes under root whose instance id is in ids (sorted
    // ascending): a listed descendant of a listed assembly is dropped, and so
    // is an id that is not under root. Sorted.
    void reduceSelection(const ox::oxSpatial* root, const std::vector<oxDMInstanceId>& ids,
                         std::vector<oxDMInstanceId>& out);
};

} // namespace kyd
