#pragma once

#include <memory>
#include <mutex>

namespace ox {

// A handle to a value guarded by its own lock, shared by all copies of the
// handle. The value itself belongs to whoever created it; the handle never
// frees it.
template <class T>
class oxThreadSafePtr {
public:
    explicit oxThreadSafePtr(T* value) : mValue(value), mLock(std::make_shared<std::mutex>()) {}
    virtual ~oxThreadSafePtr() { mValue = nullptr; }
    oxThreadSafePtr(const oxThreadSafePtr&) = default;
    oxThreadSafePtr& operator=(const oxThreadSafePtr&) = default;

    T get() const
    {
        std::lock_guard<std::mutex> locker(*mLock);
        return *mValue;
    }
    void set(const T& value)
    {
        std::lock_guard<std::mutex> locker(*mLock);
        *mValue = value;
    }
    // Sets the value and answers the one it replaced, in one step.
    T exchange(const T& value)
    {
        std::lock_guard<std::mutex> locker(*mLock);
        T old = *mValue;
        *mValue = value;
        return old;
    }

private:
    T* mValue;
    std::shared_ptr<std::mutex> mLock;
};

} // namespace ox
