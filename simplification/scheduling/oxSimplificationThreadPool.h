#pragma once

#include "simplification/scheduling/detail/oxBlockingQueue.h"

#include "system/oxThread.h"

#include <memory>
#include <vector>

namespace ox {

class oxRunnable;
class oxSimplificationThreadPool;

// One thread of the pool: takes tasks until the pool stops.
class oxSimplificationWorker : public oxThread {
public:
    explicit oxSimplificationWorker(oxSimplificationThreadPool* pool) : mPool(pool) {}
    ~oxSimplificationWorker() override { waitThread(); }

protected:
    void run() override;

private:
    oxSimplificationThreadPool* mPool;
};

// A fixed set of worker threads fed from one first-in first-out queue. The
// pool does not own its tasks; a task always runs to its end, and tasks still
// queued when the pool stops never start.
class oxSimplificationThreadPool {
public:
    explicit oxSimplificationThreadPool(unsigned workers);
    virtual ~oxSimplificationThreadPool();

    void addTask(oxRunnable* task) { mQueue.push(task); }
    void start();
    // Returns when every worker has ended.
    void stop();

private:
    friend class oxSimplificationWorker;
    impl::oxBlockingQueue<oxRunnable*> mQueue;
    std::vector<std::unique_ptr<oxSimplificationWorker>> mWorkers;
};

} // namespace ox
