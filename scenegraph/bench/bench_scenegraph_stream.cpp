// Saves and loads 256 MiB of shared arrays through the scene-stream mesh
// driver, to and from a file in the temporary folder, and compares the wall
// time with raw fwrite/fread of the same bytes, run alternately in the same
// iterations. The counters give both bandwidths and their ratio
// ("vs_raw" = raw time / stream time; 1.0 is as fast as raw, the goal is 0.8
// or better).
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "system/oxDirUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kArrays = 64;
constexpr int kVertices = 349525; // 4 MiB of Vector3<float> per array, 256 MiB in all
constexpr size_t kBytesPerArray = sizeof(Wm4::Vector3<float>) * size_t(kVertices);
// Saves are short and vary most with the machine's load: more of them.
constexpr int kSaveIterations = 16;
constexpr int kLoadIterations = 6;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string scratchPath(const char* name)
{
    std::string folder = ox::oxDirUtils::GetTempFolderUtf8();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "ox_bench_" + std::to_string(getpid()) + "_" + name;
}

struct Scene {
    std::vector<ox::oxPointer<ox::oxObject>> arrays;
    Scene()
    {
        ox::oxRttiInterface::CreateFactoryMap();
        ox::registerSceneGraphFactories();
        for (int a = 0; a < kArrays; ++a) {
            auto* data = new Wm4::Vector3<float>[kVertices];
            for (int i = 0; i < kVertices; ++i)
                data[i] = Wm4::Vector3<float>(float(i), float(a), float(i ^ a));
            arrays.emplace_back(new ox::oxVector3fArray(kVertices, data));
        }
    }
    static const Wm4::Vector3<float>* data(const ox::oxPointer<ox::oxObject>& array)
    {
        return static_cast<const ox::oxVector3fArray*>(array.get())->GetData();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

bool saveStream(ox::oxFileStreamMeshDriver& driver, const std::string& path)
{
    return driver.saveMeshes(scene().arrays, path, nullptr, ox::oxVariantMapImpl(), false);
}

bool writeRaw(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = true;
    for (const auto& array : scene().arrays)
        ok = std::fwrite(Scene::data(array), 1, kBytesPerArray, file) == kBytesPerArray && ok;
    return std::fclose(file) == 0 && ok;
}

// Allocates each array as a load does and keeps them until the caller drops them.
bool readRaw(const std::string& path, std::vector<std::unique_ptr<Wm4::Vector3<float>[]>>& blocks)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = true;
    for (int a = 0; a < kArrays; ++a) {
        blocks.emplace_back(new Wm4::Vector3<float>[kVertices]);
        ok = std::fread(blocks.back().get(), 1, kBytesPerArray, file) == kBytesPerArray && ok;
    }
    std::fclose(file);
    return ok;
}

void report(benchmark::State& state, double streamSeconds, double rawSeconds)
{
    const double bytes = double(kBytesPerArray) * kArrays * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["raw_MiB/s"] = bytes / rawSeconds / (1024.0 * 1024.0);
    state.counters["stream_MiB/s"] = bytes / streamSeconds / (1024.0 * 1024.0);
    state.counters["vs_raw"] = rawSeconds / streamSeconds;
}

void BM_SceneStreamSave(benchmark::State& state)
{
    scene();
    const std::string streamPath = scratchPath("save.veb");
    const std::string rawPath = scratchPath("save.bin");
    ox::oxFileStreamMeshDriver driver;
    // A first write of a file's size costs far more than the next ones on some
    // systems (fresh pages): one of each, untimed, before measuring.
    if (!writeRaw(rawPath) || !saveStream(driver, streamPath)) {
        state.SkipWithError("cannot write the files");
        return;
    }
    double streamSeconds = 0.0;
    double rawSeconds = 0.0;
    bool rawFirst = false;
    for (auto _ : state) {
        // Alternate the order so that neither side always meets a warmer cache.
        rawFirst = !rawFirst;
        for (int pass = 0; pass < 2; ++pass) {
            const auto start = Clock::now();
            if ((pass == 0) == rawFirst) {
                if (!writeRaw(rawPath))
                    state.SkipWithError("raw write failed");
                rawSeconds += secondsSince(start);
            } else {
                if (!saveStream(driver, streamPath))
                    state.SkipWithError("stream save failed");
                const double seconds = secondsSince(start);
                streamSeconds += seconds;
                state.SetIterationTime(seconds);
            }
        }
    }
    report(state, streamSeconds, rawSeconds);
    std::remove(streamPath.c_str());
    std::remove(rawPath.c_str());
}

void BM_SceneStreamLoad(benchmark::State& state)
{
    scene();
    const std::string streamPath = scratchPath("load.veb");
    const std::string rawPath = scratchPath("load.bin");
    ox::oxFileStreamMeshDriver driver;
    if (!saveStream(driver, streamPath) || !writeRaw(rawPath)) {
        state.SkipWithError("cannot write the files to load");
        return;
    }
    ox::oxCatalog<ox::oxImage> images("images");
    const ox::oxVariantMapImpl options;
    {
        // One load of each, untimed, as for the save.
        std::vector<std::unique_ptr<Wm4::Vector3<float>[]>> blocks;
        std::vector<ox::oxPointer<ox::oxObject>> loaded;
        if (!readRaw(rawPath, blocks) || !driver.loadMeshes(loaded, streamPath, nullptr, options, images)) {
            state.SkipWithError("cannot read the files");
            return;
        }
    }
    double streamSeconds = 0.0;
    double rawSeconds = 0.0;
    bool rawFirst = false;
    for (auto _ : state) {
        rawFirst = !rawFirst;
        for (int pass = 0; pass < 2; ++pass) {
            // What was loaded is freed outside the timed part, on both sides.
            if ((pass == 0) == rawFirst) {
                std::vector<std::unique_ptr<Wm4::Vector3<float>[]>> blocks;
                const auto start = Clock::now();
                if (!readRaw(rawPath, blocks))
                    state.SkipWithError("raw read failed");
                rawSeconds += secondsSince(start);
            } else {
                std::vector<ox::oxPointer<ox::oxObject>> loaded;
                const auto start = Clock::now();
                if (!driver.loadMeshes(loaded, streamPath, nullptr, options, images) || loaded.size() != kArrays)
                    state.SkipWithError("stream load failed");
                const double seconds = secondsSince(start);
                streamSeconds += seconds;
                state.SetIterationTime(seconds);
            }
        }
    }
    report(state, streamSeconds, rawSeconds);
    std::remove(streamPath.c_str());
    std::remove(rawPath.c_str());
}

} // namespace

BENCHMARK(BM_SceneStreamSave)->UseManualTime()->Iterations(kSaveIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneStreamLoad)->UseManualTime()->Iterations(kLoadIterations)->Unit(benchmark::kMillisecond);
