// Thumbnails. The cubic resize that fits every capture (RGBA8, 512 x 512 to
// 1024 x 1024 and 512 x 256 to 1024 x 256) against libswscale's bicubic
// scaler on the same picture in the same process: counters "ms" (ours),
// "swscale_ms" and "vs_swscale" = swscale's time / ours (above 0.5: within
// 2x). Then 100 queued material-preview thumbnails of a cube through the
// deferred renderer and the thumbnail manager: "frames" until all are
// published, "worker_ms/png" the worker's time per file (the PNG encoding
// and write of the published pictures, timed again here). Run under
// xvfb-run -a; LP_NUM_THREADS is 4 unless the environment sets it.
#include "kernel/testsupport/kydTestApplication.h"
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/kydImageResize.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxSystem.h"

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
#include <cstdlib>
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

    SwsContext* scaler = sws_getContext(sw, sh, AV_PIX_FMT_RGBA, dw, dh, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
    if (!scaler) {
        state.SkipWithError("libswscale refused the sizes");
        return;
    }
    const auto runOurs = [&] {
        // Allocated per picture, as every capture does.
        const std::size_t bytes = kyd::kydImageResize::getBufferSize(rect, dw, dh);
        void* buffer = kyd::kydImageResize::allocate(bytes);
        const bool done = kyd::kydImageResize::resize(source.data(), sw, sh, sw * 4, rect, ours.data(), dw * 4, dw,
                                                      dh, double(dw) / sw, double(dh) / sh, buffer, bytes);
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

struct ThumbnailWorld {
    ThumbnailWorld()
    {
        setenv("LP_NUM_THREADS", "4", 0);
        std::string error;
        ready = ox::test::oxTestGLContext::makeCurrent(error);
        if (!ready) {
            std::cerr << "no GL context: " << error << std::endl;
            return;
        }
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxRendering();
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&materialDriver, true);
        application = std::make_unique<kyd::test::TestApplication>();
        materials = std::make_unique<kyd::kydMaterialManager>(application.get(), false);
        application->materials = materials.get();
        QSettings& settings = application->getSettings();
        settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
        settings.setValue(QStringLiteral("engine/backgroundColor"), QStringLiteral("#FFDADADA"));
        ready = application->renderer().initializeRenderer(settings, application.get());
        if (!ready)
            return;
        engine = static_cast<ox::oxOpenGLEngine*>(application->renderer().getEngine());
        engine->initializeEngine();
        engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine->setNbDrawAfterLastChange(-1);
        camera = new ox::oxCamera;
        camera->SetFrame(Wm4::Vector3<float>(0.0f, 0.0f, 10.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                         Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
        camera->SetFrustum(45.0f, 1.0f, 1.0f, 40.0f);
        camera->updateMatrices();
        cameraNode = new ox::oxCameraNode(camera.get());
        application->renderer().getScene()->attachChild(cameraNode.get());
        engine->setCameraNode(cameraNode.get());
        engine->resizeContext(Wm4::Vector2<int>(640, 480));
        engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(640, 480));
        models = new ox::oxNode;
        application->renderer().addAssembly(models.get());
        preview = kyd::test::addCube(*models, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 1.0f,
                                     Wm4::ColorRGB(0.8f, 0.3f, 0.2f), 1);
        application->renderer().getScene()->UpdateGS(true);
    }
    ~ThumbnailWorld()
    {
        if (application && application->getDMRenderer())
            application->renderer().finalizeRenderer();
        materials.reset();
        application.reset();
    }
    void frame()
    {
        materials->updateController(engine->getOpenGLContext());
        engine->requestRedraw();
        engine->updateEngine();
    }

    bool ready = false;
    ox::oxMaterialDriver materialDriver;
    std::unique_ptr<kyd::test::TestApplication> application;
    std::unique_ptr<kyd::kydMaterialManager> materials;
    ox::oxOpenGLEngine* engine = nullptr;
    ox::oxPointer<ox::oxCamera> camera;
    ox::oxPointer<ox::oxCameraNode> cameraNode;
    ox::oxPointer<ox::oxNode> models;
    ox::oxGeometry* preview = nullptr;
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
    for (auto _ : state) {
        QTemporaryDir folder;
        kyd::ThumbnailManager thumbnails(world.application.get(), folder.filePath(QStringLiteral("ThumbnailCache")));
        std::vector<uint32_t> ids;
        QObject::connect(&thumbnails, &kyd::ThumbnailManager::thumbnailReady, [&](uint) { ++published; });
        for (int i = 0; i < 100; ++i)
            ids.push_back(thumbnails.requestThumbnail(kyd::ThumbnailManager::Priority1, world.preview, 128, 128, {}, 0));
        published = 0;
        frames = 0;
        while (published < 100 && frames < 5000) {
            thumbnails.updateController(world.engine->getOpenGLContext());
            world.frame();
            ++frames;
            if (!thumbnails.hasAnyRequest())
                QThread::usleep(200);
        }
        // The worker's share: encode and write every published picture.
        QTemporaryDir again;
        QElapsedTimer timer;
        timer.start();
        for (uint32_t id : ids)
            (void)thumbnails.getPixmap(id).toImage().save(again.filePath(QStringLiteral("%1.png").arg(id)));
        pngMs = double(timer.nsecsElapsed()) / 1e6 / double(ids.size());
    }
    state.counters["frames"] = frames;
    state.counters["published"] = published;
    state.counters["worker_ms/png"] = pngMs;
}
BENCHMARK(BM_HundredQueuedThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
