#include "viewer/shell/detail/kydExitWatchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kyd::detail {

kydExitWatchdog::~kydExitWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDisarmed = true;
    }
    mCondition.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void kydExitWatchdog::arm(int limitMs, int exitCode)
{
    if (mThread.joinable())
        return;
    mThread = std::thread([this, limitMs, exitCode] {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mCondition.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return mDisarmed; }))
            return;
        // Only the standard error: the log may be going away on the thread
        // that is stuck or still ending.
        std::fprintf(stderr, "3dtrelk-viewer: the exit did not end within %d ms; ending the process\n", limitMs);
        std::fflush(nullptr);
        std::_Exit(exitCode);
    });
}

} // namespace kyd::detail
