#pragma once

#include "system/oxSystemApi.h"

#include <memory>

namespace ox {

class oxMutex;

// Implementation behind an oxWaitCondition. The mutex passed to wait is the
// native lock of an oxMutex, held exactly once by the caller.
struct oxWaitConditionPrivate {
    virtual ~oxWaitConditionPrivate() = default;
    virtual bool wait(oxMutex& mutex, unsigned long ms) = 0;
    virtual void wakeAll() = 0;
    virtual void wakeOne() = 0;
};

// Condition variable used together with an oxMutex.
class OX_SYSTEM_API oxWaitCondition {
public:
    // Time-out meaning "wait until woken".
    static constexpr unsigned long kInfinite = 0xFFFFFFFFul;

    oxWaitCondition();
    virtual ~oxWaitCondition();

    oxWaitCondition(const oxWaitCondition&) = delete;
    oxWaitCondition& operator=(const oxWaitCondition&) = delete;

    // The caller holds mutex exactly once; it is released while sleeping and
    // held again on return. False on time-out; true may be a spurious wake-up.
    bool wait(oxMutex* mutex, unsigned long ms = kInfinite);
    void wakeOne();
    void wakeAll();

    // Chooses the implementation that new wait conditions get (called once by
    // the full start). Existing wait conditions keep theirs.
    static void FindBestImplementation();

private:
    std::unique_ptr<oxWaitConditionPrivate> mImpl;
};

} // namespace ox
