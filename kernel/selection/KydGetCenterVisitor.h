#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace kyd {

// Sums the world-bound centres of the geometries that are drawn, skipping
// hidden subtrees; the caller takes the mean.
class KYD_KERNEL_API KydGetCenterVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    void onObject(ox::oxSpatial* spatial) override;
    bool acceptObject(ox::oxSpatial* spatial) override;

    uint64_t getCount() const { return mCount; }
    const Wm4::Vector3<float>& getSum() const { return mSum; }

private:
    uint64_t mCount = 0;
    Wm4::Vector3<float> mSum{0.0f, 0.0f, 0.0f};
};

} // namespace kyd
