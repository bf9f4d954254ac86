// Point picks through the kernel renderer's deferred main configuration on
// 10,000 generated geometries of 100 triangles each (1M triangles: spheres
// on a 100 x 100 grid at staggered depths), 1280 x 720, against Embree 3
// rtcIntersect1 on the same world-space triangles.
//
// Ours: a pick is requested, frames are drawn until the listener hears the
// answer. Counters: "frames" (the most frames any pick waited; goal 2: the
// raster picking pass runs in the frame after the request, the renderer
// answers at the start of the next), "request_ms" (median wall time from the
// request to the answer, both frames included), "frame_ms" (median frame
// without a pick) and "pick_extra_ms" (median of each pick frame minus the
// plain frame drawn just before its request).
// Embree: "embree_build_ms" (BVH build, timed apart: the processor-side pick
// needs it before its first ray) and "embree_us/ray". Goal: pick_extra_ms
// below embree_build_ms. "agree" counts the picks that hit the same
// geometry on both sides (or nothing on both), "picks" all of them;
// "max_gap" is the largest distance between the two hit points of agreeing
// hits, "pixel" the size of a pixel at the grid's depth, for scale.
//
// Run under xvfb-run -a; the benchmark makes its own 1280 x 720 window,
// since the picking pass reads what it draws back from the default frame
// buffer. LP_NUM_THREADS is 4 unless the environment sets it.
#include "kernel/testsupport/kydTestApplication.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"

#include <GL/glew.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kColumns = 100;
constexpr int kRows = 100;
constexpr float kSpacing = 1.0f;
constexpr float kRadius = 0.45f;
constexpr int kPicks = 40;
constexpr int kPlainFrames = 20;
constexpr int kWarmUp = 3;
constexpr int kMaxWarmUp = 2000;
// Far more than any answer may take: a lost answer ends the run.
constexpr int kMaxFramesPerPick = 6;

using Vec = Wm4::Vector3<float>;
using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double processMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A GL 3.0 compatibility context on an X window of the view's size: the
// test support's context has a 16 x 16 pixel buffer, too small for the
// pass's read-back at 1280 x 720, and llvmpipe cannot show a pixel buffer of
// that size (its copy to the drawable fails with BadMatch). The window takes
// the visual of its configuration, so the copy always matches. Kept for the
// whole program, like the tests' context.
bool makeViewSizedContext(std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display (run under xvfb-run)";
        return false;
    }
    const int screen = DefaultScreen(display);
    if (DisplayWidth(display, screen) < kWidth || DisplayHeight(display, screen) < kHeight) {
        error = "the X screen is smaller than 1280 x 720";
        return false;
    }
    const int configAttribs[] = {GLX_DRAWABLE_TYPE,
                                 GLX_WINDOW_BIT,
                                 GLX_RENDER_TYPE,
                                 GLX_RGBA_BIT,
                                 GLX_X_RENDERABLE,
                                 True,
                                 GLX_DOUBLEBUFFER,
                                 True,
                                 GLX_RED_SIZE,
                                 8,
                                 GLX_GREEN_SIZE,
                                 8,
                                 GLX_BLUE_SIZE,
                                 8,
                                 GLX_DEPTH_SIZE,
                                 24,
                                 None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, configAttribs, &count);
    if (!configs || count == 0) {
        error = "no GLX frame-buffer configuration for a window";
        return false;
    }
    // A configuration of the screen's depth, as a view's window would have.
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;
    for (int k = 0; k < count && !config; ++k) {
        XVisualInfo* candidate = glXGetVisualFromFBConfig(display, configs[k]);
        if (candidate && candidate->depth == DefaultDepth(display, screen)) {
            config = configs[k];
            visual = candidate;
        } else if (candidate) {
            XFree(candidate);
        }
    }
    XFree(configs);
    if (!config) {
        error = "no GLX configuration of the screen's depth";
        return false;
    }
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                        visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    if (!window) {
        error = "no X window";
        return false;
    }
    XMapWindow(display, window);
    // Drawn only once mapped: a frame before that could be lost.
    for (XEvent event{};;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    const GLXWindow drawable = glXCreateWindow(display, config, window, nullptr);
    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    auto createContext = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!drawable || !createContext) {
        error = "no GLX window or no glXCreateContextAttribsARB";
        return false;
    }
    const int contextAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  0,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                  None};
    const GLXContext context = createContext(display, config, nullptr, True, contextAttribs);
    if (!context || !glXMakeContextCurrent(display, drawable, drawable, context)) {
        error = "no GL 3.0 compatibility-profile context on the window";
        return false;
    }
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        error = "glewInit failed";
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {}
    return true;
}

// The answer of one request.
struct Answer {
    bool heard = false;
    std::vector<kyd::KydPickingResult> results;
    SteadyClock::time_point at;
};

class AnswerListener : public kyd::KydPickingListener {
public:
    explicit AnswerListener(Answer& answer) : mAnswer(answer) {}
    void onPickingResult(const std::vector<kyd::KydPickingResult>& records, kyd::KydPickingBasicUserData*) override
    {
        mAnswer.at = SteadyClock::now();
        mAnswer.heard = true;
        mAnswer.results = records;
    }

private:
    Answer& mAnswer;
};

struct PickWorld {
    PickWorld()
    {
        setenv("LP_NUM_THREADS", "4", 0);
        if (!makeViewSizedContext(error))
            return;
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxRendering();
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&materialDriver, true);
        application = std::make_unique<kyd::test::TestApplication>();
        materials = std::make_unique<kyd::kydMaterialManager>(application.get(), false);
        application->materials = materials.get();
        QSettings& settings = application->getSettings();
        settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
        if (!application->renderer().initializeRenderer(settings, application.get())) {
            error = "the renderer did not start";
            return;
        }
        engine = static_cast<ox::oxOpenGLEngine*>(application->renderer().getEngine());
        engine->initializeEngine();
        engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine->setNbDrawAfterLastChange(-1);
        buildScene();
        application->renderer().addAssembly(scene.get());

        camera = new ox::oxCamera;
        const Vec centre(0.5f * float(kColumns - 1) * kSpacing, 0.5f * float(kRows - 1) * kSpacing, 0.0f);
        const Vec location = centre + Vec(0.0f, 0.0f, kViewDistance);
        camera->SetFrame(location, Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0));
        camera->SetFrustum(60.0f, float(kWidth) / float(kHeight), 1.0f, 2.0f * kViewDistance);
        camera->updateMatrices();
        cameraNode = new ox::oxCameraNode(camera.get());
        application->renderer().getScene()->attachChild(cameraNode.get());
        engine->setCameraNode(cameraNode.get());
        engine->resizeContext(Wm4::Vector2<int>(kWidth, kHeight));
        engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        application->renderer().getScene()->UpdateGS(true);
        ready = true;
    }
    ~PickWorld()
    {
        if (embreeScene)
            rtcReleaseScene(embreeScene);
        if (embreeDevice)
            rtcReleaseDevice(embreeDevice);
        if (application && application->getDMRenderer()) {
            application->renderer().finalizeRenderer();
            (void)application->renderer().getScene()->removeChild(cameraNode.get());
        }
        // The material manager unregisters from the application it serves:
        // it goes first.
        materials.reset();
        application.reset();
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&materialDriver);
    }

    // One shared sphere of 100 triangles placed 10,000 times; the world
    // triangles are kept for Embree.
    void buildScene()
    {
        scene = new ox::oxScene;
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        sphere = builder.Sphere(6, 10, kRadius);
        const ox::oxVertexBuffer* vertices = sphere->getVertexBuffer();
        const ox::oxIndexBuffer* indices = sphere->getIndexBuffer();
        trianglesPerGeometry = indices->GetIndexQuantity() / 3;
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        material->setDiffuse(Wm4::ColorRGB(0.7f, 0.6f, 0.5f));
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                // Staggered depths, so that spheres hide parts of their
                // neighbours towards the edges of the view.
                const Vec offset(float(column) * kSpacing, float(row) * kSpacing,
                                 -0.3f * float((row * 7 + column * 3) % 5));
                auto* geometry = new ox::oxGeometry(sphere->getVertexBuffer(), sphere->getIndexBuffer(), false, -2);
                geometry->editLocalTransform(true).SetTranslate(offset);
                geometry->setMaterialState(material.get(), false);
                auto* metadata = new kyd::RendererMetaData;
                metadata->setInstanceId(kyd::oxDMInstanceId(uint32_t(geometries.size() + 1)));
                geometry->setMetadata(metadata);
                scene->attachChild(geometry);
                geometries.push_back(geometry);
                const uint32_t base = uint32_t(worldPositions.size());
                for (int v = 0; v < vertices->GetVertexQuantity(); ++v)
                    worldPositions.push_back(vertices->Position3(v) + offset);
                for (int k = 0; k < 3 * trianglesPerGeometry; ++k)
                    worldIndices.push_back(base + uint32_t((*indices)[k]));
            }
        auto* light = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
        light->setDirection(Vec(-0.3f, -0.4f, -1.0f));
        scene->attachChild(new ox::oxLightNode(light));
        scene->UpdateGS(true);
    }

    void buildEmbree()
    {
        embreeDevice = rtcNewDevice("threads=1");
        embreeScene = rtcNewScene(embreeDevice);
        RTCGeometry geometry = rtcNewGeometry(embreeDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                              3 * sizeof(float), worldPositions.size()));
        auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                 3 * sizeof(unsigned), worldIndices.size() / 3));
        for (size_t k = 0; k < worldPositions.size(); ++k)
            for (int c = 0; c < 3; ++c)
                v[3 * k + c] = worldPositions[k][c];
        std::copy(worldIndices.begin(), worldIndices.end(), t);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(embreeScene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(embreeScene);
    }

    // The instance Embree hits along the ray (0: none) and where.
    uint32_t embreeHit(const Vec& origin, const Vec& direction, Vec& point) const
    {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = origin[0];
        rh.ray.org_y = origin[1];
        rh.ray.org_z = origin[2];
        rh.ray.dir_x = direction[0];
        rh.ray.dir_y = direction[1];
        rh.ray.dir_z = direction[2];
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = std::numeric_limits<float>::infinity();
        rh.ray.mask = ~0u;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(embreeScene, &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
            return 0;
        point = origin + direction * rh.ray.tfar;
        return rh.hit.primID / uint32_t(trianglesPerGeometry) + 1;
    }

    bool stillLoading() const
    {
        auto* batches = dynamic_cast<kyd::oxGLBuildBatchesPass*>(
            engine->getPipeline()->getPassByApplicationName("kyd::oxGLBuildBatchesPass", kyd::kMainPipeName));
        return batches && batches->getNonRenderableCount() > 0;
    }

    void frame()
    {
        application->renderer().getModelRoot()->setDirty(0x4, false, false);
        engine->requestRedraw();
        engine->updateEngine();
        glFinish();
    }

    static constexpr float kViewDistance = 90.0f;
    bool ready = false;
    std::string error;
    ox::oxMaterialDriver materialDriver;
    std::unique_ptr<kyd::test::TestApplication> application;
    std::unique_ptr<kyd::kydMaterialManager> materials;
    ox::oxOpenGLEngine* engine = nullptr;
    ox::oxPointer<ox::oxScene> scene;
    ox::oxPointer<ox::oxGeometry> sphere;
    std::vector<ox::oxGeometry*> geometries;
    int trianglesPerGeometry = 0;
    std::vector<Vec> worldPositions;
    std::vector<uint32_t> worldIndices;
    ox::oxPointer<ox::oxCamera> camera;
    ox::oxPointer<ox::oxCameraNode> cameraNode;
    RTCDevice embreeDevice = nullptr;
    RTCScene embreeScene = nullptr;
};

void BM_PointPickVsEmbree(benchmark::State& state)
{
    static PickWorld w;
    if (!w.ready) {
        state.SkipWithError(("no GL context or renderer: " + w.error).c_str());
        return;
    }
    const double buildStart = processMs();
    w.buildEmbree();
    const double embreeBuildMs = processMs() - buildStart;
    {
        // The anchor counts the input: the claimed triangles, all in one scene.
        RTCBounds bounds{};
        rtcGetSceneBounds(w.embreeScene, &bounds);
        if (w.worldIndices.size() / 3 != size_t(kColumns * kRows * 100) || w.trianglesPerGeometry != 100 ||
            w.geometries.size() != size_t(kColumns * kRows) || !(bounds.upper_x > bounds.lower_x)) {
            state.SkipWithError("the generated scene does not hold 10,000 geometries of 100 triangles");
            return;
        }
    }

    std::mt19937 random(46);
    std::uniform_real_distribution<float> ndc(-0.9f, 0.9f);
    std::vector<Wm4::Vector2<float>> centres;
    for (int k = 0; k < kPicks; ++k)
        centres.emplace_back(ndc(random), ndc(random));

    std::vector<double> plainFrames, pickExtra, requestMs;
    int maxFrames = 0, agree = 0, lost = 0;
    double maxGap = 0.0, embreeRayUs = 0.0;
    for (auto _ : state) {
        // Until every geometry is on the GPU: the resource controller
        // brings them over many frames, which are no plain frames, and a
        // pick before that could miss what Embree hits.
        for (int k = 0; k < kMaxWarmUp && (k < kWarmUp || w.stillLoading()); ++k)
            w.frame();
        if (w.stillLoading()) {
            state.SkipWithError("the geometries did not reach the GPU");
            return;
        }
        for (int k = 0; k < kPlainFrames; ++k) {
            const auto start = SteadyClock::now();
            w.frame();
            plainFrames.push_back(msBetween(start, SteadyClock::now()));
        }
        for (const Wm4::Vector2<float>& centre : centres) {
            // A plain frame just before: on a loaded machine frame times
            // drift, and the pick frame is compared with its neighbour.
            const auto plainStart = SteadyClock::now();
            w.frame();
            const double plainMs = msBetween(plainStart, SteadyClock::now());
            Answer answer;
            const auto requested = SteadyClock::now();
            w.application->renderer().requestPicking(centre, Wm4::Vector2<float>(0.0f, 0.0f),
                                                     new AnswerListener(answer), new kyd::KydPickingBasicUserData);
            int frames = 0;
            while (!answer.heard && frames < kMaxFramesPerPick) {
                const auto start = SteadyClock::now();
                w.frame();
                if (frames == 0)
                    pickExtra.push_back(msBetween(start, SteadyClock::now()) - plainMs);
                ++frames;
            }
            if (!answer.heard) {
                ++lost;
                continue;
            }
            maxFrames = std::max(maxFrames, frames);
            requestMs.push_back(msBetween(requested, answer.at));

            // The pixel the pass centres its window on, as a ray through
            // its centre (the frustum's edges are 0 and 1).
            const int px = std::clamp(int((centre[0] + 1.0f) * 0.5f * float(kWidth)), 0, kWidth - 1);
            const int py = std::clamp(int((centre[1] + 1.0f) * 0.5f * float(kHeight)), 0, kHeight - 1);
            Vec origin, direction, point;
            (void)w.camera->getPickRay((float(px) + 0.5f) / float(kWidth), (float(py) + 0.5f) / float(kHeight),
                                       origin, direction);
            const double rayStart = processMs();
            const uint32_t expected = w.embreeHit(origin, direction, point);
            embreeRayUs += (processMs() - rayStart) * 1e3;
            const uint32_t ours = answer.results.empty() ? 0 : answer.results.front().instanceId.id;
            if (ours == expected) {
                ++agree;
                if (ours != 0)
                    maxGap = std::max(maxGap, double((answer.results.front().position - point).Length()));
            }
        }
    }
    if (lost > 0) {
        state.SkipWithError("a pick was never answered");
        return;
    }
    const double frameMs = median(plainFrames);
    state.counters["frames"] = maxFrames;
    state.counters["request_ms"] = median(requestMs);
    state.counters["frame_ms"] = frameMs;
    state.counters["pick_extra_ms"] = median(pickExtra);
    state.counters["embree_build_ms"] = embreeBuildMs;
    state.counters["embree_us/ray"] = embreeRayUs / double(kPicks);
    state.counters["picks"] = kPicks;
    state.counters["agree"] = agree;
    state.counters["max_gap"] = maxGap;
    state.counters["pixel"] = 2.0 * PickWorld::kViewDistance * std::tan(M_PI / 6.0) / double(kHeight);
}

} // namespace

BENCHMARK(BM_PointPickVsEmbree)
    ->Name("KernelPointPick/10k geometries, 1M triangles, 1280x720/vs Embree")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
