// The whole two-pass run on an out-of-core scene of 1,000 meshes and 10M
// triangles under a 16 MiB byte budget, with 1, 2 and 6 worker threads, the
// costs kept in memory or in a dump file: wall time, peak resident memory of
// the run and bytes of the dump file.
#include "simplification/core/oxSimplificationLibrary.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// 10 groups of 100 meshes, each mesh a terrain of 10,000 triangles
// (n = 71: 2 * 71^2 = 10,082).
std::string sceneFile()
{
    // The function-local static runs the build once per process, so later calls return only the
    // path. The temporary pointer drops the in-memory scene when the lambda returns, which leaves
    // the benchmark to read everything back from disk.
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "ox_bench_simplification_scene.veb").string();
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        for (int g = 0; g < 10; ++g) {
            ox::oxNode* group = new ox::oxNode;
            group->SetName("group" + std::to_string(g));
            root->attachChild(group);
            for (int m = 0; m < 100; ++m)
                group->attachChild(ox::test::toTriMesh(ox::test::makeTerrain(71, 0.01f, uint32_t(100 * g + m)),
                                                       "mesh" + std::to_string(m))
                                       .get());
        }
        // Without the scene file no run would mean anything, so a failed save ends the process.
        if (!ox::test::saveStreamFile(file, {root.get()}, 0x6001E))
            std::abort();
        return file;
    }();
    return path;
}

// Loads the scene with the load policy of vertex and index buffers switched off, and clears the
// policies afterwards so that they affect this load alone. The result is null unless the file
// yields exactly one object and that object is a node.
ox::oxPointer<ox::oxNode> loadLazily()
{
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, false);
    auto objects = ox::test::loadStreamFile(sceneFile());
    ox::oxDynamicLoadingResource::ClearLoadingPolicies();
    return objects.size() == 1 ? ox::oxPointer<ox::oxNode>(dynamic_cast<ox::oxNode*>(objects[0].get())) : nullptr;
}

// Peak resident set since the last reset, in MiB.
double peakRssMiB()
{
    // Linux reports the peak as text in kB, so "VmHWM: 204800 kB" gives 200 MiB. Where the file or
    // the line is absent the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return double(std::strtoull(line.c_str() + 6, nullptr, 10)) / 1024.0;
    return 0;
}

void resetPeakRss()
{
    // On Linux, writing 5 here sets the peak back to the current resident size, so memory already
    // in use still counts as the floor of the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SimplifyScene(benchmark::State& state)
{
    ox::initializeOxSimplificationLibrary();
    const uint32_t threads = uint32_t(state.range(0));
    const bool dumpFile = state.range(1) != 0;
    const std::string dump = sceneFile() + ".costs";
    double ms = 0, rss = 0;
    uint64_t dumpBytes = 0;
    uint32_t result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a freshly loaded scene, and the load stays outside the benchmark's
        // timing.
        ox::oxPointer<ox::oxNode> root = loadLazily();
        // This must follow the load, or the load's own peak could hide that of the run.
        resetPeakRss();
        state.ResumeTiming();
        ox::MultiPassSimplification::tSimplificationAttributes settings =
            ox::MultiPassSimplification::CreateDefaultSimplificationAttributes();
        settings.mMaxLoadedBytes = 16u << 20;
        settings.mNoThreads = threads;
        settings.mMinNoTrianglesPerJob = 10000;
        // The settings hold only a pointer, so the string has to outlive the call below.
        if (dumpFile)
            settings.mUtf8DumpFile = &dump;
        // The ratio 1.0 removes nothing and so asks for the original level; the other three become
        // removal counts.
        std::vector<float> ratios{1.0f, 0.5f, 0.1f, 0.01f};
        const auto start = std::chrono::steady_clock::now();
        result = ox::MultiPassSimplification::simplifyMeshes(root.get(), ratios, settings, false);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        rss = peakRssMiB();
        std::error_code error;
        dumpBytes = dumpFile ? std::filesystem::file_size(dump, error) : 0;
    }
    std::filesystem::remove(dump);
    // The result bits go into the label so that a failed run is not mistaken for a fast one.
    state.SetLabel(std::string(dumpFile ? "dump file" : "in memory") + ", result " + std::to_string(result));
    state.counters["threads"] = threads;
    state.counters["wall_ms"] = ms;
    state.counters["peak_rss_MiB"] = rss;
    state.counters["dump_bytes"] = double(dumpBytes);
    ox::terminateOxSimplificationLibrary();
}
// The counters hold the values of the last iteration, which with one iteration is the whole run.
// Real time is used because the calling thread's CPU time would leave out the worker threads.
BENCHMARK(BM_SimplifyScene)
    ->ArgsProduct({{1, 2, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
