// A deferred frame of 10,000 instanced boxes (one shared mesh, a colour each
// through the material table) lit by 16 point lights with far attenuation,
// 1280 x 720, with the camera orbiting the grid: median milliseconds per
// frame over 200 frames after a warm-up, with the frustum-only visible set
// ("classic") and with the depth-pyramid occlusion pass ("hbz"), and the
// fraction of boxes each leaves out. The anchor is F3D drawing the same
// scene, written as binary glTF, in its own process on the same display:
// two runs with different numbers of drag moves, one render each, give its
// time per frame without loading. Counters: "ms/frame", "f3d_ms/frame",
// "vs_f3d" = F3D's time / ours (above 1: a higher frame rate than F3D),
// "culled". The "effects" row adds ambient occlusion and edge highlight on the
// lit image and anti-aliasing on the 8-bit one; its anchor is the same F3D
// run with "--ssao --fxaa". Run under xvfb-run -a -s "-screen 0 1280x720x24";
// LP_NUM_THREADS is 4 unless the environment sets it.
#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/fx/EdgeHighlightPass.h"
#include "rendering/fx/SmoothAAPass.h"
#include "rendering/lighting/LightingDataSource.h"
#include "rendering/occlusion/oxClassicOcclusionPass.h"
#include "rendering/occlusion/oxHBZOcclusionPassCoreImplementation.h"
#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestBRDFPass.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestLayoutSSAOPass.h"
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxScene.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 200;
constexpr int kWarmUp = 10;
constexpr float kAspect = float(kWidth) / float(kHeight);

// The GL context, the renderer with the shipped programs, and the scene,
// made once for the program.
struct BenchWorld {
    BenchWorld()
    {
        setenv("LP_NUM_THREADS", "4", 0);
        std::string error;
        ready = ox::test::oxTestGLContext::makeCurrent(error);
        if (!ready) {
            std::cerr << "no GL context: " << error << std::endl;
            return;
        }
        ox::initializeOxSceneGraph();
        ox::registerGPURequestBuilders();
        renderer = std::make_unique<ox::oxGLRenderer>(&statistics);
        ox::oxRendererInterface::SetHardwareRenderer(renderer.get());
        renderer->initializeHardwareRenderer();
        programs = std::make_unique<ox::test::oxTestShippedPrograms>(*renderer->getShaderManager());
        context.mShaderMgr = renderer->getShaderManager();
        context.mTextureMgr = renderer->getTextureManager();
        context.setViewport({kWidth, kHeight}, true, {0, 0});
        context.setContextSize({kWidth, kHeight});
        grid = ox::bench::makeBoxGridScene(ox::bench::BoxGridSettings());
        camera = new ox::oxCamera();
        ox::bench::orbitCamera(*camera, grid, 0, kFrames, kAspect);
        context.setCamera(camera.get());
        context.mScene = grid.scene.get();
        folder = std::filesystem::temp_directory_path() / ("oxbench_occlusion_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "nomaps");
    }
    ~BenchWorld()
    {
        if (!ready)
            return;
        programs.reset();
        renderer->finalizeHardwareRenderer();
        ox::oxRendererInterface::SetHardwareRenderer(nullptr);
        renderer.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    bool ready = false;
    ox::oxStatisticsCollector statistics;
    std::unique_ptr<ox::oxGLRenderer> renderer;
    std::unique_ptr<ox::test::oxTestShippedPrograms> programs;
    ox::oxOpenGLPassRenderingContext context;
    ox::bench::BoxGridScene grid;
    ox::oxPointer<ox::oxCamera> camera;
    std::filesystem::path folder;
};

BenchWorld& world()
{
    static BenchWorld instance;
    return instance;
}

// F3D's seconds per frame, measured once for the plain frame and once with
// its ambient occlusion and anti-aliasing.
const ox::bench::F3DTiming& f3dTiming(bool effects)
{
    static const auto measure = [](bool withEffects) {
        BenchWorld& w = world();
        const std::string glb = (w.folder / "boxes.glb").string();
        ox::oxPointer<ox::oxCamera> start = new ox::oxCamera();
        ox::bench::orbitCamera(*start, w.grid, 0, kFrames, kAspect);
        ox::bench::F3DTiming out;
        int nodes = 0;
        int meshes = 0;
        int lights = 0;
        if (!ox::bench::writeBoxGridGlb(glb, w.grid, *start, kAspect) ||
            !ox::bench::countGlb(glb, nodes, meshes, lights)) {
            out.error = "cannot write the glTF scene";
            return out;
        }
        // One node per box, one per light and the camera's.
        if (nodes != int(w.grid.boxes.size() + w.grid.lights.size()) + 1 || meshes != 1 ||
            lights != int(w.grid.lights.size())) {
            out.error = "the glTF scene does not hold the benchmark's scene";
            return out;
        }
        const std::vector<std::string> options =
            withEffects ? std::vector<std::string>{"--ssao", "--fxaa"} : std::vector<std::string>{};
        return ox::bench::timeF3D(glb, w.folder.string(), kWidth, kHeight, 20, 120, options);
    };
    if (effects) {
        static const ox::bench::F3DTiming timing = measure(true);
        return timing;
    }
    static const ox::bench::F3DTiming timing = measure(false);
    return timing;
}

enum class Effects { None, OcclusionEdgesSmoothing };

template <class Occlusion, Effects kEffects = Effects::None>
void BM_DeferredBoxesFrame(benchmark::State& state)
{
    BenchWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    ox::oxGenericPassPipeline pipeline;
    auto* create = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
    create->setFormat(ox::test::gbufferFormat());
    create->setClear(true);
    auto* fill = new ox::test::oxTestGBufferFillPass();
    fill->setUseInstancing(true);
    auto* occlusion = new Occlusion("Occlusion");
    fill->setVisibleSet(&occlusion->getVisibleSet());
    ox::oxGenericPassPipeline::Configuration configuration("frame");
    configuration.pushPass(create);
    configuration.pushPass(fill);
    configuration.pushPass(occlusion);
    if (!std::is_same_v<Occlusion, ox::oxHBZOcclusionPassCoreImplementation>)
        configuration.pushPass(new ox::oxLightVisibilityPass("LightVisibility"));
    configuration.pushPass(new ox::test::oxTestBRDFPass((w.folder / "nomaps").string()));
    // In the kernel's order: occlusion and edges on the lit float image,
    // anti-aliasing on the 8-bit one.
    ox::FX::SSAOPass* ambient = nullptr;
    ox::FX::EdgeHighlightPass* edges = nullptr;
    ox::FX::SmoothAAPass* smoothing = nullptr;
    if (kEffects == Effects::OcclusionEdgesSmoothing) {
        ambient = new ox::test::TestLayoutSSAOPass();
        edges = new ox::FX::EdgeHighlightPass("EdgeHighlight");
        configuration.pushPass(ambient);
        configuration.pushPass(edges);
    }
    configuration.pushPass(new ox::test::oxTestOutTextureConversionPass());
    if (kEffects == Effects::OcclusionEdgesSmoothing) {
        smoothing = new ox::FX::SmoothAAPass("SmoothAA");
        configuration.pushPass(smoothing);
    }
    pipeline.addConfiguration(configuration, false);
    if (!pipeline.activateConfiguration("frame", true)) {
        state.SkipWithError("the pipeline does not compile");
        return;
    }
    std::size_t drawn = 0;
    std::size_t frames = 0;
    auto drawFrame = [&](int frame) {
        ox::bench::orbitCamera(*w.camera, w.grid, frame, kFrames, kAspect);
        // The camera moved, as a camera node marks it.
        w.grid.scene->setDirty(0x4, false, false);
        w.renderer->getTextureManager()->releaseAllDynamicTextures();
        pipeline.draw(&w.context, false);
        glFinish();
        w.grid.scene->Clean_Flags();
        drawn += std::size_t(fill->getDrawnGeometries());
        ++frames;
    };
    double median = 0.0;
    // An effect without its program passes the image through: the row would
    // time a plain frame.
    const auto effectsDrew = [&] {
        return !ambient || (ambient->getFallback().getPassThroughFrames() == 0 &&
                            edges->getFallback().getPassThroughFrames() == 0 &&
                            smoothing->getFallback().getPassThroughFrames() == 0);
    };
    for (auto _ : state) {
        drawn = 0;
        frames = 0;
        median = ox::bench::medianFrameMilliseconds(drawFrame, kWarmUp, kFrames);
        state.SetIterationTime(median / 1000.0);
    }
    if (!effectsDrew()) {
        state.SkipWithError("an effect passed the image through");
        return;
    }
    const double boxes = double(w.grid.boxes.size());
    state.counters["ms/frame"] = median;
    state.counters["culled"] = 1.0 - double(drawn) / double(std::max<std::size_t>(frames, 1)) / boxes;
    const ox::bench::F3DTiming& f3d = f3dTiming(kEffects != Effects::None);
    ox::bench::reportF3D(state, f3d, median);
}

} // namespace

BENCHMARK_TEMPLATE(BM_DeferredBoxesFrame, ox::oxClassicOcclusionPass)
    ->Name("DeferredBoxes/classic")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeferredBoxesFrame, ox::oxHBZOcclusionPassCoreImplementation)
    ->Name("DeferredBoxes/hbz")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeferredBoxesFrame, ox::oxHBZOcclusionPassCoreImplementation, Effects::OcclusionEdgesSmoothing)
    ->Name("DeferredBoxes/hbz+effects")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
