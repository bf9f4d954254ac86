#pragma once

#include "kernel/kydKernelApi.h"

namespace kyd {

// Follows the application's search engines.
class KYD_KERNEL_API kydSearchEngineListener {
public:
    virtual ~kydSearchEngineListener() = default;
    // The current engine changed, also to none.
    virtual void onSearchEngineChanged() = 0;
    virtual void onSearchEnginesDBInitialized() = 0;

protected:
    kydSearchEngineListener() = default;
};

} // namespace kyd
