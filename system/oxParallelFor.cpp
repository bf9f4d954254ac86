/*
 * Splits a range into numbered chunks that the calling thread and pool helpers claim from one
 * atomic counter. parallelFor builds the loop in its own frame, recruits helpers, then alternates
 * between polling and running one chunk itself. However the caller leaves, it stops or drains the
 * loop and waits for the helpers before the frame goes.
 */
#include "system/oxParallelFor.h"

#include "system/detail/oxParallelForPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace ox {

namespace {

// One call's loop: the caller and its helpers take chunks from one counter.
class ChunkLoop final : public impl::ParallelForPool::Task {
public:
    ChunkLoop(std::size_t count, std::size_t grain, const std::function<void(const ParallelChunk&)>& body)
        : mCount(count), mGrain(grain), mChunks(parallelChunkCount(count, grain)), mBody(body)
    {}

    void run() override
    {
        while (runNext()) {
        }
    }

    // Runs the next chunk; false when none is left or the loop was stopped.
    bool runNext()
    {
        if (mStop.load(std::memory_order_relaxed))
            return false;
        // Hands each index to one thread. Threads that find nothing push the counter past mChunks,
        // hence the >= below.
        const std::size_t index = mNext.fetch_add(1, std::memory_order_relaxed);
        if (index >= mChunks)
            return false;
        const std::size_t begin = index * mGrain;
        // The last chunk may be short: count 10 and grain 4 give [0,4), [4,8) and [8,10).
        const std::size_t end = std::min(mCount, begin + mGrain);
        mBody({index, begin, end});
        // Counts items, and only once the body has returned, so a chunk that throws is never
        // reported as finished.
        mFinished.fetch_add(end - begin, std::memory_order_relaxed);
        return true;
    }

    void stop() { mStop.store(true, std::memory_order_relaxed); }
    bool stopped() const { return mStop.load(std::memory_order_relaxed); }
    std::size_t finished() const { return mFinished.load(std::memory_order_relaxed); }

private:
    const std::size_t mCount;
    const std::size_t mGrain;
    const std::size_t mChunks;
    const std::function<void(const ParallelChunk&)>& mBody;
    std::atomic<std::size_t> mNext{0};
    std::atomic<std::size_t> mFinished{0};
    std::atomic<bool> mStop{false};
};

} // namespace

std::size_t parallelChunkCount(std::size_t count, std::size_t grain)
{
    // Grain 0 would divide by zero. Count 10 and grain 4 give 13 / 4 = 3 chunks; count 0 gives
    // none.
    grain = std::max<std::size_t>(grain, 1);
    return (count + grain - 1) / grain;
}

bool parallelFor(std::size_t count, std::size_t grain, const std::function<void(const ParallelChunk&)>& body,
                 const std::function<bool(std::size_t)>& poll, unsigned threads)
{
    // The loop multiplies by this grain, so it needs the same clamp as the chunk count.
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t chunks = parallelChunkCount(count, grain);
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // The caller takes one place itself: 8 threads and 3 chunks want 2 helpers. With no chunks
    // nothing is subtracted, as the unsigned value would wrap.
    const std::size_t wanted = std::min<std::size_t>(threads, chunks) - (chunks > 0 ? 1 : 0);

    ChunkLoop loop(count, grain, body);
    impl::ParallelForPool* pool = wanted > 0 ? impl::ParallelForPool::instance() : nullptr;
    if (pool)
        pool->recruit(loop, static_cast<unsigned>(wanted));

    std::size_t reported = 0;
    auto report = [&] {
        if (!poll)
            return true;
        const std::size_t done = loop.finished();
        const std::size_t delta = done - reported;
        reported = done;
        return poll(delta);
    };
    try {
        for (;;) {
            // Polling comes before the caller's first chunk too, so poll can refuse the loop
            // before this thread does any work.
            if (!report()) {
                loop.stop();
                break;
            }
            if (!loop.runNext())
                break;
        }
    } catch (...) {
        // The helpers still read the loop, which lives in this frame.
        loop.stop();
        if (pool)
            pool->waitFor(loop);
        throw;
    }
    if (pool)
        pool->waitFor(loop);
    if (loop.stopped())
        return false;
    // The last chunks may have ended on helpers after the caller's final poll.
    if (reported != count && poll && !report())
        return false;
    return true;
}

} // namespace ox
