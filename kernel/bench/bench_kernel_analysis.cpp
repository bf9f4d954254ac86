// The scene-graph analyser on a three-level assembly of 10^6 leaf instances
// (100 x 100 x 100; 1000 box components of 12 triangles) along a camera
// orbit, with 1, 4 and 8 pool threads, against OpenSceneGraph's cull
// traversal (osgUtil::SceneView::cull, no GL context) over the same boxes as
// a transform and geode tree. Each iteration is one frame at the next orbit
// position; the iteration's time is ours, osg_ms OpenSceneGraph's
// single-threaded cull of the same frame and ratio ours over it (goals: under
// 16 ms and a ratio of at most 1 with 4 threads, at most 1.5 with 1). Both
// trees are counted before anything is timed: 10^6 leaves each. On a shared
// machine the pool threads wait for cores, so the processor time of every
// thread of the process during our frames is recorded too (ours_cpu_ms, and
// osg_cpu_ms for the anchor's one thread): divided by the threads, it is the
// frame time the walk would reach with the cores to itself. The analyser
// keeps a copy of a tree that stands still: before the orbit, a change
// that leaves the tree as it was is made, and the frame that walks after it
// (walk_ms) and the next one, which copies the tree again (recopy_ms, and
// first_copy_ms for a copy that still has to get its memory), are timed on
// their own.
#include "../tests/application/kydTestApplication.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/kydKernel.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/ConcurrentPool.h"

#include <benchmark/benchmark.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osgUtil/SceneView>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFanOut = 100;
constexpr int kComponents = 1000;
constexpr int kOrbitSteps = 36;
constexpr int kWidth = 1920, kHeight = 1080;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Placement of leaf (a, b, c): top assemblies 100 apart, sub-assemblies 10
// apart, leaves 1 apart, all in the z = 0 plane.
Wm4::Vector3<float> topOffset(int a) { return {100.0f * float(a % 10), 100.0f * float(a / 10), 0.0f}; }
Wm4::Vector3<float> subOffset(int b) { return {10.0f * float(b % 10), 10.0f * float(b / 10), 0.0f}; }
Wm4::Vector3<float> leafOffset(int c) { return {float(c % 10), float(c / 10), 0.0f}; }
float halfExtent(int component) { return 0.1f + 0.3f * float(component) / float(kComponents); }

Wm4::Vector3<float> orbitEye(int step)
{
    const float angle = 2.0f * float(M_PI) * float(step) / float(kOrbitSteps);
    return {500.0f + 900.0f * std::cos(angle), 500.0f + 900.0f * std::sin(angle), 400.0f};
}
const Wm4::Vector3<float> kCentre(500.0f, 500.0f, 0.0f);

class BenchManager : public kyd::oxDMManager {
public:
    BenchManager() : oxDMManager(0, false) {}
    using oxDMManager::registerInstance;
};

// The kernel's side: database, scene with level-of-detail leaves, engine.
struct KernelModel {
    std::unique_ptr<kyd::test::TestApplication> application;
    ox::test::oxTestEngine engine;
    ox::oxPointer<ox::oxCamera> camera;
    ox::oxPointer<ox::oxCameraNode> cameraNode;

    KernelModel()
    {
        kyd::kydInitializeKernelLibrary();
        application = std::make_unique<kyd::test::TestApplication>();
        application->setManager(std::make_unique<BenchManager>());
        auto& manager = static_cast<BenchManager&>(application->manager());
        kyd::oxDMDatabase& database = manager.editDatabase();
        kyd::oxDMRenderer& renderer = application->renderer();

        std::vector<ox::oxPointer<ox::oxGeometry>> boxes;
        std::vector<kyd::oxDMComponentId> leafComponents;
        for (int k = 0; k < kComponents; ++k) {
            const float h = halfExtent(k);
            boxes.push_back(ox::test::makeBoxGeometry({h, h, h}));
            leafComponents.push_back(database.createComponent(nullptr, false));
        }
        const kyd::oxDMComponentId topComponent = database.createComponent(nullptr, false);
        const kyd::oxDMComponentId subComponent = database.createComponent(nullptr, false);

        auto place = [&](ox::oxSpatial* node, kyd::oxDMComponentId component, kyd::oxDMInstanceId parent,
                         ox::oxNode* parentNode, const Wm4::Vector3<float>& offset) {
            ox::oxVariantMapImpl metadata;
            const kyd::oxDMInstanceId id = database.createInstance(component, "", metadata);
            database.addChildInstanceToParent(id, parent);
            node->SetName("#kyd::i#" + std::to_string(id.id));
            node->editLocalTransform(false).SetTranslate(offset);
            auto* renderer = new kyd::RendererMetaData;
            renderer->setInstanceId(id);
            node->setMetadata(renderer);
            parentNode->attachChild(node);
            manager.registerInstance(node, id);
            return id;
        };
        for (int a = 0; a < kFanOut; ++a) {
            auto* top = new ox::oxNode;
            const kyd::oxDMInstanceId topId = place(top, topComponent, {}, renderer.getModelRoot(), topOffset(a));
            for (int b = 0; b < kFanOut; ++b) {
                auto* sub = new ox::oxNode;
                const kyd::oxDMInstanceId subId = place(sub, subComponent, topId, top, subOffset(b));
                for (int c = 0; c < kFanOut; ++c) {
                    const int component = (a * 7 + b * 13 + c) % kComponents;
                    ox::oxRttiInterface* clone = nullptr;
                    boxes[size_t(component)]->Clone(clone);
                    auto* full = static_cast<ox::oxGeometry*>(clone);
                    auto* lod = new ox::oxLODNode;
                    lod->attachLODChild(0, full);
                    place(lod, leafComponents[size_t(component)], subId, sub, leafOffset(c));
                    full->setMetadata(lod->findMetadata(kyd::RendererMetaData::MetadataTypeId));
                }
            }
        }
        renderer.getScene()->UpdateGS(true);

        camera = new ox::oxCamera;
        cameraNode = new ox::oxCameraNode(camera.get());
        engine.setCameraNode(cameraNode.get());
        engine.setScene(renderer.getScene());
        engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        renderer.setEngine(&engine, kyd::oxDMRenderer::DeferredEngine);
    }
    ~KernelModel() { application->renderer().setEngine(nullptr, kyd::oxDMRenderer::NoEngine); }

    void frame(int step)
    {
        const Wm4::Vector3<float> eye = orbitEye(step);
        Wm4::Vector3<float> direction = kCentre - eye;
        direction.Normalize();
        Wm4::Vector3<float> right = direction.Cross(Wm4::Vector3<float>::UNIT_Z);
        right.Normalize();
        const Wm4::Vector3<float> up = right.Cross(direction);
        camera->SetFrame(eye, direction, up, right);
        camera->setPerspective(true);
        camera->SetFrustum(45.0f, float(kWidth) / float(kHeight), 1.0f, 5000.0f);
        application->renderer().getScene()->setDirty(0x10, false, false);
        application->renderer().getSceneGraphAnalyzer().updateController(nullptr);
    }
};

// The anchor's side: the same boxes under three levels of transforms; the
// leaves of one component share one geode.
struct OsgModel {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osgUtil::SceneView> view = new osgUtil::SceneView;

    OsgModel()
    {
        std::vector<osg::ref_ptr<osg::Geode>> geodes;
        for (int k = 0; k < kComponents; ++k) {
            const float h = halfExtent(k);
            osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
            for (int i = 0; i < 8; ++i)
                corners->push_back(osg::Vec3((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h));
            const GLuint faces[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
            osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
            geometry->setVertexArray(corners.get());
            geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 36, faces));
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            geode->addDrawable(geometry.get());
            geodes.push_back(geode);
        }
        auto translated = [](const Wm4::Vector3<float>& offset) {
            osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform;
            node->setMatrix(osg::Matrix::translate(offset.X(), offset.Y(), offset.Z()));
            return node;
        };
        for (int a = 0; a < kFanOut; ++a) {
            osg::ref_ptr<osg::MatrixTransform> top = translated(topOffset(a));
            root->addChild(top.get());
            for (int b = 0; b < kFanOut; ++b) {
                osg::ref_ptr<osg::MatrixTransform> sub = translated(subOffset(b));
                top->addChild(sub.get());
                for (int c = 0; c < kFanOut; ++c) {
                    osg::ref_ptr<osg::MatrixTransform> leaf = translated(leafOffset(c));
                    leaf->addChild(geodes[size_t((a * 7 + b * 13 + c) % kComponents)].get());
                    sub->addChild(leaf.get());
                }
            }
        }
        view->setDefaults();
        view->setSceneData(root.get());
        view->setViewport(0, 0, kWidth, kHeight);
        view->setProjectionMatrixAsPerspective(45.0, double(kWidth) / double(kHeight), 1.0, 5000.0);
    }

    void frame(int step)
    {
        const Wm4::Vector3<float> eye = orbitEye(step);
        view->setViewMatrixAsLookAt(osg::Vec3(eye.X(), eye.Y(), eye.Z()),
                                    osg::Vec3(kCentre.X(), kCentre.Y(), kCentre.Z()), osg::Vec3(0, 0, 1));
        view->cull();
    }

    // Leaves as the anchor reads its own tree: transforms that hold a geode.
    uint64_t countLeaves()
    {
        uint64_t leaves = 0;
        for (unsigned a = 0; a < root->getNumChildren(); ++a) {
            auto* top = root->getChild(a)->asGroup();
            for (unsigned b = 0; b < top->getNumChildren(); ++b) {
                auto* sub = top->getChild(b)->asGroup();
                for (unsigned c = 0; c < sub->getNumChildren(); ++c)
                    leaves += sub->getChild(c)->asGroup()->getChild(0)->asGeode() ? 1 : 0;
            }
        }
        return leaves;
    }
};

KernelModel& kernelModel()
{
    static KernelModel model;
    return model;
}

OsgModel& osgModel()
{
    static OsgModel model;
    return model;
}

void BM_SceneAnalysisOrbit(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    ox::concurrent::DestroyConcurrentPool();
    ox::concurrent::CreateConcurrentPool(threads);
    KernelModel& ours = kernelModel();
    OsgModel& anchor = osgModel();
    ours.frame(0);
    const auto& statistics = ours.application->renderer().getSceneGraphAnalyzer().getStatistics();
    if (statistics.leafInstanceCount != 1000000 || anchor.countLeaves() != 1000000) {
        state.SkipWithError("the two trees do not hold 10^6 leaves each");
        return;
    }
    // Setting a node's culling mode counts as a change even to the same mode.
    // The first copy in the process also pays for its memory: the second is
    // what a change costs from then on.
    ox::oxNode* root = ours.application->renderer().getModelRoot();
    for (const char* copied : {"first_copy_ms", "recopy_ms"}) {
        root->setCullingMode(root->getCullingMode());
        auto changeStart = Clock::now();
        ours.frame(0);
        state.counters["walk_ms"] = msSince(changeStart);
        changeStart = Clock::now();
        ours.frame(0);
        state.counters[copied] = msSince(changeStart);
    }
    if (!ours.application->renderer().getSceneGraphAnalyzer().analysedCopyLastFrame()) {
        state.SkipWithError("the analyser does not keep a copy of the unchanged tree");
        return;
    }

    double oursMs = 0.0, anchorMs = 0.0, oursCpuMs = 0.0, anchorCpuMs = 0.0;
    uint64_t oursVisible = 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        auto start = Clock::now();
        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        ours.frame(step % kOrbitSteps);
        oursMs += msSince(start);
        oursCpuMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        oursVisible += ours.application->renderer().getSceneGraphAnalyzer().getVisibleSet().size();
        state.PauseTiming();
        start = Clock::now();
        const double anchorCpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        anchor.frame(step % kOrbitSteps);
        anchorMs += msSince(start);
        anchorCpuMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - anchorCpuStart;
        state.ResumeTiming();
    }
    const double frames = double(state.iterations());
    state.counters["ours_ms"] = oursMs / frames;
    state.counters["osg_ms"] = anchorMs / frames;
    state.counters["ratio"] = oursMs / anchorMs;
    state.counters["ours_cpu_ms"] = oursCpuMs / frames;
    state.counters["osg_cpu_ms"] = anchorCpuMs / frames;
    state.counters["visible"] = double(oursVisible) / frames;
}
BENCHMARK(BM_SceneAnalysisOrbit)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(kOrbitSteps);

} // namespace
