// The search over a generated scene of 1,000,000 instances (1,000 assemblies
// of 999 parts), each instance carrying the 20 attributes of its component
// (1,000 components: reals, integers, strings and booleans). Three requests
// match 0.1 % (a lone word), 10 % (":mass > 5") and 90 % (a pattern on a
// string attribute) of the instances. Each is run by the search workers on
// pools of 1, 2 and 8 threads, by the engine's findResult on the
// application's pool, and by the tests' sequential reference walk over the
// same scene (the anchor), whose listing every run must equal. Figures:
// milliseconds per run, speed_up_N = 1-thread time over N-thread time (goal:
// at least N / 2 where the machine has N free cores), vs_anchor_8 = anchor
// time over 8-thread time, and for the 90 % request its 8-thread time over
// the 0.1 % request's (goal: at most 2).
#include "kydSearchFixture.h"
#include "kydSearchReference.h"

#include "viewer/search/searchJobWorker.h"

#include "kernel/bench/kydBenchScenes.h"
#include "kernel/search/CQLParser.h"

#include "system/ConcurrentPool.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using kyd::bench::Clock;
using kyd::bench::seconds;
using kyd::test::SearchReference;
using kyd::test::SearchReferenceNode;
using ox::oxVariant;

constexpr int kAssemblies = 1000;
constexpr int kPartsPerAssembly = 999;
constexpr int kComponents = 1000;

// One instance in 1,000 uses component 0, the only one whose code is the
// rare word; one in ten has a mass above 5; nine in ten a matt finish.
ox::oxVariantMapImpl componentAttributes(int c)
{
    ox::oxVariantMapImpl table;
    table["mass"] = oxVariant(c % 10 == 0 ? 6.0 + c % 7 : (c % 10) * 0.5);
    table["code"] = oxVariant(c == 0 ? std::string("unobtainium") : "code" + std::to_string(c));
    table["finish"] = oxVariant(std::string(c % 10 == 9 ? "raw" : "matt grey"));
    table["material"] = oxVariant(std::string(c % 3 == 0 ? "steel" : c % 3 == 1 ? "aluminium" : "brass"));
    for (int k = 0; k < 16; ++k) {
        const std::string name = "attribute_" + std::to_string(k);
        switch (k % 4) {
        case 0: table[name] = oxVariant(int32_t(c * (k + 1))); break;
        case 1: table[name] = oxVariant(double(c) / (k + 1)); break;
        case 2: table[name] = oxVariant("value " + std::to_string(k) + " of " + std::to_string(c)); break;
        default: table[name] = oxVariant((c + k) % 2 == 0); break;
        }
    }
    return table;
}

struct Scene {
    kyd::test::SearchScene search;
    std::vector<ox::oxVariantMapImpl> tables;
    std::vector<SearchReferenceNode> nodes;
    std::vector<size_t> roots;
    double buildSeconds = 0;
};

Scene& scene()
{
    static Scene* built = [] {
        if (!qApp) {
            if (qEnvironmentVariableIsEmpty("DISPLAY"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "bench_viewer_search";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        const Clock::time_point start = Clock::now();
        auto* out = new Scene;
        std::vector<kyd::oxDMComponentId> components;
        out->tables.reserve(kComponents);
        for (int c = 0; c < kComponents; ++c) {
            out->tables.push_back(componentAttributes(c));
            components.push_back(out->search.addComponent(out->tables.back()));
        }
        out->nodes.reserve(size_t(kAssemblies) * (kPartsPerAssembly + 1));
        int made = 0;
        auto add = [&](kyd::oxDMInstanceId parent, const std::string& name) {
            const int c = made++ % kComponents;
            SearchReferenceNode node;
            node.name = name;
            node.shared = &out->tables[size_t(c)];
            node.id = out->search.addInstance(components[size_t(c)], name, {}, parent);
            out->nodes.push_back(std::move(node));
            return out->nodes.size() - 1;
        };
        for (int a = 0; a < kAssemblies; ++a) {
            const size_t assembly = add(kyd::oxDMInstanceId(), "assembly " + std::to_string(a));
            out->roots.push_back(assembly);
            const kyd::oxDMInstanceId assemblyId = out->nodes[assembly].id;
            for (int p = 0; p < kPartsPerAssembly; ++p) {
                const size_t part = add(assemblyId, "part " + std::to_string(a) + "." + std::to_string(p));
                out->nodes[assembly].children.push_back(part);
            }
        }
        out->search.loaded();
        out->buildSeconds = seconds(start);
        return out;
    }();
    return *built;
}

struct Request {
    const char* name;
    SearchReference::Query query;
};

const Request kRequests[] = {
    {"0.1%", {SearchReference::Term{true, "", "", "unobtainium"}, "", {}}},
    {"10%", {SearchReference::Term{false, "mass", ">", "5"}, "", {}}},
    {"90%", {SearchReference::Term{false, "finish", "=", "^ma.t"}, "", {}}},
};

// 8-thread milliseconds of each request, for the 90 % over 0.1 % ratio.
std::map<int, double> gEightThreads;

SearchReference::Listing listing(const kyd::searchIntermediateResult& result)
{
    SearchReference::Listing out;
    for (const kyd::searchRankedEntry& ranked : result.entries)
        out.first.emplace_back(ranked.entry->name.toCaseFolded().toStdString(), ranked.entry->instance.id);
    out.second = result.count;
    return out;
}

void BM_Search(benchmark::State& state)
{
    Scene& model = scene();
    const int which = int(state.range(0));
    const Request& request = kRequests[which];
    const std::string text = SearchReference::request(request.query);
    const int repeats = 3;

    kyd::CQLParser parser;
    if (!parser.parseString(text) || !model.search.engine->validateParser(parser.getCQLResult())) {
        state.SkipWithError("the request is refused");
        return;
    }
    std::map<std::string, double> figures;
    bool same = true;
    for (auto _ : state) {
        SearchReference reference(model.nodes, model.roots);
        SearchReference::Listing expected;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < repeats; ++i)
            expected = reference.run(request.query, 0, false);
        figures["anchor_ms"] = 1e3 * seconds(start) / repeats;

        for (unsigned threads : {1u, 2u, 8u}) {
            ox::ConcurrentPool pool(threads);
            kyd::searchJobWorker worker;
            kyd::searchJobWorker::searchJobContext& context = worker.editContext();
            const auto& clauses = parser.getCQLResult().getTerminalClauses();
            context.clauses.assign(clauses.begin(), clauses.end());
            const kyd::oxDMDatabase& database = model.search.database();
            context.instances = &database.getInstanceDataMap();
            context.components = &database.getComponentDataMap();
            context.database = &database;
            context.visibleSpace = 0;
            // The clones are made by the first run, as in the engine.
            (void)worker.run(pool, model.search.modelRoot());
            start = Clock::now();
            for (int i = 0; i < repeats; ++i)
                (void)worker.run(pool, model.search.modelRoot());
            figures["threads_" + std::to_string(threads) + "_ms"] = 1e3 * seconds(start) / repeats;
            same = same && listing(worker.getResult()) == expected;
        }

        (void)model.search.search(QString::fromStdString(text));
        start = Clock::now();
        unsigned total = 0;
        for (int i = 0; i < repeats; ++i)
            total = model.search.search(QString::fromStdString(text)).getTotalMatchNumber();
        figures["findResult_ms"] = 1e3 * seconds(start) / repeats;
        same = same && int(total) == expected.second;
        figures["matches"] = expected.second;
        state.SetIterationTime(figures["threads_8_ms"] / 1e3);
    }
    if (!same)
        state.SkipWithError("a run lists other matches than the sequential walk");
    const double one = figures["threads_1_ms"];
    for (const auto& [name, value] : figures)
        state.counters[name] = value;
    state.counters["matched_percent"] = 100.0 * figures["matches"] / double(model.nodes.size());
    state.counters["speed_up_2"] = one / std::max(1e-9, figures["threads_2_ms"]);
    state.counters["speed_up_8"] = one / std::max(1e-9, figures["threads_8_ms"]);
    state.counters["vs_anchor_8"] = figures["anchor_ms"] / std::max(1e-9, figures["threads_8_ms"]);
    state.counters["instances"] = double(model.nodes.size());
    state.counters["build_s"] = model.buildSeconds;
    gEightThreads[which] = figures["threads_8_ms"];
    if (which == 2 && gEightThreads.count(0))
        state.counters["vs_rare_8"] = gEightThreads[2] / std::max(1e-9, gEightThreads[0]);
    state.SetLabel(request.name);
}

BENCHMARK(BM_Search)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
