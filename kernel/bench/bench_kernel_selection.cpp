// "Select all" over generated models of 10^6 and 5 x 10^6 nodes (a root, one
// assembly instance per 1000 leaf instances, each node with its renderer
// metadata and its database record), on the system pool with 1, 2 and 8
// workers (one worker shows what a node costs our walk against the
// sequential visitor, with no other thread drawing on memory), against the same rule walked by the scene graph's sequential
// visitor and by a oneTBB task_group (one task per assembly) in an arena of
// the same size. Both counts include the calling thread: an arena of n
// reserves one of its n slots for it, and a pool of n has n - 1 threads of
// its own. The iteration's time is ours; seq_ms and tbb_ms are the
// anchors' times of the same iteration, speedup is seq_ms over ours (goal:
// at least 0.7 x workers) and vs_tbb ours over tbb_ms (goal: at most 1.5).
// On a shared machine the workers wait for cores, so the processor time of
// each walk is recorded too (all threads of the process for ours and oneTBB,
// the calling thread for the sequential walk): cpu_efficiency, the
// sequential walk's processor time over ours, is the speed-up per worker the
// walk would reach with the cores to itself (goal: at least 0.7), and
// cpu_vs_tbb compares the processor time of the two parallel walks.
// The third anchor, split_ms, walks the same rule on the same number of
// plain threads, each handed an equal, contiguous share of the assemblies
// before it starts: nothing is queued, taken or shared while they walk, so
// it is the best any scheduler could do with this tree on this machine.
// split_cpu_ratio, its processor time over the sequential walk's, is how
// much dearer a node gets when that many threads walk at once: above 1, the
// memory system, not the walk's bookkeeping, sets the limit.
// Every walk's count is checked against the number of leaves built, once
// before the timed loop too, so that each walk's first run (its threads,
// copies and buffers made) is left out of the figures.
// A walk of these models reads a few cache lines per node from memory, and
// one thread alone already draws a large part of what the memory system
// gives all cores together: bandwidth_scaling, how much faster the given
// number of threads read a large buffer than one thread, bounds the speed-up
// that any walk (oneTBB's too) can reach on the machine at hand.
// A walk also ends only when its last worker does: processors_given, how
// many processors the given number of threads, all busy at once for a
// walk's time, actually run on, bounds it too. A virtual machine whose host
// shares its cores with other work takes one away for milliseconds at a
// time, and the walk then waits for the worker that lost it: stalled_share
// is the share of such busy spells in which one thread lost over 1 ms.
// oneTBB before Qt: Qt's emit macro would rewrite oneTBB's emit functions.
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "../tests/application/kydTestApplication.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/kydKernel.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/selection/SelectAllVisitor.h"

#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/ConcurrentPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLeavesPerAssembly = 999;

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

class BenchManager : public kyd::oxDMManager {
public:
    BenchManager() : oxDMManager(0, false) {}
};

// The model: the application's database and the renderer's model root.
struct Model {
    std::unique_ptr<kyd::test::TestApplication> application;
    size_t leaves = 0;

    explicit Model(size_t nodes)
    {
        kyd::kydInitializeKernelLibrary();
        application = std::make_unique<kyd::test::TestApplication>();
        application->setManager(std::make_unique<BenchManager>());
        application->renderer();
        kyd::oxDMDatabase& database = application->manager().editDatabase();
        const kyd::oxDMComponentId assemblyPart = database.createComponent(nullptr, false);
        const kyd::oxDMComponentId leafPart = database.createComponent(nullptr, false);
        ox::oxNode* root = application->renderer().getModelRoot();
        // As after a load: the root carries metadata without an instance.
        root->setMetadata(new kyd::RendererMetaData);
        const size_t assemblies = nodes / (kLeavesPerAssembly + 1);
        for (size_t a = 0; a < assemblies; ++a) {
            ox::oxVariantMapImpl none;
            const kyd::oxDMInstanceId group = database.createInstance(assemblyPart, "", none);
            (void)database.addChildInstanceToParent(group, kyd::oxDMInstanceId());
            ox::oxNode* groupNode = tagged(new ox::oxNode, group);
            root->attachChild(groupNode);
            for (int l = 0; l < kLeavesPerAssembly; ++l) {
                const kyd::oxDMInstanceId leaf = database.createInstance(leafPart, "", none);
                (void)database.addChildInstanceToParent(leaf, group);
                groupNode->attachChild(tagged(new ox::oxNode, leaf));
                ++leaves;
            }
        }
    }

    static ox::oxNode* tagged(ox::oxNode* node, kyd::oxDMInstanceId id)
    {
        auto* metadata = new kyd::RendererMetaData;
        metadata->setInstanceId(id);
        node->setMetadata(metadata);
        return node;
    }
    const ox::oxSpatial* root() const { return application->renderer().getModelRoot(); }
};

// The select-all rule on one node of the normal space: true when the walk
// goes on into its children.
struct Rule {
    const kyd::oxDMDatabase::InstanceTable* table;

    bool visit(const ox::oxSpatial* node, bool& visible, std::vector<uint32_t>& out) const
    {
        const auto* metadata =
            ox::oxStaticCast<const kyd::RendererMetaData>(node->findMetadata(kyd::RendererMetaData::MetadataTypeId));
        if (!metadata || (metadata->isGhosted() && !metadata->isSelected()))
            return false;
        visible = visible && node->getCullingMode() != ox::oxSpatial::CULLING_HIDDEN;
        const uint32_t id = metadata->getInstanceId().id;
        if (id != 0 && id < table->size() && (*table)[id].used && (*table)[id].isLeaf(table)) {
            if (visible)
                out.push_back(id);
            return false;
        }
        return node->IsDerived(ox::oxNode::TYPE) && !node->IsExactly(ox::oxLODNode::TYPE);
    }
};

// The sequential anchor: the scene graph's own visitor. Visibility is
// tracked per node as the walk passes it (no hidden node in this model).
class SequentialSelectAll : public ox::oxSceneGraphVisitor::Functor {
public:
    explicit SequentialSelectAll(const Rule& rule) : mRule(rule) {}
    void onObject(ox::oxSpatial*) override {}
    bool acceptObject(ox::oxSpatial* node) override
    {
        bool visible = true;
        return mRule.visit(node, visible, ids);
    }
    std::vector<uint32_t> ids;

private:
    const Rule& mRule;
};

size_t sequentialCount(const Model& model, const Rule& rule)
{
    SequentialSelectAll functor(rule);
    ox::oxSceneGraphVisitor(functor).apply(const_cast<ox::oxSpatial*>(model.root()));
    return functor.ids.size();
}

void walkSerial(const Rule& rule, const ox::oxSpatial* node, bool visible, std::vector<uint32_t>& out)
{
    if (!rule.visit(node, visible, out))
        return;
    const auto* group = static_cast<const ox::oxNode*>(node);
    for (int i = 0; i < group->getNbChildren(); ++i)
        if (const ox::oxSpatial* child = group->getChild(i))
            walkSerial(rule, child, visible, out);
}

size_t tbbCount(tbb::task_arena& arena, const Model& model, const Rule& rule)
{
    tbb::enumerable_thread_specific<std::vector<uint32_t>> parts;
    arena.execute([&] {
        tbb::task_group tasks;
        const ox::oxSpatial* root = model.root();
        bool visible = true;
        std::vector<uint32_t>& mine = parts.local();
        if (!rule.visit(root, visible, mine))
            return;
        const auto* group = static_cast<const ox::oxNode*>(root);
        for (int i = 0; i < group->getNbChildren(); ++i)
            if (const ox::oxSpatial* child = group->getChild(i))
                tasks.run([&, child] { walkSerial(rule, child, visible, parts.local()); });
        tasks.wait();
    });
    size_t count = 0;
    for (const std::vector<uint32_t>& part : parts)
        count += part.size();
    return count;
}

// The split anchor: threads - 1 threads of its own and the caller, each
// walking its share of the root's children into a list of its own.
class SplitWalk {
public:
    explicit SplitWalk(unsigned threads) : mParts(threads)
    {
        for (unsigned t = 1; t < threads; ++t)
            mThreads.emplace_back([this, t] {
                for (unsigned seen = 0;;) {
                    mGeneration.wait(seen);
                    seen = mGeneration.load();
                    if (mStop.load())
                        return;
                    walkShare(t);
                    if (mLeft.fetch_sub(1) == 1)
                        mLeft.notify_one();
                }
            });
    }
    ~SplitWalk()
    {
        mStop.store(true);
        mGeneration.fetch_add(1);
        mGeneration.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }
    SplitWalk(const SplitWalk&) = delete;
    SplitWalk& operator=(const SplitWalk&) = delete;

    // The number of ids found; every thread's processor time adds to cpuMs.
    size_t run(const Rule& rule, const ox::oxSpatial* root, double& cpuMsTotal)
    {
        for (Part& part : mParts)
            part.ids.clear();
        bool visible = true;
        if (!rule.visit(root, visible, mParts[0].ids))
            return mParts[0].ids.size();
        mRule = &rule;
        mRoot = static_cast<const ox::oxNode*>(root);
        mLeft.store(unsigned(mThreads.size()));
        mGeneration.fetch_add(1);
        mGeneration.notify_all();
        walkShare(0);
        for (unsigned left = mLeft.load(); left != 0; left = mLeft.load())
            mLeft.wait(left);
        size_t count = 0;
        for (const Part& part : mParts) {
            count += part.ids.size();
            cpuMsTotal += part.cpuMs;
        }
        return count;
    }

private:
    void walkShare(size_t t)
    {
        const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const int64_t children = mRoot->getNbChildren();
        const int64_t shares = int64_t(mParts.size());
        for (int64_t i = children * int64_t(t) / shares; i < children * int64_t(t + 1) / shares; ++i)
            if (const ox::oxSpatial* child = mRoot->getChild(int(i)))
                walkSerial(*mRule, child, true, mParts[t].ids);
        mParts[t].cpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    }

    // Each thread's list on lines of its own: the list's end moves at every
    // id, and threads sharing those lines would slow one another down.
    struct alignas(64) Part {
        std::vector<uint32_t> ids;
        double cpuMs = 0.0;
    };
    std::vector<Part> mParts;
    std::vector<std::thread> mThreads;
    const Rule* mRule = nullptr;
    const ox::oxNode* mRoot = nullptr;
    std::atomic<unsigned> mGeneration{0};
    std::atomic<unsigned> mLeft{0};
    std::atomic<bool> mStop{false};
};

// The best time of a few reads of one cache line in eight of a buffer much
// larger than the caches, split among threads.
double readMs(const std::vector<uint64_t>& buffer, unsigned threads)
{
    double best = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
        std::vector<uint64_t> sums(threads * 8);
        const auto start = Clock::now();
        std::vector<std::thread> readers;
        for (unsigned t = 0; t < threads; ++t)
            readers.emplace_back([&buffer, &sums, t, threads] {
                uint64_t sum = 0;
                const size_t end = buffer.size() * (t + 1) / threads;
                for (size_t i = buffer.size() * t / threads; i < end; i += 8)
                    sum += buffer[i];
                sums[t * 8] = sum;
            });
        for (std::thread& reader : readers)
            reader.join();
        best = std::min(best, msSince(start));
        benchmark::DoNotOptimize(sums.data());
    }
    return best;
}

double bandwidthScaling(unsigned threads)
{
    static const std::vector<uint64_t> buffer(size_t(256) << 17, 1); // 256 MiB
    return readMs(buffer, 1) / readMs(buffer, threads);
}

struct ProcessorShare {
    double processors = 0.0;
    double stalledShare = 0.0;
};

// The mean number of processors that threads busy threads run on together
// for 3 ms, from the pauses above 50 us each sees between two readings of
// the clock, and the share of rounds in which one of them lost over 1 ms. As
// the workers of a walk, they sleep between two rounds and are woken
// together.
ProcessorShare processorsGiven(unsigned threads)
{
    constexpr double kBusyMs = 3.0;
    constexpr double kPauseMs = 0.05;
    constexpr unsigned kRounds = 20;
    std::vector<double> lost(threads, 0.0);
    std::vector<double> longest(threads * kRounds, 0.0);
    std::atomic<unsigned> round{0};
    std::atomic<unsigned> done{0};
    std::vector<std::thread> spinners;
    for (unsigned t = 0; t < threads; ++t)
        spinners.emplace_back([&, t] {
            for (unsigned r = 1; r <= kRounds; ++r) {
                for (unsigned seen = round.load(); seen < r; seen = round.load())
                    round.wait(seen);
                const auto start = Clock::now();
                auto last = start;
                for (;;) {
                    const auto now = Clock::now();
                    const double pause = std::chrono::duration<double, std::milli>(now - last).count();
                    if (pause > kPauseMs) {
                        lost[t] += std::min(pause, kBusyMs);
                        longest[t * kRounds + r - 1] = std::max(longest[t * kRounds + r - 1], pause);
                    }
                    last = now;
                    if (std::chrono::duration<double, std::milli>(now - start).count() > kBusyMs)
                        break;
                }
                done.fetch_add(1);
            }
        });
    for (unsigned r = 1; r <= kRounds; ++r) {
        // Long enough for idle processors to be given back to the host.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        round.store(r);
        round.notify_all();
        while (done.load() < r * threads)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (std::thread& spinner : spinners)
        spinner.join();
    ProcessorShare share;
    for (const double ms : lost)
        share.processors += 1.0 - ms / (kBusyMs * kRounds);
    unsigned stalled = 0;
    for (unsigned r = 0; r < kRounds; ++r) {
        double worst = 0.0;
        for (unsigned t = 0; t < threads; ++t)
            worst = std::max(worst, longest[t * kRounds + r]);
        stalled += worst > 1.0 ? 1 : 0;
    }
    share.stalledShare = double(stalled) / kRounds;
    return share;
}

Model& modelOf(size_t nodes)
{
    static std::map<size_t, std::unique_ptr<Model>> models;
    std::unique_ptr<Model>& model = models[nodes];
    if (!model)
        model = std::make_unique<Model>(nodes);
    return *model;
}

void BM_SelectAll(benchmark::State& state)
{
    const size_t nodes = size_t(state.range(0));
    const unsigned workers = unsigned(state.range(1));
    Model& model = modelOf(nodes);
    const Rule rule{&model.application->manager().getDatabase().getInstanceDataMap()};
    ox::concurrent::DestroyConcurrentPool();
    ox::concurrent::CreateConcurrentPool(workers);
    tbb::task_arena arena(static_cast<int>(workers));
    kyd::SelectAllVisitor visitor(model.application.get());
    std::vector<kyd::oxDMInstanceId> ids;
    SplitWalk split(workers);

    double splitCpu = 0.0;
    visitor.getAllInstanceIds(model.root(), ids);
    if (sequentialCount(model, rule) != model.leaves || tbbCount(arena, model, rule) != model.leaves ||
        split.run(rule, model.root(), splitCpu) != model.leaves || ids.size() != model.leaves) {
        state.SkipWithError("a walk does not count the model's leaves");
        return;
    }
    double ours = 0.0, sequential = 0.0, tbbTime = 0.0, splitTime = 0.0;
    double oursCpu = 0.0, sequentialCpu = 0.0, tbbCpu = 0.0;
    splitCpu = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        visitor.getAllInstanceIds(model.root(), ids);
        const double elapsed = msSince(start);
        oursCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        ours += elapsed;
        state.SetIterationTime(elapsed / 1000.0);
        if (ids.size() != model.leaves) {
            state.SkipWithError("the visitor missed leaves");
            return;
        }
        state.PauseTiming();
        start = Clock::now();
        cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        benchmark::DoNotOptimize(tbbCount(arena, model, rule));
        tbbTime += msSince(start);
        tbbCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        start = Clock::now();
        benchmark::DoNotOptimize(split.run(rule, model.root(), splitCpu));
        splitTime += msSince(start);
        // Last, on one thread: oneTBB's workers go to sleep meanwhile and do
        // not spin into our next walk's processor time.
        start = Clock::now();
        cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        benchmark::DoNotOptimize(sequentialCount(model, rule));
        sequential += msSince(start);
        sequentialCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        state.ResumeTiming();
    }
    const double bandwidth = bandwidthScaling(workers);
    const ProcessorShare processors = processorsGiven(workers);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["seq_ms"] = sequential / n;
    state.counters["tbb_ms"] = tbbTime / n;
    state.counters["speedup"] = sequential / ours;
    state.counters["vs_tbb"] = ours / tbbTime;
    state.counters["ours_cpu_ms"] = oursCpu / n;
    state.counters["seq_cpu_ms"] = sequentialCpu / n;
    state.counters["tbb_cpu_ms"] = tbbCpu / n;
    state.counters["cpu_efficiency"] = sequentialCpu / oursCpu;
    state.counters["cpu_vs_tbb"] = oursCpu / tbbCpu;
    state.counters["split_ms"] = splitTime / n;
    state.counters["split_speedup"] = sequential / splitTime;
    state.counters["split_cpu_ratio"] = splitCpu / sequentialCpu;
    state.counters["bandwidth_scaling"] = bandwidth;
    state.counters["processors_given"] = processors.processors;
    state.counters["stalled_share"] = processors.stalledShare;
    std::printf("select all, %zu nodes, %u workers: %.1f ms, sequential %.1f ms (speed-up %.2f, goal %.1f), "
                "oneTBB %.1f ms (ratio %.2f, goal 1.5); processor time %.1f ms, sequential %.1f ms "
                "(efficiency %.2f, goal 0.7), oneTBB %.1f ms (ratio %.2f); even split %.1f ms (speed-up %.2f, "
                "processor time %.2f x sequential); memory read by %u threads %.2f x one; processors given to them "
                "%.2f, one stalled over 1 ms in %.0f %% of their busy spells\n",
                nodes, workers, ours / n, sequential / n, sequential / ours, 0.7 * workers, tbbTime / n, ours / tbbTime,
                oursCpu / n, sequentialCpu / n, sequentialCpu / oursCpu, tbbCpu / n, oursCpu / tbbCpu, splitTime / n,
                sequential / splitTime, splitCpu / sequentialCpu, workers, bandwidth, processors.processors,
                100.0 * processors.stalledShare);
}

BENCHMARK(BM_SelectAll)
    ->ArgsProduct({{1000000, 5000000}, {1, 2, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
