#pragma once

#include "kernel/kydKernelApi.h"

class QEvent;

namespace kyd {

// Base of filters that decide whether a release event is consumed.
class KYD_KERNEL_API kydReleaseEventFilter {
public:
    kydReleaseEventFilter() = default;
    virtual ~kydReleaseEventFilter() = default;
    virtual bool filterReleaseEvent(QEvent* event) = 0;
};

} // namespace kyd
