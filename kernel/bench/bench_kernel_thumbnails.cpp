// Thumbnails. The cubic resize that fits every capture (RGBA8, 512 x 512 to
// 1024 x 1024 and 512 x 256 to 1024 x 256) against libswscale's bicubic
// scaler on the same picture in the same process: counters "ms" (ours),
// "swscale_ms" and "vs_swscale" = swscale's time / ours (above 0.5: within
// 2x). Then 100 queued material-preview thumbnails of a cube through the
// deferred renderer and the thumbnail manager: "frames" until all are
// published, "worker_ms/png" the worker's wall time per file (the published
// pictures handed again to a PNG worker of their own, "written" of them
// reported). Run under xvfb-run -a; LP_NUM_THREADS is 4 unless the
// environment sets it.
#include "kernel/bench/kydBenchRendererWorld.h"
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/kydImageResize.h"
#include "kernel/renderer/kydThumbnailManagerThread.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <GL/glew.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QPixmapCache>

extern "C" {
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> noise(int w, int h)
{
    std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    std::mt19937 random(11);
    for (uint8_t& v : pixels)
        v = uint8_t(random() & 0xFF);
    return pixels;
}

template <class F>
double medianMs(F&& f, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_ThumbnailResize(benchmark::State& state)
{
    const int sw = 512;
    const int sh = int(state.range(0));
    const int dw = 1024;
    const int dh = sh * 2;
    const std::vector<uint8_t> source = noise(sw, sh);
    std::vector<uint8_t> ours(std::size_t(dw) * std::size_t(dh) * 4);
    std::vector<uint8_t> theirs(ours.size());
    const kyd::kydImageResize::Rect rect{0, 0, sw, sh};

    SwsContext* scaler =
        sws_getContext(sw, sh, AV_PIX_FMT_RGBA, dw, dh, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) {
        state.SkipWithError("libswscale refused the sizes");
        return;
    }
    const auto runOurs = [&] {
        // Allocated per picture, as every capture does.
        const std::size_t bytes = kyd::kydImageResize::getBufferSize(rect, dw, dh);
        void* buffer = kyd::kydImageResize::allocate(bytes);
        const bool done = kyd::kydImageResize::resize(source.data(), sw, sh, sw * 4, rect, ours.data(), dw * 4, dw, dh,
                                                      double(dw) / sw, double(dh) / sh, buffer, bytes);
        kyd::kydImageResize::free(buffer);
        benchmark::DoNotOptimize(done);
    };
    const auto runTheirs = [&] {
        const uint8_t* in[4] = {source.data(), nullptr, nullptr, nullptr};
        const int inStride[4] = {sw * 4, 0, 0, 0};
        uint8_t* out[4] = {theirs.data(), nullptr, nullptr, nullptr};
        const int outStride[4] = {dw * 4, 0, 0, 0};
        benchmark::DoNotOptimize(sws_scale(scaler, in, inStride, 0, sh, out, outStride));
    };
    double oursMs = 0.0;
    for (auto _ : state)
        oursMs = medianMs(runOurs, 15);
    const double theirsMs = medianMs(runTheirs, 15);
    sws_freeContext(scaler);
    // Both are cubic interpolations of the same picture: a large difference
    // would mean the two do different work.
    int differing = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        differing += std::abs(int(ours[i]) - int(theirs[i])) > 24;
    state.counters["ms"] = oursMs;
    state.counters["swscale_ms"] = theirsMs;
    state.counters["vs_swscale"] = theirsMs / oursMs;
    state.counters["differing_%"] = 100.0 * differing / double(ours.size());
}
BENCHMARK(BM_ThumbnailResize)->Arg(512)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

kyd::bench::RendererWorldSettings thumbnailSettings()
{
    kyd::bench::RendererWorldSettings out;
    out.width = 640;
    out.height = 480;
    out.backgroundColor = QStringLiteral("#FFDADADA");
    return out;
}

struct ThumbnailWorld {
    ThumbnailWorld() : rendererWorld(thumbnailSettings())
    {
        ready = rendererWorld.ready();
        if (!ready) {
            std::cerr << rendererWorld.error() << std::endl;
            return;
        }
        application = &rendererWorld.application();
        materials = &rendererWorld.materials();
        engine = &rendererWorld.engine();
        ox::oxCamera& camera = rendererWorld.camera();
        camera.SetFrame(Wm4::Vector3<float>(0.0f, 0.0f, 10.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                        Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
        camera.SetFrustum(45.0f, 1.0f, 1.0f, 40.0f);
        camera.updateMatrices();
        rendererWorld.placeCamera();
        models = new ox::oxNode;
        application->renderer().addAssembly(models.get());
        preview = kyd::test::addCube(*models, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 1.0f,
                                     Wm4::ColorRGB(0.8f, 0.3f, 0.2f), 1);
        application->renderer().getScene()->UpdateGS(true);
    }
    void frame()
    {
        materials->updateController(engine->getOpenGLContext());
        engine->requestRedraw();
        engine->updateEngine();
    }

    bool ready = false;
    kyd::test::TestApplication* application = nullptr;
    kyd::kydMaterialManager* materials = nullptr;
    ox::oxOpenGLEngine* engine = nullptr;
    ox::oxPointer<ox::oxNode> models;
    ox::oxGeometry* preview = nullptr;
    // Last: it outlives the models the renderer holds.
    kyd::bench::RendererWorld rendererWorld;
};

void BM_HundredQueuedThumbnails(benchmark::State& state)
{
    ThumbnailWorld world;
    if (!world.ready) {
        state.SkipWithError("no deferred renderer");
        return;
    }
    for (int i = 0; i < 5; ++i)
        world.frame();
    int frames = 0;
    int published = 0;
    double pngMs = 0.0;
    int writtenFiles = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        kyd::ThumbnailManager thumbnails(world.application, folder.filePath(QStringLiteral("ThumbnailCache")));
        std::vector<uint32_t> ids;
        QObject::connect(&thumbnails, &kyd::ThumbnailManager::thumbnailReady, [&](uint) { ++published; });
        for (int i = 0; i < 100; ++i)
            ids.push_back(
                thumbnails.requestThumbnail(kyd::ThumbnailManager::Priority1, world.preview, 128, 128, {}, 0));
        published = 0;
        frames = 0;
        // The view is up (frames were drawn above): captures may start at once.
        thumbnails.beforeDraw(world.engine->getOpenGLContext());
        while (published < 100 && frames < 5000) {
            thumbnails.updateController(world.engine->getOpenGLContext());
            world.frame();
            ++frames;
            if (!thumbnails.hasAnyRequest())
                QThread::usleep(200);
        }
        // The worker's share, on a worker of its own: the published pictures
        // as jobs, timed from the first job to the last file reported.
        std::vector<QImage> pictures;
        for (uint32_t id : ids)
            pictures.push_back(thumbnails.getPixmap(id).toImage());
        QTemporaryDir again;
        kyd::kydThumbnailManagerThread writer(again.path());
        writer.start();
        QElapsedTimer timer;
        timer.start();
        for (std::size_t k = 0; k < ids.size(); ++k)
            writer.addJob(pictures[k], ids[k], 1);
        std::vector<kyd::kydThumbnailManagerThread::Job> written;
        while (written.size() < ids.size() && timer.elapsed() < 60000) {
            writer.getJobs(written);
            QThread::usleep(100);
        }
        pngMs = double(timer.nsecsElapsed()) / 1e6 / double(std::max<std::size_t>(1, written.size()));
        writtenFiles = int(written.size());
        writer.stopThread();
        writer.wait();
    }
    state.counters["frames"] = frames;
    state.counters["published"] = published;
    state.counters["worker_ms/png"] = pngMs;
    state.counters["written"] = writtenFiles;
}
BENCHMARK(BM_HundredQueuedThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
