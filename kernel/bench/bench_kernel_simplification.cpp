// One background simplification, from beginSimplification to the applied
// poll, of 1000 components of 10082 triangles each (noisy grids, about 10M
// triangles in all) read from a scene stream, at ratio 0.25 within a 32 MiB
// budget, against meshoptimizer's meshopt_simplify on the same meshes in
// memory, each to a quarter of its triangles. Reported: our wall time
// (the iteration's time), meshopt_ms, ratio (ours over meshoptimizer's; goal
// at most 5), the processor time of both (ours on all its threads), and the
// growth of the peak resident set during our run in MiB (goal under twice the
// budget, 64). The input is counted through the
// anchor's arrays before anything is timed.
#include "../tests/application/kydTestApplication.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/kydKernel.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kComponents = 1000;
constexpr int kGrid = 71; // 2 x 71^2 = 10082 triangles
constexpr uint64_t kBudget = 32ull << 20;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of every thread of the process: on a shared machine the
// wall time also counts the waits for a processor.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

struct Mesh {
    std::vector<float> positions;
    std::vector<unsigned int> indices;
};

Mesh noisyGrid(int seed)
{
    Mesh mesh;
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x) {
            const float u = float(x) / kGrid, v = float(y) / kGrid;
            mesh.positions.insert(mesh.positions.end(),
                                  {u, v, 0.05f * std::sin(9.0f * u + float(seed)) * std::cos(7.0f * v + 0.3f * float(seed))});
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const unsigned a = unsigned(y * (kGrid + 1) + x);
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + kGrid + 2, a, a + kGrid + 2, a + kGrid + 1});
        }
    return mesh;
}

uint64_t kibFromStatus(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(std::string(key).size()));
    return 0;
}

class BenchManager : public kyd::oxDMManager {
public:
    BenchManager() : oxDMManager(0, true) {}
    using oxDMManager::registerInstance;
};

void BM_BackgroundSimplification(benchmark::State& state)
{
    kyd::kydInitializeKernelLibrary();
    std::vector<Mesh> meshes;
    uint64_t triangles = 0;
    for (int k = 0; k < kComponents; ++k) {
        meshes.push_back(noisyGrid(k));
        triangles += meshes.back().indices.size() / 3;
    }
    if (triangles != uint64_t(kComponents) * 2 * kGrid * kGrid) {
        state.SkipWithError("the generated meshes do not hold the triangles announced");
        return;
    }

    QTemporaryDir folder;
    auto application = std::make_unique<kyd::test::TestApplication>();
    application->setManager(std::make_unique<BenchManager>());
    auto& manager = static_cast<BenchManager&>(application->manager());
    application->renderer();
    if (!manager.initializeDMManager(application.get(), folder.filePath("cache"), 8192, folder.filePath("work"),
                                     kBudget, {1.0f, 0.25f})) {
        state.SkipWithError("no model manager");
        return;
    }

    // The components come from a scene stream, as a loaded model's do: their
    // buffers know where their data lies.
    ox::oxPointer<ox::oxNode> holder(new ox::oxNode);
    for (const Mesh& mesh : meshes) {
        std::vector<Wm4::Vector3<float>> positions;
        for (size_t i = 0; i < mesh.positions.size(); i += 3)
            positions.emplace_back(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]);
        holder->attachChild(
            ox::test::makeTriangleGeometry(positions, std::vector<int>(mesh.indices.begin(), mesh.indices.end())).get());
    }
    ox::oxMeshManager& io = ox::oxIoManager::edit().editMeshManager();
    const std::string streamPath = folder.filePath("components.veb").toStdString();
    ox::oxPointer<ox::oxObject> loaded;
    if (!io.saveMesh(ox::oxPointer<ox::oxObject>(holder.get()), streamPath, nullptr, {}, false) ||
        !io.loadMesh(loaded, streamPath, nullptr, {}, nullptr, nullptr)) {
        state.SkipWithError("the components could not go through a scene stream");
        return;
    }
    holder = nullptr;
    auto* components = ox::oxStaticCast<ox::oxNode>(loaded.get());

    kyd::oxDMDatabase& database = manager.editDatabase();
    kyd::oxDMRenderer& renderer = application->renderer();
    for (int k = 0; k < components->getNbChildren(); ++k) {
        ox::oxVariantMapImpl metadata;
        const kyd::oxDMInstanceId id =
            database.createInstance(database.createComponent(nullptr, false), "", metadata);
        auto* lod = new ox::oxLODNode;
        ox::oxRttiInterface* clone = nullptr;
        components->getChild(k)->Clone(clone);
        lod->attachLODChild(0, static_cast<ox::oxSpatial*>(clone));
        lod->SetName("#kyd::i#" + std::to_string(id.id));
        lod->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(float(k % 40), float(k / 40), 0.0f));
        auto* rendererMetadata = new kyd::RendererMetaData;
        rendererMetadata->setInstanceId(id);
        lod->setMetadata(rendererMetadata);
        lod->getChild(0)->setMetadata(rendererMetadata);
        renderer.getModelRoot()->attachChild(lod);
        manager.registerInstance(lod, id);
    }
    renderer.getScene()->UpdateGS(true);

    double oursMs = 0.0;
    double anchorMs = 0.0;
    double oursCpuMs = 0.0;
    double anchorCpuMs = 0.0;
    uint64_t anchorTriangles = 0;
    double growthMiB = 0.0;
    for (auto _ : state) {
        // The peak resident set starts again from the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t baseline = kibFromStatus("VmRSS:");
        const auto ours = Clock::now();
        const double oursCpu = processCpuMs();
        manager.beginSimplification(renderer.getModelRoot());
        kyd::SimplificationResult result = kyd::SIMPLIFICATION_RUNNING;
        while ((result = manager.updateSimplification()) == kyd::SIMPLIFICATION_RUNNING)
            QThread::msleep(5);
        oursMs = msSince(ours);
        oursCpuMs = processCpuMs() - oursCpu;
        growthMiB = double(kibFromStatus("VmHWM:") - baseline) / 1024.0;
        if (result != kyd::SIMPLIFICATION_APPLIED) {
            state.SkipWithError("the simplification did not apply");
            return;
        }

        state.PauseTiming();
        const auto start = Clock::now();
        const double anchorCpu = processCpuMs();
        std::vector<unsigned int> out;
        anchorTriangles = 0;
        for (const Mesh& mesh : meshes) {
            out.resize(mesh.indices.size());
            const size_t kept = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(),
                                                 mesh.positions.data(), mesh.positions.size() / 3,
                                                 3 * sizeof(float), mesh.indices.size() / 4, 0.05f, 0, nullptr);
            anchorTriangles += kept / 3;
        }
        anchorMs = msSince(start);
        anchorCpuMs = processCpuMs() - anchorCpu;
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = oursMs;
    state.counters["meshopt_ms"] = anchorMs;
    state.counters["ratio"] = oursMs / anchorMs;
    state.counters["ours_cpu_ms"] = oursCpuMs;
    state.counters["meshopt_cpu_ms"] = anchorCpuMs;
    state.counters["meshopt_triangles"] = double(anchorTriangles);
    state.counters["rss_growth_MiB"] = growthMiB;
    state.counters["input_triangles"] = double(triangles);
}
BENCHMARK(BM_BackgroundSimplification)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
