/*
 * Runs the simplifier as a whole and in parts to check memory budgets, cancelling, failure codes,
 * buffer lifetime and the order of pool tasks. The scenes are either built in memory or saved and
 * read back lazily, so that the passes must load and free buffers themselves. Observation goes
 * through hooks: a load observer sees the bytes coming and going, a progress notifier requests the
 * stop, and a log handler arms an allocation failure. The hooks are process-wide or point to
 * locals of a test, so each test that installs a load observer or log handler removes it again
 * after the run.
 */
#include "simplification/core/oxSimplificationLibrary.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "simplification/scheduling/oxJobScheduler.h"
#include "simplification/scheduling/oxSimplificationTasks.h"
#include "simplification/scheduling/oxSimplificationThreadPool.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"
#include "simplification/testsupport/oxTestSimplificationStart.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/oxProgressNotifier.h"
#include "system/oxRunnable.h"
#include "system/oxSystem.h"
#include "system/oxSystemApi.h"
#include "system/oxTimer.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <numeric>
#include <set>
#include <stdexcept>

// Allocation failures injected on one thread, for the pass guards. Under a
// sanitizer the allocator belongs to the sanitizer: the cases that need this
// are skipped there.
#if !defined(OX_ADDRESS_SANITIZER) && !defined(OX_THREAD_SANITIZER)
#define OX_TEST_INJECTS_ALLOCATION_FAILURES 1
namespace {
// 0: off; 1: throw std::bad_alloc; 2: throw std::runtime_error, at the next
// allocation of gFailSize bytes on the armed thread.
thread_local int tFailKind = 0;
// Shared by all threads, yet operator new reads it only when the failure kind of its own thread is
// set, so it must be written before arming.
std::size_t gFailSize = 0;
} // namespace

// Replaces the global operator for the whole test program, and the array form reaches it as well.
// While nothing is armed it behaves like the normal one, on top of malloc.
void* operator new(std::size_t size)
{
    if (tFailKind != 0 && size == gFailSize) {
        const int kind = tFailKind;
        // Disarmed before the throw, so one arming fails one allocation. Memory that the exception
        // itself asks for, such as its message, then gets through.
        tFailKind = 0;
        if (kind == 1)
            throw std::bad_alloc();
        throw std::runtime_error("injected failure");
    }
    // malloc may return null for zero bytes, but operator new must return a valid pointer, hence
    // at least 1 byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Must be replaced together with operator new: a block from malloc has to go back through free.
// The sized form below does the same, whichever of the two the compiler picks.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

using namespace ox;
using namespace ox::MultiPassSimplification;
using namespace ox::test;

namespace {

using SchedulingBase = ox::test::oxTestSimplificationStart;

// The scene saved and read back lazily: every buffer comes from the file on
// demand, as in an out-of-core run.
oxPointer<oxNode> outOfCoreScene(const std::string& path, int children, int meshes, int triangles, bool shared = false)
{
    // The scene built here lives only until the function returns; what the caller gets is the copy
    // read from the file, whose buffers have not been loaded yet.
    TestScene scene = makeTestScene(children, meshes, triangles, shared);
    if (!saveStreamFile(path, {scene.root.get()}, 0x6001E))
        return nullptr;
    // The load policies are global. They are set after saving and cleared right after loading, so
    // that other files read by the same test get the default behaviour.
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    oxDynamicLoadingResource::SetLoadPolicy(oxIndexBuffer::TYPE, false);
    auto objects = loadStreamFile(path);
    oxDynamicLoadingResource::ClearLoadingPolicies();
    // Null when the file does not hold exactly one object or that object is no node. Callers have
    // to check the result.
    return objects.size() == 1 ? oxPointer<oxNode>(dynamic_cast<oxNode*>(objects[0].get())) : nullptr;
}

// Loaded bytes as the passes report them, and their peak.
struct LoadCounter {
    int64_t current = 0;
    int64_t peak = 0;
    // The amount is positive for a load and negative for a free. After +100, +50 and -100 the
    // current value is 50 and the peak stays at 150. The user pointer carries the counter, since a
    // static function has no object of its own.
    static void observe(int64_t bytes, void* user)
    {
        auto* self = static_cast<LoadCounter*>(user);
        self->current += bytes;
        self->peak = std::max(self->peak, self->current);
    }
};

// Asks to stop after a number of progress steps. The flag is atomic: the
// passes read it from every thread.
class CancelAfter : public oxProgressNotifier {
public:
    explicit CancelAfter(int calls) : mLimit(calls) {}
    void incrementCurrentStepProgress(double) override
    {
        // With a limit of 6 the sixth step sets the flag, and nothing clears it again, so every
        // later question gets the same answer.
        if (++mCalls >= mLimit)
            mCancel = true;
    }
    bool shouldCancel() const override { return mCancel.load(); }

private:
    std::atomic<int> mCalls{0};
    std::atomic<bool> mCancel{false};
    // Fixed at construction and only read afterwards, so unlike the two members above it needs no
    // atomic.
    int mLimit;
};

using SimplificationLimits = SchedulingBase;
using SimplificationFailures = SchedulingBase;
using SimplificationBuffers = SchedulingBase;

} // namespace

// Each row runs a complete simplification of an out-of-core scene under a byte budget, then reads
// every output file back. It checks three things: the peak of loaded bytes, that all loaded bytes
// were freed, and the number of files and meshes written.
TEST_F(SimplificationLimits, BudgetsHoldAndEveryGroupReloads)
{
    struct Row {
        const char* name;
        uint64_t bytes;
        uint32_t threads;
        bool streamedLeftOut;
        bool singleFile;
        bool shared = false;       // meshes of different jobs share a vertex buffer
        // The exception for a budget smaller than a single job: such a job must still run and the
        // result stay 0, so only the peak check is left out.
        bool budgetHolds = true;   // false: every job is larger than the budget
    };
    const Row rows[] = {{"16 MiB, 1 thread", 16u << 20, 1, false, false},
                        {"16 MiB, 6 threads, both flags", 16u << 20, 6, true, true},
                        {"64 KiB, 6 threads", 64u << 10, 6, false, false},
                        {"64 KiB, 1 thread, both flags", 64u << 10, 1, true, true},
                        {"64 KiB, 6 threads, shared buffers", 64u << 10, 6, false, false, true},
                        {"4 KiB, below any job", 4u << 10, 2, false, false, false, false}};
    for (const Row& row : rows) {
        oxTestTempDir dir("limits");
        oxPointer<oxNode> root = outOfCoreScene(dir.file("input.veb"), 6, 3, 600, row.shared);
        ASSERT_TRUE(root) << "case " << row.name;
        // The output gets a folder of its own. The input and the cost file lie beside it, so that
        // counting the folder's entries counts group files only.
        const std::string out = dir.path() + "/out";
        std::filesystem::create_directory(out);
        const std::string dump = dir.file("costs.bin");
        tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
        settings.mMaxLoadedBytes = row.bytes;
        settings.mNoThreads = row.threads;
        // With meshes of 600 triangles, a minimum of 700 puts more than one mesh in a job. The
        // shared row uses 100, so that a single mesh fills a job and the common vertex buffer is
        // used by several jobs.
        settings.mMinNoTrianglesPerJob = row.shared ? 100 : 700;
        settings.mMaxOpenGroups = 2;
        settings.mMaxLoadedMeshes = 2;
        // The settings keep pointers to the two strings, so both must live until simplifyMeshes
        // has returned.
        settings.mUtf8OutputDirectory = &out;
        settings.mUtf8DumpFile = &dump;
        settings.mDoNotStreamAlreadyStreamedNodes = row.streamedLeftOut;
        settings.mSingleOutputFile = row.singleFile;
        LoadCounter counter;
        impl::setLoadObserver(&LoadCounter::observe, &counter);
        std::vector<float> ratios{1.0f, 0.3f};
        const uint32_t result = simplifyMeshes(root.get(), ratios, settings, false);
        // Removed before the counter goes out of scope, because the observer would otherwise write
        // to a dead local on the next load.
        impl::setLoadObserver(nullptr, nullptr);
        EXPECT_EQ(result, 0u) << "case " << row.name << ": " << ErrorCodeToString(result);
        EXPECT_GT(counter.peak, 0) << "case " << row.name;
        if (row.budgetHolds) {
            EXPECT_LE(uint64_t(counter.peak), row.bytes) << "case " << row.name;
        }
        // Loads and frees must cancel out to zero; a buffer that is never released shows up as a
        // positive rest.
        EXPECT_EQ(counter.current, 0) << "case " << row.name << ": everything loaded was freed";

        size_t files = 0, meshes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            ++files;
            bool ok = false;
            auto objects = loadStreamFile(entry.path().string(), &ok);
            EXPECT_TRUE(ok) << "case " << row.name << ": " << entry.path();
            for (const auto& object : objects)
                meshes += meshesOf(dynamic_cast<oxSpatial*>(object.get())).size();
        }
        // One file for each of the 6 children, or one in total.
        EXPECT_EQ(files, row.singleFile ? 1u : 6u) << "case " << row.name;
        // With streamed meshes left out, the original level-0 meshes (read
        // back from the input file) are not written again.
        // A shared buffer is written once per file it is in, so only the
        // unshared scenes are counted exactly.
        if (!row.shared) {
            // 6 children with 3 meshes each make 18 meshes. The ratios 1 and 0.3 ask for two
            // levels, so 36 are written, or 18 when the originals are left out.
            EXPECT_EQ(meshes, row.streamedLeftOut ? 18u : 36u) << "case " << row.name;
        }
    }
}

// Stops a run in its middle and then walks the whole scene graph. Whatever was finished by then,
// the graph must still be whole: all 12 meshes present, no empty child slots, no LOD node without
// children, and parent links that agree with the child lists.
TEST_F(SimplificationFailures, CancellingReturnsFastWithoutHalfAttachedNodes)
{
    TestScene scene = makeTestScene(4, 3, 2000);
    CancelAfter notifier(6);
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    settings.mProgressNotifier = &notifier;
    settings.mNoThreads = 2;
    settings.mMinNoTrianglesPerJob = 1000;
    std::vector<float> ratios{0.5f, 0.2f};
    oxTimer timer(true);
    const uint32_t result = simplifyMeshes(scene.root.get(), ratios, settings, false);
    // Tested as a bit, not for equality, so other error bits may be set beside it.
    EXPECT_TRUE(result & eCanceled) << ErrorCodeToString(result);
    EXPECT_LT(timer.getElapsedMs(), 5000);
    EXPECT_EQ(meshesOf(scene.root.get()).size(), 12u) << "no mesh lost";
    // Walks the tree with an explicit stack. Leaves are taken off and dropped, nodes add their
    // children.
    std::vector<oxSpatial*> stack{scene.root.get()};
    while (!stack.empty()) {
        oxSpatial* s = stack.back();
        stack.pop_back();
        if (auto* node = dynamic_cast<oxNode*>(s)) {
            if (s->IsDerived(oxLODNode::TYPE)) {
                EXPECT_GT(node->getNbChildren(), 0);
            }
            for (int i = 0; i < node->getNbChildren(); ++i) {
                ASSERT_NE(node->getChild(i), nullptr) << "no empty slot left behind";
                EXPECT_EQ(node->getChild(i)->editParent(), node);
                stack.push_back(node->getChild(i));
            }
        }
    }
}

// Each block provokes one failure on a fresh scene and compares the whole result, so the matching
// bit must be set and no other. Costs and meshes have separate codes, which tells the caller which
// of the two outputs is unusable.
TEST_F(SimplificationFailures, WriteFailuresReachTheResult)
{
    oxTestTempDir dir("failures");
    {
        // Costs to a device that takes nothing.
        TestScene scene = makeTestScene(2, 2, 300);
        const std::string full = "/dev/full";
        tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
        settings.mUtf8DumpFile = &full;
        std::vector<float> ratios{0.5f};
        EXPECT_EQ(simplifyMeshes(scene.root.get(), ratios, settings, false), uint32_t(eDumpFileError));
    }
    {
        // A dump file that cannot be opened.
        TestScene scene = makeTestScene(1, 1, 100);
        const std::string nowhere = dir.path() + "/missing/costs.bin";
        tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
        settings.mUtf8DumpFile = &nowhere;
        std::vector<float> ratios{0.5f};
        EXPECT_EQ(simplifyMeshes(scene.root.get(), ratios, settings, false), uint32_t(eDumpFileError));
    }
    {
        // Groups into a folder that does not exist.
        TestScene scene = makeTestScene(2, 2, 300);
        // The missing folder must not be created on the way: the call reports the error instead.
        const std::string out = dir.path() + "/no/such/folder";
        tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
        settings.mUtf8OutputDirectory = &out;
        std::vector<float> ratios{0.5f};
        EXPECT_EQ(simplifyMeshes(scene.root.get(), ratios, settings, false), uint32_t(eDumpMeshError));
    }
}

// Names from the scene reach the file system only through groupFileName. The index in front
// separates the two children called "same", and the separators and dots in the other two names
// become underscores.
TEST_F(SimplificationFailures, HostileAndRepeatedNamesStayInsideTheFolder)
{
    oxTestTempDir dir("names");
    const std::string out = dir.path() + "/out";
    std::filesystem::create_directory(out);
    TestScene scene = makeTestScene(4, 1, 200);
    scene.root->getChild(0)->SetName("../x");
    scene.root->getChild(1)->SetName("same");
    scene.root->getChild(2)->SetName("same");
    scene.root->getChild(3)->SetName("/abs\\path");
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    settings.mUtf8OutputDirectory = &out;
    std::vector<float> ratios{0.5f};
    oxTestLogCapture log(InitType::SystemFull);
    EXPECT_EQ(simplifyMeshes(scene.root.get(), ratios, settings, false), 0u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"0____x.veb", "1_same.veb", "2_same.veb", "3__abs_path.veb"}));
    // This is where "../x" would have landed if it had been used as a path.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.veb"));
    EXPECT_EQ(log.count("mUtf8OutputDirectory :" + out), 1) << "the folder as text";

    // Unsimplified: every child written whole.
    const std::string whole = dir.path() + "/whole";
    std::filesystem::create_directory(whole);
    TestScene two = makeTestScene(2, 3, 100);
    // The other settings are kept; only the output folder changes. A lone ratio of 1 removes
    // nothing, so the 2 children with 3 meshes each must come back as 6 meshes.
    settings.mUtf8OutputDirectory = &whole;
    std::vector<float> keep{1.0f};
    EXPECT_EQ(simplifyMeshes(two.root.get(), keep, settings, false), 0u);
    size_t meshes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(whole))
        for (const auto& object : loadStreamFile(entry.path().string()))
            meshes += meshesOf(dynamic_cast<oxSpatial*>(object.get())).size();
    EXPECT_EQ(meshes, 6u);
}

TEST_F(SimplificationFailures, SecondPassFailuresReachTheResultAndLeaveMeshesAlone)
{
#ifndef OX_TEST_INJECTS_ALLOCATION_FAILURES
    GTEST_SKIP() << "the sanitizer owns the allocator";
#else
    // The failure strikes when the second pass builds its thread pool, on the
    // caller's thread: armed by the log record that announces that pass.
    struct Row {
        int kind;
        uint32_t expected;
    };
    // Kind 1 throws std::bad_alloc and must come back as out of memory. Kind 2 throws another
    // exception type and must come back as the unspecified error. Neither may leave simplifyMeshes
    // as an exception.
    for (const Row row : {Row{1, uint32_t(eOutOfMemory)}, Row{2, uint32_t(eUnspecifiedError)}}) {
        TestScene scene = makeTestScene(2, 2, 300);
        // The buffers in use before the run, to compare by address afterwards: a mesh could keep
        // its identity and still have been given new vertices.
        std::vector<const oxVertexBuffer*> before;
        for (oxTriMesh* mesh : scene.meshes)
            before.push_back(mesh->getVertexBuffer());
        tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
        std::vector<float> ratios{0.5f};
        // The failing allocation is picked by its size, that of the pool object, so other
        // allocations on the armed thread pass as long as their size differs.
        gFailSize = sizeof(oxSimplificationThreadPool);
        static int sKind = 0;
        // The handler captures nothing, so it reads the kind from this static. The initialiser
        // above runs only once; this assignment sets the value for each row.
        sKind = row.kind;
        // The handler runs on the thread that writes the log record, and the failure kind is local
        // to a thread, so exactly that thread gets armed. If the wording of the record loses
        // "second pass", nothing is armed and the test fails on the result.
        oxLog::edit().installCustomHandler(
            [](const std::string& text, oxLogType, const std::string&, void*) {
                if (text.find("second pass") != std::string::npos)
                    tFailKind = sKind;
            },
            nullptr);
        const uint32_t result = simplifyMeshes(scene.root.get(), ratios, settings, false);
        oxLog::edit().installCustomHandler(nullptr, nullptr);
        // Disarms in case the failure never struck, so that no later allocation of that size is
        // hit.
        tFailKind = 0;
        EXPECT_EQ(result, row.expected) << ErrorCodeToString(result);
        std::vector<oxTriMesh*> after = meshesOf(scene.root.get());
        // Compares the mesh pointers in order. It is an assertion because the loop below indexes
        // both lists with the same i.
        ASSERT_EQ(after, scene.meshes) << "kind " << row.kind << ": no mesh replaced";
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i]->getVertexBuffer(), before[i]) << "kind " << row.kind << ", mesh " << i;
    }
#endif
}

// Runs the second pass on its own with a hand-made threshold map that names only the first of two
// meshes. The mesh with an entry must shrink; the other must keep its object, its vertex buffer
// and its triangle count.
TEST_F(SimplificationFailures, SecondPassLeavesAMeshWithoutThresholdsUnchanged)
{
    TestScene scene = makeTestScene(1, 2, 400);
    ASSERT_EQ(scene.meshes.size(), 2u);
    oxTriMesh* ranked = scene.meshes[0];
    oxTriMesh* unranked = scene.meshes[1];
    const int rankedTriangles = triangleCount(ranked);
    const int unrankedTriangles = triangleCount(unranked);
    const oxVertexBuffer* unrankedVertices = unranked->getVertexBuffer();

    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    CostThresholdMap thresholds;
    thresholds[ranked] = {uint64_t(rankedTriangles / 2)};
    SchedulerLimits limits;
    limits.mNoThreads = 2;
    PassParameters second;
    second.mWeights = settings.mWeights;
    second.mCostThresholdMap = &thresholds;
    // 1u << 20 is 1048576, far above the 800 triangles of the scene. Sharing a job matters here:
    // the mesh without thresholds must be passed over without holding up its neighbour.
    second.mMinNoTrianglesPerJob = 1u << 20; // both meshes in one job
    oxSinglePassParallelSimplification pass(scene.root.get(), limits, second);
    EXPECT_EQ(pass.run(), 0u);

    const std::vector<oxTriMesh*> after = meshesOf(scene.root.get());
    ASSERT_EQ(after.size(), 2u);
    // Counted through the list read after the run, not through the old pointer, as the pass may
    // put a new mesh in place of the old one.
    EXPECT_LT(triangleCount(after[0]), rankedTriangles);
    EXPECT_EQ(after[1], unranked);
    EXPECT_EQ(unranked->getVertexBuffer(), unrankedVertices);
    EXPECT_EQ(triangleCount(unranked), unrankedTriangles);
}

// Drives the scheduler by hand: both jobs are loaded on this thread, their releases are queued,
// and only then does the scheduler thread start. That fixes the order of the releases, A before B.
TEST_F(SimplificationBuffers, SharedBufferOutlivesTheFirstJobThatReleasesIt)
{
    // Two jobs, one mesh each, whose meshes share a vertex buffer the pass
    // loaded: job A releases first, job B still holds the buffer.
    oxTestTempDir dir("shared");
    oxPointer<oxNode> root = outOfCoreScene(dir.file("input.veb"), 1, 2, 200, true);
    ASSERT_TRUE(root);
    const std::vector<oxTriMesh*> meshes = meshesOf(root.get());
    ASSERT_EQ(meshes.size(), 2u);
    oxVertexBuffer* shared = meshes[0]->getVertexBuffer();
    ASSERT_EQ(shared, meshes[1]->getVertexBuffer());
    oxIndexBuffer* ownA = meshes[0]->getIndexBuffer();
    // Both buffers must start out unloaded. The pass frees what it loaded itself, so a buffer
    // already in memory would make the count of frees below meaningless.
    ASSERT_FALSE(shared->isCPUResident());
    ASSERT_FALSE(ownA->isCPUResident());

    // An empty root: the parser submits nothing, the scheduler only handles
    // the releases queued here.
    oxPointer<oxNode> empty = new oxNode;
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    PassParameters parameters;
    parameters.mWeights = settings.mWeights;
    parameters.mFlags = mFirstPass;
    SchedulerLimits limits;
    oxJobScheduler scheduler(empty.get(), limits, parameters);
    SimplificationJob jobA, jobB;
    jobA.entries.push_back({reinterpret_cast<uintptr_t>(meshes[0]), nullptr});
    jobB.entries.push_back({reinterpret_cast<uintptr_t>(meshes[1]), nullptr});
    scheduler.loadJobBuffers(jobA);
    scheduler.loadJobBuffers(jobB);
    ASSERT_TRUE(shared->isCPUResident());
    // Each job counts as pending until its release, as a submitted one does.
    scheduler.postPendingChange(2, false);

    struct Freed {
        const oxVertexBuffer* shared;
        const oxIndexBuffer* ownA;
        std::vector<std::pair<bool, bool>> residentAtEachFree; // shared, A's own
        static void observe(int64_t bytes, void* user)
        {
            auto* self = static_cast<Freed*>(user);
            // Loads are skipped. For each free it records which of the two buffers is still in
            // memory at that moment, which shows the order and not just the end state.
            if (bytes < 0)
                self->residentAtEachFree.push_back({self->shared->isCPUResident(), self->ownA->isCPUResident()});
        }
    } freed{shared, ownA, {}};
    impl::setLoadObserver(&Freed::observe, &freed);
    // The jobs are passed by address, so they have to stay alive until waitThread returns.
    scheduler.postReleaseJob(&jobA, false);
    scheduler.postReleaseJob(&jobB, false);
    scheduler.startThread();
    scheduler.waitThread();
    impl::setLoadObserver(nullptr, nullptr);

    // A's release frees only A's own index buffer; the shared one goes with B.
    ASSERT_EQ(freed.residentAtEachFree.size(), 3u);
    // At the first free the shared buffer is still resident and A's own is already gone. If A's
    // release also took the shared one, job B would be left working on freed vertices.
    EXPECT_EQ(freed.residentAtEachFree[0], std::make_pair(true, false)) << "shared buffer freed under job B";
    EXPECT_FALSE(shared->isCPUResident());
    EXPECT_FALSE(meshes[1]->getIndexBuffer()->isCPUResident());
}

namespace {

// Appends its number to a list when it is run. All tasks share one list and one mutex, held by
// reference, so both must outlive every pool that may run them.
class RecordingTask : public oxRunnable {
public:
    RecordingTask(std::vector<int>& order, std::mutex& mutex, int id) : mOrder(order), mMutex(mutex), mId(id) {}
    void run() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOrder.push_back(mId);
    }

private:
    std::vector<int>& mOrder;
    std::mutex& mMutex;
    int mId;
};

} // namespace

// First lets a single worker empty a queue of 20, then shows that tasks added to a pool stopped
// before its start are dropped. The tasks stay owned by the vector and are queued in both pools,
// so a pool must not delete them.
TEST(SimplificationThreadPool, OneWorkerRunsInQueueOrderAndStopDropsTheRest)
{
    initializeOxSystem(InitType::SystemFull);
    std::vector<int> order;
    std::mutex mutex;
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(std::make_unique<RecordingTask>(order, mutex, i));
    {
        oxSimplificationThreadPool pool(1);
        // Everything is queued before the start, so the worker finds the complete queue and the
        // expected order does not depend on timing.
        for (auto& task : tasks)
            pool.addTask(task.get());
        pool.start();
        while (true) {
            // The lock is taken anew in each round and released at its end, so the worker can
            // append between two looks. Stopping before all 20 have run could drop the remaining
            // ones.
            std::lock_guard<std::mutex> lock(mutex);
            if (order.size() == 20)
                break;
        }
        pool.stop();
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    // Read without the lock: the pool has been stopped and destroyed by now, so no worker is left
    // to write.
    EXPECT_EQ(order, expected);

    order.clear();
    {
        oxSimplificationThreadPool pool(3);
        pool.stop(); // before start: queued tasks never run
        for (auto& task : tasks)
            pool.addTask(task.get());
    }
    EXPECT_TRUE(order.empty());
    terminateOxSystem();
}
