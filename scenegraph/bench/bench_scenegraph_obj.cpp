// Loading a generated 2M-triangle v/vt/vn OBJ file with the OBJ driver,
// beside tinyobjloader on the same file (the comparison is built only when
// tinyobjloader is available). Time and peak resident memory of each load are
// reported as counters, with their ratios.
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxObjMeshDriver.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#if OX_BENCH_WITH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1000; // 1000 x 1000 quads cut into 2 000 000 triangles

// Written for each benchmark and removed after it: 170 MB of scratch.
std::string objFile()
{
    return [] {
        const std::string file = (std::filesystem::temp_directory_path() / "oxbench_grid_2m.obj").string();
        std::ofstream out(file, std::ios::binary);
        std::string text;
        char line[128];
        for (int y = 0; y <= kSide; ++y)
            for (int x = 0; x <= kSide; ++x) {
                int n = std::snprintf(line, sizeof(line), "v %g %g %g\nvt %g %g\nvn 0 %g 1\n", x * 0.01, y * 0.01,
                                      ((x * y) % 7) * 0.001, double(x) / kSide, double(y) / kSide, (x % 3) * 0.5);
                text.append(line, size_t(n));
            }
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int a = y * (kSide + 1) + x + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
                int n =
                    std::snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                                  a, a, b, b, b, c, c, c, a, a, a, c, c, c, d, d, d);
                text.append(line, size_t(n));
            }
            if (text.size() > (8u << 20)) {
                out << text;
                text.clear();
            }
        }
        out << text;
        return file;
    }();
}

// Peak resident memory since the last reset, in MiB (Linux).
void resetPeakMemory()
{
    // Memory freed by the load before must not serve the next one unseen.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0.0;
            status >> kib;
            return kib / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0.0;
            status >> kib;
            return kib / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

// CPU time of the process (user and system), in ms: steadier than wall time
// on a shared machine.
double cpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct LoadFigures {
    double milliseconds = 0.0;
    double cpuMilliseconds = 0.0;
    double peakMiB = 0.0;
};

template <class Load>
LoadFigures measure(Load&& load)
{
    resetPeakMemory();
    const double before = residentMiB();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMilliseconds();
    load();
    LoadFigures figures;
    figures.cpuMilliseconds = cpuMilliseconds() - cpuStart;
    figures.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    figures.peakMiB = peakMemoryMiB() - before;
    return figures;
}

void BM_ObjLoad2MTriangles(benchmark::State& state)
{
    const std::string path = objFile();
    ox::initializeOxSceneGraph();
    ox::oxObjMeshDriver driver;
    driver.setUseOutOfCore(state.range(0) != 0);
    LoadFigures ours, tiny;
    for (auto _ : state) {
        ours = measure([&] {
            std::vector<ox::oxPointer<ox::oxObject>> out;
            ox::oxCatalog<ox::oxImage> images("images");
            if (!driver.loadMeshes(out, path, nullptr, ox::oxVariantMapImpl(), images))
                state.SkipWithError("the OBJ driver failed");
            benchmark::DoNotOptimize(out.data());
        });
#if OX_BENCH_WITH_TINYOBJLOADER
        tiny = measure([&] {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            std::vector<tinyobj::material_t> materials;
            std::string warn, err;
            if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true))
                state.SkipWithError("tinyobjloader failed");
            benchmark::DoNotOptimize(shapes.data());
        });
#endif
    }
    state.counters["ours_ms"] = ours.milliseconds;
    state.counters["ours_cpu_ms"] = ours.cpuMilliseconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
#if OX_BENCH_WITH_TINYOBJLOADER
    state.counters["tinyobj_ms"] = tiny.milliseconds;
    state.counters["tinyobj_cpu_ms"] = tiny.cpuMilliseconds;
    state.counters["tinyobj_peak_MiB"] = tiny.peakMiB;
    state.counters["cpu_ratio"] = ours.cpuMilliseconds / tiny.cpuMilliseconds;
    state.counters["time_ratio"] = ours.milliseconds / tiny.milliseconds;
    state.counters["memory_ratio"] = ours.peakMiB / tiny.peakMiB;
#endif
    ox::terminateOxSceneGraph();
    std::filesystem::remove(path);
}
// Argument: 0 in memory, 1 out of core with the default page limits.
BENCHMARK(BM_ObjLoad2MTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
