/*
 * Checks how the application turns status changes into events, and how it walks its listeners and
 * frame updaters while their callbacks change the registry. EventRecorder notes events as numbers,
 * in order. The scripted types also run an action inside the callback, which lets a test register,
 * remove, delete or re-enter in the middle of a walk. Additions made there wait for the next walk,
 * while removals take effect at once.
 */
#include "kydTestApplication.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/application/kydFrameUpdater.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kyd::test {
namespace {

struct EventRecorder : kydAppEventListener {
    void onAppEvent(kydAppEvent event) override { events.push_back(int(event)); }
    std::vector<int> events;
};

struct StatusRow {
    const char* name;
    AppStatus from;
    AppStatus to;
    std::vector<int> events;
};

TEST(ApplicationStatus, TransitionsSendTheirEvents)
{
    // Each change in the table sends 0 first, and an unchanged status sends nothing. A second
    // number depends on both ends: idle to busy gives 3 with a message and 7 without, while
    // loading to busy and busy to busy add none. Named busy back to idle gives 8.
    const std::vector<StatusRow> rows = {
        {"same status", {AppStatusIdle, ""}, {AppStatusIdle, ""}, {}},
        {"message only", {AppStatusIdle, ""}, {AppStatusIdle, "x"}, {0}},
        {"idle to loading", {AppStatusIdle, ""}, {AppStatusLoading, ""}, {0, 5}},
        {"loading to busy", {AppStatusLoading, ""}, {AppStatusBusy, ""}, {0}},
        {"loading to idle", {AppStatusLoading, ""}, {AppStatusIdle, ""}, {0}},
        {"idle to busy named", {AppStatusIdle, ""}, {AppStatusBusy, "Export3D"}, {0, 3}},
        {"idle to busy", {AppStatusIdle, ""}, {AppStatusBusy, ""}, {0, 7}},
        {"busy named to idle", {AppStatusBusy, "Export3D"}, {AppStatusIdle, ""}, {0, 8}},
        {"busy to cancelling named", {AppStatusBusy, ""}, {AppStatusCancelling, "x"}, {0, 4}},
        {"busy to loading", {AppStatusBusy, "x"}, {AppStatusLoading, ""}, {0, 5}},
        {"busy to busy", {AppStatusBusy, "a"}, {AppStatusBusy, "b"}, {0}},
        {"export step to busy", {AppStatusExportStep, "VEC"}, {AppStatusBusy, "x"}, {0, 3}},
    };
    for (const StatusRow& row : rows) {
        TestApplication application;
        // The start status is set before the recorder is registered, so the events it causes stay
        // off the list.
        application.setApplicationStatus(row.from);
        EventRecorder recorder;
        ASSERT_TRUE(application.registerAppEventListener(&recorder));
        const AppStatus before = application.getApplicationStatus();
        application.setApplicationStatus(row.to);
        EXPECT_EQ(recorder.events, row.events) << "case " << row.name;
        EXPECT_EQ(application.getApplicationStatus(), row.to) << "case " << row.name;
        if (!row.events.empty()) {
            EXPECT_EQ(application.getPreviousApplicationStatus(), before) << "case " << row.name;
        }
        // The recorder is destroyed before the application, which must not keep a pointer to it.
        application.unregisterAppEventListener(&recorder);
    }
}

TEST(ApplicationStatus, CompleteLoadEndsInIdleAndTakeOver)
{
    TestApplication application;
    EventRecorder recorder;
    application.registerAppEventListener(&recorder);
    application.setApplicationStatus(AppStatus(AppStatusLoading, ""));
    application.updateAfterCompleteLoading(true);
    // 0 and 5 come from the switch to loading. The table above shows that loading to idle sends
    // just 0, so the 6 is added by updateAfterCompleteLoading.
    EXPECT_EQ(recorder.events, (std::vector<int>{0, 5, 0, 6}));
}

TEST(ApplicationRegistries, DuplicatesAndAbsentEntriesAreRefused)
{
    TestApplication application;
    EventRecorder first, second;
    EXPECT_TRUE(application.registerAppEventListener(&first));
    EXPECT_FALSE(application.registerAppEventListener(&first));
    EXPECT_TRUE(application.registerAppEventListener(&second));
    EXPECT_TRUE(application.unregisterAppEventListener(&first));
    EXPECT_FALSE(application.unregisterAppEventListener(&first));
    application.sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events, std::vector<int>{1});
}

// Listeners and updaters whose callbacks change the registry.
struct ScriptedListener : kydAppEventListener {
    void onAppEvent(kydAppEvent event) override
    {
        // Recorded before the action runs, so the event is on the list whatever the action does to
        // the registry.
        events.push_back(int(event));
        if (action)
            action();
    }
    std::vector<int> events;
    std::function<void()> action;
};

// One action serves both callbacks, so the same kind of script runs in a frame update or in a
// cancel, and the counters tell which one was called.
struct ScriptedUpdater : kydFrameUpdater {
    void onFrameUpdate() override
    {
        ++frames;
        if (action)
            action();
    }
    void cancelTreatment() override
    {
        ++cancels;
        if (action)
            action();
    }
    int frames = 0;
    int cancels = 0;
    std::function<void()> action;
};

TEST(ApplicationDispatch, AdditionsWaitForTheNextEvent)
{
    TestApplication application;
    ScriptedListener adder, added;
    // Runs at both events. At the first, added joins but is not called; at the second it is
    // called, and the repeated registration is refused as a duplicate.
    adder.action = [&] { application.registerAppEventListener(&added); };
    application.registerAppEventListener(&adder);
    application.sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_TRUE(added.events.empty());
    application.sendAppEvent(kydAppEventSimplificationApplied);
    EXPECT_EQ(added.events, std::vector<int>{2});
}

TEST(ApplicationDispatch, ListenerRemovedAndDeletedDuringAnEventIsNotCalled)
{
    TestApplication application;
    auto victim = std::make_unique<ScriptedListener>();
    ScriptedListener killer;
    killer.action = [&] {
        application.unregisterAppEventListener(victim.get());
        victim.reset();
    };
    // The killer is registered first, so the victim is still ahead in the walk when it is deleted.
    application.registerAppEventListener(&killer);
    application.registerAppEventListener(victim.get());
    // Under ASan a call into the deleted listener is a use after free.
    application.sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_EQ(killer.events, std::vector<int>{1});
}

TEST(ApplicationDispatch, FrameUpdatersAddedWaitRemovedAreNotCalled)
{
    TestApplication application;
    ScriptedUpdater added;
    auto victim = std::make_unique<ScriptedUpdater>();
    ScriptedUpdater driver;
    driver.action = [&] {
        application.installFrameUpdater(&added);
        // The script runs again in the second frame, when the victim is already gone.
        if (victim) {
            application.removeFrameUpdater(victim.get());
            victim.reset();
        }
    };
    application.installFrameUpdater(&driver);
    application.installFrameUpdater(victim.get());

    application.onFrameUpdate();
    EXPECT_EQ(driver.frames, 1);
    EXPECT_EQ(added.frames, 0);
    application.onFrameUpdate();
    EXPECT_EQ(driver.frames, 2);
    EXPECT_EQ(added.frames, 1);
}

TEST(ApplicationDispatch, CancelSkipsUpdatersRemovedMeanwhile)
{
    TestApplication application;
    auto victim = std::make_unique<ScriptedUpdater>();
    ScriptedUpdater driver;
    driver.action = [&] {
        application.removeFrameUpdater(victim.get());
        victim.reset();
    };
    application.installFrameUpdater(&driver);
    application.installFrameUpdater(victim.get());
    application.cancelFrameUpdaters();
    EXPECT_EQ(driver.cancels, 1);
    EXPECT_FALSE(victim);
}

TEST(ApplicationDispatch, NestedFrameUpdateLeavesTheOuterWalkIntact)
{
    TestApplication application;
    ScriptedUpdater inner, last;
    bool nested = false;
    inner.action = [&] {
        if (!nested) {
            // Set before the nested call, or the updater would recurse without end.
            nested = true;
            application.onFrameUpdate();
        }
    };
    application.installFrameUpdater(&inner);
    application.installFrameUpdater(&last);
    application.onFrameUpdate();
    // The outer walk calls inner, whose nested walk calls inner and last; the outer walk then goes
    // on to last. That makes two calls for both.
    EXPECT_EQ(inner.frames, 2);
    EXPECT_EQ(last.frames, 2);
}

} // namespace
} // namespace kyd::test
