/*
 * Feeds steps, step groups and cancel requests into notifiers and compares the overall progress, a
 * single value folded from the stack of open groups, with hand-worked numbers. A recording
 * subclass collects each reported change, so the tests see how often a value was reported as well
 * as its size. Later tests reach the same notifier indirectly: through a closer that ends its
 * group when it leaves scope, a proxy shared by several threads, and an object that passes values
 * on only once it has been given a notifier.
 */
#include "system/oxProgressNotifier.h"
#include "system/oxSystem.h"

#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Locks, threads and pools are meant to be made after a full start.
using oxProgressNotifier = ox::test::oxTestFullStart;
using oxProgressNotifierGroupCloser = ox::test::oxTestFullStart;
using oxProgressNotifierConsoleView = ox::test::oxTestFullStart;
using oxProgressNotifierThreadSafeProxy = ox::test::oxTestFullStart;
using oxProgressMonitorable = ox::test::oxTestFullStart;

// Appends each value passed to the change hook, in order. A repeated report shows up as an extra
// entry, which a check of the final progress alone would miss.
class RecordingNotifier : public ox::oxProgressNotifier {
public:
    using ox::oxProgressNotifier::oxProgressNotifier;
    std::vector<float> changes;

protected:
    void onProgressChanged(float progress) override { changes.push_back(progress); }
};

// A new notifier already has a root group open, so a single end without any begin completes it and
// reports 1.
TEST_F(oxProgressNotifier, FreshNotifierIsAtZeroAndEndingTheRootGivesOne)
{
    RecordingNotifier notifier;
    EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
    notifier.endStepGroup();
    EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
    EXPECT_EQ(notifier.changes, std::vector<float>{1.0f});
    notifier.endStepGroup(); // empty stack: nothing
    // The values of -5 are markers: with no group open the getter must leave both outputs as they
    // were.
    double progress = -5, maximum = -5;
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, -5.0);
    EXPECT_EQ(maximum, -5.0);

    // Going back to 0 counts as a change, so the record gains a second entry.
    notifier.resetNotifier();
    EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
    EXPECT_EQ(notifier.changes, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(oxProgressNotifier, NestedWeightedGroupsFoldIntoOneValue)
{
    RecordingNotifier notifier;
    notifier.beginStepGroup(2, 10.0, nullptr);
    // 5 of 10 is half of step 0, and that step is half of the group: 0.5 * 0.5 = 0.25.
    notifier.setCurrentStepProgress(5.0);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.25f);
    // The first argument is the new step's maximum and the second its index. Step 1 begins at
    // offset 0.5 with its own progress at 0.
    notifier.changeCurrentStep(10.0, 1);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.5f);
    notifier.setCurrentStepProgress(10.0);
    EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
    // The value is already 1, so ending the group reports nothing and the record stays at three
    // entries.
    notifier.endStepGroup();
    EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
    EXPECT_EQ(notifier.changes, (std::vector<float>{0.25f, 0.5f, 1.0f}));

    // Weights 1 and 3: offsets 0 and 0.25; a nested group inside step 1.
    notifier.resetNotifier();
    notifier.beginStepGroupWeights({1.0, 3.0}, 1.0, nullptr);
    notifier.changeCurrentStep(4.0, 1);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.25f);
    // 2 of 4 is half of step 1, which gives 0.25 + 0.5 * 0.75 = 0.625.
    notifier.setCurrentStepProgress(2.0);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.625f);
    notifier.beginStepGroup(4, 1.0, nullptr);
    // Step 2 of 4 starts at 0.5 of the nested group. The 2.0 set earlier on the outer step is not
    // added on top, because the nested group now stands for that step's progress.
    notifier.changeCurrentStep(1.0, 2);
    // inner 0.5 of the nested group, inside step 1 of weight 0.75
    EXPECT_EQ(notifier.getGlobalProgress(), 0.25f + 0.5f * 0.75f);
    notifier.endStepGroup(); // the step holding the nested group is complete
    EXPECT_EQ(notifier.getGlobalProgress(), 1.0f);
}

TEST_F(oxProgressNotifier, DegenerateGroupsHaveOneStep)
{
    // Fewer than two weights, or weights that add up to 0, leave a single step. A maximum of 0 or
    // below is replaced by 1, while the two equal weights in those rows still make two steps.
    const struct {
        std::vector<double> weights;
        double maxProgress;
    } cases[] = {{{5.0}, 2.0}, {{0.0, 0.0}, 2.0}, {{}, 2.0}, {{1.0, 1.0}, 0.0}, {{1.0, 1.0}, -3.0}};
    for (const auto& c : cases) {
        RecordingNotifier notifier;
        notifier.beginStepGroupWeights(c.weights, c.maxProgress, nullptr);
        notifier.changeCurrentStep(c.maxProgress, 99); // beyond the last step: the last
        // Neither marker is a valid answer here, so the checks prove that the getter wrote both
        // values.
        double progress = -1, maximum = -1;
        notifier.getCurrentStepProgress(progress, maximum);
        EXPECT_EQ(progress, 0.0);
        EXPECT_EQ(maximum, c.maxProgress > 0 ? c.maxProgress : 1.0);
        // With two real steps the last one starts at 0.5, with one step it starts at 0. The size
        // test has to come first, since the row without weights has no elements to read.
        const float expected = c.weights.size() >= 2 && c.weights[0] + c.weights[1] > 0 ? 0.5f : 0.0f;
        EXPECT_EQ(notifier.getGlobalProgress(), expected) << c.weights.size();
    }
    RecordingNotifier notifier;
    // A count of 0 also gives one step, so 0.5 of 1 is the overall progress.
    notifier.beginStepGroup(0, 1.0, nullptr);
    notifier.setCurrentStepProgress(0.5);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.5f);
}

TEST_F(oxProgressNotifier, ProgressIsClampedAsDocumented)
{
    RecordingNotifier notifier;
    notifier.setCurrentStepMaxProgress(4.0);
    // Increments are held within both ends: 0 - 1 stays at 0, and adding 10 afterwards stops at
    // the maximum of 4.
    notifier.incrementCurrentStepProgress(-1.0);
    double progress = 0, maximum = 0;
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, 0.0);
    notifier.incrementCurrentStepProgress(10.0);
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, 4.0);
    notifier.setCurrentStepProgress(9.0);
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, 4.0);
    notifier.setCurrentStepProgress(-2.0); // no lower bound
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(progress, -2.0);
    // The overall value is not clamped either: -2 of 4 gives -0.5.
    EXPECT_EQ(notifier.getGlobalProgress(), -0.5f);
}

TEST_F(oxProgressNotifier, SameProgressNotifiesOnce)
{
    // Most values are not floats: the stored progress must be compared at its own precision.
    const struct {
        double maximum;
        double progress;
    } cases[] = {{1.0, 0.5}, {1.0, 0.3}, {1.0, 0.1}, {3.0, 2.0}, {7.0, 1.0}};
    for (const auto& c : cases) {
        RecordingNotifier notifier;
        notifier.setCurrentStepMaxProgress(c.maximum);
        // Drops anything reported while the maximum was set, so the record covers only the calls
        // below.
        notifier.changes.clear();
        notifier.setCurrentStepProgress(c.progress);
        // The second identical call must add no entry.
        notifier.setCurrentStepProgress(c.progress);
        notifier.changeCurrentStep(c.maximum, 0); // progress back to 0: a change
        notifier.setCurrentStepProgress(c.progress);
        const float expected = static_cast<float>(c.progress / c.maximum);
        EXPECT_EQ(notifier.changes, (std::vector<float>{expected, 0.0f, expected})) << c.progress << "/" << c.maximum;
    }
}

TEST_F(oxProgressNotifier, CancellationFromEverySource)
{
    bool external = false;
    ox::oxProgressNotifier parent;
    // Three sources can cancel this notifier: its own flag, the external bool and the parent. The
    // test switches them one at a time, so each answer has one cause.
    ox::oxProgressNotifier notifier(&external, &parent);
    EXPECT_FALSE(notifier.shouldCancel());
    notifier.cancelJob();
    EXPECT_TRUE(notifier.shouldCancel());
    notifier.changeCurrentStep(2.0, 0); // survives step changes
    EXPECT_TRUE(notifier.shouldCancel());
    notifier.enableJob();
    EXPECT_FALSE(notifier.shouldCancel());
    // The flag is read through its pointer at each query, so a plain assignment is enough to
    // cancel and to undo it.
    external = true;
    EXPECT_TRUE(notifier.shouldCancel());
    external = false;
    parent.cancelJob();
    EXPECT_TRUE(notifier.shouldCancel());
    // The reset clears the parent's own request, and the child sees that at its next query.
    parent.resetNotifier();
    EXPECT_FALSE(notifier.shouldCancel());
    notifier.cancelJob();
    notifier.resetNotifier();
    EXPECT_FALSE(notifier.shouldCancel());
}

TEST_F(oxProgressNotifierGroupCloser, EndsItsGroupUnlessForgiven)
{
    RecordingNotifier notifier;
    {
        // The closer is tied to the group by the begin call, and its destructor ends that group at
        // the closing brace.
        ox::oxProgressNotifierGroupCloser closer;
        notifier.beginStepGroup(2, 1.0, &closer);
        EXPECT_EQ(closer.getNotifier(), &notifier);
        notifier.setCurrentStepProgress(0.5);
        EXPECT_EQ(notifier.getGlobalProgress(), 0.25f);
    }
    EXPECT_EQ(notifier.getGlobalProgress(), 1.0f); // root step complete

    notifier.resetNotifier();
    {
        ox::oxProgressNotifierGroupCloser closer;
        notifier.beginStepGroup(2, 1.0, &closer);
        // Detaches the closer with the group left open. Finishing step 0 of 2 then gives 0.5,
        // whereas an ended group would have given 1.
        closer.forgiveNotifier(false);
    }
    notifier.setCurrentStepProgress(1.0);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.5f); // the group stayed open
}

TEST_F(oxProgressNotifierGroupCloser, ReusedCloserEndsTheOldGroupNotTheNewOne)
{
    RecordingNotifier notifier;
    // This outer group has no closer and stays open to the end, so step 0 fills half of the
    // overall value.
    notifier.beginStepGroup(2, 1.0, nullptr);
    {
        ox::oxProgressNotifierGroupCloser closer;
        notifier.beginStepGroup(1, 1.0, &closer); // group A in step 0
        notifier.changeCurrentStep(1.0, 0);
        // A must end before B is opened. Ending a group removes the innermost one, so the opposite
        // order would close B and leave A open.
        notifier.beginStepGroup(1, 4.0, &closer); // ends A, opens B
        double progress = 0, maximum = 0;
        notifier.getCurrentStepProgress(progress, maximum);
        EXPECT_EQ(maximum, 4.0); // B is the innermost group
        notifier.setCurrentStepProgress(2.0);
        // 2 of 4 in B is half of step 0, hence 0.25. Ending A had completed that step, but B
        // opened in the same step and takes its place.
        EXPECT_EQ(notifier.getGlobalProgress(), 0.25f);
    }
    // B ended: step 0 of the two-step group complete.
    EXPECT_EQ(notifier.getGlobalProgress(), 0.5f);
}

TEST_F(oxProgressNotifierConsoleView, PrintsTheBarWhenThePercentChanges)
{
    // Capturing starts before the view exists, because the expected text includes the bar at 0.
    testing::internal::CaptureStdout();
    {
        ox::oxProgressNotifierConsoleView view(nullptr, 10);
        view.setCurrentStepProgress(0.42);
        view.setCurrentStepProgress(0.425);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The bar has ten cells, so 42 percent fills four. 0.425 still counts as 42 percent and prints
    // nothing. The carriage return makes each bar overwrite the one before.
    EXPECT_EQ(out, "\r[          ] 0/100  \r[====      ] 42/100  ");
}

TEST_F(oxProgressNotifierThreadSafeProxy, SerialisesCallsFromManyThreads)
{
    RecordingNotifier notifier;
    ox::oxProgressNotifierThreadSafeProxy proxy(&notifier);
    {
        ox::oxProgressNotifierGroupCloser closer;
        proxy.beginStepGroup(1, 4000.0, &closer);
        // The closer has to hold the proxy, not the wrapped notifier, or its closing call would
        // bypass the lock.
        EXPECT_EQ(closer.getNotifier(), &proxy);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // Four threads add 1000 each, exactly the maximum of 4000. One lost update would
                // leave the sum below it.
                for (int i = 0; i < 1000; ++i)
                    proxy.incrementCurrentStepProgress(1.0);
            });
        // The threads use the proxy by reference and must be finished before the totals are read.
        for (auto& thread : threads)
            thread.join();
        double progress = 0, maximum = 0;
        proxy.getCurrentStepProgress(progress, maximum);
        EXPECT_EQ(progress, 4000.0);
        EXPECT_EQ(proxy.getGlobalProgress(), 1.0f);
        proxy.cancelJob();
        EXPECT_TRUE(proxy.shouldCancel());
    }
    double progress = 0, maximum = 0;
    notifier.getCurrentStepProgress(progress, maximum);
    EXPECT_EQ(maximum, 1.0); // back in the root group: the closer ended it through the proxy
}

TEST_F(oxProgressMonitorable, ForwardsOnlyWhenANotifierIsSet)
{
    ox::oxProgressMonitorable monitorable;
    // Without a notifier both calls do nothing.
    monitorable.setProgressValue(0.5f);
    monitorable.resetProgressValue();
    RecordingNotifier notifier;
    monitorable.setProgressNotifier(&notifier);
    monitorable.setProgressValue(0.5f);
    EXPECT_EQ(notifier.getGlobalProgress(), 0.5f);
    monitorable.resetProgressValue();
    EXPECT_EQ(notifier.getGlobalProgress(), 0.0f);
}

} // namespace
