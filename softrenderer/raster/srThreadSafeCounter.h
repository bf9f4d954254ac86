#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "system/oxMutex.h"

namespace sr {

// The next job number of a pool batch, claimed under a mutex.
class OX_SOFTWARERENDERER_API srThreadSafeCounter {
public:
    explicit srThreadSafeCounter(unsigned value = 0)
        : mValue(value)
    {}
    virtual ~srThreadSafeCounter();
    srThreadSafeCounter(const srThreadSafeCounter&) = delete;
    srThreadSafeCounter& operator=(const srThreadSafeCounter&) = delete;

    void getValue(unsigned& out);
    void getAndIncrementValue(unsigned& out);
    // Without the mutex: only while no worker runs.
    void setValue(unsigned value) { mValue = value; }

private:
    ox::oxMutex mMutex;
    unsigned mValue;
};

} // namespace sr
