#pragma once

#include <algorithm>
#include <chrono>

namespace kyd {

// The time a frame may give to preparing meshes for the G-buffer fill
// (reading them, copying them on the GPU): an eighth of the time from the
// frame before while frames follow each other closely, between the least
// time and 40 ms, so that a dear frame of a move hides a larger share; the
// least time otherwise. GUI thread.
class kydFrameBudget {
public:
    using Duration = std::chrono::steady_clock::duration;

    void beginFrame()
    {
        const auto now = std::chrono::steady_clock::now();
        const Duration sinceLast = now - mLastFrameStart;
        mLastFrameStart = now;
        const Duration least = mLeast;
        const Duration most = std::max<Duration>(std::chrono::milliseconds(40), least);
        mBudget = sinceLast < std::chrono::seconds(1) ? std::clamp<Duration>(sinceLast / 8, least, most) : least;
        mSpent = {};
    }
    bool left() const { return mSpent < mBudget; }
    void spend(Duration spent) { mSpent += spent; }
    // 3 ms unless set.
    void setLeast(std::chrono::microseconds least) { mLeast = least; }

private:
    std::chrono::microseconds mLeast{3000};
    Duration mBudget = mLeast;
    Duration mSpent{};
    std::chrono::steady_clock::time_point mLastFrameStart{};
};

} // namespace kyd
