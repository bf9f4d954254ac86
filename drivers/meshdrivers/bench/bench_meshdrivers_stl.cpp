// The STL writer against a plain fwrite of the same 50-byte records, already
// computed, and against assimp's binary STL exporter over the same triangles,
// alternately in the same iterations: 100 parts of about 100,000 triangles
// (10 million in all), written to files in the temporary folder. Counters:
// the three times and the ratios (goals: stl / fwrite 1.5 or less, and
// faster than assimp). The file-name form flushes the file to disk before it
// renames it over the target; the device form over an ofstream shows the
// writer's cost without that flush.
#include "drivers/meshdrivers/StlMeshDriver.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxDirUtils.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Objects = std::vector<ox::oxPointer<ox::oxObject>>;

constexpr int kParts = 100;
constexpr int kSide = 225; // (side - 1)^2 * 2 = 100,352 triangles a part

double secondsSince(Clock::time_point start)
{
    // The steady clock cannot be set back, so a difference is never negative.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string scratchPath(const char* name)
{
    // In memory where the machine has it: the disk's own speed, and the
    // pages other writers leave for it to flush, would decide the figures.
    std::string folder = ox::oxDirUtils::DirExistsUtf8("/dev/shm") ? std::string("/dev/shm")
                                                                    : ox::oxDirUtils::GetTempFolderUtf8();
    // The temporary folder may come without a closing slash. An empty folder name is left alone,
    // which makes the path relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "ox_bench_" + std::to_string(getpid()) + "_" + name;
}

// Three floats a vertex and three indices a triangle, neutral between the two libraries so that
// both scenes are filled from the same numbers.
struct Part {
    std::vector<float> positions;
    std::vector<unsigned> indices;
};

// A wavy grid of 225 * 225 = 50,625 shared vertices. Each part is 224 units wide and starts 300
// after the one before, so neighbours never overlap: part 0 ends at x = 224 and part 1 starts at
// 300.
Part makePart(int part)
{
    Part out;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            out.positions.push_back(float(x) + float(part) * 300.0f);
            out.positions.push_back(float(y));
            out.positions.push_back(std::sin(float(x) * 0.1f) * std::cos(float(y + part) * 0.1f));
        }
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            // Vertices are stored row by row, so x = 2, y = 1 is vertex 227. The loops stop one
            // short of the side because each cell also uses the next column and row.
            const unsigned a = unsigned(y * kSide + x);
            // Two triangles a cell, split along the diagonal from a + 1 to a + kSide and both
            // counter-clockwise seen from above. For a = 0 they are 0, 1, 225 and 1, 226, 225.
            for (unsigned c : {a, a + 1, a + kSide, a + 1, a + kSide + 1, a + kSide})
                out.indices.push_back(c);
        }
    return out;
}

// Holds the same triangles three ways: as a scene graph, as an assimp scene and as the finished
// bytes of the file for the plain fwrite.
struct Fixture {
    Objects scene;
    std::string records; // the driver's records, computed once
    std::unique_ptr<aiScene> assimpScene;
    uint64_t triangles = 0;
    Fixture()
    {
        ox::initializeOxSceneGraph();
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        // The assimp scene deletes its nodes, meshes, faces and materials itself, so everything
        // hung into it below must come from new, with new[] for the arrays.
        assimpScene = std::make_unique<aiScene>();
        assimpScene->mRootNode = new aiNode("root");
        assimpScene->mNumMeshes = kParts;
        assimpScene->mMeshes = new aiMesh*[kParts];
        // The root node refers to all the meshes by index; a mesh that no node names is not part
        // of the scene's hierarchy.
        assimpScene->mRootNode->mNumMeshes = kParts;
        assimpScene->mRootNode->mMeshes = new unsigned[kParts];
        // One default material is enough, since a mesh's material index starts at 0.
        assimpScene->mNumMaterials = 1;
        assimpScene->mMaterials = new aiMaterial*[1]{new aiMaterial};
        for (int p = 0; p < kParts; ++p) {
            const Part part = makePart(p);
            ox::oxAttributes layout;
            layout.SetPositionChannels(3);
            const int count = int(part.positions.size() / 3);
            ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, count);
            for (int i = 0; i < count; ++i)
                vertices->Position3(i) = Wm4::Vector3<float>(part.positions[size_t(3 * i)],
                                                             part.positions[size_t(3 * i + 1)],
                                                             part.positions[size_t(3 * i + 2)]);
            ox::oxPointer<ox::oxIndexBuffer> indices =
                new ox::oxIndexBuffer(int(part.indices.size()), ox::oxIndexBuffer::IBT_32);
            for (size_t i = 0; i < part.indices.size(); ++i)
                indices->getData()[i] = int(part.indices[i]);
            root->attachChild(new ox::oxGeometry(vertices.get(), indices.get(), false, -2));

            aiMesh* mesh = new aiMesh;
            mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
            mesh->mNumVertices = unsigned(count);
            mesh->mVertices = new aiVector3D[size_t(count)];
            for (int i = 0; i < count; ++i)
                mesh->mVertices[i] = aiVector3D(part.positions[size_t(3 * i)], part.positions[size_t(3 * i + 1)],
                                                part.positions[size_t(3 * i + 2)]);
            mesh->mNumFaces = unsigned(part.indices.size() / 3);
            mesh->mFaces = new aiFace[mesh->mNumFaces];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                mesh->mFaces[f].mNumIndices = 3;
                mesh->mFaces[f].mIndices = new unsigned[3]{part.indices[3 * f], part.indices[3 * f + 1],
                                                           part.indices[3 * f + 2]};
            }
            assimpScene->mMeshes[p] = mesh;
            assimpScene->mRootNode->mMeshes[p] = unsigned(p);
            // Adds 224 * 224 * 2 = 100,352 a part, 10,035,200 in all.
            triangles += mesh->mNumFaces;
        }
        scene.emplace_back(root.get());
        // The driver itself makes the reference bytes, in memory. After a failed save the records
        // stay empty, which the size check at the start of the benchmark catches.
        ox::StlMeshDriver driver;
        ox::test::oxTestMemoryDevice device;
        if (driver.saveMeshes(scene, device, nullptr, {}, false))
            records.assign(device.bytes().begin(), device.bytes().end());
    }
};

void BM_StlAgainstFwriteAndAssimp(benchmark::State& state)
{
    // Built on the first call and kept, so that further calls of this function reuse the scenes,
    // and the building stays out of the timed loop.
    static Fixture f;
    // A binary STL file is an 80-byte header, a 4-byte triangle count and 50 bytes a triangle: 84
    // + 50 * 10,035,200 = 501,760,084 bytes here. Any other size means that the writers would not
    // be compared on equal work.
    if (f.records.size() != 84 + 50 * f.triangles) {
        state.SkipWithError("the driver did not write every triangle");
        return;
    }
    ox::StlMeshDriver driver;
    Assimp::Exporter exporter;
    const std::string ours = scratchPath("ours.stl");
    const std::string plain = scratchPath("fwrite.stl");
    const std::string assimp = scratchPath("assimp.stl");
    const std::string stream = scratchPath("stream.stl");
    double oursTime = 0.0, streamTime = 0.0, plainTime = 0.0, assimpTime = 0.0;
    for (auto _ : state) {
        // The device form over a plain file: the writer's own cost, without
        // the flush to disk that the file-name form's rename waits for.
        auto start = Clock::now();
        {
            // The inner block destroys the stream before the time is taken, so that writing out
            // its last buffered bytes and closing the file count as well.
            std::ofstream file(stream, std::ios::binary | std::ios::trunc);
            ox::oxIoDeviceStdStreamProxy device(nullptr, &file);
            if (!driver.saveMeshes(f.scene, device, nullptr, {}, false))
                state.SkipWithError("the STL save failed");
        }
        streamTime += secondsSince(start);

        start = Clock::now();
        if (!driver.saveMeshes(f.scene, ours, nullptr, {}, false))
            state.SkipWithError("the STL save failed");
        oursTime += secondsSince(start);

        start = Clock::now();
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        std::fwrite(f.records.data(), 1, f.records.size(), file);
        std::fclose(file);
        plainTime += secondsSince(start);

        start = Clock::now();
        // "stlb" is assimp's format id for binary STL; "stl" would select the text form.
        if (exporter.Export(f.assimpScene.get(), "stlb", assimp) != AI_SUCCESS)
            state.SkipWithError("assimp's export failed");
        assimpTime += secondsSince(start);
    }
    std::remove(ours.c_str());
    std::remove(stream.c_str());
    std::remove(plain.c_str());
    std::remove(assimp.c_str());
    // The _s counters are seconds for one save; the ratios below divide the sums directly, as the
    // iteration count cancels out.
    const double n = double(state.iterations());
    state.counters["triangles_M"] = double(f.triangles) / 1e6;
    state.counters["stl_s"] = oursTime / n;
    state.counters["fwrite_s"] = plainTime / n;
    state.counters["assimp_s"] = assimpTime / n;
    state.counters["stl_device_s"] = streamTime / n;
    // The figure for the 1.5 goal: 0.9 s against 0.6 s just meets it. It includes the flush to
    // disk, which stl_device_vs_fwrite leaves out.
    state.counters["stl_vs_fwrite"] = oursTime / plainTime;
    state.counters["stl_device_vs_fwrite"] = streamTime / plainTime;
    state.counters["stl_vs_assimp"] = oursTime / assimpTime;
}

BENCHMARK(BM_StlAgainstFwriteAndAssimp)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
