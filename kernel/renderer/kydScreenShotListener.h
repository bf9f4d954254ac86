#pragma once

#include "kernel/kydKernelApi.h"

namespace kyd {

// Told when a screenshot handed to the renderer with this listener is done;
// path is the written file in the local 8-bit encoding. The renderer that
// writes the image itself never calls it.
class KYD_KERNEL_API kydScreenShotListener {
public:
    virtual ~kydScreenShotListener() = default;
    virtual void onScreenShotDone(const char* path) = 0;

protected:
    kydScreenShotListener() = default;
};

} // namespace kyd
