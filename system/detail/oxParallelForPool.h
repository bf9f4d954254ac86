#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ox::impl {

// The helper threads of parallelFor, kept for the whole process: a drawing
// runs many short loops one after the other, and starting and joining threads
// for each one costs more than the smaller loops themselves. Helpers start on
// first use and sleep between loops. A caller only takes helpers that are idle
// and never waits for one to come free, so nested and concurrent loops cannot
// deadlock: they run on fewer threads, at worst on the caller alone.
class ParallelForPool {
public:
    // A loop shared by its caller and the helpers it took; run() returns when
    // nothing is left for the thread calling it.
    class Task {
    public:
        virtual void run() = 0;

    protected:
        Task() = default;
        ~Task() = default;

    private:
        friend class ParallelForPool;
        // Helpers still inside run(), changed with the pool mutex held; a
        // helper's last access to the task is the store that brings it to 0.
        std::atomic<unsigned> mHelpers{0};
        std::condition_variable mLeft;
    };

    // The pool of the process; null while it is destroyed at exit and after,
    // and in a forked child, whose copy has no threads behind it.
    static ParallelForPool* instance();

    // Hands task to at most wanted helpers, starting threads up to the pool's
    // size; answers how many took it.
    unsigned recruit(Task& task, unsigned wanted);
    // Returns once every helper recruit gave task has left it.
    void waitFor(Task& task);

    ~ParallelForPool();
    ParallelForPool(const ParallelForPool&) = delete;
    ParallelForPool& operator=(const ParallelForPool&) = delete;

private:
    struct Helper {
        std::atomic<Task*> task{nullptr};
        std::condition_variable wake;
    };

    ParallelForPool();
    void serve(Helper& self);

    std::mutex mMutex;
    std::vector<std::unique_ptr<Helper>> mHelpers;
    std::vector<Helper*> mIdle;
    std::vector<std::thread> mThreads;
    unsigned mCapacity = 0;
    bool mShutdown = false;
};

} // namespace ox::impl
