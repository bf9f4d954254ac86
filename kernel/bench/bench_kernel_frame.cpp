// The kernel renderer's deferred main configuration on the frame benchmarks'
// 10,000 boxes (one shared mesh, a colour each through the GPU material
// table, 16 point lights with far attenuation), 10 % of them ghosted and 1 %
// selected, one cut plane through the grid, 1280 x 720, the camera orbiting
// the grid: median milliseconds per frame over 200 frames after a warm-up.
// The camera turns as a drag turns it: the arcball mode moves the camera
// node, whose frame the camera takes at each update (a frame set on the
// camera alone would be overwritten by the node's, and every frame would
// show the same view). Pictures of consecutive frames are compared after the
// timed run; a still view fails the benchmark.
// The anchor is F3D drawing the same scene as binary glTF, the ghosts as a
// 50 % blended material, in its own process on the same display: two runs
// with different numbers of drag moves, one render each, give its time per
// frame without loading. Counters: "ms/frame", "f3d_ms/frame", "vs_f3d" =
// F3D's time / ours (at least 1: at least F3D's frame rate), "ghosts" and
// "selected" (counted in the scene the frame draws), "moved_frames" (of the
// compared consecutive pairs, those whose pictures differ). Run under
// xvfb-run -a -s "-screen 0 1280x720x24"; LP_NUM_THREADS is 4 unless the
// environment sets it.
#include "kernel/bench/kydBenchRendererWorld.h"
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydArcballMode.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 200;
constexpr int kWarmUp = 10;
// Consecutive pairs of frames whose pictures are compared after the run.
constexpr int kComparedPairs = 8;
constexpr float kAspect = float(kWidth) / float(kHeight);

kyd::bench::RendererWorldSettings frameSettings()
{
    kyd::bench::RendererWorldSettings out;
    out.width = kWidth;
    out.height = kHeight;
    out.backgroundColor = QStringLiteral("#FFDADADA");
    return out;
}

struct KernelFrameWorld {
    KernelFrameWorld() : rendererWorld(frameSettings())
    {
        ready = rendererWorld.ready();
        if (!ready) {
            std::cerr << rendererWorld.error() << std::endl;
            return;
        }
        engine = &rendererWorld.engine();
        materials = &rendererWorld.materials();
        grid = ox::bench::makeBoxGridScene(ox::bench::BoxGridSettings());
        ghosted.assign(grid.boxes.size(), false);
        for (std::size_t i = 0; i < grid.boxes.size(); ++i) {
            ox::oxGeometry* box = grid.boxes[i];
            auto* metadata = new kyd::RendererMetaData;
            metadata->setGhosted(i % 10 == 0);
            metadata->setSelected(i % 100 == 1);
            box->setMetadata(metadata);
            ghosted[i] = metadata->isGhosted();
            box->editMaterialState(false)->setMaterialId(uint32_t(i + 1));
        }
        kyd::oxDMRenderer& renderer = rendererWorld.application().renderer();
        renderer.addAssembly(grid.scene.get());
        ox::bench::orbitCamera(rendererWorld.camera(), grid, 0, kFrames, kAspect);
        rendererWorld.placeCamera();
        // The grid stands on +y: the arcball turns about the model's up axis.
        rendererWorld.application().manager().setReferenceFrame(
            Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, false);
        arcball = std::make_unique<kyd::KydArcballMode>(&rendererWorld.application());
        arcball->setCameraNode(&rendererWorld.cameraNode());
        arcball->setTargetCOI(grid.centre);
        arcball->setEnabled(true);
        // A horizontal drag of one frame's share of a full turn.
        orbitStep[3] = 1.0f / float(kFrames);
        // Cuts away the half of the grid on the -x side of its centre.
        cut = kyd::test::addCutPlane(planes, *renderer.getCutPlaneRoot(), grid.centre,
                                     Wm4::Vector3<float>(-1.0f, 0.0f, 0.0f)) != nullptr;
        renderer.getScene()->UpdateGS(true);
        folder = std::filesystem::temp_directory_path() / ("kydbench_frame_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    ~KernelFrameWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void frame(int)
    {
        moved = arcball->setDeltaInputs(orbitStep) && moved;
        materials->updateController(engine->getOpenGLContext());
        if (!tableWritten && materials->getMaxGPUMaterial() > grid.boxes.size()) {
            for (ox::oxGeometry* box : grid.boxes)
                materials->setGPUMaterial(kyd::MaterialId(box->getMaterialState()->getMaterialId()),
                                          box->getMaterialState());
            materials->markGPUTableDirty();
            materials->updateController(engine->getOpenGLContext());
            tableWritten = true;
        }
        rendererWorld.application().renderer().getModelRoot()->setDirty(0x4, false, false);
        engine->requestRedraw();
        engine->updateEngine();
        glFinish();
    }

    // A digest of the last frame's picture; 0 when it cannot be read.
    std::size_t pictureDigest()
    {
        ox::oxImage* shot = nullptr;
        if (!engine->screenShot(shot) || !shot)
            return 0;
        const std::unique_ptr<ox::oxImage> owned(shot);
        const std::size_t bytes = std::size_t(owned->GetBound(0)) * std::size_t(owned->GetBound(1)) * 4;
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(owned->GetData()), bytes));
    }

    // How many of `pairs` consecutive frames differ from the frame before;
    // -1 when a picture cannot be read.
    int movedFrames(int pairs)
    {
        std::size_t previous = pictureDigest();
        int differing = 0;
        for (int k = 0; k < pairs; ++k) {
            frame(k);
            const std::size_t current = pictureDigest();
            if (previous == 0 || current == 0)
                return -1;
            differing += current != previous ? 1 : 0;
            previous = current;
        }
        return differing;
    }

    bool ready = false;
    bool cut = false;
    bool tableWritten = false;
    // False once a step of the arcball did not move the camera.
    bool moved = true;
    ox::oxGenericCameraController::MoveDelta orbitStep;
    std::unique_ptr<kyd::KydArcballMode> arcball;
    kyd::kydMaterialManager* materials = nullptr;
    ox::oxOpenGLEngine* engine = nullptr;
    ox::bench::BoxGridScene grid;
    std::vector<bool> ghosted;
    ox::oxCutPlaneManager planes;
    std::filesystem::path folder;
    // Last: it outlives the scene and cut planes the renderer holds.
    kyd::bench::RendererWorld rendererWorld;
};

KernelFrameWorld& world()
{
    static KernelFrameWorld instance;
    return instance;
}

ox::bench::F3DTiming f3dTiming()
{
    KernelFrameWorld& w = world();
    const std::string glb = (w.folder / "boxes.glb").string();
    ox::oxPointer<ox::oxCamera> start = new ox::oxCamera();
    ox::bench::orbitCamera(*start, w.grid, 0, kFrames, kAspect);
    ox::bench::F3DTiming out;
    int nodes = 0;
    int meshes = 0;
    int lights = 0;
    if (!ox::bench::writeBoxGridGlb(glb, w.grid, *start, kAspect, w.ghosted) ||
        !ox::bench::countGlb(glb, nodes, meshes, lights)) {
        out.error = "cannot write the glTF scene";
        return out;
    }
    // One node per box, one per light and the camera's; the plain and the
    // blended mesh.
    if (nodes != int(w.grid.boxes.size() + w.grid.lights.size()) + 1 || meshes != 2 ||
        lights != int(w.grid.lights.size())) {
        out.error = "the glTF scene does not hold the benchmark's scene";
        return out;
    }
    return ox::bench::timeF3D(glb, w.folder.string(), kWidth, kHeight, 20, 120);
}

void BM_KernelDeferredFrame(benchmark::State& state)
{
    KernelFrameWorld& w = world();
    if (!w.ready || !w.cut) {
        state.SkipWithError("no GL context, renderer or cut plane");
        return;
    }
    int ghosts = 0;
    int selected = 0;
    for (ox::oxGeometry* box : w.grid.boxes) {
        const kyd::RendererMetaData* metadata = kyd::test::rendererMetaData(box);
        ghosts += metadata && metadata->isGhosted() ? 1 : 0;
        selected += metadata && metadata->isSelected() ? 1 : 0;
    }
    double median = 0.0;
    for (auto _ : state) {
        median = ox::bench::medianFrameMilliseconds([&w](int frame) { w.frame(frame); }, kWarmUp, kFrames);
        state.SetIterationTime(median / 1000.0);
    }
    state.counters["ms/frame"] = median;
    state.counters["ghosts"] = ghosts;
    state.counters["selected"] = selected;
    const int moved = w.movedFrames(kComparedPairs);
    state.counters["moved_frames"] = moved;
    if (!w.moved || moved != kComparedPairs) {
        state.SkipWithError(moved < 0 ? "the frame's picture cannot be read"
                                      : "the camera did not move between frames: the view was still");
        return;
    }
    const ox::bench::F3DTiming f3d = f3dTiming();
    if (f3d.ok) {
        const double f3dMs = f3d.secondsPerFrame() * 1000.0;
        state.counters["f3d_ms/frame"] = f3dMs;
        state.counters["vs_f3d"] = f3dMs / median;
    } else {
        std::cerr << "F3D anchor: " << f3d.error << std::endl;
    }
}

} // namespace

BENCHMARK(BM_KernelDeferredFrame)
    ->Name("KernelDeferredBoxes/ghosts+selection+cut")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
