/*
 * Simplifies a job's meshes on a worker thread and runs a whole pass. Both tasks walk the slots of
 * their record in step with the job's entries, gather result bits in each slot's output and then
 * report the job to the scheduler. The pass object blocks its caller until the scheduler thread
 * has ended, then reads the result.
 */
#include "simplification/scheduling/oxSimplificationTasks.h"

#include "simplification/scheduling/oxJobScheduler.h"
#include "simplification/singlemesh/oxSingleMeshSimplification.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxTimer.h"

namespace ox {

using namespace MultiPassSimplification;

void oxFirstSimplificationTask::run()
{
    oxTimer timer(true);
    SimplificationJob& job = *mRecord->job;
    for (size_t i = 0; i < mRecord->slots.size(); ++i) {
        MeshJobSlot& slot = mRecord->slots[i];
        if (mProgress && mProgress->shouldCancel()) {
            // Only this slot gets the bit and later slots stay untouched; the job is still posted
            // as done below.
            slot.output.mResult |= eCanceled;
            break;
        }
        slot.output.mResult |=
            SingleMeshSimplification::SimplifyMesh(job.mesh(i), nullptr, nullptr, slot.costList, mWeights, mProgress);
    }
    mRecord->taskMs = double(timer.getElapsedMs());
    // Must come last: the scheduler deletes its tasks and may do so once it has this event, so
    // taskMs is stored before.
    mScheduler->postJobDone(&job);
}

void oxSecondSimplificationTask::run()
{
    SimplificationJob& job = *mRecord->job;
    std::vector<uint32_t> targets;
    for (size_t i = 0; i < mRecord->slots.size(); ++i) {
        MeshJobSlot& slot = mRecord->slots[i];
        if (mProgress && mProgress->shouldCancel()) {
            slot.output.mResult |= eCanceled;
            break;
        }
        // A mesh the first pass gave no history (nothing to rank) keeps its
        // buffers: there is no count to stop at.
        if (!slot.thresholds)
            continue;
        oxTriMesh* mesh = job.mesh(i);
        targets.clear();
        const uint32_t T = uint32_t(std::max(0, mesh->GetTriangleQuantity()));
        for (uint64_t count : *slot.thresholds) {
            // Each count becomes a number of triangles to keep: with T = 1000, a count of 300
            // gives 700. A count that needs more than 32 bits gives 0 instead of being skipped, so
            // targets keeps one entry per level.
            if (count >> 32) {
                oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
                    << "Triangle to collapse is out of bound " << count;
                targets.push_back(0);
            } else {
                targets.push_back(T - uint32_t(count));
            }
        }
        slot.output.mResult |=
            SingleMeshSimplification::SimplifyMesh(mesh, &targets, &slot.output, nullptr, mWeights, mProgress);
    }
    mScheduler->postJobDone(&job);
}

oxSinglePassParallelSimplification::oxSinglePassParallelSimplification(oxSpatial* root,
                                                                       const SchedulerLimits& limits,
                                                                       const PassParameters& parameters)
    : mScheduler(std::make_unique<oxJobScheduler>(root, limits, parameters))
{}

// Defined here because the unique_ptr needs the complete oxJobScheduler type to delete it.
oxSinglePassParallelSimplification::~oxSinglePassParallelSimplification() = default;

uint32_t oxSinglePassParallelSimplification::run()
{
    mScheduler->startThread();
    mScheduler->waitThread();
    return mScheduler->getResult();
}

} // namespace ox
