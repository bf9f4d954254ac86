/*
 * Checks that the pool hands out each job of a batch once, survives changes of its thread count
 * and reports progress serially. The functor writes every call into a Recorder passed as the
 * untyped job data, and the tests read it after start() returns, which relies on start() waiting
 * for the batch.
 */
#include "softrenderer/raster/srThreadPool.h"

#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace sr;

namespace {

// A multiset, so that a job run twice shows up as a count of 2; the mutex guards both containers.
struct Recorder {
    std::mutex mutex;
    std::multiset<unsigned> jobs;
    std::set<unsigned> threads;
};

struct RecordingFunctor {
    void operator()(unsigned job, unsigned thread, void* data) const
    {
        auto* recorder = static_cast<Recorder*>(data);
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->jobs.insert(job);
        recorder->threads.insert(thread);
    }
};

// Counts the calls, and notices two callers inside at once.
class CountingNotifier : public ox::oxProgressNotifier {
public:
    void setCurrentStepMaxProgress(double maxProgress) override { maximum = maxProgress; }
    void incrementCurrentStepProgress(double delta) override
    {
        // fetch_add returns the count before this call, so a non-zero value means another thread
        // is still inside. The sleep widens that window. total and calls are plain variables and
        // rely on the pool calling serially.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        total += delta;
        ++calls;
        inside.fetch_sub(1);
    }
    double maximum = -1.0, total = 0.0;
    int calls = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
};

class ThreadPool : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSystem(ox::InitType::SystemFull); }
    void TearDown() override { ox::terminateOxSystem(); }
};

} // namespace

TEST_F(ThreadPool, BatchesRunEveryJobOnce)
{
    struct Case {
        unsigned workers, jobs, counterAfter;
    };
    // Each worker draws one number past the last job before it stops, so the counter ends at jobs
    // plus workers: 10 + 3 = 13. Without workers nobody draws and it stays 0.
    const Case cases[] = {{3, 10, 13}, {3, 0, 3}, {0, 10, 0}, {1, 5, 6}, {8, 3, 11}};
    for (const Case& c : cases) {
        Recorder recorder;
        srThreadPool<RecordingFunctor> pool(RecordingFunctor(), c.workers, nullptr);
        pool.setJobsData(c.jobs, &recorder);
        pool.start();
        EXPECT_EQ(pool.getCounterValue(), c.counterAfter) << c.workers << " workers, " << c.jobs << " jobs";
        if (c.workers == 0) {
            EXPECT_TRUE(recorder.jobs.empty());
            continue;
        }
        ASSERT_EQ(recorder.jobs.size(), c.jobs);
        for (unsigned j = 0; j < c.jobs; ++j)
            EXPECT_EQ(recorder.jobs.count(j), 1u);
        // Only the range is checked, since some workers may get no job, as with 8 workers and 3
        // jobs.
        for (unsigned thread : recorder.threads)
            EXPECT_LT(thread, c.workers);
    }
}

TEST_F(ThreadPool, WorkersAreRecreatedAndRunAgain)
{
    Recorder recorder;
    srThreadPool<RecordingFunctor> pool(RecordingFunctor(), 2, nullptr);
    pool.setNoThreads(2);
    pool.setJobsData(4, &recorder);
    pool.start();
    // The job data stays set between batches, so the second start() runs the same four jobs again:
    // 4 + 4 = 8.
    pool.start();
    EXPECT_EQ(recorder.jobs.size(), 8u) << "each batch starts fresh threads";
    pool.setNoThreads(0);
    pool.start();
    EXPECT_EQ(recorder.jobs.size(), 8u);
}

TEST_F(ThreadPool, NotifierCountsJobsOneCallerAtATime)
{
    Recorder recorder;
    CountingNotifier notifier;
    srThreadPool<RecordingFunctor> pool(RecordingFunctor(), 4, &notifier);
    pool.setJobsData(40, &recorder);
    pool.start();
    EXPECT_EQ(notifier.maximum, 40.0);
    EXPECT_EQ(notifier.calls, 40);
    EXPECT_EQ(notifier.total, 40.0);
    EXPECT_FALSE(notifier.overlapped) << "the notifier holds no lock of its own";
}
