// Where a frame of the kernel renderer's deferred main configuration goes on
// the machine's GL, pass by pass: the empty view and the viewer's sample model
// (its scene stream, about 2,000 triangles, framed, under the renderer's
// default lights and the default environment map), at 1280 x 720 in a window
// of that size, anti-aliasing and edge highlight on as the viewer starts.
// Each frame works out the visible set again, as during a framing move. The
// frame benchmark's scene follows (bench_kernel_frame: 10,000 boxes, 10 %
// ghosted, 1 % selected, one cut plane, 16 point lights), the camera turning
// a step around the grid at every frame, with the effects off as that
// benchmark draws it ("BoxGridPasses/effects:0") and on as the viewer starts
// ("effects:1"); its pictures are "boxes.rgba" and "boxes-effects.rgba". The
// pipeline's full statistics level finishes the GL work at the end of every
// pass, so each pass's time is its own (the layer blend does not finish its
// own: its draw shows under the anti-aliasing after it); the copy of the
// picture to the window is timed apart, and "other" is what the frame spends
// outside both. Medians over 30 frames after a warm-up, in milliseconds, one
// counter per pass that ran; "first frame" is the scene's first, with the
// shader variants it builds. This splits our own frame: the comparison with
// another viewer is bench_kernel_frame's. With KYD_PASSES_PICTURES naming a
// folder, each scene's last picture is written there as raw RGBA
// ("empty.rgba", "sample.rgba"), to compare two builds pixel by pixel. With
// KYD_PASSES_FIRST_SPLIT set, each scene's first frame is timed pass by pass
// too ("first: <pass>"), the GL work finished after each pass as in the
// others, which the first frame's total then includes. Run
// under xvfb-run -a -s "-screen 0 1280x720x24"; LP_NUM_THREADS is 4 unless
// the environment sets it.
#include "kernel/bench/kydBenchRendererWorld.h"
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/oxGhostPostProcessPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "drivers/imgdrivers/oxImgDrivers.h"
#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/lighting/oxEnvironmentMapLoader.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "system/oxTimer.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmUp = 5;
constexpr int kFrames = 30;
// The box grid's camera makes a full turn in this many frames, as in the
// frame benchmark.
constexpr int kOrbitFrames = 200;

kyd::bench::RendererWorldSettings probeSettings()
{
    kyd::bench::RendererWorldSettings out;
    out.width = kWidth;
    out.height = kHeight;
    out.viewSizedWindow = true;
    // The viewer's default.
    out.backgroundColor = QStringLiteral("#FFC0C0C0");
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

std::string counterName(const std::string& pass)
{
    std::string out;
    for (char c : pass)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

struct ProbeWorld {
    ProbeWorld() : rendererWorld(probeSettings())
    {
        if (!rendererWorld.ready()) {
            error = rendererWorld.error();
            return;
        }
        // The environment map's faces are JPEG images.
        ox::initializeOxImgDrivers();
        rendererWorld.engine().getOpenGLContext()->mEnvironmentMap =
            ox::oxEnvironmentMapLoader::Load(KYD_BENCH_ENVIRONMENT_MAP);
        if (!rendererWorld.engine().getOpenGLContext()->mEnvironmentMap) {
            error = "the environment map does not load";
            return;
        }
        kyd::oxDMRenderer& renderer = rendererWorld.application().renderer();
        renderer.setFXAAEnabled(true);
        renderer.setEdgeHiglightEnabled(true);
        csv = std::filesystem::temp_directory_path() / ("kydbench_passes_" + std::to_string(getpid()) + ".csv");
        ready = true;
    }
    ~ProbeWorld()
    {
        std::error_code ignored;
        std::filesystem::remove(csv, ignored);
    }

    bool addSample()
    {
        ox::oxPointer<ox::oxObject> loaded;
        if (!ox::oxIoManager::edit().editMeshManager().loadMesh(loaded, KYD_BENCH_SAMPLE, nullptr, {}, nullptr,
                                                                 nullptr))
            return false;
        sample = ox::oxStaticCast<ox::oxSpatial>(loaded.get());
        if (!sample)
            return false;
        // The batches draw through the GPU material table, which the
        // viewer's load fills from the model's materials.
        collectGeometries(sample.get());
        for (std::size_t i = 0; i < geometries.size(); ++i) {
            geometries[i]->setMetadata(new kyd::RendererMetaData);
            geometries[i]->editMaterialState(false)->setMaterialId(uint32_t(i + 1));
        }
        kyd::oxDMRenderer& renderer = rendererWorld.application().renderer();
        renderer.addAssembly(sample.get());
        renderer.getScene()->UpdateGS(true);
        const Wm4::Vector3<float> centre = sample->getWorldBound().getCenter();
        const float radius = sample->getWorldBound().getRadius();
        const float distance = radius * 2.5f;
        Wm4::Vector3<float> direction(-1.0f, -0.6f, -0.8f);
        direction.Normalize();
        const Wm4::Vector3<float> right = direction.UnitCross(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f));
        const Wm4::Vector3<float> up = right.Cross(direction);
        ox::oxCamera& camera = rendererWorld.camera();
        camera.SetFrame(centre - direction * distance, direction, up, right);
        camera.SetFrustum(40.0f, float(kWidth) / float(kHeight), radius * 0.1f, distance + radius * 2.0f);
        camera.updateMatrices();
        rendererWorld.placeCamera();
        renderer.updateDefaultLights(Wm4::Box3<float>());
        renderer.getScene()->UpdateGS(true);
        return true;
    }

    // The frame benchmark's scene in place of the sample, framed as that
    // benchmark's first frame.
    bool addBoxGrid()
    {
        kyd::oxDMRenderer& renderer = rendererWorld.application().renderer();
        if (sample) {
            renderer.clearModels();
            sample = nullptr;
        }
        grid = ox::bench::makeBoxGridScene(ox::bench::BoxGridSettings());
        geometries = grid.boxes;
        tableWritten = false;
        for (std::size_t i = 0; i < grid.boxes.size(); ++i) {
            auto* metadata = new kyd::RendererMetaData;
            metadata->setGhosted(i % 10 == 0);
            metadata->setSelected(i % 100 == 1);
            grid.boxes[i]->setMetadata(metadata);
            grid.boxes[i]->editMaterialState(false)->setMaterialId(uint32_t(i + 1));
        }
        renderer.addAssembly(grid.scene.get());
        if (!kyd::test::addCutPlane(planes, *renderer.getCutPlaneRoot(), grid.centre,
                                    Wm4::Vector3<float>(-1.0f, 0.0f, 0.0f)))
            return false;
        orbitStep = 0;
        turnCamera();
        renderer.getScene()->UpdateGS(true);
        return true;
    }

    // The camera one step further around the grid.
    void turnCamera()
    {
        ox::bench::orbitCamera(rendererWorld.camera(), grid, orbitStep++, kOrbitFrames,
                               float(kWidth) / float(kHeight));
        rendererWorld.placeCamera();
    }

    void collectGeometries(ox::oxSpatial* spatial)
    {
        if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial))
            geometries.push_back(geometry);
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                collectGeometries(node->getChild(i));
    }

    void writeMaterialTable()
    {
        kyd::kydMaterialManager& materials = rendererWorld.materials();
        materials.updateController(rendererWorld.engine().getOpenGLContext());
        if (tableWritten || materials.getMaxGPUMaterial() <= geometries.size())
            return;
        for (ox::oxGeometry* geometry : geometries)
            materials.setGPUMaterial(kyd::MaterialId(geometry->getMaterialState()->getMaterialId()),
                                     geometry->getMaterialState());
        materials.markGPUTableDirty();
        materials.updateController(rendererWorld.engine().getOpenGLContext());
        tableWritten = true;
    }

    double frame()
    {
        if (!geometries.empty())
            writeMaterialTable();
        if (grid.scene)
            turnCamera();
        // As in a framing move: the visible set is worked out again.
        rendererWorld.application().renderer().getModelRoot()->setDirty(0x4, false, false);
        rendererWorld.engine().requestRedraw();
        rendererWorld.engine().updateEngine();
        glFinish();
        oxHighResTimer timer;
        timer.start();
        rendererWorld.engine().restorePreviousFrame();
        glFinish();
        timer.stop();
        return timer.getElapsedTimeInMilliSec();
    }

    // The passes' times of the frame just drawn at the full statistics
    // level, from the lines " #RenderPass: <padded name> -> <ms> ms"; a pass
    // that runs twice gets its rank after its name from the second.
    static std::map<std::string, double> firstFramePasses(const ox::oxStatisticsCollector& statistics)
    {
        std::map<std::string, double> out;
        for (const auto& [name, ms] : kyd::bench::PassTimes(statistics.getMeasureLines()))
            out["first: " + name] = ms;
        return out;
    }

    // Per-pass medians and the whole frame's, over kFrames frames.
    std::map<std::string, double> measure()
    {
        // The first frame of each scene builds the shader variants it needs.
        ox::oxStatisticsCollector* statistics = rendererWorld.engine().getPipeline()->getStatisticsCollector();
        const bool splitFirst = statistics && std::getenv("KYD_PASSES_FIRST_SPLIT");
        const ox::oxStatisticsCollector::InfoLevel level =
            statistics ? statistics->getInfoLevel() : ox::oxStatisticsCollector::NONE;
        if (splitFirst)
            statistics->setInfoLevel(ox::oxStatisticsCollector::FULL);
        oxHighResTimer first;
        first.start();
        frame();
        first.stop();
        std::map<std::string, double> firstPasses;
        if (splitFirst) {
            statistics->setInfoLevel(level);
            firstPasses = firstFramePasses(*statistics);
        }
        for (int k = 1; k < kWarmUp; ++k)
            frame();
        std::map<std::string, double> out = firstPasses;
        if (!statistics)
            return out;
        statistics->setCSVOutput(true, csv.string());
        // The first frame after the request only starts the recording.
        frame();
        std::vector<double> frames;
        std::vector<double> copies;
        for (int k = 0; k < kFrames; ++k) {
            oxHighResTimer timer;
            timer.start();
            copies.push_back(frame());
            timer.stop();
            frames.push_back(timer.getElapsedTimeInMilliSec());
        }
        statistics->setCSVOutput(false, csv.string());
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> names;
        std::getline(in, line);
        // A pass that runs twice in the configuration (the opaque and the
        // ghost G-buffer fills) gets its rank after its name from the second.
        std::map<std::string, int> seen;
        for (std::istringstream fields(line); std::getline(fields, line, ';');) {
            const int rank = ++seen[line];
            names.push_back(rank == 1 ? line : line + " #" + std::to_string(rank));
        }
        std::vector<std::vector<double>> times(names.size());
        std::vector<double> sums;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            double sum = 0.0;
            for (std::size_t k = 0; k < names.size() && std::getline(fields, line, ';'); ++k) {
                const double value = std::stod(line);
                if (names[k] == "fps" || value < 0.0)
                    continue;
                times[k].push_back(value);
                sum += value;
            }
            sums.push_back(sum);
        }
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] != "fps" && !times[k].empty())
                out[names[k]] = median(times[k]);
        out["first frame"] = first.getElapsedTimeInMilliSec();
        out["frame"] = median(frames);
        out["copy to window"] = median(copies);
        out["other"] = median(frames) - median(sums) - median(copies);
        addLightsLeftOut(out);
        return out;
    }

    // The lights each lighting pass left out of the last frame as reaching
    // no drawn surface (a count, not milliseconds).
    void addLightsLeftOut(std::map<std::string, double>& out)
    {
        ox::oxGenericPassPipeline* pipeline = rendererWorld.engine().getPipeline();
        const auto* configuration = pipeline ? pipeline->getConfiguration(pipeline->getActiveConfiguration()) : nullptr;
        if (!configuration)
            return;
        for (ox::oxGenericPass* pass : configuration->passes) {
            if (auto* ghost = dynamic_cast<kyd::oxGhostPostProcessPass*>(pass))
                out["lights left out, ghost"] = ghost->getLightsLeftOut();
            else if (auto* lighting = dynamic_cast<kyd::BRDFPass*>(pass))
                out["lights left out, opaque"] = lighting->getLightsLeftOut();
        }
    }

    void savePicture(const char* name)
    {
        const char* folder = std::getenv("KYD_PASSES_PICTURES");
        ox::oxImage* shot = nullptr;
        if (!folder || !rendererWorld.engine().screenShot(shot) || !shot)
            return;
        const std::unique_ptr<ox::oxImage> owned(shot);
        const std::size_t bytes = std::size_t(owned->GetBound(0)) * std::size_t(owned->GetBound(1)) * 4;
        std::ofstream(std::filesystem::path(folder) / (std::string(name) + ".rgba"), std::ios::binary)
            .write(reinterpret_cast<const char*>(owned->GetData()), std::streamsize(bytes));
    }

    bool ready = false;
    std::string error;
    std::filesystem::path csv;
    ox::oxPointer<ox::oxSpatial> sample;
    ox::bench::BoxGridScene grid;
    ox::oxCutPlaneManager planes;
    int orbitStep = 0;
    std::vector<ox::oxGeometry*> geometries;
    bool tableWritten = false;
    // Last: it outlives the model the renderer holds.
    kyd::bench::RendererWorld rendererWorld;
};

ProbeWorld& world()
{
    static ProbeWorld instance;
    return instance;
}

void report(benchmark::State& state, const std::map<std::string, double>& passes)
{
    for (const auto& [name, ms] : passes) {
        state.counters[counterName(name)] = ms;
        std::cout << "  " << name << ": " << ms << (name.rfind("lights", 0) == 0 ? "" : " ms") << std::endl;
    }
}

void BM_EmptyViewPasses(benchmark::State& state)
{
    ProbeWorld& w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::map<std::string, double> passes;
    for (auto _ : state)
        passes = w.measure();
    report(state, passes);
    w.savePicture("empty");
}
BENCHMARK(BM_EmptyViewPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SampleModelPasses(benchmark::State& state)
{
    ProbeWorld& w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    if (!w.sample && !w.addSample()) {
        state.SkipWithError("the sample model does not load");
        return;
    }
    std::map<std::string, double> passes;
    for (auto _ : state)
        passes = w.measure();
    report(state, passes);
    w.savePicture("sample");
}
BENCHMARK(BM_SampleModelPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BoxGridPasses(benchmark::State& state)
{
    ProbeWorld& w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    if (!w.grid.scene && !w.addBoxGrid()) {
        state.SkipWithError("the box grid or its cut plane cannot be set up");
        return;
    }
    const bool effects = state.range(0) != 0;
    kyd::oxDMRenderer& renderer = w.rendererWorld.application().renderer();
    renderer.setFXAAEnabled(effects);
    renderer.setEdgeHiglightEnabled(effects);
    std::map<std::string, double> passes;
    for (auto _ : state)
        passes = w.measure();
    report(state, passes);
    w.savePicture(effects ? "boxes-effects" : "boxes");
}
BENCHMARK(BM_BoxGridPasses)->ArgName("effects")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
