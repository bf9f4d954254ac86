#pragma once

#include "kernel/kydKernelApi.h"

#include "drivers/vrml/oxVrmlMeshDriver.h"

namespace kyd {

// The VRML driver of the kernel: a USE of a node placed already becomes a
// kydInstance placeholder holding it, which the model manager turns into a
// copy sharing its buffers. Writes uncompressed files.
class KYD_KERNEL_API kydNewVrmlLoader : public ox::oxVrmlMeshDriver {
public:
    kydNewVrmlLoader();
    ~kydNewVrmlLoader() override;

protected:
    // Identity placement, no name; empty for a null spatial. The caller takes
    // the reference.
    ox::oxSpatial* instanciateComponent(const ox::oxSpatial* spatial) const override;
};

} // namespace kyd
