// Normal and tangent generation on a generated mesh of 5 million triangles
// (a wavy grid with texture coordinates), against the post-processing steps
// of assimp on the same indexed mesh in the same run. assimp's steps need a
// scene its importer owns: the mesh goes through assimp's binary dump once,
// and every iteration re-imports it outside the timed region.
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <benchmark/benchmark.h>

#if OX_BENCH_WITH_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

namespace {

// 1581 x 1581 cells of two triangles: 4,999,122 triangles, 2,503,684 vertices.
constexpr int kCells = 1581;
// A row of cells has one more vertex than cells.
constexpr int kSide = kCells + 1;

// Plain arrays that both libraries' meshes are filled from, which gives them the same vertices and
// the same triangles.
struct GeneratedGrid {
    std::vector<float> positions; // xyz per vertex
    std::vector<float> uvs;       // uv per vertex
    std::vector<int> indices;
};

// Generated on the first call and kept, since several benchmarks and the counters read it.
const GeneratedGrid& grid()
{
    static const GeneratedGrid generated = [] {
        GeneratedGrid g;
        g.positions.reserve(size_t(kSide) * kSide * 3);
        g.uvs.reserve(size_t(kSide) * kSide * 2);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Both run from 0 to exactly 1, because the last index equals kCells. The surface
                // therefore spans 100 x 100 with heights within 2 of zero.
                const float fx = float(x) / kCells, fy = float(y) / kCells;
                g.positions.insert(g.positions.end(),
                                   {fx * 100.0f, fy * 100.0f, 2.0f * std::sin(fx * 40.0f) * std::cos(fy * 30.0f)});
                g.uvs.insert(g.uvs.end(), {fx * 8.0f, fy * 8.0f});
            }
        g.indices.reserve(size_t(kCells) * kCells * 6);
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                // Both triangles share the diagonal a-d and run counter-clockwise seen from +z, so
                // their normals agree in side. The first cell has a = 0, b = 1, c = 1582, d = 1583
                // and gives (0, 1, 1583) and (0, 1583, 1582).
                const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
                g.indices.insert(g.indices.end(), {a, b, d, a, d, c});
            }
        return g;
    }();
    return generated;
}

class BenchMesh : public ox::oxTriMesh {
public:
    BenchMesh(ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices) : oxTriMesh(vertices, indices, false, -2) {}
};

// Builds a new mesh from the shared grid. Normals, tangents and bitangents get room in the vertex
// layout but no values here; the benchmarks compute them.
ox::oxPointer<BenchMesh> makeMesh()
{
    const GeneratedGrid& g = grid();
    // The layout has to be complete before the vertex buffer is created from it.
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTangentChannels(3);
    layout.SetBitangentChannels(3);
    layout.SetTCoordChannels(0, 2);
    const int vertexCount = int(g.positions.size() / 3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        vertices->Position3(i) = Wm4::Vector3<float>(g.positions[3 * size_t(i)], g.positions[3 * size_t(i) + 1],
                                                     g.positions[3 * size_t(i) + 2]);
        vertices->TCoord2(0, i) = Wm4::Vector2<float>(g.uvs[2 * size_t(i)], g.uvs[2 * size_t(i) + 1]);
    }
    // 16-bit indices end at 65535, far below the 2.5 million vertices.
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(int(g.indices.size()), ox::oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < g.indices.size(); ++i)
        (*indices)[int(i)] = g.indices[i];
    return new BenchMesh(vertices, indices);
}

// Called after the timing loop, when the iteration count is final. Items are triangles, so the
// reported rate is triangles per second.
void setCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(grid().indices.size() / 3));
    state.counters["triangles"] = double(grid().indices.size() / 3);
}

// One mesh serves all iterations; each pass computes the normals again from unchanged positions.
void OxSmoothNormals(benchmark::State& state)
{
    ox::oxPointer<BenchMesh> mesh = makeMesh();
    for (auto _ : state) {
        mesh->UpdateModelNormals();
        // Makes the compiler treat the written buffers as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(OxSmoothNormals)->Unit(benchmark::kMillisecond)->Iterations(5);

void OxTangentSpaceFromCoordinates(benchmark::State& state)
{
    ox::oxPointer<BenchMesh> mesh = makeMesh();
    // Normals are made ahead of the loop so that only the tangent step is timed, matching the
    // assimp run that starts from a dump with normals.
    mesh->UpdateModelNormals();
    for (auto _ : state) {
        mesh->UpdateModelTangentSpace(0);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(OxTangentSpaceFromCoordinates)->Unit(benchmark::kMillisecond)->Iterations(5);

// Normals and tangent space in a single call, the counterpart of assimp running both of its steps
// together.
void OxNormalsAndTangents(benchmark::State& state)
{
    ox::oxPointer<BenchMesh> mesh = makeMesh();
    for (auto _ : state) {
        mesh->UpdateMS(true, false, 0);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(OxNormalsAndTangents)->Unit(benchmark::kMillisecond)->Iterations(5);

#if OX_BENCH_WITH_ASSIMP

// The grid as assimp's binary dump, with or without the normals computed here.
const aiExportDataBlob* assimpDump(bool withNormals)
{
    // One exporter per variant, index 1 being the one with normals. They stay alive because the
    // blob returned belongs to its exporter, and later calls reuse it instead of exporting again.
    static std::unique_ptr<Assimp::Exporter> exporters[2];
    std::unique_ptr<Assimp::Exporter>& exporter = exporters[withNormals ? 1 : 0];
    if (!exporter) {
        const GeneratedGrid& g = grid();
        auto scene = std::make_unique<aiScene>();
        // Nodes, arrays and meshes are allocated with new because the scene's destructor deletes
        // them, down to the index array of each face.
        scene->mRootNode = new aiNode();
        scene->mRootNode->mNumMeshes = 1;
        scene->mRootNode->mMeshes = new unsigned int[1]{0};
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh* [1] { new aiMesh() };
        aiMesh* mesh = scene->mMeshes[0];
        // assimp's normal and tangent steps look at this flag and pass over meshes that hold no
        // faces, so a hand-built mesh must set it.
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = unsigned(g.positions.size() / 3);
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
        // assimp stores texture coordinates as three floats; this says that only the first two are
        // meaningful.
        mesh->mNumUVComponents[0] = 2;
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            mesh->mVertices[i] = aiVector3D(g.positions[3 * i], g.positions[3 * i + 1], g.positions[3 * i + 2]);
            mesh->mTextureCoords[0][i] = aiVector3D(g.uvs[2 * i], g.uvs[2 * i + 1], 0.0f);
        }
        if (withNormals) {
            // Taking the normals from our own computation lets both tangent benchmarks start from
            // the same input.
            ox::oxPointer<BenchMesh> computed = makeMesh();
            computed->UpdateModelNormals();
            mesh->mNormals = new aiVector3D[mesh->mNumVertices];
            for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
                const Wm4::Vector3<float> n = computed->getVertexBuffer()->Normal3(int(i));
                mesh->mNormals[i] = aiVector3D(n.X(), n.Y(), n.Z());
            }
        }
        mesh->mNumFaces = unsigned(g.indices.size() / 3);
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices = new unsigned[3]{unsigned(g.indices[3 * f]), unsigned(g.indices[3 * f + 1]),
                                                       unsigned(g.indices[3 * f + 2])};
        }
        exporter = std::make_unique<Assimp::Exporter>();
        if (!exporter->ExportToBlob(scene.get(), "assbin"))
            return nullptr;
    }
    return exporter->GetBlob();
}

// Times the given post-processing flags on a freshly imported scene. The steps change the scene in
// place, so a second pass over the same one would find the work already done.
void runAssimpStep(benchmark::State& state, bool withNormals, unsigned step)
{
    const aiExportDataBlob* blob = assimpDump(withNormals);
    if (!blob) {
        state.SkipWithError("assimp could not write its binary dump");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Assimp::Importer importer;
        // Flags of 0 import without any post-processing, which leaves the whole step to the timed
        // call.
        const aiScene* scene = importer.ReadFileFromMemory(blob->data, blob->size, 0, "assbin");
        if (!scene) {
            state.SkipWithError("assimp could not read its binary dump");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(importer.ApplyPostProcessing(step));
        state.PauseTiming();
        // Freed explicitly while the timer is paused; left to the importer's destructor, it would
        // happen after timing has resumed.
        importer.FreeScene();
        state.ResumeTiming();
    }
    setCounters(state);
}

void AssimpGenSmoothNormals(benchmark::State& state)
{
    // The dump must have no normals here, because this step leaves a mesh that already has them
    // alone.
    runAssimpStep(state, false, aiProcess_GenSmoothNormals);
}
BENCHMARK(AssimpGenSmoothNormals)->Unit(benchmark::kMillisecond)->Iterations(3);

void AssimpCalcTangentSpace(benchmark::State& state)
{
    // The tangent step needs normals to work from, hence the dump that carries them.
    runAssimpStep(state, true, aiProcess_CalcTangentSpace);
}
BENCHMARK(AssimpCalcTangentSpace)->Unit(benchmark::kMillisecond)->Iterations(3);

void AssimpNormalsAndTangents(benchmark::State& state)
{
    // Both flags go into one call; assimp runs the normals step ahead of the tangent step, which
    // then uses its result.
    runAssimpStep(state, false, aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
}
BENCHMARK(AssimpNormalsAndTangents)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
