// Saves and loads a scene of large shared arrays through the scene stream and
// compares it with raw fwrite/fread of the same number of bytes.
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kArrays = 8;
constexpr int kVertices = 1 << 18; // 3 MiB of Vector3<float> per array

std::string scratchPath(const char* name)
{
    return std::string("/tmp/ox_bench_") + std::to_string(getpid()) + "_" + name;
}

struct Scene {
    std::vector<ox::oxPointer<ox::oxVector3fArray>> arrays;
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
};

Scene& scene()
{
    static Scene s;
    return s;
}

uint64_t saveScene(const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    ox::oxIoDeviceStdStreamProxy device(nullptr, &file);
    ox::oxFileStream stream(1 << 20);
    stream.SetVersion(ox::oxStreamVersion(6, 30));
    for (auto& array : scene().arrays)
        stream.InsertTopLevel(array.get());
    stream.Save(device, path, false);
    file.flush();
    return uint64_t(file.tellp());
}

void BM_StreamSave(benchmark::State& state)
{
    const std::string path = scratchPath("save.veb");
    scene();
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes = saveScene(path);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    std::remove(path.c_str());
}

void BM_StreamLoad(benchmark::State& state)
{
    const std::string path = scratchPath("load.veb");
    const uint64_t bytes = saveScene(path);
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        ox::oxIoDeviceStdStreamProxy device(&file, nullptr);
        ox::oxFileStream stream(1 << 20);
        if (!stream.Load(device, path) || stream.GetObjectCount() != kArrays)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    std::remove(path.c_str());
}

void BM_RawWrite(benchmark::State& state)
{
    const std::string path = scratchPath("raw.bin");
    scene();
    const size_t perArray = sizeof(Wm4::Vector3<float>) * kVertices;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        for (auto& array : scene().arrays)
            std::fwrite(array->GetData(), 1, perArray, file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(perArray * kArrays) * state.iterations());
    std::remove(path.c_str());
}

void BM_RawRead(benchmark::State& state)
{
    const std::string path = scratchPath("rawread.bin");
    const size_t perArray = sizeof(Wm4::Vector3<float>) * kVertices;
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        for (auto& array : scene().arrays)
            std::fwrite(array->GetData(), 1, perArray, file);
        std::fclose(file);
    }
    for (auto _ : state) {
        // Allocate per array and keep the arrays to the end, as a load does.
        std::vector<std::unique_ptr<Wm4::Vector3<float>[]>> blocks;
        FILE* file = std::fopen(path.c_str(), "rb");
        for (int a = 0; a < kArrays; ++a) {
            blocks.emplace_back(new Wm4::Vector3<float>[kVertices]);
            if (std::fread(blocks.back().get(), 1, perArray, file) != perArray)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(blocks.back().get());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(perArray * kArrays) * state.iterations());
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_StreamSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
