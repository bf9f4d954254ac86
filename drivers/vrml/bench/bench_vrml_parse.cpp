// Reading a generated 100 MB VRML97 file: a 3M-triangle IndexedFaceSet and
// 100 000 DEF/USE Transform and Shape nodes, plain and as a gzip copy. The
// anchor is a plain scan of the same bytes: 8 KiB reads, every number
// through std::from_chars, no tree. Measured beside it, in the same process:
// the scanner alone; the scanner and the grammar (the same file with the
// face set's type renamed, so that the grammar builds its whole parse tree
// but no face set is built); the whole load with its face-set build, from
// the plain file and from the gzip copy. Each figure is reported in MB/s
// with its ratio to the anchor, in wall and in processor time; the goal is
// scanner and grammar within 3x.
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlScanner.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/bench/oxBenchProcess.h"
#include "system/oxVariant.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kSide = 1225;         // 1225 x 1225 quads: 3 001 250 triangles
constexpr int kTransforms = 100000; // DEF/USE Transform and Shape nodes

struct Generated {
    std::string plain, renamed, packed;
    uint64_t bytes = 0;
    uint64_t numbers = 0;
};

std::string generate(const char* faceSetType, uint64_t& numbers)
{
    std::string text = "#VRML V2.0 utf8\n";
    text.reserve(size_t(110) << 20);
    char line[160];
    text += "DEF Grid Shape { geometry " + std::string(faceSetType) + " {\n coord Coordinate { point [\n";
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x) {
            text.append(line, size_t(std::snprintf(line, sizeof(line), "  %.4f %.4f %.3f,\n", x * 0.01, y * 0.01,
                                                   ((x * 7 + y * 3) % 11) * 0.001)));
            numbers += 3;
        }
    text += " ] }\n coordIndex [\n";
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int a = y * (kSide + 1) + x;
            text.append(line, size_t(std::snprintf(line, sizeof(line), "  %d %d %d %d -1\n", a, a + 1,
                                                   a + kSide + 2, a + kSide + 1)));
            numbers += 5;
        }
    text += " ] } }\nDEF Part Shape { geometry Box { size 1 2 3 } }\n";
    numbers += 3;
    for (int i = 0; i < kTransforms; ++i) {
        text.append(line, size_t(std::snprintf(line, sizeof(line),
                                               "DEF T%d Transform { translation %d.5 0 -1 children [ USE Part ] }\n",
                                               i, i % 1000)));
        numbers += 3;
    }
    return text;
}

// Counts the numbers of the file as the anchor reads them.
uint64_t plainScan(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    char buffer[8192 + 256];
    size_t kept = 0;
    uint64_t numbers = 0;
    for (;;) {
        const size_t read = std::fread(buffer + kept, 1, 8192, file);
        const size_t size = kept + read;
        size_t i = 0, end = size;
        if (read > 0)
            // The last token may continue in the next block.
            while (end > 0 && !std::strchr(" \t\r\n,[]{}", buffer[end - 1]))
                --end;
        while (i < end) {
            const char c = buffer[i];
            if (c == '#') {
                while (i < end && buffer[i] != '\n')
                    ++i;
                continue;
            }
            if (std::strchr(" \t\r\n,[]{}", c)) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < end && !std::strchr(" \t\r\n,[]{}", buffer[j]))
                ++j;
            float value;
            if (std::from_chars(buffer + i, buffer + j, value).ec == std::errc())
                ++numbers;
            i = j;
        }
        kept = size - end;
        std::memmove(buffer, buffer + end, kept);
        if (read == 0)
            break;
    }
    std::fclose(file);
    return numbers;
}

// The file is read whole before the clock starts: the scanner then takes
// its 8 KiB blocks from memory, and the time is the scanner's own.
uint64_t scanTokens(const std::string& path, ox::oxVrmlMeshDriver& driver, double& elapsed, double& cpu)
{
    ox::vrml::VrmlLoader loader(driver);
    std::string text;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        text.resize(std::filesystem::file_size(path));
        if (!file || std::fread(text.data(), 1, text.size(), file) != text.size())
            return 0;
        std::fclose(file);
    }
    const double cpuStart = ox::bench::cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    loader.setMemoryInput(text.data(), text.size());
    ox::vrml::VrmlScanner scanner(loader);
    ox::vrml::VrmlTokenValue value{};
    ox::vrml::VrmlTokenLocation location{1, 1, 1, 1};
    uint64_t numbers = 0;
    for (int token; (token = scanner.next(value, location)) > 0;) {
        numbers += token == ox::vrml::VRML_NUMBER;
        if (token == ox::vrml::VRML_ID || token == ox::vrml::VRML_STRING)
            loader.releaseString(value.handle);
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = (ox::bench::cpuMilliseconds() - cpuStart) / 1000.0;
    return numbers;
}

const Generated& files()
{
    static Generated generated = [] {
        Generated g;
        const std::string folder = std::filesystem::temp_directory_path() / "ox_bench_vrml";
        std::filesystem::create_directories(folder);
        g.plain = folder + "/big.wrl";
        g.renamed = folder + "/big_renamed.wrl";
        g.packed = folder + "/big.wrz";
        uint64_t numbers = 0;
        std::string text = generate("IndexedFaceSet", numbers);
        g.numbers = numbers;
        g.bytes = text.size();
        FILE* out = std::fopen(g.plain.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        gzFile packed = gzopen(g.packed.c_str(), "wb");
        gzwrite(packed, text.data(), unsigned(text.size()));
        gzclose(packed);
        uint64_t ignored = 0;
        text = generate("IndexedFaceSetX", ignored);
        out = std::fopen(g.renamed.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        return g;
    }();
    return generated;
}

// Wall seconds of work; cpu gets its processor seconds, the steadier
// figure on a shared machine.
template <class F>
double seconds(F&& work, double& cpu)
{
    const double cpuStart = ox::bench::cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    cpu = (ox::bench::cpuMilliseconds() - cpuStart) / 1000.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_VrmlRead100MB(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    const Generated& g = files();
    ox::oxVrmlMeshDriver driver;
    for (auto _ : state) {
        uint64_t anchorNumbers = 0, scannedNumbers = 0;
        double anchorCpu = 0.0, scanCpu = 0.0, grammarCpu = 0.0, wholeCpu = 0.0, packedCpu = 0.0;
        const double anchor = seconds([&] { anchorNumbers = plainScan(g.plain); }, anchorCpu);
        double scan = 0.0;
        scannedNumbers = scanTokens(g.plain, driver, scan, scanCpu);
        if (anchorNumbers != g.numbers || scannedNumbers != g.numbers)
            state.SkipWithError("the readers do not find the numbers the generator wrote");
        auto load = [&](const std::string& path, int64_t& triangles) {
            std::vector<ox::oxPointer<ox::oxObject>> objects;
            ox::oxCatalog<ox::oxImage> images("images");
            if (!driver.loadMeshes(objects, path, nullptr, ox::oxVariantMapImpl(), images) || objects.size() != 1)
                return;
            const auto* root = ox::oxStaticCast<ox::oxNode>(objects[0].get());
            const auto* grid = root ? ox::oxStaticCast<ox::oxGeometry>(root->getChild(0)) : nullptr;
            triangles = grid ? grid->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
        };
        int64_t triangles = 0, packedTriangles = 0, none = 0;
        const double grammar = seconds([&] { load(g.renamed, none); }, grammarCpu);
        const double whole = seconds([&] { load(g.plain, triangles); }, wholeCpu);
        const double packed = seconds([&] { load(g.packed, packedTriangles); }, packedCpu);
        if (triangles != int64_t(kSide) * kSide * 2 || packedTriangles != triangles)
            state.SkipWithError("the load did not build the face set");
        const double mb = double(g.bytes) / 1e6;
        state.counters["file_MB"] = mb;
        state.counters["anchor_MBps"] = mb / anchor;
        state.counters["scanner_MBps"] = mb / scan;
        state.counters["scanner_grammar_MBps"] = mb / grammar;
        state.counters["whole_load_s"] = whole;
        state.counters["whole_load_gzip_s"] = packed;
        state.counters["scanner_ratio"] = scan / anchor;
        state.counters["scanner_grammar_ratio"] = grammar / anchor;
        state.counters["whole_load_ratio"] = whole / anchor;
        state.counters["whole_load_cpu_s"] = wholeCpu;
        state.counters["whole_load_gzip_cpu_s"] = packedCpu;
        state.counters["scanner_cpu_ratio"] = scanCpu / anchorCpu;
        state.counters["scanner_grammar_cpu_ratio"] = grammarCpu / anchorCpu;
        state.counters["whole_load_cpu_ratio"] = wholeCpu / anchorCpu;
        // Processor time: wall time on a loaded machine measures the others.
        state.counters["goal_met"] = grammarCpu / anchorCpu <= 3.0 ? 1 : 0;
    }
    ox::terminateOxSceneGraph();
}

} // namespace

BENCHMARK(BM_VrmlRead100MB)->Unit(benchmark::kMillisecond)->Iterations(1);
