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
// below embree_build_ms.
// Hits: a point pick reads a window of a few pixels around its point and
// answers the geometry covering most of them (background not counted, ties
// to the earlier in the visible set). Embree casts a ray through each pixel
// of that window and votes alike: "agree" counts the picks whose geometry
// (or nothing) is the same on both sides, "picks" all of them, and each
// disagreement is written out. "agree_under_point" counts the picks equal to
// Embree's one ray through the pixel holding the point; "silhouettes" the
// picks that differ from it where the window holds more than one answer (a
// neighbour or the background beside the point's geometry): there both are
// right. "max_gap" is the largest distance between our hit point and
// Embree's at the pixel where the pass measured it, "pixel" the size of a
// pixel at the grid's depth, for scale.
//
// Run under xvfb-run -a -s "-screen 0 1280x720x24"; the benchmark makes its
// own 1280 x 720 window, since the picking pass reads what it draws back
// from the default frame buffer. LP_NUM_THREADS is 4 unless the environment
// sets it.
#include "kernel/bench/kydBenchRendererWorld.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/KydPickingListener.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/passes/oxGLRasterPickingPass.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/engine/oxOpenGLEngine.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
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

struct PixelWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pixels a point pick reads around its point: a thousandth of the
// frustum's extent either side, as the picking pass asks for it.
PixelWindow pointWindow(const ox::oxCamera& camera, const Wm4::Vector2<float>& centre)
{
    float left = 0, right = 0, bottom = 0, top = 0, dNear = 0, dFar = 0;
    camera.GetFrustum(left, right, bottom, top, dNear, dFar);
    const float width = right - left;
    const float height = top - bottom;
    const float halfX = std::min(0.001f, 3.0f * width / float(kWidth)) * width;
    const float halfY = std::min(0.001f, 3.0f * height / float(kHeight)) * height;
    const float x = (centre[0] + 1.0f) * 0.5f * float(kWidth);
    const float y = (centre[1] + 1.0f) * 0.5f * float(kHeight);
    const float dx = halfX * float(kWidth) / width;
    const float dy = halfY * float(kHeight) / height;
    PixelWindow out;
    std::tie(out.x, out.width) =
        kyd::oxGLRasterPickingPass::PixelSpan(std::max(0.0f, x - dx), std::min(float(kWidth), x + dx), x, kWidth);
    std::tie(out.y, out.height) =
        kyd::oxGLRasterPickingPass::PixelSpan(std::max(0.0f, y - dy), std::min(float(kHeight), y + dy), y, kHeight);
    return out;
}

// What Embree's rays through a window's pixels hit: how many pixels and
// the last pixel's point, in the pass's reading order.
struct Vote {
    int pixels = 0;
    Vec lastPoint;
};

struct PickWorld {
    PickWorld() : world(settings())
    {
        if (!world.ready())
            return;
        engine = &world.engine();
        buildScene();
        world.application().renderer().addAssembly(scene.get());
        const Vec centre(0.5f * float(kColumns - 1) * kSpacing, 0.5f * float(kRows - 1) * kSpacing, 0.0f);
        const Vec location = centre + Vec(0.0f, 0.0f, kViewDistance);
        camera().SetFrame(location, Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0));
        camera().SetFrustum(60.0f, float(kWidth) / float(kHeight), 1.0f, 2.0f * kViewDistance);
        camera().updateMatrices();
        world.placeCamera();
        world.application().renderer().getScene()->UpdateGS(true);
        ready = true;
    }
    ~PickWorld()
    {
        if (embreeScene)
            rtcReleaseScene(embreeScene);
        if (embreeDevice)
            rtcReleaseDevice(embreeDevice);
    }
    // The picking pass reads back what it draws into the default frame
    // buffer: a window of the view's size.
    static kyd::bench::RendererWorldSettings settings()
    {
        kyd::bench::RendererWorldSettings out;
        out.width = kWidth;
        out.height = kHeight;
        out.viewSizedWindow = true;
        return out;
    }
    ox::oxCamera& camera() { return world.camera(); }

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

    uint32_t embreeThroughPixel(int x, int y, Vec& point)
    {
        Vec origin, direction;
        (void)camera().getPickRay((float(x) + 0.5f) / float(kWidth), (float(y) + 0.5f) / float(kHeight), origin,
                                  direction);
        return embreeHit(origin, direction, point);
    }

    // Where the geometry of an instance stands in the visible set, which
    // orders the pick's draw list: ties go to the earlier.
    std::size_t visibleRank(uint32_t id)
    {
        const auto& visible = world.application().renderer().getSceneGraphAnalyzer().getVisibleSet();
        return std::size_t(std::find(visible.begin(), visible.end(), geometries[id - 1]) - visible.begin());
    }

    bool stillLoading() const
    {
        auto* batches = dynamic_cast<kyd::oxGLBuildBatchesPass*>(
            engine->getPipeline()->getPassByApplicationName("kyd::oxGLBuildBatchesPass", kyd::kMainPipeName));
        return batches && batches->getNonRenderableCount() > 0;
    }

    void frame()
    {
        world.application().renderer().getModelRoot()->setDirty(0x4, false, false);
        engine->requestRedraw();
        engine->updateEngine();
        glFinish();
    }

    static constexpr float kViewDistance = 90.0f;
    bool ready = false;
    ox::oxOpenGLEngine* engine = nullptr;
    ox::oxPointer<ox::oxScene> scene;
    ox::oxPointer<ox::oxGeometry> sphere;
    std::vector<ox::oxGeometry*> geometries;
    int trianglesPerGeometry = 0;
    std::vector<Vec> worldPositions;
    std::vector<uint32_t> worldIndices;
    RTCDevice embreeDevice = nullptr;
    RTCScene embreeScene = nullptr;
    // Last: it outlives the scene the renderer holds.
    kyd::bench::RendererWorld world;
};

void BM_PointPickVsEmbree(benchmark::State& state)
{
    static PickWorld w;
    if (!w.ready) {
        state.SkipWithError(("no GL context or renderer: " + w.world.error()).c_str());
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
    int maxFrames = 0, agree = 0, agreeUnderPoint = 0, silhouettes = 0, lost = 0;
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
            w.world.application().renderer().requestPicking(
                centre, Wm4::Vector2<float>(0.0f, 0.0f), new AnswerListener(answer), new kyd::KydPickingBasicUserData);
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

            const uint32_t ours = answer.results.empty() ? 0 : answer.results.front().instanceId.id;

            // Embree through the pixel holding the point.
            const int px = std::clamp(int((centre[0] + 1.0f) * 0.5f * float(kWidth)), 0, kWidth - 1);
            const int py = std::clamp(int((centre[1] + 1.0f) * 0.5f * float(kHeight)), 0, kHeight - 1);
            Vec point;
            const double rayStart = processMs();
            const uint32_t underPoint = w.embreeThroughPixel(px, py, point);
            embreeRayUs += (processMs() - rayStart) * 1e3;

            // Embree through every pixel of the pass's window, voted as the
            // pass votes; the position is measured at the winner's last pixel.
            const PixelWindow window = pointWindow(w.camera(), centre);
            std::map<uint32_t, Vote> votes;
            for (int y = window.y; y < window.y + window.height; ++y)
                for (int x = window.x; x < window.x + window.width; ++x) {
                    Vec at;
                    const uint32_t id = w.embreeThroughPixel(x, y, at);
                    Vote& vote = votes[id];
                    ++vote.pixels;
                    vote.lastPoint = at;
                }
            uint32_t voted = 0;
            for (const auto& [id, vote] : votes)
                if (id != 0 && (voted == 0 || vote.pixels > votes[voted].pixels ||
                                (vote.pixels == votes[voted].pixels && w.visibleRank(id) < w.visibleRank(voted))))
                    voted = id;

            agreeUnderPoint += ours == underPoint ? 1 : 0;
            if (ours != underPoint && votes.size() > 1)
                ++silhouettes;
            if (ours == voted) {
                ++agree;
                if (ours != 0)
                    maxGap =
                        std::max(maxGap, double((answer.results.front().position - votes[voted].lastPoint).Length()));
            } else {
                std::cerr << "pick at pixel (" << px << ", " << py << "): ours " << ours << ", Embree's vote " << voted
                          << " over the window (" << window.x << ", " << window.y << ", " << window.width << " x "
                          << window.height << "), under the point " << underPoint << std::endl;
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
    state.counters["agree_under_point"] = agreeUnderPoint;
    state.counters["silhouettes"] = silhouettes;
    state.counters["max_gap"] = maxGap;
    state.counters["pixel"] = 2.0 * PickWorld::kViewDistance * std::tan(M_PI / 6.0) / double(kHeight);
}

} // namespace

BENCHMARK(BM_PointPickVsEmbree)
    ->Name("KernelPointPick/10k geometries, 1M triangles, 1280x720/vs Embree")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
