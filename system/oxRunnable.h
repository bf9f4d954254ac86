#pragma once

#include "system/oxSystemApi.h"

namespace ox {

// A task an oxLegacyThread runs.
class OX_SYSTEM_API oxRunnable {
public:
    virtual void run() = 0;

protected:
    ~oxRunnable() = default;
};

} // namespace ox
