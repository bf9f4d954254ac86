#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"
#include "kernel/selection/SceneWalkVisitor.h"

#include <vector>

namespace ox {
class oxBoundingVolume;
}

namespace kyd {

namespace detail {
struct VisibleRule;
}

class KYD_KERNEL_API VisibleVisitor : public SceneWalkVisitor<detail::VisibleRule> {
public:
    explicit VisibleVisitor(oxDMIApplication* application);
    ~VisibleVisitor() override;

    // The bound of the end nodes under root in the renderer's visible space;
    // the empty volume (extents -1) when there is none.
    void computeVisibleBoundingBox(const ox::oxSpatial* root, ox::oxBoundingVolume& out);
};

} // namespace kyd
