/*
 * Runs queued tasks on a fixed set of threads, at least one, which keep taking from the shared
 * queue until it is stopped.
 */
#include "simplification/scheduling/oxSimplificationThreadPool.h"

#include "system/oxRunnable.h"

#include <algorithm>

namespace ox {

void oxSimplificationWorker::run()
{
    oxRunnable* task = nullptr;
    while (mPool->mQueue.pop(task))
        task->run();
}

oxSimplificationThreadPool::oxSimplificationThreadPool(unsigned workers)
{
    for (unsigned i = 0; i < std::max(1u, workers); ++i)
        mWorkers.push_back(std::make_unique<oxSimplificationWorker>(this));
}

oxSimplificationThreadPool::~oxSimplificationThreadPool()
{
    stop();
}

void oxSimplificationThreadPool::start()
{
    for (auto& worker : mWorkers)
        worker->startThread();
}

void oxSimplificationThreadPool::stop()
{
    // The queue is stopped first: a worker waiting in pop would otherwise never end, and
    // waitThread would not return.
    mQueue.stop();
    for (auto& worker : mWorkers)
        worker->waitThread();
}

} // namespace ox
