// The kernel renderer's deferred main configuration at 1280 x 720, the camera
// orbiting the model: median milliseconds per frame over 200 frames after a
// warm-up, on two models.
//  - "KernelDeferredBoxes/ghosts+selection+cut": the frame benchmarks'
//    10,000 boxes (one shared mesh, a colour each through the GPU material
//    table, 16 point lights with far attenuation), 10 % of them ghosted and
//    1 % selected, one cut plane through the grid; back faces culled (the
//    engine's own default).
//  - "KernelDeferredSpheres/distinct": the viewer's many-part model, the
//    10,000 spheres of the start-up benchmark's OBJ, each sphere a geometry
//    with its own vertex and index buffer laid out as the OBJ reader lays
//    out a group (positions and normals computed from the faces, 32-bit
//    indices, 240 triangles), two shared colours, no lights of its own; back
//    faces drawn, as the viewer starts ("CullState" off). The boxes are
//    120,000 triangles, the spheres 2.4 million, and llvmpipe shades, clips
//    and bins every triangle on the thread that issues the draws: the
//    spheres' frame is what a model of many real parts costs.
// The camera turns as a drag turns it: the arcball mode moves the camera
// node, whose frame the camera takes at each update (a frame set on the
// camera alone would be overwritten by the node's, and every frame would
// show the same view). Pictures of consecutive frames are compared after the
// timed run; a still view fails the benchmark.
// The anchor is F3D drawing the same scene as binary glTF (the ghosts as a
// 50 % blended material; a mesh of its own per sphere), in its own process
// on the same display: two runs with different numbers of drag moves, one
// render each, give its time per frame without loading. Counters:
// "ms/frame", "f3d_ms/frame", "vs_f3d" = F3D's time / ours (at least 1: at
// least F3D's frame rate), "moved_frames" (of the compared consecutive
// pairs, those whose pictures differ); for the boxes "ghosts" and "selected"
// (counted in the scene the frame draws), for the spheres "triangles",
// "meshes" and "settle_frames" (the renderer spreads the uploads of 10,000
// geometries over its first frames: the orbit starts once that many frames
// of the still start view have ended them). Run under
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
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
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
// Frames of the still start view at most, for the uploads of the model's
// geometries to end.
constexpr int kSettleLimit = 200;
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

// The renderer world both models are drawn in, one model at a time: the
// camera on the model's orbit, the arcball turning the camera node about the
// model's up axis one frame's share of a full turn per frame, and the GPU
// material table written once the manager has grown it past the model's
// material ids.
class OrbitWorld {
public:
    OrbitWorld() : rendererWorld(frameSettings())
    {
        ready = rendererWorld.ready();
        if (!ready) {
            std::cerr << rendererWorld.error() << std::endl;
            return;
        }
        engine = &rendererWorld.engine();
        materials = &rendererWorld.materials();
        folder = std::filesystem::temp_directory_path() / ("kydbench_frame_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The models stand on +y: the arcball turns about the model's up axis.
        rendererWorld.application().manager().setReferenceFrame(
            Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, false);
    }
    ~OrbitWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    kyd::oxDMRenderer& renderer() { return rendererWorld.application().renderer(); }

    // Draws `model` from now on in place of the model before, its camera at
    // the start of the orbit around `centre`; `geometries` hold the material
    // states whose ids the GPU table is to carry.
    void show(ox::oxSpatial* model, const Wm4::Vector3<float>& centre, float radius,
              std::vector<ox::oxGeometry*> geometries, bool backFaceCulling)
    {
        if (shown)
            (void)renderer().getModelRoot()->removeChild(shown.get());
        shown = model;
        renderer().addAssembly(model);
        tableGeometries = std::move(geometries);
        maxMaterialId = 0;
        for (const ox::oxGeometry* geometry : tableGeometries)
            maxMaterialId = std::max<std::size_t>(maxMaterialId, geometry->getMaterialState()->getMaterialId());
        tableWritten = false;
        moved = true;
        engine->setBackFaceCulling(backFaceCulling);
        ox::bench::orbitCamera(rendererWorld.camera(), centre, radius, 0, kFrames, kAspect);
        rendererWorld.placeCamera();
        arcball = std::make_unique<kyd::KydArcballMode>(&rendererWorld.application());
        arcball->setCameraNode(&rendererWorld.cameraNode());
        arcball->setTargetCOI(centre);
        arcball->setEnabled(true);
        // A horizontal drag of one frame's share of a full turn.
        orbitStep[3] = 1.0f / float(kFrames);
        renderer().getScene()->UpdateGS(true);
    }

    void frame(int) { draw(true); }

    // A frame, the camera turned first unless `turn` is false.
    void draw(bool turn)
    {
        if (turn)
            moved = arcball->setDeltaInputs(orbitStep) && moved;
        materials->updateController(engine->getOpenGLContext());
        if (!tableWritten && materials->getMaxGPUMaterial() > maxMaterialId) {
            for (ox::oxGeometry* geometry : tableGeometries)
                materials->setGPUMaterial(kyd::MaterialId(geometry->getMaterialState()->getMaterialId()),
                                          geometry->getMaterialState());
            materials->markGPUTableDirty();
            materials->updateController(engine->getOpenGLContext());
            tableWritten = true;
        }
        renderer().getModelRoot()->setDirty(0x4, false, false);
        engine->requestRedraw();
        engine->updateEngine();
        glFinish();
    }

    // A digest of the last frame's picture (0 when it cannot be read), and
    // whether the picture is of one colour alone (nothing drawn on the
    // background).
    std::size_t pictureDigest(bool* plain = nullptr)
    {
        ox::oxImage* shot = nullptr;
        if (!engine->screenShot(shot) || !shot)
            return 0;
        const std::unique_ptr<ox::oxImage> owned(shot);
        const std::size_t bytes = std::size_t(owned->GetBound(0)) * std::size_t(owned->GetBound(1)) * 4;
        const std::string_view pixels(reinterpret_cast<const char*>(owned->GetData()), bytes);
        if (plain) {
            *plain = true;
            for (std::size_t i = 4; i + 4 <= bytes && *plain; i += 4)
                *plain = pixels.compare(i, 3, pixels.substr(0, 3)) == 0;
        }
        return std::hash<std::string_view>()(pixels);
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

    // Frames of the start view until three in a row show the same picture
    // with something on the background: the renderer spreads the uploads of
    // a model of many geometries over its first frames, and an orbit timed
    // before they end would draw less than the model. The frames drawn; -1
    // when the picture still changed after `limit` frames or cannot be read.
    int settle(int limit)
    {
        std::size_t previous = 0;
        int same = 0;
        for (int k = 1; k <= limit; ++k) {
            draw(false);
            bool plain = true;
            const std::size_t current = pictureDigest(&plain);
            if (current == 0)
                return -1;
            same = current == previous && !plain ? same + 1 : 0;
            if (same == 2)
                return k;
            previous = current;
        }
        return -1;
    }

    // The timed orbit (after the uploads have ended when `settleFirst`), the
    // still-view check and the F3D anchor drawing the glTF at `glb` (empty:
    // none), as counters of `state`; false when the benchmark failed.
    bool run(benchmark::State& state, const std::string& glb, bool settleFirst)
    {
        if (settleFirst) {
            const int settled = settle(kSettleLimit);
            state.counters["settle_frames"] = settled;
            if (settled < 0) {
                state.SkipWithError("the start view's picture did not settle: the uploads did not end");
                return false;
            }
        }
        double median = 0.0;
        for (auto _ : state) {
            median = ox::bench::medianFrameMilliseconds([this](int frame) { this->frame(frame); }, kWarmUp, kFrames);
            state.SetIterationTime(median / 1000.0);
        }
        state.counters["ms/frame"] = median;
        const int movedPairs = movedFrames(kComparedPairs);
        state.counters["moved_frames"] = movedPairs;
        if (!moved || movedPairs != kComparedPairs) {
            state.SkipWithError(movedPairs < 0 ? "the frame's picture cannot be read"
                                               : "the camera did not move between frames: the view was still");
            return false;
        }
        if (glb.empty())
            return true;
        const ox::bench::F3DTiming f3d = ox::bench::timeF3D(glb, folder.string(), kWidth, kHeight, 20, 120);
        ox::bench::reportF3D(state, f3d, median);
        return true;
    }

    bool ready = false;
    bool tableWritten = false;
    // False once a step of the arcball did not move the camera.
    bool moved = true;
    std::size_t maxMaterialId = 0;
    std::vector<ox::oxGeometry*> tableGeometries;
    ox::oxPointer<ox::oxSpatial> shown;
    ox::oxGenericCameraController::MoveDelta orbitStep;
    std::unique_ptr<kyd::KydArcballMode> arcball;
    kyd::kydMaterialManager* materials = nullptr;
    ox::oxOpenGLEngine* engine = nullptr;
    std::filesystem::path folder;
    // Every model shown, kept until the renderer has gone.
    std::vector<std::shared_ptr<void>> models;
    // Last: it goes first, before the models and cut planes the renderer
    // held.
    kyd::bench::RendererWorld rendererWorld;
};

OrbitWorld& world()
{
    static OrbitWorld instance;
    return instance;
}

// The camera at the start of the orbit, for F3D's first view.
ox::oxPointer<ox::oxCamera> startCamera(const Wm4::Vector3<float>& centre, float radius)
{
    ox::oxPointer<ox::oxCamera> start = new ox::oxCamera();
    ox::bench::orbitCamera(*start, centre, radius, 0, kFrames, kAspect);
    return start;
}

struct BoxModel {
    BoxModel()
    {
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
    }

    ox::bench::BoxGridScene grid;
    std::vector<bool> ghosted;
    ox::oxCutPlaneManager planes;
};

void BM_KernelDeferredFrame(benchmark::State& state)
{
    OrbitWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("no GL context or renderer");
        return;
    }
    const auto held = std::make_shared<BoxModel>();
    w.models.push_back(held);
    BoxModel& model = *held;
    w.show(model.grid.scene.get(), model.grid.centre, model.grid.radius, model.grid.boxes, true);
    // Cuts away the half of the grid on the -x side of its centre.
    ox::oxCutPlane* cut = kyd::test::addCutPlane(model.planes, *w.renderer().getCutPlaneRoot(), model.grid.centre,
                                                 Wm4::Vector3<float>(-1.0f, 0.0f, 0.0f));
    w.renderer().getScene()->UpdateGS(true);
    if (cut) {
        int ghosts = 0;
        int selected = 0;
        for (ox::oxGeometry* box : model.grid.boxes) {
            const kyd::RendererMetaData* metadata = kyd::test::rendererMetaData(box);
            ghosts += metadata && metadata->isGhosted() ? 1 : 0;
            selected += metadata && metadata->isSelected() ? 1 : 0;
        }
        state.counters["ghosts"] = ghosts;
        state.counters["selected"] = selected;
        const std::string glb = (w.folder / "boxes.glb").string();
        int nodes = 0;
        int meshes = 0;
        int lights = 0;
        const bool written =
            ox::bench::writeBoxGridGlb(glb, model.grid, *startCamera(model.grid.centre, model.grid.radius), kAspect,
                                       model.ghosted) &&
            ox::bench::countGlb(glb, nodes, meshes, lights);
        // One node per box, one per light and the camera's; the plain and
        // the blended mesh.
        if (!written || nodes != int(model.grid.boxes.size() + model.grid.lights.size()) + 1 || meshes != 2 ||
            lights != int(model.grid.lights.size()))
            state.SkipWithError("the glTF scene does not hold the benchmark's scene");
        else
            (void)w.run(state, glb, false);
        model.planes.removeCutPlane(cut->getCutPlaneId(), w.renderer().getScene());
        (void)w.renderer().getCutPlaneRoot()->removeChild(cut);
    } else {
        state.SkipWithError("no cut plane");
    }
}

// The spheres as the OBJ reader makes the groups of the start-up
// benchmark's OBJ: positions as the file gives them, normals computed from
// the faces, 32-bit indices, one shared material state per colour.
struct SphereModel {
    SphereModel()
    {
        grid = ox::bench::makeSphereGrid();
        scene = new ox::oxScene();
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxPointer<ox::oxMaterialState> colours[2];
        for (int c = 0; c < 2; ++c) {
            colours[c] = new ox::oxMaterialState();
            colours[c]->setDiffuse(Wm4::ColorRGB(ox::bench::kSphereColours[c][0], ox::bench::kSphereColours[c][1],
                                                 ox::bench::kSphereColours[c][2]));
            colours[c]->setMaterialId(uint32_t(c + 1));
            colours[c]->SetName(c == 0 ? "blue" : "orange");
        }
        for (std::size_t k = 0; k < grid.spheres.size(); ++k) {
            const ox::bench::SphereMesh& sphere = grid.spheres[k];
            const int count = int(sphere.positions.size() / 3);
            ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, count);
            for (int v = 0; v < count; ++v)
                std::copy_n(&sphere.positions[3 * std::size_t(v)], 3, vertices->PositionTuple(v));
            ox::oxPointer<ox::oxIndexBuffer> indices =
                new ox::oxIndexBuffer(int(sphere.indices.size()), ox::oxIndexBuffer::IBT_32);
            std::copy(sphere.indices.begin(), sphere.indices.end(), indices->getData());
            auto* geometry = new ox::oxGeometry(vertices.get(), indices.get(), true, -2);
            geometry->setMaterialState(colours[sphere.colour].get(), true);
            geometry->SetName("part_" + std::to_string(k));
            geometry->setMetadata(new kyd::RendererMetaData);
            scene->attachChild(geometry);
            geometries.push_back(geometry);
        }
        scene->UpdateGS(true);
    }

    ox::bench::SphereGrid grid;
    ox::oxPointer<ox::oxScene> scene;
    std::vector<ox::oxGeometry*> geometries;
};

void BM_KernelDeferredSpheres(benchmark::State& state)
{
    OrbitWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("no GL context or renderer");
        return;
    }
    const auto held = std::make_shared<SphereModel>();
    w.models.push_back(held);
    const SphereModel& model = *held;
    // Culling as the viewer starts: its "CullState" action is off.
    w.show(model.scene.get(), model.grid.centre, model.grid.radius, model.geometries, false);
    std::size_t triangles = 0;
    for (const ox::oxGeometry* geometry : model.geometries)
        triangles += std::size_t(geometry->getIndexBuffer()->GetIndexQuantity() / 3);
    state.counters["triangles"] = double(triangles);
    state.counters["meshes"] = double(model.geometries.size());
    const std::string glb = (w.folder / "spheres.glb").string();
    int nodes = 0;
    int meshes = 0;
    int lights = 0;
    const bool written =
        ox::bench::writeSphereGridGlb(glb, model.grid, *startCamera(model.grid.centre, model.grid.radius), kAspect) &&
        ox::bench::countGlb(glb, nodes, meshes, lights);
    // A node and a mesh per sphere, the camera's node.
    if (!written || nodes != int(model.geometries.size()) + 1 || meshes != int(model.geometries.size()) || lights != 0)
        state.SkipWithError("the glTF scene does not hold the benchmark's scene");
    else
        (void)w.run(state, glb, true);
    std::error_code ignored;
    std::filesystem::remove(glb, ignored);
}

} // namespace

BENCHMARK(BM_KernelDeferredFrame)
    ->Name("KernelDeferredBoxes/ghosts+selection+cut")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelDeferredSpheres)
    ->Name("KernelDeferredSpheres/distinct")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
