// The software engine's scene updates over 1000 generated source models of
// 512 triangles, each placed 10 times (10^4 instances, about 5.1 million
// triangles): the first update (every model hierarchy, packing and the
// top-level hierarchies), an update of a dirty frame in which nothing
// changed, and an update after 1 % of the instances moved. The anchor is
// Embree 3 on one thread over the same triangles: low-quality builds of the
// 1000 models plus the commit of an instance scene over them (embree_ms,
// against the first update), and the commit of the instance scene after the
// same 1 % of instance transforms were set (embree_ms, against the moved
// frame). Goals: the first update within 2 x Embree's builds, the unchanged
// frame under 1 ms, the moved frame within 2 x Embree's top-level commit.
// Both scenes are counted before anything is timed.
#include "../tests/application/kydTestApplication.h"

#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/SoftwareHierarchyUpdater.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "softrenderer/engine/srSceneHierarchy.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using V3 = Wm4::Vector3<float>;
// With 10 placements and 512 triangles per model, the scene holds 10000 instances and 1000 x 10 x
// 512 = 5120000 triangles.
constexpr int kModels = 1000;
constexpr int kPlacements = 10;
constexpr int kGrid = 16; // 16 x 16 quads: 512 triangles
// This gives 100 instances. move and moveAndCommit pick them with a literal stride of 100, so the
// indices run from 0 to 9900 and stay below 10000. The count, the stride and the model numbers
// have to change together.
constexpr int kMoved = kModels * kPlacements / 100;

// The steady clock does not jump when the system time is adjusted, and the double period keeps
// fractions of a millisecond.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A wavy grid per model, each model bent differently.
ox::oxGeometry* makeModel(int model)
{
    // The caller takes ownership of the returned geometry, as World does with an oxPointer.
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    // 16 quads need 17 vertices along a side, so a model has 17 x 17 = 289 vertices and 16 x 16 x
    // 6 = 1536 indices.
    const int side = kGrid + 1;
    auto* vertices = new ox::oxVertexBuffer(layout, side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The model number shifts the phase of the wave, so the models differ in shape while
            // their vertex and index counts stay equal. The height stays within 0.2 of zero.
            const float h = 0.2f * std::sin(0.7f * float(x) + 0.013f * float(model)) * std::cos(0.5f * float(y));
            vertices->Position3(y * side + x) = V3(float(x) / kGrid, float(y) / kGrid, h);
            vertices->Normal3(y * side + x) = V3(0, 0, 1);
        }
    auto* indices = new ox::oxIndexBuffer(kGrid * kGrid * 6, ox::oxIndexBuffer::IBT_32);
    int* data = indices->getData();
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const int a = y * side + x;
            // Both triangles share the diagonal from a + 1 to a + side and wind the same way. For
            // x = 2, y = 1, a is 19 and the quad gives 19, 20, 36 and 20, 37, 36.
            const int quad[6] = {a, a + 1, a + side, a + 1, a + side + 1, a + side};
            for (int k = 0; k < 6; ++k)
                *data++ = quad[k];
        }
    return new ox::oxGeometry(vertices, indices, false, 0);
}

// Models lie on a plane 40 to a row and copies are stacked along z. Model 85, copy 3 lands at (10,
// 4, 4.5), or at z = 5 when moved. A model is 1 wide and at most 0.2 high or deep, so neither the
// spacing nor the move makes instances overlap.
V3 placementOf(int model, int copy, bool moved)
{
    return V3(float(model % 40) * 2.0f, float(model / 40) * 2.0f, float(copy) * 1.5f + (moved ? 0.5f : 0.0f));
}

// The scene that our updates and the Embree anchor both read. Instance order is the contract
// between them: model m, copy c sits at index m * kPlacements + c in geometries and in
// EmbreeScenes::instances.
struct World {
    World()
    {
        ox::initializeOxSceneGraph();
        (void)application.renderer();
        root = new ox::oxNode;
        for (int m = 0; m < kModels; ++m) {
            ox::oxPointer<ox::oxGeometry> source = makeModel(m);
            for (int c = 0; c < kPlacements; ++c) {
                // The copies are built on the source's own buffers, so the ten geometries of a
                // model differ only in transform and metadata.
                auto* geometry = new ox::oxGeometry(source->getVertexBuffer(), source->getIndexBuffer(), false, 0);
                auto* md = new kyd::RendererMetaData;
                // Ids are the instance index plus one: model 3, copy 4 has index 34 and id 35.
                md->setInstanceId(kyd::oxDMInstanceId(uint32_t(m * kPlacements + c + 1)));
                geometry->setMetadata(md);
                geometry->editLocalTransform(true).SetTranslate(placementOf(m, c, false));
                root->attachChild(geometry);
                geometries.push_back(geometry);
            }
        }
        // One update from the root, after every child is attached and placed, brings the world
        // transforms up to date for the whole tree.
        root->UpdateGS(true);
        // No frame is drawn to collect visible geometries, so the set is filled by hand with every
        // instance. The first-update benchmark checks that they all reach the hierarchy.
        application.renderer().getSceneGraphAnalyzer().editVisibleSet().assign(geometries.begin(), geometries.end());
        for (ox::oxGeometry* g : geometries)
            triangles += uint64_t(g->getIndexBuffer()->GetIndexQuantity() / 3);
    }

    // Every hundredth instance moves there or back.
    void move(bool there)
    {
        // Each index is a multiple of 100, so it is copy 0 of models 0, 10, 20 up to 990, whose z
        // changes between 0 and 0.5. The positions are absolute, so repeating a call with the same
        // argument changes nothing.
        for (int k = 0; k < kMoved; ++k) {
            ox::oxGeometry* g = geometries[std::size_t(k) * 100];
            const int index = k * 100;
            g->editLocalTransform(true).SetTranslate(placementOf(index / kPlacements, index % kPlacements, there));
            g->UpdateGS(true);
        }
    }

    // Members are destroyed in reverse order, so the root is released while the application still
    // exists.
    kyd::test::TestApplication application;
    ox::oxPointer<ox::oxNode> root;
    std::vector<ox::oxGeometry*> geometries;
    uint64_t triangles = 0;
};

// Built on the first call and shared by the three benchmarks, which call it before their loops so
// that generation is not timed. A benchmark that moves instances must put them back, since
// EmbreeScenes starts from the unmoved placements.
World& world()
{
    static World instance;
    return instance;
}

// Embree over the same triangles: one low-quality scene per model and an
// instance scene over them.
struct EmbreeScenes {
    // Creates and fills the scenes but commits none of them, which leaves the hierarchy builds to
    // buildAll, where they are timed.
    explicit EmbreeScenes(const World& w)
    {
        device = rtcNewDevice("threads=1");
        top = rtcNewScene(device);
        rtcSetSceneBuildQuality(top, RTC_BUILD_QUALITY_LOW);
        for (int m = 0; m < kModels; ++m) {
            // The first copy stands for the model, as all its copies share the same buffers.
            const ox::oxGeometry* source = w.geometries[std::size_t(m) * kPlacements];
            RTCScene model = rtcNewScene(device);
            rtcSetSceneBuildQuality(model, RTC_BUILD_QUALITY_LOW);
            RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            rtcSetGeometryBuildQuality(mesh, RTC_BUILD_QUALITY_LOW);
            const ox::oxVertexBuffer* vb = source->getVertexBuffer();
            const ox::oxIndexBuffer* ib = source->getIndexBuffer();
            // Embree allocates and owns this buffer. It must be filled before rtcCommitGeometry.
            auto* v =
                static_cast<float*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), std::size_t(vb->GetVertexQuantity())));
            for (int i = 0; i < vb->GetVertexQuantity(); ++i)
                for (int c = 0; c < 3; ++c)
                    v[3 * i + c] = vb->Position3(i)[c];
            auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                     3 * sizeof(unsigned),
                                                                     std::size_t(ib->GetIndexQuantity() / 3)));
            for (int i = 0; i < ib->GetIndexQuantity(); ++i)
                t[i] = unsigned(ib->getData()[i]);
            // Each model is stored once but counted ten times, which makes the sum comparable with
            // World::triangles.
            triangles += uint64_t(ib->GetIndexQuantity() / 3) * kPlacements;
            rtcCommitGeometry(mesh);
            rtcAttachGeometry(model, mesh);
            // The scene holds its own reference after the attach, so the mesh lives on. Instance
            // handles are kept instead, because later moves need them, and the destructor releases
            // them.
            rtcReleaseGeometry(mesh);
            models.push_back(model);
        }
        for (int m = 0; m < kModels; ++m)
            for (int c = 0; c < kPlacements; ++c) {
                RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
                rtcSetGeometryInstancedScene(instance, models[std::size_t(m)]);
                setPlacement(instance, placementOf(m, c, false));
                rtcAttachGeometry(top, instance);
                instances.push_back(instance);
            }
    }
    ~EmbreeScenes()
    {
        for (RTCGeometry g : instances)
            rtcReleaseGeometry(g);
        rtcReleaseScene(top);
        for (RTCScene s : models)
            rtcReleaseScene(s);
        rtcReleaseDevice(device);
    }
    static void setPlacement(RTCGeometry instance, const V3& at)
    {
        // Column-major order: three columns for the identity rotation, then the translation as the
        // fourth.
        const float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, at[0], at[1], at[2]};
        rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, transform);
        // A new transform takes effect only once the instance is committed, and the scene over it
        // must be committed after that.
        rtcCommitGeometry(instance);
    }
    double buildAll()
    {
        const auto start = Clock::now();
        // The models come first because the top scene's build needs the bounds of the scenes it
        // instances.
        for (RTCScene s : models)
            rtcCommitScene(s);
        rtcCommitScene(top);
        return msSince(start);
    }
    double moveAndCommit(bool there)
    {
        // The time covers setting and committing the 100 instances as well as the top-level
        // commit. The model scenes are untouched and need no new build.
        const auto start = Clock::now();
        for (int k = 0; k < kMoved; ++k) {
            const int index = k * 100;
            setPlacement(instances[std::size_t(index)], placementOf(index / kPlacements, index % kPlacements, there));
        }
        rtcCommitScene(top);
        return msSince(start);
    }
    RTCDevice device = nullptr;
    // Handed to Embree, counting every placement.
    uint64_t triangles = 0;
    RTCScene top = nullptr;
    std::vector<RTCScene> models;
    std::vector<RTCGeometry> instances;
};

void BM_SoftwareSceneFirstUpdate(benchmark::State& state)
{
    World& w = world();
    double ours = 0.0;
    double anchor = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new updater and empty hierarchies in each iteration make every update a first one,
        // with nothing kept from the iteration before.
        auto updater = std::make_unique<kyd::SoftwareHierarchyUpdater>();
        updater->setApplication(&w.application);
        sr::srSceneHierarchy main, ghost;
        EmbreeScenes embree(w);
        state.ResumeTiming();
        const auto start = Clock::now();
        (void)updater->updateSceneHierarchy(main, &ghost, nullptr);
        ours += msSince(start);
        state.PauseTiming();
        if (main.getNoInstances() != unsigned(kModels * kPlacements))
            state.SkipWithError("not every instance entered");
        // The anchor runs while the benchmark's timer is paused and is timed by its own clock, so
        // it enters only the counters.
        anchor += embree.buildAll();
        if (embree.triangles != w.triangles)
            state.SkipWithError("the anchor holds other triangles");
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["triangles"] = double(w.triangles);
    state.counters["ours_ms"] = ours / n;
    state.counters["embree_ms"] = anchor / n;
    // Both sums cover the same iterations, so their quotient equals that of the means.
    state.counters["ratio"] = ours / anchor;
}

void BM_SoftwareSceneUnchangedFrame(benchmark::State& state)
{
    World& w = world();
    kyd::SoftwareHierarchyUpdater updater;
    updater.setApplication(&w.application);
    sr::srSceneHierarchy main, ghost;
    (void)updater.updateSceneHierarchy(main, &ghost, nullptr);
    // Read after the first update has done the initial build, so a higher count after the loop
    // means an unchanged frame rebuilt a top-level hierarchy.
    const uint64_t builds = updater.getNoTopLevelBuilds();
    for (auto _ : state)
        (void)updater.updateSceneHierarchy(main, &ghost, nullptr);
    if (updater.getNoTopLevelBuilds() != builds)
        state.SkipWithError("an unchanged frame rebuilt");
}

void BM_SoftwareSceneOnePercentMoved(benchmark::State& state)
{
    World& w = world();
    kyd::SoftwareHierarchyUpdater updater;
    updater.setApplication(&w.application);
    sr::srSceneHierarchy main, ghost;
    (void)updater.updateSceneHierarchy(main, &ghost, nullptr);
    EmbreeScenes embree(w);
    (void)embree.buildAll();
    double ours = 0.0;
    double anchor = 0.0;
    bool there = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Flipping the direction gives each iteration a real change, out on odd ones and back on
        // even ones. Moving the scene nodes is outside our timed span.
        there = !there;
        w.move(there);
        state.ResumeTiming();
        const auto start = Clock::now();
        (void)updater.updateSceneHierarchy(main, &ghost, nullptr);
        ours += msSince(start);
        state.PauseTiming();
        anchor += embree.moveAndCommit(there);
        state.ResumeTiming();
    }
    // After an odd number of iterations the instances are still displaced, so the shared world is
    // restored here. With the registered 20 they are already back.
    if (there)
        w.move(false);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["embree_ms"] = anchor / n;
    state.counters["ratio"] = ours / anchor;
}

} // namespace

// The count is fixed because each iteration also sets up a full set of Embree scenes untimed. The
// unchanged frame is short, so the library chooses its count.
BENCHMARK(BM_SoftwareSceneFirstUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SoftwareSceneUnchangedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareSceneOnePercentMoved)->Unit(benchmark::kMillisecond)->Iterations(20);
