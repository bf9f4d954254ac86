// The vez driver against zlib itself: a generated assembly of 5 million
// triangles whose scene stream is about 300 MB is saved and loaded through the
// driver (to and from memory), and the same uncompressed bytes go through
// compress2 and uncompress at the default level, alternately in the same
// iterations. Counters: both times, their ratio (driver / zlib; the goal is
// 1.1 or less both ways) and the peak resident memory.
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/bench/oxBenchProcess.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using Objects = std::vector<ox::oxPointer<ox::oxObject>>;

constexpr int kParts = 100;
constexpr int kSide = 159; // (side - 1)^2 quads of two triangles: 50,088 a part, 5.0 million in all

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A wavy, flat-shaded surface: four vertices of their own a quad (positions
// and facet normals, 24 bytes each), as tessellated CAD faces come. The
// stream holds about 300 MB: 240 MB of vertices and 60 MB of indices.
ox::oxGeometry* makePart(int part)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    const int quads = (kSide - 1) * (kSide - 1);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, quads * 4);
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(quads * 6, ox::oxIndexBuffer::IBT_32);
    int* out = indices->getData();
    int v = 0;
    auto height = [part](int x, int y) {
        return std::sin(float(x) * 0.07f + float(part)) * std::cos(float(y) * 0.05f);
    };
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int corners[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            const float dx = height(x + 1, y) - height(x, y);
            const float dy = height(x, y + 1) - height(x, y);
            for (const auto& c : corners) {
                vertices->Position3(v + int(&c - corners)) = Wm4::Vector3<float>(
                    float(c[0]) * 0.5f + float(part) * 100.0f, float(c[1]) * 0.5f, height(c[0], c[1]));
                vertices->Normal3(v + int(&c - corners)) = Wm4::Vector3<float>(-dx, -dy, 0.5f);
            }
            for (int k : {0, 1, 2, 0, 2, 3})
                *out++ = v + k;
            v += 4;
        }
    return new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
}

struct Fixture {
    Objects scene;
    std::vector<char> plain;
    std::vector<char> vez;
    Fixture()
    {
        ox::initializeOxSceneGraph();
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        for (int p = 0; p < kParts; ++p)
            root->attachChild(makePart(p));
        scene.emplace_back(root.get());
        ox::oxFileStreamMeshDriver plainDriver;
        ox::test::oxTestMemoryDevice device;
        if (!plainDriver.saveMeshes(scene, device, nullptr, {}, false))
            throw std::runtime_error("the plain stream was not saved");
        plain = device.bytes();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_VezSaveAgainstCompress2(benchmark::State& state)
{
    Fixture& f = fixture();
    ox::oxCompressedFileStreamMeshDriver driver;
    double ours = 0.0, zlib = 0.0;
    std::vector<Bytef> out(compressBound(uLong(f.plain.size())));
    for (auto _ : state) {
        ox::test::oxTestMemoryDevice device;
        device.editBytes().reserve(out.size());
        auto start = Clock::now();
        if (!driver.saveMeshes(f.scene, device, nullptr, {}, false))
            state.SkipWithError("the vez save failed");
        ours += secondsSince(start);
        f.vez = device.bytes();

        uLongf size = uLongf(out.size());
        start = Clock::now();
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(f.plain.data()), uLong(f.plain.size()),
                  Z_DEFAULT_COMPRESSION);
        zlib += secondsSince(start);
        benchmark::DoNotOptimize(out.data());
    }
    const double n = double(state.iterations());
    state.counters["stream_MB"] = double(f.plain.size()) / 1e6;
    state.counters["vez_s"] = ours / n;
    state.counters["compress2_s"] = zlib / n;
    state.counters["ratio"] = ours / zlib;
    state.counters["peak_RSS_MiB"] = ox::bench::statusMiB("VmHWM:");
}

void BM_VezLoadAgainstUncompress(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.vez.empty()) {
        ox::oxCompressedFileStreamMeshDriver driver;
        ox::test::oxTestMemoryDevice device;
        (void)driver.saveMeshes(f.scene, device, nullptr, {}, false);
        f.vez = device.bytes();
    }
    ox::oxCompressedFileStreamMeshDriver driver;
    double ours = 0.0, zlib = 0.0;
    for (auto _ : state) {
        ox::test::oxTestMemoryDevice device(f.vez.data(), f.vez.size());
        ox::oxCatalog<ox::oxImage> images("images");
        Objects loaded;
        auto start = Clock::now();
        if (!driver.loadMeshes(loaded, device, nullptr, {}, images))
            state.SkipWithError("the vez load failed");
        ours += secondsSince(start);
        loaded.clear();

        // A load hands out new memory each time, as the driver's buffers are:
        // zlib's side decodes into a fresh, untouched block too.
        uLongf size = uLongf(f.plain.size());
        start = Clock::now();
        const std::unique_ptr<Bytef[]> out(new Bytef[f.plain.size()]);
        if (uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(f.vez.data() + 4), uLong(f.vez.size() - 4)) !=
                Z_OK ||
            size != f.plain.size())
            state.SkipWithError("zlib does not read the payload back");
        zlib += secondsSince(start);
    }
    const double n = double(state.iterations());
    state.counters["vez_MB"] = double(f.vez.size()) / 1e6;
    state.counters["vez_s"] = ours / n;
    state.counters["uncompress_s"] = zlib / n;
    state.counters["ratio"] = ours / zlib;
    state.counters["peak_RSS_MiB"] = ox::bench::statusMiB("VmHWM:");
}

BENCHMARK(BM_VezSaveAgainstCompress2)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_VezLoadAgainstUncompress)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
