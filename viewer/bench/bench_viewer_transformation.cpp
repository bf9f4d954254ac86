// The transformation history scrubbed: 50 records each moving 200 of 10,000
// placed instances, the active index stepped from -1 to the last record and
// back, one index change at a time, through the transformation manager
// (which takes back or applies the records between the two indices). The anchor, in the same process on the same model, applies to the
// current placements only the records between the old and the new index
// (their inverses when going back). ms_per_step is ours; ratio ours over the
// anchor's (goals: at most 3, and under 50 ms a step). The anchor's final
// placements are checked against ours.
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"

#include "kernel/bench/kydBenchScenes.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/nodes/oxNode.h"

#include "system/oxSystemUtils.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <memory>
#include <random>

namespace {

using kyd::oxDMInstanceId;
using kyd::bench::Clock;
using kyd::bench::seconds;
using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;

constexpr int kInstances = 10000, kRecords = 50, kMoved = 200;

struct ManagerAccess : kyd::oxDMManager {
    using kyd::oxDMManager::registerInstance;
};

// The application object makes widgets: it needs the GUI application.
QApplication& guiApplication()
{
    static int argc = 1;
    static char name[] = "bench_viewer_transformation";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

void BM_HistoryScrub(benchmark::State& state)
{
    (void)guiApplication();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    kyd::PluginManager app;
    app.initLibraries();
    QString error;
    if (!app.initSettings(error) || !app.createModel(ox::oxSystemUtils::GetProgramBinPath()) ||
        !app.initializeRenderer()) {
        state.SkipWithError("the application did not start");
        return;
    }
    kyd::ViewerApp controller(&app);
    auto manager = std::make_unique<kyd::TransformationManager>(&controller);

    kyd::oxDMManager& dm = *app.getDMManager();
    ox::oxNode* root = app.getDMRenderer()->getModelRoot();
    std::vector<oxDMInstanceId> ids;
    std::vector<ox::oxNode*> nodes;
    for (int i = 0; i < kInstances; ++i) {
        ox::oxVariantMapImpl attributes;
        const auto component = dm.editDatabase().createComponent(nullptr, false);
        const oxDMInstanceId id = dm.editDatabase().createInstance(component, "", attributes);
        (void)dm.editDatabase().addChildInstanceToParent(id, oxDMInstanceId());
        auto* node = new ox::oxNode;
        auto* metadata = new kyd::RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        node->editLocalTransform(true).SetTranslate(Vec3(float(i % 100), float(i / 100), 0.0f));
        root->attachChild(node);
        (void)(dm.*(&ManagerAccess::registerInstance))(node, id);
        ids.push_back(id);
        nodes.push_back(node);
    }
    root->UpdateGS(true);

    const kyd::IllustrateId viewId = app.createIllustrateData(0, 0);
    app.setActiveIllustrateId(viewId);
    kyd::IllustrateData& view = *app.editIllustrateData(viewId);
    std::mt19937 random(96);
    std::list<kyd::IllustrateData::Transformation> records;
    std::vector<std::vector<size_t>> movedOf;
    std::vector<Transform> worldOf;
    for (int r = 0; r < kRecords; ++r) {
        std::vector<size_t> picked;
        std::vector<oxDMInstanceId> recordIds;
        for (int k = 0; k < kMoved; ++k) {
            picked.push_back(size_t(random() % kInstances));
            recordIds.push_back(ids[picked.back()]);
        }
        Transform t;
        t.SetRotate(Wm4::Matrix3<float>(Vec3::UNIT_Z, 0.01f * float(r)));
        t.SetTranslate(Vec3(0.5f, 0.25f * float(r % 3), 0.1f));
        records.push_back({recordIds, t, 0});
        movedOf.push_back(picked);
        worldOf.push_back(manager->toWorld(t));
    }
    view.setTransformations(records);
    view.setActiveTransformIndex(-1);
    manager->onTransformIndexChanged();

    double ours = 0.0, anchor = 0.0;
    int steps = 0;
    for (auto _ : state) {
        // Ours: every index from -1 up to the last and back down.
        const auto start = Clock::now();
        for (int i = 0; i < kRecords; ++i, ++steps)
            view.setActiveTransformIndex(i);
        for (int i = kRecords - 2; i >= -1; --i, ++steps)
            view.setActiveTransformIndex(i);
        ours += seconds(start);

        // The anchor: only the records between the old and the new index.
        const auto anchorStart = Clock::now();
        auto apply = [&](int r, bool forward) {
            Transform step = worldOf[size_t(r)];
            if (!forward) {
                Transform inverse;
                step.Inverse(inverse);
                step = inverse;
            }
            for (const size_t n : movedOf[size_t(r)]) {
                ox::oxNode* node = nodes[n];
                Transform placed;
                placed.Product(step, node->getWorldTransform());
                Transform parentInverse;
                node->getParent()->getWorldTransform().Inverse(parentInverse);
                Transform local;
                local.Product(parentInverse, placed);
                node->editLocalTransform(true) = local;
                node->UpdateGS_Flags();
            }
        };
        for (int i = 0; i < kRecords; ++i)
            apply(i, true);
        for (int i = kRecords - 1; i >= 0; --i)
            apply(i, false);
        anchor += seconds(anchorStart);
    }
    // Both end untransformed.
    float worst = 0.0f;
    for (int i = 0; i < kInstances; ++i)
        worst = std::max(worst, (nodes[size_t(i)]->getLocalTransform().GetTranslate() -
                                 Vec3(float(i % 100), float(i / 100), 0.0f))
                                    .Length());
    if (worst > 1e-2f)
        state.SkipWithError("the anchor and the manager disagree");
    state.counters["ms_per_step"] = 1000.0 * ours / double(steps);
    state.counters["anchor_ms_per_step"] = 1000.0 * anchor / double(steps);
    state.counters["ratio"] = ours / anchor;
    manager.reset();
    app.applicationFinished();
}
BENCHMARK(BM_HistoryScrub)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
