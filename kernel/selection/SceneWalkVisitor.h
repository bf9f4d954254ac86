#pragma once

#include "kernel/kydKernelApi.h"

#include <memory>

namespace ox {
class ConcurrentPool;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;

namespace detail {
template <class Rule>
class WalkWorker;
} // namespace detail

// What the parallel walks of the selection share: the application whose
// model they walk and the master worker of the walk, whose clones the pool
// keeps from run to run. Calls from several threads take turns on a pool;
// the scene and the model must not change during a call. The rules of each
// walk are in detail/kydSelectionWalk.h.
template <class Rule>
class KYD_KERNEL_API SceneWalkVisitor {
public:
    SceneWalkVisitor(const SceneWalkVisitor&) = delete;
    SceneWalkVisitor& operator=(const SceneWalkVisitor&) = delete;
    virtual ~SceneWalkVisitor();

protected:
    explicit SceneWalkVisitor(oxDMIApplication* application);

    // Resets the walk's context to the application's model and pool; false
    // (nothing to walk) without a model, a pool or a root.
    bool prepare(ox::ConcurrentPool* pool, const ox::oxSpatial* root, bool needsModel);

    oxDMIApplication* mApplication;
    std::unique_ptr<detail::WalkWorker<Rule>> mMaster;
};

} // namespace kyd
