// The kernel's batch builder alone on a visible set of 50,000 and 200,000
// geometries (10 % ghosted, 1 % selected, 100 materials, 8 shader variants
// in shuffled order), in table mode (every list one batch through the GPU
// material table) and by variant (batches by shader variant, sorted),
// against the rendering library's G-buffer batch builder
// (oxFillLightingGBufferSetBuilder, no pass shader) over the same set. The
// iteration's time is ours, anchor_ms the anchor's, ratio ours over it
// (goal: under 2 ms at 50,000 in table mode). Both builders must account for
// every geometry before anything is timed. Table mode needs the GPU table,
// hence a GL context: run under xvfb-run.
#include "../tests/passes/kydBatchFixture.h"

#include "rendering/batching/oxFillLightingGBufferSetBuilder.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kyd::test::BatchFixture;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

uint64_t countItems(const ox::oxBatchContexts& batches)
{
    uint64_t count = 0;
    for (uint64_t i = 0; i < batches.mUsed; ++i)
        count += batches.mBatches[i]->mObjects.size();
    return count;
}

struct Scene {
    std::unique_ptr<BatchFixture> fixture;
    std::vector<ox::oxPointer<ox::oxMaterialState>> materials;
};

std::unique_ptr<Scene> makeScene(int64_t count, bool table)
{
    auto scene = std::make_unique<Scene>();
    scene->fixture = std::make_unique<BatchFixture>(!table);
    if (table) {
        ox::oxGenericRenderingContext frame;
        scene->fixture->materials->updateController(&frame);
    }
    std::mt19937 random(45);
    std::vector<uint8_t> flags(std::size_t(count), kyd::test::Plain);
    for (int64_t i = 0; i < count; ++i) {
        if (i % 10 == 0)
            flags[std::size_t(i)] = kyd::test::Ghosted;
        if (i % 100 == 5)
            flags[std::size_t(i)] = kyd::test::Selected;
    }
    std::shuffle(flags.begin(), flags.end(), random);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t key = uint32_t(random() % 8) + 1;
        const int32_t material = int32_t(random() % 100) + 2;
        scene->fixture->add(key, flags[std::size_t(i)], material);
    }
    return scene;
}

void BM_BuildBatches(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const bool table = state.range(1) != 0;
    std::string error;
    if (table && !ox::test::oxTestGLContext::makeCurrent(error)) {
        state.SkipWithError(("table mode needs a GL context: " + error).c_str());
        return;
    }
    std::unique_ptr<Scene> scene = makeScene(count, table);
    BatchFixture& ours = *scene->fixture;
    ox::oxFillLightingGBufferSetBuilder anchor;
    anchor.noPassShader();
    anchor.setByPassRenderableState(true);

    ours.pass->run();
    anchor.buildCustomRenderingSet(ours.visible, nullptr, nullptr, 0);
    const uint64_t oursCount = countItems(ours.batches(0)) + countItems(ours.batches(1));
    if (ours.pass->isTableMode() != table || oursCount != uint64_t(count) ||
        countItems(anchor.getBatches()) != uint64_t(count)) {
        state.SkipWithError("the builders do not account for every geometry, or the mode is wrong");
        return;
    }

    double oursMs = 0.0, anchorMs = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours.pass->run();
        oursMs += msSince(start);
        state.PauseTiming();
        start = Clock::now();
        anchor.buildCustomRenderingSet(ours.visible, nullptr, nullptr, 0);
        anchorMs += msSince(start);
        state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    state.counters["ours_ms"] = oursMs / frames;
    state.counters["anchor_ms"] = anchorMs / frames;
    state.counters["ratio"] = oursMs / anchorMs;
    state.counters["batches"] = double(ours.batches(0).mUsed + ours.batches(1).mUsed);
    state.counters["anchor_batches"] = double(anchor.getBatches().mUsed);
}
BENCHMARK(BM_BuildBatches)
    ->ArgNames({"items", "table"})
    ->Args({50000, 1})
    ->Args({200000, 1})
    ->Args({50000, 0})
    ->Args({200000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

} // namespace
