#pragma once

#include "kernel/kydKernelApi.h"

namespace kyd {

// Told of every new size of the 3D view.
class KYD_KERNEL_API kydResizeInterface {
public:
    virtual ~kydResizeInterface() = default;
    virtual void onResize(int width, int height) = 0;

protected:
    kydResizeInterface() = default;
};

} // namespace kyd
