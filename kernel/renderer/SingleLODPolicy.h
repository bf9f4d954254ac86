#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/nodes/oxLODPolicy.h"

#include <cstdint>

namespace kyd {

// Shows one fixed level of every level-of-detail node, whatever the camera:
// 0 the full geometry, 1 the simplified one. A node with too few levels
// shows nothing.
class KYD_KERNEL_API SingleLODPolicy : public ox::oxLODPolicy {
public:
    ox::oxSpatial* selectItem(ox::oxLODNode* node, const ox::oxCamera* camera) const override;

    uint32_t getTargetLOD() const { return mTargetLOD; }
    void setTargetLOD(uint32_t level) { mTargetLOD = level; }

private:
    uint32_t mTargetLOD = 0;
};

} // namespace kyd
