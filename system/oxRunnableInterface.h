#pragma once

#include "system/oxSystemApi.h"

namespace ox {

// A task that can be started and asked to stop, for callers that keep tasks
// apart from the threads that run them.
class OX_SYSTEM_API oxRunnableInterface {
public:
    virtual ~oxRunnableInterface() = default;
    virtual void run() = 0;
    virtual void requestStop() = 0;
};

} // namespace ox
