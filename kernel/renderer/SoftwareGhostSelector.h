#pragma once

#include "kernel/kydKernelApi.h"

#include "softrenderer/engine/srGhostGeometrySelector.h"

// Tells the software engine which geometries are ghosts: those whose render
// state carries the ghosted mark. Selection and x-ray do not count here.
class KYD_KERNEL_API SoftwareGhostSelector : public sr::srGhostGeometrySelector {
public:
    bool isGhost(const ox::oxGeometry* geometry) const override;
};
