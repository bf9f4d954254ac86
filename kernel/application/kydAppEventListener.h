#pragma once

#include "kernel/application/AppStatus.h"

namespace kyd {

// Told of the application's events; the application never owns it.
class KYD_KERNEL_API kydAppEventListener {
public:
    virtual ~kydAppEventListener() = default;
    virtual void onAppEvent(kydAppEvent event) = 0;

protected:
    kydAppEventListener() = default;
};

} // namespace kyd
