#pragma once

#include "simplification/records/oxSimplificationRecords.h"

#include "system/oxRunnable.h"

#include <memory>

namespace ox {

class oxJobScheduler;
class oxProgressNotifierInterface;
class oxSpatial;
class oxVertexBuffer;
struct JobRecord;

// The tasks of both passes, deleted by the scheduler that made them. None of
// the pointers is owned.
class oxSimplificationTask : public oxRunnable {
public:
    oxSimplificationTask(oxJobScheduler* scheduler, JobRecord* record, const oxVertexBuffer* weights,
                         oxProgressNotifierInterface* progress)
        : mScheduler(scheduler), mRecord(record), mWeights(weights), mProgress(progress)
    {}
    virtual ~oxSimplificationTask() = default;

protected:
    oxJobScheduler* mScheduler;
    JobRecord* mRecord;
    const oxVertexBuffer* mWeights;
    oxProgressNotifierInterface* mProgress;
};

// First pass: the whole cost history of every mesh of a job.
class oxFirstSimplificationTask : public oxSimplificationTask {
public:
    using oxSimplificationTask::oxSimplificationTask;
    void run() override;
};

// Second pass: every mesh of a job down to its own counts, one snapshot per
// level. A mesh without counts is left alone.
class oxSecondSimplificationTask : public oxSimplificationTask {
public:
    using oxSimplificationTask::oxSimplificationTask;
    void run() override;
};

// One pass: owns the pass's scheduler, runs it and answers its result bits.
class oxSinglePassParallelSimplification {
public:
    oxSinglePassParallelSimplification(oxSpatial* root, const MultiPassSimplification::SchedulerLimits& limits,
                                       const MultiPassSimplification::PassParameters& parameters);
    virtual ~oxSinglePassParallelSimplification();
    uint32_t run();

private:
    std::unique_ptr<oxJobScheduler> mScheduler;
};

} // namespace ox
