// Loading a generated 2M-polygon FBX file (binary, 7.4 layout) and its
// Collada copy with the FBX driver, out-of-core store off and on, beside
// assimp's Importer::ReadFile alone on the same file: the driver reads
// through assimp, so the ratio is the price of everything it adds (the
// file's own records, control points, welding, the scene graph). Time and
// peak resident memory of each load are reported as counters with their
// ratios (CPU time beside wall time: the machine may be shared); both
// readers must find the polygons the generator wrote.
#include "drivers/fbx/oxFBXMeshDriver.h"
#include "platform/fbxsdk/FbxRecords.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/bench/oxBenchProcess.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr unsigned kColumns = 2000;
constexpr unsigned kRows = 1000; // 2 000 000 quads

struct Files {
    std::string folder, fbx, dae;
};

// One grid of quads with normals and texture coordinates.
aiScene* makeGrid()
{
    // The scene's destructor deletes everything hung on it below, so nodes, meshes, materials and
    // their arrays must all come from new, in the array form where the field is an array.
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("root");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    auto* mesh = new aiMesh;
    mesh->mName = aiString("grid");
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
    const unsigned points = (kColumns + 1) * (kRows + 1);
    // Neighbouring quads share their points, so each row and column has one point more than it has
    // quads: 2001 x 1001 = 2 003 001.
    mesh->mNumVertices = points;
    mesh->mVertices = new aiVector3D[points];
    mesh->mNormals = new aiVector3D[points];
    mesh->mTextureCoords[0] = new aiVector3D[points];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned y = 0; y <= kRows; ++y)
        for (unsigned x = 0; x <= kColumns; ++x) {
            const unsigned v = y * (kColumns + 1) + x;
            const float h = 0.1f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
            mesh->mVertices[v] = aiVector3D(float(x), float(y), h);
            mesh->mNormals[v] = aiVector3D(0, 0, 1);
            mesh->mTextureCoords[0][v] = aiVector3D(float(x) / kColumns, float(y) / kRows, 0);
        }
    mesh->mNumFaces = kColumns * kRows;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned y = 0; y < kRows; ++y)
        for (unsigned x = 0; x < kColumns; ++x) {
            aiFace& face = mesh->mFaces[y * kColumns + x];
            const unsigned v = y * (kColumns + 1) + x;
            face.mNumIndices = 4;
            // Corners run counter-clockwise seen from +z, the side the normals point to. The first
            // quad takes points 0, 1, 2002 and 2001: two on its own row, then two on the next,
            // which starts 2001 further.
            face.mIndices = new unsigned[4]{v, v + 1, v + kColumns + 2, v + kColumns + 1};
        }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    auto* node = new aiNode("terrain");
    node->mParent = scene->mRootNode;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{0};
    scene->mRootNode->mNumChildren = 1;
    scene->mRootNode->mChildren = new aiNode*[1]{node};
    return scene;
}

// The function-local static runs the generator on the first call only; later calls get the same
// paths, and the reference stays valid until the program ends. A failed export or conversion
// aborts the process.
const Files& files()
{
    static const Files generated = [] {
        Files f;
        f.folder = std::filesystem::temp_directory_path() / "oxFbxBench";
        std::filesystem::create_directories(f.folder);
        f.fbx = f.folder + "/grid.fbx";
        f.dae = f.folder + "/grid.dae";
        std::unique_ptr<aiScene> scene(makeGrid());
        Assimp::Exporter exporter;
        const std::string wide = f.folder + "/grid7500.fbx";
        if (exporter.Export(scene.get(), "fbx", wide) != aiReturn_SUCCESS ||
            exporter.Export(scene.get(), "collada", f.dae) != aiReturn_SUCCESS)
            std::abort();
        // assimp writes the 64-bit layout, which its reader misreads: the
        // benchmark file takes the 7.4 layout both readers read.
        std::ifstream in(wide, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ox::fbx::FbxRecordFile records;
        std::string error;
        if (!ox::fbx::readFbxRecords(bytes.str(), records, true, error))
            std::abort();
        // The unnamed stream is closed at the end of this statement, so its buffer is written out
        // before anything reads the file.
        std::ofstream(f.fbx, std::ios::binary) << ox::fbx::writeFbxBinary(records, 7400);
        std::filesystem::remove(wide);
        return f;
    }();
    return generated;
}

// The order matters: free heap pages go back to the system first, then Linux is told to lower the
// peak (VmHWM) to what is resident now. Without the trim, pages freed by the previous load could
// stay resident, raise the next baseline and hide part of the next load's use.
void resetPeakMemory()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

using ox::bench::cpuMilliseconds;
using ox::bench::statusMiB;

struct Figures {
    double milliseconds = 0.0;
    double cpuMilliseconds = 0.0;
    double peakMiB = 0.0;
    uint64_t polygons = 0;
};

template <class Load>
Figures measure(Load&& load)
{
    resetPeakMemory();
    const double before = statusMiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMilliseconds();
    Figures figures;
    figures.polygons = load();
    figures.cpuMilliseconds = cpuMilliseconds() - cpuStart;
    figures.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The high-water mark outlives the release of the loaded data, so it can be read after the
    // load. The figure is the growth over the start: 300 MiB resident before and a mark of 900
    // give 600.
    figures.peakMiB = statusMiB("VmHWM:") - before;
    return figures;
}

// A geometry counts a third of its indices and is not searched further; a node adds up its
// children, and a null child counts nothing.
uint64_t trianglesBelow(ox::oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    if (spatial->IsDerived(ox::oxGeometry::TYPE))
        return uint64_t(static_cast<ox::oxGeometry*>(spatial)->getIndexBuffer()->GetIndexQuantity() / 3);
    uint64_t sum = 0;
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            sum += trianglesBelow(node->getChild(i));
    }
    return sum;
}

Figures assimpLoad(const std::string& path)
{
    return measure([&] {
        Assimp::Importer importer;
        // No post-processing flags: quads stay quads, so faces can be counted as polygons. The
        // importer owns the scene and frees it when the lambda returns, inside the measured time.
        // A failed read returns null, which the loop turns into 0 polygons.
        const aiScene* scene = importer.ReadFile(path, 0);
        uint64_t polygons = 0;
        for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
            polygons += scene->mMeshes[m]->mNumFaces;
        return polygons;
    });
}

Figures driverLoad(const std::string& path, bool outOfCore)
{
    // The driver is built and set up outside the measured lambda; the loaded objects and the image
    // catalog live inside it, so letting go of them is timed, as it is with the importer.
    ox::oxFBXMeshDriver driver;
    driver.setUseOutOfCore(outOfCore);
    driver.setUtf8OutOfCoreFolder(files().folder);
    return measure([&] {
        std::vector<ox::oxPointer<ox::oxObject>> out;
        ox::oxCatalog<ox::oxImage> images("images");
        // A failed load, or anything but one root object, counts as 0 polygons and is reported by
        // the caller. The cast keeps both returns of the lambda at one type, which its deduced
        // return type needs.
        if (!driver.loadMeshes(out, path, nullptr, ox::oxVariantMapImpl(), images) || out.size() != 1)
            return uint64_t(0);
        // Every quad is two triangles.
        return trianglesBelow(static_cast<ox::oxSpatial*>(out[0].get())) / 2;
    });
}

// Arg 0: the FBX file, 1: its Collada copy.
void BM_FbxLoad2MPolygons(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    // The first call to files() writes both files here, before the loop starts the benchmark's own
    // timer.
    const std::string& path = state.range(0) == 0 ? files().fbx : files().dae;
    Figures anchor, ours, offloaded;
    for (auto _ : state) {
        anchor = assimpLoad(path);
        ours = driverLoad(path, false);
        offloaded = driverLoad(path, true);
    }
    const uint64_t expected = uint64_t(kColumns) * kRows;
    // A count of 0 from a failed load ends up here too, so the timings of a broken read are
    // flagged as an error.
    if (anchor.polygons != expected || ours.polygons != expected || offloaded.polygons != expected)
        state.SkipWithError("a reader did not find the generated polygons");
    state.counters["polygons"] = double(anchor.polygons);
    state.counters["assimp_ms"] = anchor.milliseconds;
    state.counters["assimp_peak_MiB"] = anchor.peakMiB;
    state.counters["ours_ms"] = ours.milliseconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
    state.counters["ours_ooc_ms"] = offloaded.milliseconds;
    state.counters["ours_ooc_peak_MiB"] = offloaded.peakMiB;
    state.counters["assimp_cpu_ms"] = anchor.cpuMilliseconds;
    state.counters["ours_cpu_ms"] = ours.cpuMilliseconds;
    state.counters["ours_ooc_cpu_ms"] = offloaded.cpuMilliseconds;
    // The ratios are against assimp alone on the same file: 1500 ms over 1000 ms gives 1.5, the
    // driver adding half again.
    state.counters["cpu_ratio"] = ours.cpuMilliseconds / anchor.cpuMilliseconds;
    state.counters["ooc_cpu_ratio"] = offloaded.cpuMilliseconds / anchor.cpuMilliseconds;
    state.counters["time_ratio"] = ours.milliseconds / anchor.milliseconds;
    state.counters["ooc_time_ratio"] = offloaded.milliseconds / anchor.milliseconds;
    state.counters["memory_ratio"] = ours.peakMiB / anchor.peakMiB;
    ox::terminateOxSceneGraph();
}

} // namespace

// The iteration count is fixed at one: an iteration already does three full loads, and the
// counters would keep only the last iteration's figures.
BENCHMARK(BM_FbxLoad2MPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
