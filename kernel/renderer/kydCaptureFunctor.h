#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/renderer/SingleLODPolicy.h"

#include <vector>

namespace ox {
class oxRenderableSpatial;
class oxRttiInterface;
} // namespace ox

namespace kyd {

// Gathers the geometries under a captured node: every child of a group, the
// chosen level of a level-of-detail node, whatever the camera.
class KYD_KERNEL_API kydCaptureFunctor {
public:
    explicit kydCaptureFunctor(std::vector<ox::oxRenderableSpatial*>& target) : mTarget(target) {}
    virtual ~kydCaptureFunctor() = default;

    virtual void visit(ox::oxRttiInterface* object);

    SingleLODPolicy& editLODPolicy() { return mPolicy; }

private:
    std::vector<ox::oxRenderableSpatial*>& mTarget;
    SingleLODPolicy mPolicy;
};

} // namespace kyd
