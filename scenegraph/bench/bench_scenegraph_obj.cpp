// Loading generated OBJ files with the OBJ driver, beside tinyobjloader on the
// same file (the comparison is built only when tinyobjloader is available):
// one 2M-triangle v/vt/vn group, 100 000 one-triangle groups, and 5 000
// CAD-like parts (tessellated tubes with capped ends, normals, twenty
// materials). Time and peak resident memory of each load are reported as
// counters, with their ratios; both readers must find the positions and
// triangles the generator wrote. Each reader loads the file twice: cold, with
// the freed memory given back to the system first (on a virtual machine the
// first touch of a page can cost more than the parsing), and warm, reusing
// what the earlier loads freed.
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"

#include "system/bench/oxBenchProcess.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#if OX_BENCH_WITH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSide = 1000; // 1000 x 1000 quads cut into 2 000 000 triangles

// A generated file with what it holds.
struct ObjFile {
    std::string path;
    std::string library; // its MTL file, or empty
    uint64_t positions = 0;
    uint64_t triangles = 0;
};

// Gathers the text and writes it in large blocks.
class ObjText {
public:
    explicit ObjText(const std::string& path) : mOut(path, std::ios::binary) {}
    ~ObjText() { mOut << mText; }
    template <class... Values>
    void line(const char* format, Values... values)
    {
        char buffer[256];
        const int n = std::snprintf(buffer, sizeof(buffer), format, values...);
        if (n < 0 || size_t(n) >= sizeof(buffer))
            std::abort(); // a cut line would corrupt the file
        append(std::string_view(buffer, size_t(n)));
    }
    void append(std::string_view piece)
    {
        mText.append(piece);
        if (mText.size() > (8u << 20)) {
            mOut << mText;
            mText.clear();
        }
    }

private:
    std::ofstream mOut;
    std::string mText;
};

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Written for each benchmark and removed after it: 170 MB of scratch.
ObjFile gridFile()
{
    ObjFile file{scratch("oxbench_grid_2m.obj"), "", uint64_t(kSide + 1) * (kSide + 1), 2ull * kSide * kSide};
    ObjText text(file.path);
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            text.line("v %g %g %g\nvt %g %g\nvn 0 %g 1\n", x * 0.01, y * 0.01, ((x * y) % 7) * 0.001, double(x) / kSide,
                      double(y) / kSide, (x % 3) * 0.5);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int a = y * (kSide + 1) + x + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
            text.line("f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            text.line("f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
        }
    return file;
}

// 100 000 groups of one triangle each, over positions of their own.
ObjFile manyGroupsFile()
{
    constexpr int kGroups = 100000;
    ObjFile file{scratch("oxbench_groups_100k.obj"), "", 3ull * kGroups, kGroups};
    ObjText text(file.path);
    for (int g = 0; g < kGroups; ++g) {
        const double x = (g % 400) * 1.5, y = (g / 400) * 1.5;
        text.line("g part%d\nv %g %g 0\nv %g %g 0\nv %g %g 0.5\nf -3 -2 -1\n", g, x, y, x + 1, y, x, y + 1);
    }
    return file;
}

// 5 000 parts as a CAD export writes them: each a tube of 8 to 31 sides and
// 2 to 7 rings of quads, closed by two polygons, with a normal per position
// and one of twenty materials.
ObjFile cadPartsFile()
{
    constexpr int kParts = 5000;
    ObjFile file{scratch("oxbench_cad_5k.obj"), scratch("oxbench_cad_5k.mtl"), 0, 0};
    {
        ObjText library(file.library);
        for (int m = 0; m < 20; ++m)
            library.line("newmtl material_%d\nKa 0.1 0.1 0.1\nKd %g %g %g\nKs 0.5 0.5 0.5\nNs 32\nillum 2\n", m,
                         0.2 + m * 0.04, 0.8 - m * 0.03, 0.5);
    }
    ObjText text(file.path);
    text.line("mtllib oxbench_cad_5k.mtl\n");
    uint64_t base = 0;
    for (int p = 0; p < kParts; ++p) {
        const int sides = 8 + p % 24, rings = 2 + p % 6;
        const double cx = (p % 70) * 4.0, cy = (p / 70) * 4.0, radius = 0.5 + (p % 11) * 0.1;
        text.line("g part_%d\nusemtl material_%d\n", p, p % 20);
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s < sides; ++s) {
                const double angle = 2.0 * M_PI * s / sides;
                text.line("v %.6f %.6f %.6f\nvn %.6f %.6f 0\n", cx + radius * std::cos(angle),
                          cy + radius * std::sin(angle), r * 0.25, std::cos(angle), std::sin(angle));
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < sides; ++s) {
                const uint64_t a = base + uint64_t(r) * sides + s + 1,
                               b = base + uint64_t(r) * sides + (s + 1) % sides + 1;
                const uint64_t c = b + sides, d = a + sides;
                text.line("f %llu//%llu %llu//%llu %llu//%llu %llu//%llu\n", (unsigned long long)a,
                          (unsigned long long)a, (unsigned long long)b, (unsigned long long)b, (unsigned long long)c,
                          (unsigned long long)c, (unsigned long long)d, (unsigned long long)d);
            }
        for (int end = 0; end < 2; ++end) {
            std::string cap = "f";
            for (int s = 0; s < sides; ++s) {
                const uint64_t v = base + uint64_t(end ? rings : 0) * sides + (end ? sides - 1 - s : s) + 1;
                cap += " " + std::to_string(v) + "//" + std::to_string(v);
            }
            text.append(cap + "\n");
        }
        base += uint64_t(rings + 1) * sides;
        file.triangles += 2ull * rings * sides + 2ull * (sides - 2);
    }
    file.positions = base;
    return file;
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
    return ox::bench::statusMiB("VmHWM:");
}

using ox::bench::cpuMilliseconds;
using ox::bench::residentMiB;

struct LoadFigures {
    double milliseconds = 0.0;
    double cpuMilliseconds = 0.0;
    double peakMiB = 0.0;
};

// cold: the memory freed before is given back to the system first, so that
// the load pays for every page it touches; else it may reuse what the loads
// before it freed (as in a program that loads one file after another), and
// the peak is not meaningful.
template <class Load>
LoadFigures measure(Load&& load, bool cold = true)
{
    if (cold)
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

uint64_t trianglesBelow(const ox::oxObject* object)
{
    if (!object)
        return 0;
    if (object->IsDerived(ox::oxGeometry::TYPE)) {
        const auto* geometry = static_cast<const ox::oxGeometry*>(object);
        return geometry->getIndexBuffer() ? uint64_t(geometry->getIndexBuffer()->GetIndexQuantity()) / 3 : 0;
    }
    uint64_t triangles = 0;
    if (object->IsDerived(ox::oxNode::TYPE)) {
        const auto* node = static_cast<const ox::oxNode*>(object);
        for (int c = 0; c < node->getNbChildren(); ++c)
            triangles += trianglesBelow(node->getChild(c));
    }
    return triangles;
}

// Loads file with both readers; argument 0 in memory, 1 out of core with the
// default page limits.
void compareLoads(benchmark::State& state, const ObjFile& file)
{
    ox::initializeOxSceneGraph();
    ox::oxObjMeshDriver driver;
    driver.setUseOutOfCore(state.range(0) != 0);
    auto loadOurs = [&] {
        std::vector<ox::oxPointer<ox::oxObject>> out;
        ox::oxCatalog<ox::oxImage> images("images");
        if (!driver.loadMeshes(out, file.path, nullptr, ox::oxVariantMapImpl(), images))
            state.SkipWithError("the OBJ driver failed");
        else if (trianglesBelow(out.at(0).get()) != file.triangles)
            state.SkipWithError("the OBJ driver read another number of triangles");
        benchmark::DoNotOptimize(out.data());
    };
#if OX_BENCH_WITH_TINYOBJLOADER
    auto loadTiny = [&] {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, file.path.c_str(), nullptr, true))
            state.SkipWithError("tinyobjloader failed");
        uint64_t triangles = 0;
        for (const auto& shape : shapes)
            triangles += shape.mesh.indices.size() / 3;
        // The generated file must be what it claims to be.
        if (attrib.vertices.size() / 3 != file.positions || triangles != file.triangles)
            state.SkipWithError("tinyobjloader read other counts than the file was written with");
        benchmark::DoNotOptimize(shapes.data());
    };
#endif
    LoadFigures ours, tiny, oursWarm, tinyWarm;
    for (auto _ : state) {
        ours = measure(loadOurs);
#if OX_BENCH_WITH_TINYOBJLOADER
        tiny = measure(loadTiny);
        tinyWarm = measure(loadTiny, false);
#endif
        oursWarm = measure(loadOurs, false);
    }
    state.counters["triangles"] = double(file.triangles);
    // Each group of a file becomes one geometry: its size is touched fresh
    // once per group.
    state.counters["geometry_bytes"] = double(sizeof(ox::oxGeometry));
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
    state.counters["ours_warm_cpu_ms"] = oursWarm.cpuMilliseconds;
    state.counters["tinyobj_warm_cpu_ms"] = tinyWarm.cpuMilliseconds;
    state.counters["warm_cpu_ratio"] = oursWarm.cpuMilliseconds / tinyWarm.cpuMilliseconds;
#endif
    ox::terminateOxSceneGraph();
    std::filesystem::remove(file.path);
    if (!file.library.empty())
        std::filesystem::remove(file.library);
}

void BM_ObjLoad2MTriangles(benchmark::State& state)
{
    compareLoads(state, gridFile());
}
void BM_ObjLoad100kGroups(benchmark::State& state)
{
    compareLoads(state, manyGroupsFile());
}
void BM_ObjLoad5kCadParts(benchmark::State& state)
{
    compareLoads(state, cadPartsFile());
}
// Argument: 0 in memory, 1 out of core with the default page limits.
BENCHMARK(BM_ObjLoad2MTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjLoad100kGroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjLoad5kCadParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
