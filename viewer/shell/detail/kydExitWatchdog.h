#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kyd::detail {

// Ends the process once its exit has taken longer than the limit. The exit
// joins threads that it cannot stop: a decoder inside a third-party library
// never asks whether to go on, and a viewer told to end would otherwise stay
// for good. Disarmed when it goes; arming it a second time does nothing.
class kydExitWatchdog {
public:
    kydExitWatchdog() = default;
    ~kydExitWatchdog();
    kydExitWatchdog(const kydExitWatchdog&) = delete;
    kydExitWatchdog& operator=(const kydExitWatchdog&) = delete;

    void arm(int limitMs, int exitCode);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDisarmed = false;
    std::thread mThread;
};

} // namespace kyd::detail
