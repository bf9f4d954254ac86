// Saving and loading generated 1M- and 10M-triangle meshes as OpenCTM images
// through the conversion, beside the same OpenCTM calls on bare arrays (the
// ratio is the price of the buffer copies), with ctmconv's own conversion of
// the image printed for scale; then a scene stream of many meshes decoded on
// the loading thread and through the threaded loader with 1, 2 and 8 workers.
#include "drivers/openctm/detail/CtmVezConvert.h"
#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxCtmStreamLoader.h"
#include "drivers/openctm/oxOpenCTM.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/bench/oxBenchProcess.h"

#include <benchmark/benchmark.h>
#include <openctm.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// One mesh in two forms. The scene graph buffers are filled in every case, the plain arrays only
// if makeGrid() is asked for them; otherwise they stay empty.
struct Mesh {
    ox::oxPointer<ox::oxIndexBuffer> indices;
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    // The same mesh as OpenCTM takes it.
    std::vector<CTMfloat> positions, normals;
    std::vector<CTMuint> triangles;
};

// A wavy grid of side x side quads with normals: 2 side² triangles.
std::unique_ptr<Mesh> makeGrid(uint32_t side, bool bare)
{
    auto mesh = std::make_unique<Mesh>();
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    // A side of n quads has n + 1 points: 708 gives 709 * 709 = 502,681 vertices, too many for
    // 16-bit indices.
    const uint32_t points = (side + 1) * (side + 1);
    mesh->vertices = new ox::oxVertexBuffer(layout, int(points));
    for (uint32_t y = 0; y <= side; ++y)
        for (uint32_t x = 0; x <= side; ++x) {
            const int v = int(y * (side + 1) + x);
            const float h = 0.1f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
            mesh->vertices->Position3(v) = Wm4::Vector3<float>(float(x), float(y), h);
            mesh->vertices->Normal3(v) = Wm4::Vector3<float>(0, 0, 1);
        }
    mesh->indices = new ox::oxIndexBuffer(int(side * side * 6), ox::oxIndexBuffer::IBT_32);
    int* out = mesh->indices->getData();
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const int v = int(y * (side + 1) + x);
            const int s = int(side);
            // Two triangles for each quad, both counter-clockwise seen from +z. With a side of 2 a
            // row has 3 points, so quad 0 becomes 0 1 4 and 0 4 3.
            for (const int corner : {v, v + 1, v + s + 2, v, v + s + 2, v + s + 1})
                *out++ = corner;
        }
    if (bare) {
        mesh->positions.resize(size_t(points) * 3);
        mesh->normals.resize(size_t(points) * 3);
        for (uint32_t v = 0; v < points; ++v) {
            // Copied vertex by vertex, 12 bytes for three floats, so the result is tightly packed
            // whatever the spacing of the tuples in the vertex buffer.
            std::memcpy(&mesh->positions[size_t(v) * 3], mesh->vertices->PositionTuple(int(v)), 12);
            std::memcpy(&mesh->normals[size_t(v) * 3], mesh->vertices->NormalTuple(int(v)), 12);
        }
        mesh->triangles.assign(mesh->indices->getData(), mesh->indices->getData() + mesh->indices->GetIndexQuantity());
    }
    return mesh;
}

// Write callback for OpenCTM, with the target vector as user data. It reports the full count
// because a smaller one would mean a failed write.
CTMuint writeVector(const void* data, CTMuint count, void* user)
{
    auto* out = static_cast<std::vector<unsigned char>*>(user);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Only borrows the bytes, so the vector has to outlive the load. The position is carried from one
// callback to the next.
struct Reader {
    const std::vector<unsigned char>* bytes;
    size_t position = 0;
};

CTMuint readVector(void* data, CTMuint count, void* user)
{
    auto* reader = static_cast<Reader*>(user);
    // Cut to what is left: with 10 bytes remaining a request for 16 returns 10, and the next one
    // returns 0, which tells OpenCTM that the data has ended.
    const size_t taken = std::min<size_t>(count, reader->bytes->size() - reader->position);
    std::memcpy(data, reader->bytes->data() + reader->position, taken);
    reader->position += taken;
    return CTMuint(taken);
}

std::vector<unsigned char> bareSave(const Mesh& mesh, CTMenum method)
{
    std::vector<unsigned char> image;
    CTMcontext context = ctmNewContext(CTM_EXPORT);
    ctmDefineMesh(context, mesh.positions.data(), CTMuint(mesh.positions.size() / 3), mesh.triangles.data(),
                  CTMuint(mesh.triangles.size() / 3), mesh.normals.data());
    ctmCompressionMethod(context, method);
    ctmCompressionLevel(context, 1);
    // The two precisions matter for MG2, which stores fixed-point values; MG1 is lossless and is
    // not affected by them.
    ctmVertexPrecision(context, 0.0001f);
    ctmNormalPrecision(context, 0.001f);
    image.reserve(1 << 20);
    ctmSaveCustom(context, writeVector, &image);
    // A failed save returns an empty image. Loading that yields 0 triangles, which the check after
    // the benchmark loop reports.
    if (ctmGetError(context) != CTM_NONE)
        image.clear();
    ctmFreeContext(context);
    return image;
}

uint64_t bareLoad(const std::vector<unsigned char>& image)
{
    CTMcontext context = ctmNewContext(CTM_IMPORT);
    Reader reader{&image};
    ctmLoadCustom(context, readVector, &reader);
    uint64_t triangles = 0;
    // ctmGetError() also resets the error, so it is asked once. On failure the function returns 0.
    if (ctmGetError(context) == CTM_NONE) {
        triangles = ctmGetInteger(context, CTM_TRIANGLE_COUNT);
        // Touch what a reader would copy out.
        benchmark::DoNotOptimize(ctmGetFloatArray(context, CTM_VERTICES));
        // These are pointers into the context, valid until it is freed; DoNotOptimize keeps the
        // calls from being dropped but does not read the arrays.
        benchmark::DoNotOptimize(ctmGetIntegerArray(context, CTM_INDICES));
        benchmark::DoNotOptimize(ctmGetFloatArray(context, CTM_NORMALS));
    }
    ctmFreeContext(context);
    return triangles;
}

class Image : public ox::oxCtm::CtmBuffer {
public:
    bool set(const std::vector<unsigned char>& bytes) { return setCharData(bytes.size(), bytes.data()); }
};

// Each round loads once on either side, so each minimum is taken over four runs.
constexpr int kLoadRounds = 4;

double cpuSince(double start)
{
    return ox::bench::cpuMilliseconds() - start;
}

template <class Work>
double wallMs(Work&& work)
{
    // The steady clock cannot be set back during a measurement. Only the callable is timed, so a
    // caller keeps its preparation outside it.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Args: side of the grid (708: 1M triangles, 2237: 10M), method (514 MG1, 515 MG2).
void BM_CtmConvert(benchmark::State& state)
{
    // A load's arrays are new memory, never touched before: with glibc's
    // moving threshold the later of two same-sized loads would be served
    // the pages the earlier one freed and skip the page faults. Every large
    // block on both sides comes from the kernel and goes back to it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Both limits are 1 MiB and hold for the whole process, so they also apply to benchmarks that
    // run after this one.
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    ox::initializeOxSceneGraph();
    const uint32_t side = uint32_t(state.range(0));
    const auto method = ox::oxCtm::CtmVezConvert::CompressionMethod(state.range(1));
    // Built once, outside the timed loop, with the plain arrays that bareSave() needs.
    const std::unique_ptr<Mesh> mesh = makeGrid(side, true);
    // Declared outside the loop because the counters are filled in after it. The saves keep the
    // figures of the last iteration, and the registration below asks for just one.
    double oursSave = 0, bareSaveMs = 0, oursLoad = 0, bareLoadMs = 0;
    double oursSaveCpu = 0, bareSaveCpu = 0, oursLoadCpu = 0, bareLoadCpu = 0;
    uint64_t imageBytes = 0, loadedTriangles = 0, bareTriangles = 0;
    std::vector<unsigned char> bare;
    for (auto _ : state) {
        Image image;
        // Read just before each measured call, so a CPU figure covers the same work as the wall
        // time beside it.
        double cpu = ox::bench::cpuMilliseconds();
        oursSave = wallMs([&] {
            ox::oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(mesh->indices.get(), mesh->vertices.get(), image, method,
                                                              1, 2);
        });
        oursSaveCpu = cpuSince(cpu);
        imageBytes = image.getBufferSizeInBytes();
        cpu = ox::bench::cpuMilliseconds();
        // The image is kept beyond this measurement: the plain loads read it, and so does ctmconv
        // at the end.
        bareSaveMs = wallMs([&] { bare = bareSave(*mesh, method == 514 ? CTM_METHOD_MG1 : CTM_METHOD_MG2); });
        bareSaveCpu = cpuSince(cpu);

        // The loads take turns, ours first then the anchor first, and each
        // keeps its best run: on a shared machine one run of each is mostly
        // the neighbours' noise.
        oursLoad = bareLoadMs = oursLoadCpu = bareLoadCpu = 1e300;
        for (int round = 0; round < kLoadRounds; ++round)
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 runs ours and then the plain load, round 1 the plain load and then ours:
                // turn 0 with round 1 compares true with false and takes the other branch.
                if ((turn == 0) == (round % 2 == 0)) {
                    // New, empty buffers for every load, so no run can reuse the storage of an
                    // earlier one. They are created before the clocks start and released after
                    // both have been read.
                    ox::oxPointer<ox::oxIndexBuffer> indices(new ox::oxIndexBuffer);
                    ox::oxPointer<ox::oxVertexBuffer> vertices(new ox::oxVertexBuffer);
                    ox::oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{&image, nullptr};
                    cpu = ox::bench::cpuMilliseconds();
                    oursLoad = std::min(oursLoad, wallMs([&] {
                                            ox::oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, indices.get(),
                                                                                                vertices.get(), 2);
                                        }));
                    // The smallest CPU time is kept apart from the smallest wall time, so the two
                    // may come from different rounds.
                    oursLoadCpu = std::min(oursLoadCpu, cpuSince(cpu));
                    loadedTriangles = uint64_t(indices->GetIndexQuantity() / 3);
                } else {
                    cpu = ox::bench::cpuMilliseconds();
                    bareLoadMs = std::min(bareLoadMs, wallMs([&] { bareTriangles = bareLoad(bare); }));
                    bareLoadCpu = std::min(bareLoadCpu, cpuSince(cpu));
                }
            }
    }
    const uint64_t triangles = uint64_t(side) * side * 2;
    // Checks both results against 2 * side * side, for example 1,002,528 for a side of 708, so
    // that a load that failed or stopped short is not reported as a fast one.
    if (loadedTriangles != triangles || bareTriangles != triangles)
        state.SkipWithError("a load did not find the generated triangles");
    state.counters["triangles"] = double(triangles);
    state.counters["image_MiB"] = double(imageBytes) / 1048576.0;
    state.counters["save_ms"] = oursSave;
    state.counters["bare_save_ms"] = bareSaveMs;
    state.counters["load_ms"] = oursLoad;
    state.counters["bare_load_ms"] = bareLoadMs;
    // Above 1 means the conversion costs more than the plain calls; 1.2 would be 20 percent more
    // CPU time.
    state.counters["save_vs_bare_cpu"] = oursSaveCpu / bareSaveCpu;
    state.counters["load_vs_bare_cpu"] = oursLoadCpu / bareLoadCpu;
    state.counters["save_vs_bare_time"] = oursSave / bareSaveMs;
    state.counters["load_vs_bare_time"] = oursLoad / bareLoadMs;
    // ctmconv (openctm-tools) reading the image and writing it again, for scale.
    const std::string folder = std::filesystem::temp_directory_path() / ("oxCtmBench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = folder + "/in.ctm", out = folder + "/out.ctm";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ctmconv opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bare.data()), std::streamsize(bare.size()));
    const std::string command = "ctmconv '" + in + "' '" + out + "' --method " + (method == 514 ? "MG1" : "MG2") +
                                " --level 1 > /dev/null 2>&1";
    // Stays -1 if the command fails, for instance because ctmconv is not installed. Success sets
    // it to 0 inside the timed call, and the measured time then replaces that 0. The time includes
    // starting the shell and the process.
    double ctmconvMs = -1;
    const double ms = wallMs([&] {
        if (std::system(command.c_str()) == 0)
            ctmconvMs = 0;
    });
    if (ctmconvMs == 0)
        ctmconvMs = ms;
    state.counters["ctmconv_ms"] = ctmconvMs;
    std::filesystem::remove_all(folder);
    ox::terminateOxSceneGraph();
}

// A stream of 64 meshes of 80,000 triangles each (MG1), decoded on the loading
// thread (arg 0) or through the loader with 1, 2 or 8 workers.
void BM_CtmStreamLoad(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    ox::initializeOxOpenCTM();
    // Built on the first call and shared by the runs with other worker counts, so they decode
    // identical bytes. It sits after the initialisation because the lambda already creates and
    // saves scene objects.
    static const std::vector<char> saved = [] {
        ox::oxBaseStream out;
        out.SetVersion(ox::oxStreamVersion(6, 30));
        for (int m = 0; m < 64; ++m) {
            const std::unique_ptr<Mesh> mesh = makeGrid(200, false);
            ox::oxPointer<ox::oxCtmData> data(new ox::oxCtmData);
            data->setIndexBuffer(mesh->indices.get());
            data->setVertexBuffer(mesh->vertices.get());
            data->setCompressionMethod(514);
            out.InsertTopLevel(data.get());
        }
        char* buffer = nullptr;
        uint64_t size = 0;
        std::vector<char> bytes;
        // If saving fails the vector stays empty, and the object count checked after loading will
        // not be 64.
        if (out.Save(buffer, size))
            bytes.assign(buffer, buffer + size);
        // The buffer belongs to the caller after Save(); deleting it is also fine if it is still
        // null.
        delete[] buffer;
        return bytes;
    }();
    const uint64_t workers = uint64_t(state.range(0));
    const std::string folder =
        std::filesystem::temp_directory_path() / ("oxCtmBenchLoader-" + std::to_string(::getpid()));
    bool ok = true;
    for (auto _ : state) {
        // Load() gets a mutable pointer, so each iteration works on its own copy and the shared
        // stream stays as saved. The copy is made before the clock starts.
        std::vector<char> bytes = saved;
        std::unique_ptr<ox::oxCtmStreamLoader> loader;
        if (workers > 0)
            loader = std::make_unique<ox::oxCtmStreamLoader>(workers, uint64_t(512) << 20, folder);
        const double cpu = ox::bench::cpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        ox::oxBaseStream in;
        in.SetVersion(ox::oxStreamVersion(6, 30));
        // Skipped for argument 0, so that run has no loader and decodes on the loading thread.
        if (loader)
            in.registerStreamLoader(&ox::oxCtmData::TYPE, loader.get());
        // The earlier result comes last in the chain: the load runs in every iteration, and one
        // failure keeps ok false to the end.
        ok = in.Load(bytes.data(), bytes.size()) && in.GetObjectCount() == 64 && ok;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["cpu_ms"] = cpuSince(cpu);
        state.PauseTiming();
        // The loader was given this folder, so it is destroyed before the folder is removed. Both
        // happen after the iteration time has been set.
        loader.reset();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the stream did not load");
    state.counters["stream_MiB"] = double(saved.size()) / 1048576.0;
    // Shut down in the reverse order of the initialisation.
    ox::terminateOxOpenCTM();
    ox::terminateOxSceneGraph();
}

} // namespace

// One iteration is enough because the body repeats the loads itself and keeps the best.
BENCHMARK(BM_CtmConvert)
    ->Args({708, 514})
    ->Args({708, 515})
    ->Args({2237, 514})
    ->Args({2237, 515})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Manual time makes the report use the value given to SetIterationTime(), which leaves out copying
// the stream and creating the loader.
BENCHMARK(BM_CtmStreamLoad)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
