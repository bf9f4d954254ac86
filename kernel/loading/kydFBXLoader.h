#pragma once

#include "kernel/kydKernelApi.h"

#include "drivers/fbx/oxFBXMeshDriver.h"

namespace kyd {

// The FBX, 3DS and Collada driver of the kernel: another occurrence of a
// converted mesh becomes a kydInstance placeholder holding it, which the
// model manager turns into a copy sharing its buffers.
class KYD_KERNEL_API kydFBXLoader : public ox::oxFBXMeshDriver {
public:
    kydFBXLoader();
    ~kydFBXLoader() override;

protected:
    // Identity placement, no name; empty for a null component.
    ox::oxPointer<ox::oxSpatial> instanciateComponent(ox::oxSpatial* component) override;
};

} // namespace kyd
