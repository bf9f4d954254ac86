#include "system/oxParallelFor.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ox {

std::size_t parallelChunkCount(std::size_t count, std::size_t grain)
{
    grain = std::max<std::size_t>(grain, 1);
    return (count + grain - 1) / grain;
}

bool parallelFor(std::size_t count, std::size_t grain, const std::function<void(const ParallelChunk&)>& body,
                 const std::function<bool(std::size_t)>& poll, unsigned threads)
{
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t chunks = parallelChunkCount(count, grain);
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(threads, chunks) - (chunks > 0 ? 1 : 0);

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stop{false};
    auto runChunk = [&](std::size_t index) {
        const std::size_t begin = index * grain;
        const std::size_t end = std::min(count, begin + grain);
        body({index, begin, end});
        finished.fetch_add(end - begin, std::memory_order_relaxed);
    };
    auto work = [&] {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= chunks)
                return;
            runChunk(index);
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k)
        pool.emplace_back(work);

    std::size_t reported = 0;
    auto report = [&] {
        if (!poll)
            return true;
        const std::size_t done = finished.load(std::memory_order_relaxed);
        const std::size_t delta = done - reported;
        reported = done;
        return poll(delta);
    };
    for (;;) {
        if (!report()) {
            stop.store(true);
            break;
        }
        const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= chunks)
            break;
        runChunk(index);
    }
    for (std::thread& t : pool)
        t.join();
    if (stop.load())
        return false;
    // The last chunks may have ended on helpers after the caller's final poll.
    if (reported != count && poll && !report())
        return false;
    return true;
}

} // namespace ox
