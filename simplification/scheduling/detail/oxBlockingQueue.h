#pragma once

#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include <deque>
#include <utility>

namespace ox::impl {

// First-in first-out queue of one consumer thread: push wakes every waiter,
// pop waits without time-out until an item comes or the queue is stopped.
// The lock is never held while an item is handled.
template <class Item>
class oxBlockingQueue {
public:
    void push(Item item)
    {
        oxScopedLock<oxMutex> lock(&mMutex);
        mItems.push_back(std::move(item));
        mCondition.wakeAll();
    }
    // False once stopped: the items still queued are left for the owner.
    bool pop(Item& out)
    {
        oxScopedLock<oxMutex> lock(&mMutex);
        while (mItems.empty() && mRunning)
            mCondition.wait(&mMutex);
        if (!mRunning)
            return false;
        out = std::move(mItems.front());
        mItems.pop_front();
        return true;
    }
    void stop()
    {
        oxScopedLock<oxMutex> lock(&mMutex);
        mRunning = false;
        mCondition.wakeAll();
    }
    // The items never handled, for the owner to free.
    std::deque<Item> drain()
    {
        oxScopedLock<oxMutex> lock(&mMutex);
        return std::exchange(mItems, {});
    }

private:
    oxMutex mMutex;
    oxWaitCondition mCondition;
    std::deque<Item> mItems;
    bool mRunning = true;
};

} // namespace ox::impl
