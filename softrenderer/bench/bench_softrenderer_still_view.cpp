// What a still view of the software engine costs the processor, as the
// viewer drives it: a tick every 15 ms for 4 s, each tick an engine update,
// and a paint whenever the tick asked the view for one (the paint takes the
// frame and copies it once into the window's picture, the least any paint
// of the view does). The scene is a grid of 400 lit spheres at 1600 x 1000.
// The spell starts once the average of sub-frames is whole; before it, the
// first average is drawn and left out of the figures.
//
// The anchor, in the same process over the same scene: the same engine made
// to draw a frame at every tick (no rest), which is what the engine did
// before it rested (it drew no new sub-frame, but had the view paint the
// same picture at every tick). Counters: processor ms per second of the
// spell ("cpu_ms_per_s", every thread of the process), sub-frames and paints
// per second, and "ratio" = the resting engine's processor time over the
// anchor's.
// Goal: a still view costs next to nothing (ratio well below 0.05).
//
// Held selection: one sphere highlighted, the selection pulse asking for a
// frame every 40 ms (the pulse's fastest pace) and moving between its two
// ends. "held_cpu_ms_per_s" and "held_frames_per_s" are the engine as the
// viewer drives it now (a frame of the highlight alone, shading the kept
// average); "held_marking_*" the same pulse given as the scene's change
// mark, as the viewer gave it before, which starts the average again at
// every step.
// Goal: a held selection costs about what the OpenGL engine's does (a few
// per cent of a processor), far below the marking figure.
#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxHighlightPulse.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr int kWidth = 1600, kHeight = 1000;
constexpr auto kTick = std::chrono::milliseconds(15);
constexpr int kSpellTicks = 4000 / 15;

struct LibraryGuard {
    LibraryGuard() { ox::initializeOxSceneGraph(); }
    ~LibraryGuard() { ox::terminateOxSceneGraph(); }
};

double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Counts the paints asked for; a paint copies the shown frame once.
class PaintingView : public ox::ox3DViewCoreInterface {
public:
    void setEngine(ox::oxEngineInterface* engine) override { mEngine = engine; }
    ox::oxEngineInterface* getEngine() override { return mEngine; }
    const ox::oxEngineInterface* getEngine() const override { return mEngine; }
    bool isVisible() const override { return true; }
    void redraw() override { mAsked = true; }
    void makeCurrent() override {}
    void drawImage(ox::oxImageInterface*) override {}
    void drawBuffer(const unsigned char* pixels, unsigned int width, unsigned int height) override
    {
        const std::size_t bytes = std::size_t(width) * height * 4;
        mWindow.resize(bytes);
        std::memcpy(mWindow.data(), pixels, bytes);
        benchmark::DoNotOptimize(mWindow.data());
    }
    void drawText(int, int, const std::list<std::string>&) override {}
    bool screenShot(ox::oxImage*&) override { return false; }
    bool screenShot(const std::string&) override { return false; }

    // What the widget's paint event does with the engine.
    bool paintIfAsked()
    {
        if (!mAsked)
            return false;
        mAsked = false;
        mEngine->restorePreviousFrame();
        return true;
    }

private:
    ox::oxEngineInterface* mEngine = nullptr;
    bool mAsked = false;
    std::vector<unsigned char> mWindow;
};

struct Spell {
    double cpuMsPerS = 0.0;
    double framesPerS = 0.0;
    double paintsPerS = 0.0;
};

enum class Still { Rests, DrawsEveryTick, PulsesHeld, PulsesByMark };

Spell stillSpell(Still mode)
{
    const bool restsWhenStill = mode != Still::DrawsEveryTick;
    const bool held = mode == Still::PulsesHeld || mode == Still::PulsesByMark;
    LibraryGuard library;
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene;
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxStandardMesh builder(layout, false, nullptr);
    for (int i = 0; i < 400; ++i) {
        ox::oxGeometry* sphere = builder.Sphere(24, 24, 0.4f);
        sphere->editLocalTransform(true).SetTranslate(Vec3(float(i % 20 - 10), float(i / 20 - 10) * 0.6f, 0.0f));
        scene->attachChild(sphere);
    }
    auto* sun = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
    sun->setDirection(Vec3(-0.3f, -0.4f, -1.0f));
    sun->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    sun->setIntensity(1.0f);
    sun->setOn(true);
    scene->attachChild(new ox::oxLightNode(sun));
    auto* camera = new ox::oxCamera;
    camera->SetFrame(Vec3(0, 0, 16), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    camera->SetFrustum(45.0f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
    camera->updateMatrices();
    ox::oxPointer<ox::oxCameraNode> cameraNode = new ox::oxCameraNode(camera);
    scene->attachChild(cameraNode.get());
    scene->UpdateGS(true);

    auto engine = std::make_unique<ox::oxSoftwareRendererEngine>();
    engine->setCoreNumber(std::max(1u, std::thread::hardware_concurrency() / 4));
    if (!restsWhenStill)
        engine->setNbDrawAfterLastChange(-1);
    ox::oxGenericPassPipeline::Configuration configuration("standard", "software pass");
    configuration.pushPass(new ox::oxSoftwareRendererPassSceneUpdate("standard"));
    configuration.pushPass(new ox::oxSoftwareRendererPassInitDrawBuffers("standard"));
    configuration.pushPass(new ox::oxSoftwareRendererPassRasterization("standard"));
    configuration.pushPass(new ox::oxSoftwareRendererPassComputeLighting("standard"));
    configuration.pushPass(new ox::oxSoftwareRendererPassReorderBuffer("standard"));
    configuration.pushPass(new ox::oxSoftwareRendererPassAccumulateFrames("standard"));
    Spell spell;
    if (!engine->getPipeline()->addConfiguration(configuration, false) ||
        !engine->getPipeline()->activateConfiguration("standard", true))
        return spell;
    PaintingView view;
    engine->setView(&view);
    view.setEngine(engine.get());
    engine->resizeContext(Wm4::Vector2<int>(kWidth, kHeight));
    engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
    engine->setScene(scene.get());
    engine->setCameraNode(cameraNode.get());

    ox::oxSoftwareRenderingContext& context = *engine->getSoftwareContext();
    // As the viewer's loop: the engine's update brings the scene up to date.
    const auto tick = [&] {
        engine->updateEngine();
        return view.paintIfAsked();
    };
    // The first average, whole.
    for (int i = 0; i < 400 && context.frameIndex < context.frameCount; ++i)
        tick();
    float pulse = 1.0f;
    if (held) {
        // The sphere at the centre, selected as the viewer selects.
        const unsigned id = engine->pickObjectId(kWidth / 2, kHeight / 2, nullptr, nullptr);
        if (id != 0 && id != 0xFFFFFFFFu) {
            std::vector<uint8_t> ids(id + 1, 0);
            ids[id] = 1;
            engine->editHierarchyUpdater().setHighlightedIds(std::move(ids));
        }
        engine->setHighlightShadeSource([&pulse] { return ox::HighlightPulseShade(pulse); });
        scene->setDirty(0x200, false, false);
        for (int i = 0; i < 400 && (i == 0 || context.frameIndex < context.frameCount); ++i)
            tick();
    }
    constexpr int kPulseTicks = 40 / 15 + 1;
    int frames = 0;
    int paints = 0;
    const double cpuStart = processorMs();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (int i = 0; i < kSpellTicks; ++i) {
        next += kTick;
        if (held && i % kPulseTicks == 0) {
            pulse = float(0.5 + 0.5 * std::cos(double(i) * 0.15));
            if (mode == Still::PulsesByMark)
                scene->setDirty(0x200, false, false);
            else
                engine->requestHighlightRedraw();
        }
        const unsigned before = context.frameIndex;
        const bool painted = tick();
        // A mark may restart the average at the sub-frame it stood at: every
        // paint of that spell is a sub-frame.
        frames += context.frameIndex != before || (mode == Still::PulsesByMark && painted) ? 1 : 0;
        paints += painted ? 1 : 0;
        std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    spell.cpuMsPerS = (processorMs() - cpuStart) / seconds;
    spell.framesPerS = double(frames) / seconds;
    spell.paintsPerS = double(paints) / seconds;
    engine->setView(nullptr);
    engine.reset();
    return spell;
}

void stillViewBench(benchmark::State& state)
{
    for (auto _ : state) {
        const Spell resting = stillSpell(Still::Rests);
        const Spell anchor = stillSpell(Still::DrawsEveryTick);
        const Spell pulsing = stillSpell(Still::PulsesHeld);
        const Spell marking = stillSpell(Still::PulsesByMark);
        state.counters["held_cpu_ms_per_s"] = pulsing.cpuMsPerS;
        state.counters["held_frames_per_s"] = pulsing.framesPerS;
        state.counters["held_paints_per_s"] = pulsing.paintsPerS;
        state.counters["held_marking_cpu_ms_per_s"] = marking.cpuMsPerS;
        state.counters["held_marking_frames_per_s"] = marking.framesPerS;
        state.counters["cpu_ms_per_s"] = resting.cpuMsPerS;
        state.counters["frames_per_s"] = resting.framesPerS;
        state.counters["paints_per_s"] = resting.paintsPerS;
        state.counters["anchor_cpu_ms_per_s"] = anchor.cpuMsPerS;
        state.counters["anchor_paints_per_s"] = anchor.paintsPerS;
        state.counters["ratio"] = anchor.cpuMsPerS > 0.0 ? resting.cpuMsPerS / anchor.cpuMsPerS : 0.0;
    }
}

} // namespace

BENCHMARK(stillViewBench)->Iterations(1)->Unit(benchmark::kMillisecond);
