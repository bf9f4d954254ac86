// Loading a generated assembly through the model manager: meshes of 2 000
// triangles (a 20 x 50 grid each), every one placed 10 times. The argument is
// the number of meshes (1 000 for the full assembly of 10 000 parts).
//
// - Cold: the assembly's OBJ form (each placement written out as a group)
//   from start to end of an asynchronous load into a fresh manager and an
//   empty cache, against assimp importing the same file without any
//   post-processing. Both must find every part and triangle.
// - Warm: the same unchanged file loaded again into the manager that loaded
//   it cold. No driver reads it: the model gets a second copy of the
//   components the first load made, sharing their buffers. Against the same
//   assimp time.
// - Restart: the same file into a fresh manager over the cache the cold load
//   filled. Cache items do not outlive their manager, so this converts the
//   file again; it shows what a new session pays, not the reload.
// - Instancing: a scene stream holding a placeholder for each placement of
//   each mesh, and no mesh in the tree itself; the resident memory the load
//   adds, against the bytes of the meshes' vertex and index buffers (the
//   placements must share them).
//
// Time is the process's CPU time (the load thread's included), steadier than
// wall time on a shared machine; wall times are reported beside it.
#include "kernel/database/kydInstance.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/kydKernel.h"
#include "kernel/loading/kydTesselationInfos.h"
// The GUI's pure operations, as the kernel's tests implement them.
#include "kernel/tests/application/kydTestApplication.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"

#include "system/bench/oxBenchProcess.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kPlacements = 10;
constexpr int kColumns = 20, kRows = 50; // 2 000 triangles per mesh
constexpr int kMeshVertices = (kColumns + 1) * (kRows + 1);
constexpr uint64_t kMeshTriangles = 2ull * kColumns * kRows;

using ox::bench::cpuMilliseconds;
using ox::bench::residentMiB;

struct Figures {
    double cpuMs = 0.0;
    double wallMs = 0.0;
};

template <class Work>
Figures measure(Work&& work)
{
    // What earlier loads freed must not serve this one unseen.
    ::malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMilliseconds();
    work();
    return {cpuMilliseconds() - cpuStart,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

// Vertex (x, y) of mesh m; every mesh has its own relief.
void meshVertex(int m, int x, int y, float out[3])
{
    out[0] = float(x) * 0.5f;
    out[1] = float(y) * 0.5f;
    out[2] = float((x * 7 + y * 3 + m) % 11) * 0.05f;
}

// Writes the assembly with every placement as a group of its own.
void writeObj(const std::string& path, int meshes)
{
    std::ofstream out(path, std::ios::binary);
    std::string text;
    char line[128];
    uint64_t base = 0;
    for (int m = 0; m < meshes; ++m)
        for (int p = 0; p < kPlacements; ++p) {
            text += "g part_" + std::to_string(m) + "_" + std::to_string(p) + "\n";
            const float dx = float(m) * 12.0f, dy = float(p) * 30.0f;
            for (int y = 0; y <= kRows; ++y)
                for (int x = 0; x <= kColumns; ++x) {
                    float v[3];
                    meshVertex(m, x, y, v);
                    const int n = std::snprintf(line, sizeof(line), "v %g %g %g\n", v[0] + dx, v[1] + dy, v[2]);
                    text.append(line, size_t(n));
                }
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kColumns; ++x) {
                    const uint64_t a = base + uint64_t(y) * (kColumns + 1) + x + 1, b = a + 1,
                                   c = a + kColumns + 2, d = a + kColumns + 1;
                    const int n = std::snprintf(line, sizeof(line), "f %llu %llu %llu\nf %llu %llu %llu\n",
                                                (unsigned long long)a, (unsigned long long)b, (unsigned long long)c,
                                                (unsigned long long)a, (unsigned long long)c, (unsigned long long)d);
                    text.append(line, size_t(n));
                }
            base += kMeshVertices;
            if (text.size() > (8u << 20)) {
                out << text;
                text.clear();
            }
        }
    out << text;
}

// One mesh as a geometry, read by the OBJ driver from a file of its own so
// that its buffers are those a load makes.
ox::oxPointer<ox::oxSpatial> makeMesh(const std::string& folder, int m)
{
    const std::string path = folder + "/mesh.obj";
    {
        std::ofstream out(path, std::ios::binary);
        for (int y = 0; y <= kRows; ++y)
            for (int x = 0; x <= kColumns; ++x) {
                float v[3];
                meshVertex(m, x, y, v);
                out << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
            }
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x) {
                const int a = y * (kColumns + 1) + x + 1, b = a + 1, c = a + kColumns + 2, d = a + kColumns + 1;
                out << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
            }
    }
    ox::oxObjMeshDriver driver;
    std::vector<ox::oxPointer<ox::oxObject>> objects;
    ox::oxCatalog<ox::oxImage> images("images");
    if (!driver.loadMeshes(objects, path, nullptr, ox::oxVariantMapImpl(), images) || objects.empty())
        return nullptr;
    return ox::oxPointer<ox::oxSpatial>(ox::oxStaticCast<ox::oxSpatial>(objects.front().get()));
}

uint64_t nodesBelow(const ox::oxSpatial* spatial)
{
    uint64_t nodes = spatial ? 1 : 0;
    if (const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            nodes += nodesBelow(node->getChild(i));
    return nodes;
}

uint64_t bufferBytes(const ox::oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    if (const auto* geometry = ox::oxStaticCast<const ox::oxGeometry>(spatial)) {
        uint64_t bytes = 0;
        if (const ox::oxVertexBuffer* vertices = geometry->getVertexBuffer())
            bytes += uint64_t(vertices->GetVertexQuantity()) * uint64_t(vertices->GetVertexSizeByte());
        if (const ox::oxIndexBuffer* indices = geometry->getIndexBuffer())
            bytes += uint64_t(indices->GetIndexQuantity()) * uint64_t(indices->GetEntrySize());
        return bytes;
    }
    uint64_t bytes = 0;
    if (const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            bytes += bufferBytes(node->getChild(i));
    return bytes;
}

const ox::oxGeometry* firstGeometry(const ox::oxSpatial* spatial)
{
    if (const auto* geometry = ox::oxStaticCast<const ox::oxGeometry>(spatial))
        return geometry;
    if (const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (const ox::oxGeometry* geometry = firstGeometry(node->getChild(i)))
                return geometry;
    return nullptr;
}

// Two copies of one model draw their first geometry from the same buffer.
bool sharesFirstBuffer(const ox::oxSpatial* one, const ox::oxSpatial* other)
{
    const ox::oxGeometry* a = firstGeometry(one);
    const ox::oxGeometry* b = firstGeometry(other);
    return a && b && a != b && a->getVertexBuffer() && a->getVertexBuffer() == b->getVertexBuffer();
}

// The latest write to any file of the folder: a conversion rewrites its
// cache file.
std::filesystem::file_time_type lastWrite(const std::string& folder)
{
    std::filesystem::file_time_type latest{};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        latest = std::max(latest, entry.last_write_time());
    return latest;
}

// A fresh application and model manager over the given cache folder.
class Loader {
public:
    explicit Loader(const std::string& folder)
    {
        mApplication = std::make_unique<kyd::test::TestApplication>();
        mApplication->renderer();
        ready = mApplication->manager().initializeDMManager(
            mApplication.get(), QString::fromStdString(folder + "/cache"), 1u << 16,
            QString::fromStdString(folder + "/work"), 33554432, {1.0f});
    }
    // Start to end; false when any step fails.
    bool load(const std::string& file)
    {
        kyd::oxDMManager& manager = mApplication->manager();
        if (manager.startAsyncLoad({QString::fromStdString(file)}, kyd::kydTesselationInfos(), nullptr) !=
            kyd::oxDMManager::OX_LOAD_OK)
            return false;
        while (!manager.isAsyncLoadFinished())
            QThread::usleep(200);
        std::vector<QString> messages;
        const kyd::oxDMManager::oxError result = manager.endAsyncLoad(kyd::oxDMComponentId(), messages);
        if (result != kyd::oxDMManager::OX_LOAD_OK)
            std::fprintf(stderr, "load of %s ended with code %d\n", file.c_str(), int(result));
        return result == kyd::oxDMManager::OX_LOAD_OK;
    }
    // The database counts the null instance 0 among its instances.
    uint32_t instances() { return uint32_t(mApplication->manager().getDatabase().getNbInstances()) - 1; }
    ox::oxNode* modelRoot() { return mApplication->renderer().getModelRoot(); }

    bool ready = false;

private:
    std::unique_ptr<kyd::test::TestApplication> mApplication;
};

// Parts and triangles as assimp reads them.
bool assimpImport(const std::string& file, uint64_t& parts, uint64_t& triangles)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file, 0);
    if (!scene)
        return false;
    parts = scene->mNumMeshes;
    triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        triangles += scene->mMeshes[i]->mNumFaces;
    return true;
}

class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/kydLoadBenchXXXXXX";
        if (::mkdtemp(pattern))
            path = pattern;
    }
    ~Scratch()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

void BM_LoadAssemblyObj(benchmark::State& state)
{
    const int meshes = int(state.range(0));
    const uint64_t parts = uint64_t(meshes) * kPlacements, triangles = parts * kMeshTriangles;
    kyd::kydInitializeKernelLibrary();
    Scratch scratch;
    const std::string file = scratch.path + "/assembly.obj";
    writeObj(file, meshes);

    Figures cold, warm, restart, assimp;
    for (auto _ : state) {
        std::filesystem::remove_all(scratch.path + "/cache");
        {
            Loader loader(scratch.path);
            bool loaded = false;
            cold = measure([&] { loaded = loader.ready && loader.load(file); });
            // The root and one instance per part.
            if (!loaded || loader.instances() != parts + 1)
                state.SkipWithError("the cold load failed or made another number of instances");
            const auto written = lastWrite(scratch.path + "/cache");
            warm = measure([&] { loaded = loader.load(file); });
            // A second copy of everything, drawn with the first copy's buffers.
            ox::oxNode* root = loader.modelRoot();
            if (!loaded || loader.instances() != 2 * (parts + 1) || root->getNbChildren() != 2 ||
                !sharesFirstBuffer(root->getChild(0), root->getChild(1)))
                state.SkipWithError("the warm reload failed, made another number of instances or copied buffers");
            if (lastWrite(scratch.path + "/cache") != written)
                state.SkipWithError("the warm reload wrote to the cache");
        }
        {
            Loader loader(scratch.path);
            bool loaded = false;
            restart = measure([&] { loaded = loader.ready && loader.load(file); });
            if (!loaded || loader.instances() != parts + 1)
                state.SkipWithError("the load in a new manager failed or made another number of instances");
        }
        uint64_t readParts = 0, readTriangles = 0;
        bool imported = false;
        assimp = measure([&] { imported = assimpImport(file, readParts, readTriangles); });
        // The generated file must be what it claims to be.
        if (!imported || readParts != parts || readTriangles != triangles)
            state.SkipWithError("assimp read other counts than the file was written with");
    }
    state.counters["parts"] = double(parts);
    state.counters["triangles"] = double(triangles);
    state.counters["file_MiB"] = double(std::filesystem::file_size(file)) / double(1 << 20);
    state.counters["cold_cpu_ms"] = cold.cpuMs;
    state.counters["cold_wall_ms"] = cold.wallMs;
    state.counters["warm_cpu_ms"] = warm.cpuMs;
    state.counters["warm_wall_ms"] = warm.wallMs;
    state.counters["restart_cpu_ms"] = restart.cpuMs;
    state.counters["restart_wall_ms"] = restart.wallMs;
    state.counters["assimp_cpu_ms"] = assimp.cpuMs;
    state.counters["assimp_wall_ms"] = assimp.wallMs;
    state.counters["cold_ratio"] = cold.cpuMs / assimp.cpuMs; // goal <= 1.5
    state.counters["warm_ratio"] = warm.cpuMs / assimp.cpuMs; // goal < 0.2
    state.counters["restart_ratio"] = restart.cpuMs / assimp.cpuMs;
    kyd::kydTerminateKernelLibrary();
}

void BM_InstancePlaceholderStream(benchmark::State& state)
{
    const int meshes = int(state.range(0));
    kyd::kydInitializeKernelLibrary();
    Scratch scratch;
    const std::string file = scratch.path + "/placements.veb";
    uint64_t meshBytes = 0, nodesPerMesh = 0;
    {
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        root->SetName("placements");
        for (int m = 0; m < meshes; ++m) {
            ox::oxPointer<ox::oxSpatial> mesh = makeMesh(scratch.path, m);
            if (!mesh) {
                state.SkipWithError("a mesh could not be made");
                kyd::kydTerminateKernelLibrary();
                return;
            }
            meshBytes += bufferBytes(mesh.get());
            nodesPerMesh = nodesBelow(mesh.get());
            // Only the placeholders hold the mesh: the stream keeps no copy
            // of it in the tree.
            for (int p = 0; p < kPlacements; ++p) {
                auto* placeholder = new kyd::kydInstance;
                placeholder->setInstance(mesh.get());
                placeholder->editLocalTransform(true).SetTranslate(
                    Wm4::Vector3<float>(float(m) * 12.0f, float(p) * 30.0f, 0.0f));
                root->attachChild(placeholder);
            }
        }
        ox::oxFileStreamMeshDriver driver;
        if (!driver.saveMeshes({ox::oxPointer<ox::oxObject>(root.get())}, file, nullptr, ox::oxVariantMapImpl(),
                               false)) {
            state.SkipWithError("the scene stream could not be saved");
            kyd::kydTerminateKernelLibrary();
            return;
        }
    }
    Figures figures;
    double growthMiB = 0.0, trimmedMiB = 0.0, codeMiB = 0.0;
    for (auto _ : state) {
        std::filesystem::remove_all(scratch.path + "/cache");
        Loader loader(scratch.path);
        ::malloc_trim(0);
        const double before = residentMiB();
        const double fileBefore = ox::bench::statusMiB("RssFile:");
        bool loaded = false;
        figures = measure([&] { loaded = loader.ready && loader.load(file); });
        growthMiB = residentMiB() - before;
        // Pages of the libraries' code and files the load touched first:
        // part of the growth, but paid once per process, not per model.
        codeMiB = ox::bench::statusMiB("RssFile:") - fileBefore;
        // What the allocator keeps without the load holding it.
        ::malloc_trim(0);
        trimmedMiB = residentMiB() - before;
        // The root, and per placement one instance per node of the mesh.
        if (!loaded || loader.instances() != 1 + nodesPerMesh * meshes * kPlacements)
            state.SkipWithError("the load failed or made another number of instances");
    }
    const double meshMiB = double(meshBytes) / double(1 << 20);
    state.counters["placements"] = double(meshes) * kPlacements;
    state.counters["cpu_ms"] = figures.cpuMs;
    state.counters["wall_ms"] = figures.wallMs;
    state.counters["rss_growth_MiB"] = growthMiB;
    state.counters["rss_held_MiB"] = trimmedMiB;
    state.counters["rss_file_MiB"] = codeMiB;
    state.counters["mesh_buffers_MiB"] = meshMiB;
    state.counters["rss_ratio"] = growthMiB / meshMiB; // goal <= 1.2
    kyd::kydTerminateKernelLibrary();
}

// 1 000 meshes is the full assembly; 100 a tenth of it for a quick look.
BENCHMARK(BM_LoadAssemblyObj)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InstancePlaceholderStream)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
