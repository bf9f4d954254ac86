#pragma once

#include "system/oxSystemApi.h"

#include <string>

namespace ox {

// Reference-counted start-up guard: a library's initialise export does its real
// work only on the first call, its terminate export only on the last.
class OX_SYSTEM_API LibInitCounter {
public:
    explicit LibInitCounter(const char* name);
    LibInitCounter(const LibInitCounter&) = default;
    LibInitCounter& operator=(const LibInitCounter&) = default;

    // True when this call took the count from 0 to 1.
    bool incrementInitCounter();
    // True when this call took the count from 1 to 0. A call at 0 is refused
    // (the count never goes negative) and answers false.
    bool decrementInitCounter();
    void clearInitCounter() { mCount = 0; }

    bool isInitialized() const { return mCount != 0; }
    int getInitCounter() const { return mCount; }
    bool wasStartedOnce() const { return mStartedOnce; }
    const std::string& getName() const { return mName; }

private:
    int mCount = 0;
    bool mStartedOnce = false;
    std::string mName;
};

} // namespace ox
