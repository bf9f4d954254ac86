// Short loops back to back, as a drawing runs them between its serial
// stages: parallelFor's kept helpers against the anchor, the same loop on
// threads started and joined for every call. Counters: us_per_loop for each
// and ratio = kept / fresh (goal < 1). The loops are small on purpose: their
// cost is mostly the hand-over, which is what the kept helpers save.
#include "system/oxParallelFor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kItems = 4096;
constexpr std::size_t kGrain = 256;
constexpr int kLoops = 200;

// The anchor: the loop's chunks shared by the caller and helpers started for this call only.
void freshThreadsLoop(std::size_t count, std::size_t grain, const std::function<void(const ox::ParallelChunk&)>& body)
{
    const std::size_t chunks = ox::parallelChunkCount(count, grain);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(threads, chunks) - (chunks > 0 ? 1 : 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t index; (index = next.fetch_add(1)) < chunks;)
            body({index, index * grain, std::min(count, (index + 1) * grain)});
    };
    std::vector<std::thread> pool;
    for (std::size_t k = 0; k < helpers; ++k)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

double microsecondsPerLoop(bool kept, std::vector<double>& data)
{
    const auto body = [&data](const ox::ParallelChunk& chunk) {
        for (std::size_t i = chunk.begin; i < chunk.end; ++i)
            data[i] = data[i] * 0.5 + 1.0;
    };
    const Clock::time_point start = Clock::now();
    for (int loop = 0; loop < kLoops; ++loop) {
        if (kept)
            (void)ox::parallelFor(kItems, kGrain, body);
        else
            freshThreadsLoop(kItems, kGrain, body);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kLoops;
}

void BM_ParallelForBackToBack(benchmark::State& state)
{
    std::vector<double> data(kItems, 1.0);
    (void)microsecondsPerLoop(true, data); // the helpers start on first use, not in the measure
    for (auto _ : state) {
        // Alternated, so that a change of load on a shared machine hits both.
        const double fresh = microsecondsPerLoop(false, data);
        const double kept = microsecondsPerLoop(true, data);
        state.SetIterationTime(kept * kLoops / 1e6);
        state.counters["kept_us_per_loop"] = kept;
        state.counters["fresh_us_per_loop"] = fresh;
        state.counters["ratio"] = kept / fresh;
    }
    benchmark::DoNotOptimize(data.data());
}

BENCHMARK(BM_ParallelForBackToBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
