// The features worker and the progress forwarding: refusals while the worker
// computes, the progress and cancel of the frame updater, and restarts made
// from the end-of-computation slot.

#include "kydVectorFixture.h"

#include "viewer/export/ProgressNotifierFrameUpdater.h"
#include "viewer/export/VectorGraphicsThread.h"

#include "contouring/features/GeometricFeatures.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace kyd::test {
namespace {

// Holds the worker inside its first check for a cancel until released.
class VecWorkerGateNotifier : public ox::oxProgressNotifier {
public:
    // Runs on the computing thread and sets entered before it waits, so the test thread can tell
    // that the computation has really begun. It then sleeps in steps of 1 ms until released is
    // set, and only after that gives the base class's answer, so the gate itself never cancels
    // anything.
    bool shouldCancel() const override
    {
        entered = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ox::oxProgressNotifier::shouldCancel();
    }
    // Atomic because two threads share the flags: the worker writes entered and the test writes
    // released. It is mutable because shouldCancel is const.
    mutable std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

ctr::DiscreteProjectionSpace vecWorkerSpace(const ox::oxCamera& camera)
{
    // Inverting a product reverses its factors, hence the projection inverse before the view
    // inverse. Swapped, the second matrix would no longer undo the first.
    ctr::DiscreteProjectionSpace space;
    space.setViewProjection(camera.getViewProjection(), camera.getProjectionInverse() * camera.getViewInverse());
    return space;
}

class ExportVectorWorker : public VectorLibraryTest {
protected:
    VectorScene scene;
};

TEST_F(ExportVectorWorker, RefusesWhileBusyAndAnswersAtOnceWhenIdle)
{
    VectorGraphicsThread worker;
    EXPECT_TRUE(worker.isIdle());
    EXPECT_TRUE(worker.waitIfBusy());

    ox::oxPointer<ox::oxGeometry> cube(ox::test::makeCube(Wm4::Vector3<float>::ZERO, 1.0f));
    VecWorkerGateNotifier gate;
    // One cluster with one mesh, given as a bare pointer: cube keeps the geometry alive and has to
    // last until the computation is over.
    VectorGraphicsThread::MeshClusters meshes{{cube.get()}};
    ASSERT_TRUE(worker.setInput(meshes, nullptr, vecWorkerSpace(*scene.camera), &gate));
    EXPECT_TRUE(meshes.empty()) << "the worker takes the clusters over";
    ASSERT_TRUE(worker.startIfIdle());
    EXPECT_FALSE(worker.isIdle());

    QElapsedTimer clock;
    clock.start();
    // Waits until the worker is held in the gate, for at most 10 s. Without this the refusals
    // below could be checked before the computation had started.
    while (!gate.entered && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(gate.entered) << "the computation never asked whether to stop";

    VectorGraphicsThread::MeshClusters other{{cube.get()}};
    std::vector<ctr::GeometricFeatures> results;
    EXPECT_FALSE(worker.setInput(other, nullptr, ctr::DiscreteProjectionSpace(), nullptr));
    EXPECT_EQ(other.size(), 1u) << "a refused input is left with the caller";
    EXPECT_FALSE(worker.takeResults(results));
    EXPECT_FALSE(worker.startIfIdle());

    // The gate opens before the wait; the other way round, waitIfBusy would wait for a worker that
    // is itself waiting for released.
    gate.released = true;
    EXPECT_TRUE(worker.waitIfBusy());
    EXPECT_TRUE(worker.isIdle());
    ASSERT_TRUE(worker.takeResults(results));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].silhouetteEdges);
    EXPECT_GT(results[0].silhouetteEdges->getSegmentQuantity(), 0u);
}

TEST_F(ExportVectorWorker, FrameUpdaterForwardsProgressAndCancelOnlyWithANotifier)
{
    TestApplication& app = scene.scene.application();
    // Without a notifier both calls must do nothing, and the GUI must receive no progress value.
    ProgressNotifierFrameUpdater idle(&app, nullptr);
    idle.onFrameUpdate();
    idle.cancelTreatment();
    EXPECT_TRUE(scene.scene.gui().progress.empty());

    ox::oxProgressNotifier notifier(nullptr, nullptr);
    // Brings the global progress above zero before it is forwarded, so that the comparison below
    // cannot pass on two zeros.
    notifier.beginStepGroup(1, 1.0, nullptr);
    notifier.changeCurrentStep(4.0, 0);
    notifier.setCurrentStepProgress(1.0);
    ProgressNotifierFrameUpdater forwarding(&app, &notifier);
    forwarding.onFrameUpdate();
    ASSERT_EQ(scene.scene.gui().progress.size(), 1u);
    EXPECT_FLOAT_EQ(scene.scene.gui().progress.back(), notifier.getGlobalProgress());
    EXPECT_GT(notifier.getGlobalProgress(), 0.0f);
    EXPECT_FALSE(notifier.shouldCancel());
    forwarding.cancelTreatment();
    EXPECT_TRUE(notifier.shouldCancel());
}

TEST_F(ExportVectorWorker, AStartFromTheEndSlotIsNeverLost)
{
    constexpr int kRounds = 1000;
    // An empty cluster: the rounds time the hand-over, not the drawing.
    const ctr::DiscreteProjectionSpace space = vecWorkerSpace(*scene.camera);
    VectorGraphicsThread worker;
    int ends = 0;
    int refusals = 0;
    // Declared after the worker and the counters, so it is destroyed first and the connection ends
    // before anything the lambda refers to.
    QObject receiver;
    // With receiver as context the lambda runs in the test's thread, out of processEvents below
    // when the signal comes from the worker's thread. That is why ends and refusals can be plain
    // integers.
    QObject::connect(&worker, &VectorGraphicsThread::featuresComputationTerminated, &receiver, [&] {
        std::vector<ctr::GeometricFeatures> results;
        if (!worker.takeResults(results) || results.size() != 1)
            ++refusals;
        // The start below and the 999 restarts made here give 1000 ends; the last one starts
        // nothing, so the worker comes to rest.
        if (++ends >= kRounds)
            return;
        VectorGraphicsThread::MeshClusters meshes(1);
        if (!worker.setInput(meshes, nullptr, space, nullptr) || !worker.startIfIdle())
            ++refusals;
    });
    VectorGraphicsThread::MeshClusters meshes(1);
    ASSERT_TRUE(worker.setInput(meshes, nullptr, space, nullptr));
    ASSERT_TRUE(worker.startIfIdle());
    QElapsedTimer clock;
    clock.start();
    // A lost start would raise no further signal and leave ends short of kRounds, so the loop
    // gives up after 60 s instead of hanging.
    while (ends < kRounds && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ends, kRounds);
    EXPECT_EQ(refusals, 0);
    EXPECT_TRUE(worker.waitIfBusy());
}

} // namespace
} // namespace kyd::test
