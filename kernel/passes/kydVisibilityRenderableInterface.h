#pragma once

#include "kernel/kydKernelApi.h"

namespace kyd {

// What the screenshot interface asks of the batch builder: whether the last
// frame left geometry out because its buffers were still on their way to
// the graphics card.
class KYD_KERNEL_API kydVisibilityRenderableInterface {
public:
    virtual ~kydVisibilityRenderableInterface() = default;
    virtual int getNonRenderableCount() const = 0;

protected:
    kydVisibilityRenderableInterface() = default;
    kydVisibilityRenderableInterface(const kydVisibilityRenderableInterface&) = default;
    kydVisibilityRenderableInterface& operator=(const kydVisibilityRenderableInterface&) = default;
};

} // namespace kyd
