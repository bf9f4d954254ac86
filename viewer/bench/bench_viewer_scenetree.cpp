// The scene tree panel against a QTreeView over a QStandardItemModel holding
// the same rows (names and state icons, uniform row heights, the same size
// and font), on a generated tree of 100,000 instances (fan-out 4 to 20,
// depth 6), both 389 x 876 under the test's X server; every figure runs to
// the next finished paint. expand_all: every group opened; expand_root: one
// root of 20,000 rows; scroll_step: one page step; hide_1k and hide_50k: a
// hidden list of that many leaves with its roll-up (the anchor writes the
// states into its items with signals blocked, then repaints); bytes_per_row
// from the resident memory each side adds for its rows, once a throwaway
// panel and tree view have paid what a process loads for its first widgets. The ratios are ours
// over the anchor's (goals: expand and hide at most 1, a scroll step at most
// 5 and under 16 ms, memory at most 0.25). The 10^6 case runs ours alone.
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/bench/kydBenchScenes.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/testsupport/kydTestApplication.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using kyd::oxDMInstanceId;
using kyd::bench::Clock;
using kyd::bench::seconds;

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void paint(QWidget& widget)
{
    widget.repaint();
    QCoreApplication::processEvents();
}

// Lets the window system's first exposures, layouts and polishing pass, so
// that the first timed step does not pay for them.
void settle(QWidget& widget)
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        widget.repaint();
    }
}

// The first widgets of a process load the style, the fonts, the icons and
// the window system's buffers once for every later widget. A panel without a
// view and a tree view of one row pay for that here, so that the memory per
// row of either side counts what it keeps for its rows, not what the other
// side has already loaded.
void warmUp(kyd::test::TestApplication& application)
{
    {
        kyd::SceneGraphTreeWidget tree(static_cast<kyd::oxDMIApplication*>(&application));
        tree.resize(389, 876);
        tree.show();
        settle(tree);
    }
    // The rows' names, drawn once here: the glyphs of the font are
    // rasterised and cached for the whole process by whichever side draws
    // them first, which was ours, and the anchor measured after it found them
    // ready.
    QStandardItemModel items;
    items.appendRow(new QStandardItem(QIcon(QStringLiteral(":/icons/icons/visibility_show.png")),
                                      QStringLiteral("part_0123456789")));
    QTreeView view;
    view.setModel(&items);
    view.resize(389, 876);
    view.show();
    settle(view);
}

struct Model {
    std::vector<oxDMInstanceId> groups;
    std::vector<oxDMInstanceId> leaves;
    std::vector<std::pair<oxDMInstanceId, oxDMInstanceId>> links; // child, parent in creation order
    oxDMInstanceId bigRoot;
};

// Fan-out 4 to 20 to depth 6 until the count is reached, then one root of
// 20,000 leaves.
Model generate(kyd::test::TestApplication& application, uint32_t count)
{
    kyd::oxDMDatabase& database = application.manager().editDatabase();
    const kyd::oxDMComponentId component = database.createComponent(nullptr, false);
    std::mt19937 random(87);
    Model model;
    uint32_t made = 0;
    auto add = [&](oxDMInstanceId parent) {
        ox::oxVariantMapImpl attributes;
        const oxDMInstanceId id = database.createInstance(component, "part_" + std::to_string(made++), attributes);
        (void)database.addChildInstanceToParent(id, parent);
        model.links.emplace_back(id, parent);
        return id;
    };
    const uint32_t body = count - 20001;
    while (made < body) {
        std::vector<std::pair<oxDMInstanceId, int>> stack{{add(oxDMInstanceId()), 0}};
        while (!stack.empty() && made < body) {
            const auto [parent, depth] = stack.back();
            stack.pop_back();
            if (depth == 5) {
                model.leaves.push_back(parent);
                continue;
            }
            model.groups.push_back(parent);
            const int fanOut = std::uniform_int_distribution<int>(4, 20)(random);
            for (int i = 0; i < fanOut && made < body; ++i)
                stack.emplace_back(add(parent), depth + 1);
        }
        for (const auto& entry : stack)
            model.leaves.push_back(entry.first);
    }
    model.bigRoot = add(oxDMInstanceId());
    model.groups.push_back(model.bigRoot);
    for (int i = 0; i < 20000; ++i)
        model.leaves.push_back(add(model.bigRoot));
    application.editInstanceState().resize(made / 16 + 1, 0);
    return model;
}

void BM_SceneTree(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const bool anchor = state.range(1) != 0;
    kyd::test::TestApplication application;
    kyd::IllustrateData& view = application.addActiveView(kyd::IllustrateId(1));
    const double start = residentBytes();
    Model model = generate(application, count);
    const double modelBytes = residentBytes() - start;
    std::map<std::string, double> figures;
    warmUp(application);
    for (auto _ : state) {
        // Ours.
        const double before = residentBytes();
        kyd::SceneGraphTreeWidget tree(static_cast<kyd::oxDMIApplication*>(&application));
        tree.resize(389, 876);
        tree.show();
        QCoreApplication::processEvents();
        emit application.activeIllustrateChanged(kyd::IllustrateId(1), kyd::IllustrateId(0));
        settle(tree);
        figures["bytes_per_row"] = (residentBytes() - before) / count;

        auto time = [&](const char* name, auto&& work, QWidget& widget) {
            const auto at = Clock::now();
            work();
            paint(widget);
            figures[name] = 1e3 * seconds(at);
        };
        time(
            "expand_root_ms", [&] { tree.setItemExpanded(kyd::InstanceNodeItem, int(model.bigRoot.id), true, true); },
            tree);
        tree.setItemExpanded(kyd::InstanceNodeItem, int(model.bigRoot.id), false, true);
        time(
            "expand_all_ms",
            [&] {
                for (const oxDMInstanceId group : model.groups)
                    (void)tree.setItemExpanded(kyd::InstanceNodeItem, int(group.id), true, false);
                tree.refreshRows();
            },
            tree);
        const int steps = 2000;
        const auto at = Clock::now();
        for (int i = 0; i < steps; ++i) {
            tree.getScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            paint(tree);
        }
        figures["scroll_step_ms"] = 1e3 * seconds(at) / steps;
        std::vector<oxDMInstanceId> hide1k(model.leaves.begin(), model.leaves.begin() + 1000);
        std::vector<oxDMInstanceId> hide50k(model.leaves.begin(), model.leaves.begin() + 50000);
        time(
            "hide_1k_ms", [&] { view.addInstancesToState(kyd::IllustrateData::Hidden, hide1k); }, tree);
        view.removeInstancesFromState(kyd::IllustrateData::Hidden, hide1k);
        time(
            "hide_50k_ms", [&] { view.addInstancesToState(kyd::IllustrateData::Hidden, hide50k); }, tree);
        view.removeInstancesFromState(kyd::IllustrateData::Hidden, hide50k);
        state.SetIterationTime(figures["expand_all_ms"] / 1e3);
        if (!anchor)
            continue;

        // The anchor over the same rows.
        const double anchorBefore = residentBytes();
        QStandardItemModel items;
        QIcon shown(QStringLiteral(":/icons/icons/visibility_show.png"));
        QIcon hidden(QStringLiteral(":/icons/icons/visibility_hide.png"));
        std::vector<QStandardItem*> byId(count + 1, nullptr);
        for (const auto& [id, parent] : model.links) {
            auto* item = new QStandardItem(shown, QStringLiteral("part_%1").arg(id.id - 1));
            byId[id.id] = item;
            (parent.id ? byId[parent.id] : items.invisibleRootItem())->appendRow(item);
        }
        QTreeView anchorView;
        anchorView.setUniformRowHeights(true);
        anchorView.setHeaderHidden(true);
        anchorView.setFont(tree.font());
        anchorView.setModel(&items);
        anchorView.resize(389, 876);
        anchorView.show();
        settle(anchorView);
        figures["anchor_bytes_per_row"] = (residentBytes() - anchorBefore) / count;
        const QModelIndex bigRoot = byId[model.bigRoot.id]->index();
        time(
            "anchor_expand_root_ms", [&] { anchorView.expand(bigRoot); }, anchorView);
        anchorView.collapse(bigRoot);
        time(
            "anchor_expand_all_ms", [&] { anchorView.expandAll(); }, anchorView);
        const auto anchorAt = Clock::now();
        for (int i = 0; i < steps; ++i) {
            anchorView.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            paint(anchorView);
        }
        figures["anchor_scroll_step_ms"] = 1e3 * seconds(anchorAt) / steps;
        auto hideInAnchor = [&](const std::vector<oxDMInstanceId>& ids) {
            // The anchor's roll-up: every ancestor of a hidden leaf is marked.
            const bool blocked = items.blockSignals(true);
            for (const oxDMInstanceId id : ids)
                for (QStandardItem* item = byId[id.id]; item; item = item->parent())
                    item->setIcon(hidden);
            items.blockSignals(blocked);
            anchorView.viewport()->update();
        };
        time(
            "anchor_hide_1k_ms", [&] { hideInAnchor(hide1k); }, anchorView);
        time(
            "anchor_hide_50k_ms", [&] { hideInAnchor(hide50k); }, anchorView);
    }
    for (const auto& [name, value] : figures)
        state.counters[name] = value;
    state.counters["instances"] = count;
    state.counters["model_mb"] = modelBytes / 1e6;
    if (anchor) {
        for (const char* name : {"expand_all", "expand_root", "scroll_step", "hide_1k", "hide_50k"})
            state.counters[std::string(name) + "_vs_anchor"] =
                figures[std::string(name) + "_ms"] / std::max(1e-6, figures[std::string("anchor_") + name + "_ms"]);
        state.counters["bytes_vs_anchor"] = figures["bytes_per_row"] / std::max(1.0, figures["anchor_bytes_per_row"]);
    }
}

BENCHMARK(BM_SceneTree)
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
