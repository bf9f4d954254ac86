// The processor time a still view costs while it holds a selection, in the
// viewer's redraw loop: the kernel renderer on its deferred engine scheduled
// as the viewer schedules it (two frames after a change, a frame only once
// the view has shown the last one, the engine ticked every 15 ms by the
// frame timer, the material manager installed as the engine's controller
// at the application's priority, the anti-aliasing and the edge highlight
// on), over the frame benchmarks' 10,000 boxes at 1280 x 720, with 1, 100 and
// 5,000 of them selected ("still_view_scattered": 2 and 100 at a prime
// stride, far apart on the view). Each case runs the loop still for 10 s
// (the anchor below 3 s) and reads the process's user and system time
// (llvmpipe's threads included) over it: "cpu_pct" is that time per second of the run, in
// percent of one processor, "frames_per_s" the frames drawn a second.
// The anchor, in the same run and on the same scene, is the loop with a
// whole frame asked for at every tick, as the pulse asked before it could
// draw the highlight alone ("full_cpu_pct", "full_frames_per_s"); "vs_full"
// = ours / the anchor's; "cpu_ms/frame" and "full_cpu_ms/frame" the
// processor time of one frame each way, "highlight_only" the share of our
// frames that drew the highlight alone (drawing its tiles again),
// "blended" those that blended its two ends' pictures, "shown_share" the
// share of the view a shown frame copies to the window (a frame that says
// which part it changed is shown there alone, as the view shows it).
// Medians of 3 runs of each. Run under
// xvfb-run -a -s "-screen 0 1280x720x24"; LP_NUM_THREADS is 4 unless the
// environment sets it.
// "KernelHeldSelection/passes" splits one frame of each kind pass by pass
// for the same selections: the pipeline's full statistics level finishes
// the GL work after every pass; "hl: <pass>" is a frame of the highlight
// alone that drew its tiles again (the first two after a whole frame, which
// draw the pulse's ends), "pulse: <pass>" one that blended the two ends (a
// pass that did not run has no time), "whole: <pass>" a whole frame,
// "<kind>: show" the copy to the window (of the changed part alone), medians over the frames of each
// kind among 20 in milliseconds.
#include "kernel/bench/kydBenchRendererWorld.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/passes/kydKeptPicturePass.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxGLFillGBufferPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr auto kTick = std::chrono::milliseconds(15);
constexpr double kRunSeconds = 3.0;
// A still view's run: long enough that the two frames after the change that
// draw the highlight's ends weigh as they do over the 20 s a user looks.
constexpr double kStillSeconds = 10.0;
constexpr int kRepetitions = 3;

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Counts the frames the engine computes.
class FrameCounter : public ox::oxGenericControllerInterface {
public:
    void updateController(ox::oxGenericRenderingContext*) override {}
    void beforeDraw(ox::oxGenericRenderingContext*) override { ++frames; }
    void clearController() override {}
    int frames = 0;
};

struct HeldSelectionWorld {
    HeldSelectionWorld() : rendererWorld(settings())
    {
        ready = rendererWorld.ready();
        if (!ready) {
            std::cerr << rendererWorld.error() << std::endl;
            return;
        }
        engine = &rendererWorld.engine();
        materials = &rendererWorld.materials();
        grid = ox::bench::makeBoxGridScene(ox::bench::BoxGridSettings());
        for (std::size_t i = 0; i < grid.boxes.size(); ++i) {
            ox::oxGeometry* box = grid.boxes[i];
            box->setMetadata(new kyd::RendererMetaData);
            box->editMaterialState(false)->setMaterialId(uint32_t(i + 1));
        }
        kyd::oxDMRenderer& renderer = rendererWorld.application().renderer();
        renderer.addAssembly(grid.scene.get());
        renderer.setFXAAEnabled(true);
        renderer.setEdgeHiglightEnabled(true);
        ox::bench::orbitCamera(rendererWorld.camera(), grid, 0, 200, float(kWidth) / float(kHeight));
        rendererWorld.placeCamera();
        renderer.getScene()->UpdateGS(true);
        // The application's selection holds an instance: that is what keeps
        // the highlight pulsing. Which boxes show it is their own state.
        kyd::oxDMDatabase& database = rendererWorld.application().manager().editDatabase();
        ox::oxVariantMapImpl attributes;
        const kyd::oxDMInstanceId part = database.createInstance(database.createComponent(nullptr, false), "", attributes);
        (void)database.addChildInstanceToParent(part, kyd::oxDMInstanceId());
        // As after a load: the model's nodes carry renderer metadata, the
        // instance's node its id.
        if (!renderer.getModelRoot()->findMetadata(kyd::RendererMetaData::MetadataTypeId))
            renderer.getModelRoot()->setMetadata(new kyd::RendererMetaData);
        auto* partNode = new ox::oxNode;
        auto* partState = new kyd::RendererMetaData;
        partState->setInstanceId(part);
        partNode->setMetadata(partState);
        renderer.getModelRoot()->attachChild(partNode);
        rendererWorld.application().editSelection().setSelectionInstances({part}, Qt::NoModifier, false, false);
        selection = !rendererWorld.application().getSelection().isEmpty();

        materials->setPriority(8);
        engine->installController(materials);
        engine->installController(&counter);
        engine->setNbDrawAfterLastChange(2);
        engine->setComputeFrameOnlyIfPreviousWasConsumed(true);
        writeTable();
    }
    ~HeldSelectionWorld()
    {
        if (engine) {
            engine->removeController(&counter);
            engine->removeController(materials);
        }
    }

    static kyd::bench::RendererWorldSettings settings()
    {
        kyd::bench::RendererWorldSettings out;
        out.width = kWidth;
        out.height = kHeight;
        // The view shows each frame: a window of its size.
        out.viewSizedWindow = true;
        out.backgroundColor = QStringLiteral("#FFDADADA");
        return out;
    }

    void writeTable()
    {
        tick(true);
        for (ox::oxGeometry* box : grid.boxes)
            materials->setGPUMaterial(kyd::MaterialId(box->getMaterialState()->getMaterialId()), box->getMaterialState());
        materials->markGPUTableDirty();
    }

    // Every stride-th box, the stride spreading `count` over the grid; a
    // scattered selection takes a prime stride below it, which puts its
    // boxes at other places of each row and layer instead of in one slab.
    void select(int count, bool scattered)
    {
        std::size_t stride = grid.boxes.size() / std::size_t(count);
        if (scattered)
            while (stride > 2 && !isPrime(--stride)) {
            }
        for (std::size_t i = 0; i < grid.boxes.size(); ++i)
            static_cast<kyd::RendererMetaData*>(
                grid.boxes[i]->findMetadata(kyd::RendererMetaData::MetadataTypeId))
                ->setSelected(i % stride == 0 && i / stride < std::size_t(count));
        rendererWorld.application().renderer().getModelRoot()->setDirty(0x1009, true, false);
    }

    static bool isPrime(std::size_t n)
    {
        for (std::size_t d = 2; d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return n > 1;
    }

    // One tick of the frame timer; the view shows a computed frame at once.
    void tick(bool whole)
    {
        const int before = counter.frames;
        if (whole)
            engine->requestRedraw();
        engine->updateEngine();
        if (counter.frames != before) {
            show();
            glFinish();
        }
    }

    // As the view shows the last frame: only the part it changed, when the
    // frame says which.
    void show()
    {
        const ox::oxGenericRenderingContext::Area& area = engine->getRenderingContext()->mChangedArea;
        if (!area.isEmpty()) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(area.x, area.y, area.width, area.height);
            shownShare += double(area.width) * area.height / (double(kWidth) * kHeight);
        } else {
            shownShare += 1.0;
        }
        ++shown;
        engine->restorePreviousFrame();
        glDisable(GL_SCISSOR_TEST);
    }

    uint64_t highlightOnlyFrames()
    {
        auto* fill = dynamic_cast<kyd::oxGLFillGBufferPass*>(
            engine->getPipeline()->getPassByApplicationName("kyd::oxGLFillGBufferPass", kyd::kMainPipeName));
        return fill ? fill->getHighlightOnlyFrames() : 0;
    }
    uint64_t blendedFrames()
    {
        auto* keeper = dynamic_cast<kyd::kydKeptPicturePass*>(
            engine->getPipeline()->getPassByApplicationName("kyd::kydKeptPicturePass", kyd::kMainPipeName));
        return keeper ? keeper->getBlendedFrames() : 0;
    }

    struct Run {
        double cpuPercent = 0.0;
        double framesPerSecond = 0.0;
        double highlightOnlyShare = 0.0;
        double blendedShare = 0.0;
        double shownShare = 0.0;
    };
    Run run(bool whole)
    {
        // The change before the run is drawn and rests first.
        for (int i = 0; i < 10; ++i)
            tick(false);
        const int frames = counter.frames;
        const uint64_t highlightOnly = highlightOnlyFrames();
        const uint64_t blended = blendedFrames();
        const uint64_t shownBefore = shown;
        const double shownShareBefore = shownShare;
        const double cpu = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        double wall = 0.0;
        const double seconds = whole ? kRunSeconds : kStillSeconds;
        while (wall < seconds) {
            tick(whole);
            next += kTick;
            std::this_thread::sleep_until(next);
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const int drawn = counter.frames - frames;
        return {100.0 * (processSeconds() - cpu) / wall, double(drawn) / wall,
                drawn > 0 ? double(highlightOnlyFrames() - highlightOnly) / double(drawn) : 0.0,
                drawn > 0 ? double(blendedFrames() - blended) / double(drawn) : 0.0,
                shown > shownBefore ? (shownShare - shownShareBefore) / double(shown - shownBefore) : 0.0};
    }

    // What a frame drew: the view whole, the highlight's tiles again, or the
    // blend of the pulse's two ends.
    enum class Kind { Whole, Tiles, Blend };

    // Per-pass medians of frames of one kind, each pass finished before the
    // next, under the given key prefix.
    std::map<std::string, double> splitFrames(Kind kind, const std::string& prefix)
    {
        const bool whole = kind == Kind::Whole;
        for (int i = 0; i < 10; ++i)
            tick(false);
        ox::oxStatisticsCollector* statistics = engine->getPipeline()->getStatisticsCollector();
        if (!statistics)
            return {};
        const ox::oxStatisticsCollector::InfoLevel level = statistics->getInfoLevel();
        statistics->setInfoLevel(ox::oxStatisticsCollector::FULL);
        std::map<std::string, std::vector<double>> times;
        for (int k = 0; k < 21; ++k) {
            if (kind == Kind::Tiles) {
                // Only the first frames after a whole one draw the tiles:
                // a whole frame and the two the engine still draws after it.
                engine->requestRedraw();
                for (int i = 0; i < 3; ++i) {
                    engine->updateEngine();
                    engine->restorePreviousFrame();
                }
                glFinish();
            }
            const uint64_t tilesBefore = highlightOnlyFrames();
            const uint64_t blendsBefore = blendedFrames();
            if (whole)
                engine->requestRedraw();
            else
                engine->requestHighlightRedraw();
            engine->updateEngine();
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            show();
            glFinish();
            const double show =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The first only starts the recording; a frame of another kind
            // is left out.
            const Kind drawn = highlightOnlyFrames() != tilesBefore ? Kind::Tiles
                               : blendedFrames() != blendsBefore    ? Kind::Blend
                                                                    : Kind::Whole;
            if (k == 0 || drawn != kind)
                continue;
            double sum = 0.0;
            for (const auto& [name, ms] : kyd::bench::PassTimes(statistics->getMeasureLines())) {
                times[prefix + name].push_back(ms);
                sum += ms;
            }
            times[prefix + "show"].push_back(show);
            if (kind == Kind::Tiles) {
                // How much of the view the frame drew again, in how many
                // rectangles.
                auto* fill = dynamic_cast<kyd::oxGLFillGBufferPass*>(
                    engine->getPipeline()->getPassByApplicationName("kyd::oxGLFillGBufferPass", kyd::kMainPipeName));
                double area = 0.0;
                for (const ox::oxSurfaceRectangle& r : fill->getHighlightRegion().drawn)
                    area += double(r.width) * double(r.height);
                times[prefix + "drawn share"].push_back(area / (double(kWidth) * double(kHeight)));
                times[prefix + "drawn rectangles"].push_back(double(fill->getHighlightRegion().drawn.size()));
            }
            times[prefix + "frame"].push_back(sum + show);
        }
        statistics->setInfoLevel(level);
        std::map<std::string, double> out;
        for (const auto& [name, values] : times)
            out[name] = median(values);
        return out;
    }

    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    kyd::bench::RendererWorld rendererWorld;
    bool ready = false;
    bool selection = false;
    ox::oxOpenGLEngine* engine = nullptr;
    kyd::kydMaterialManager* materials = nullptr;
    ox::bench::BoxGridScene grid;
    FrameCounter counter;
    // The frames shown, and the sum of the share of the view each showed.
    uint64_t shown = 0;
    double shownShare = 0.0;
};

HeldSelectionWorld& world()
{
    static HeldSelectionWorld instance;
    return instance;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_HeldSelection(benchmark::State& state, bool scattered)
{
    HeldSelectionWorld& w = world();
    if (!w.ready || !w.selection) {
        state.SkipWithError("no GL context, renderer or selection");
        return;
    }
    const int count = int(state.range(0));
    w.select(count, scattered);
    std::vector<double> ours, oursFrames, oursShare, oursBlended, oursShown, full, fullFrames;
    for (auto _ : state) {
        for (int r = 0; r < kRepetitions; ++r) {
            const HeldSelectionWorld::Run still = w.run(false);
            const HeldSelectionWorld::Run whole = w.run(true);
            ours.push_back(still.cpuPercent);
            oursFrames.push_back(still.framesPerSecond);
            oursShare.push_back(still.highlightOnlyShare);
            oursBlended.push_back(still.blendedShare);
            oursShown.push_back(still.shownShare);
            full.push_back(whole.cpuPercent);
            fullFrames.push_back(whole.framesPerSecond);
        }
        state.SetIterationTime(kRunSeconds);
    }
    state.counters["selected"] = count;
    state.counters["cpu_pct"] = median(ours);
    state.counters["frames_per_s"] = median(oursFrames);
    // Of the frames drawn, the share that drew the highlight alone.
    state.counters["highlight_only"] = median(oursShare);
    // And the share that blended the highlight's two ends, with no pass.
    state.counters["blended"] = median(oursBlended);
    // The share of the view a shown frame copies to the window, on average.
    state.counters["shown_share"] = median(oursShown);
    state.counters["full_cpu_pct"] = median(full);
    state.counters["full_frames_per_s"] = median(fullFrames);
    state.counters["vs_full"] = median(full) > 0.0 ? median(ours) / median(full) : 0.0;
    // What one frame costs each way: on a loaded machine neither loop keeps
    // to its frame rate, and the time per second is then the machine's.
    const auto perFrame = [](const std::vector<double>& cpu, const std::vector<double>& frames) {
        std::vector<double> out;
        for (std::size_t i = 0; i < cpu.size() && i < frames.size(); ++i)
            out.push_back(frames[i] > 0.0 ? 10.0 * cpu[i] / frames[i] : 0.0);
        return median(out);
    };
    state.counters["cpu_ms/frame"] = perFrame(ours, oursFrames);
    state.counters["full_cpu_ms/frame"] = perFrame(full, fullFrames);
}

void BM_HeldSelectionPasses(benchmark::State& state, bool scattered)
{
    HeldSelectionWorld& w = world();
    if (!w.ready || !w.selection) {
        state.SkipWithError("no GL context, renderer or selection");
        return;
    }
    w.select(int(state.range(0)), scattered);
    std::map<std::string, double> passes;
    for (auto _ : state) {
        passes = w.splitFrames(HeldSelectionWorld::Kind::Tiles, "hl: ");
        for (const auto& entry : w.splitFrames(HeldSelectionWorld::Kind::Blend, "pulse: "))
            passes.insert(entry);
        for (const auto& entry : w.splitFrames(HeldSelectionWorld::Kind::Whole, "whole: "))
            passes.insert(entry);
    }
    for (const auto& [name, ms] : passes) {
        std::string counter;
        for (char c : name)
            counter += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        state.counters[counter] = ms;
        std::cout << "  " << name << ": " << ms << " ms" << std::endl;
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_HeldSelectionPasses, slab, false)
    ->Name("KernelHeldSelection/passes")
    ->Arg(1)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_HeldSelectionPasses, scattered, true)
    ->Name("KernelHeldSelection/passes_scattered")
    ->Arg(2)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_HeldSelection, slab, false)
    ->Name("KernelHeldSelection/still_view")
    ->Arg(1)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_HeldSelection, scattered, true)
    ->Name("KernelHeldSelection/still_view_scattered")
    ->Arg(2)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
