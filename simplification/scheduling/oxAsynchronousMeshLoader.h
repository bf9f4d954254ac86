#pragma once

#include "simplification/scheduling/detail/oxBlockingQueue.h"

#include "system/oxThread.h"

namespace ox {

class oxJobScheduler;
struct SimplificationJob;

// Loads the CPU data of each job's meshes on its own thread, then hands the
// job to the scheduler.
class oxAsynchronousMeshLoader : public oxThread {
public:
    explicit oxAsynchronousMeshLoader(oxJobScheduler* scheduler) : mScheduler(scheduler) {}
    ~oxAsynchronousMeshLoader() override;

    void push(SimplificationJob* job) { mQueue.push(job); }
    void stop() { mQueue.stop(); }

protected:
    void run() override;

private:
    oxJobScheduler* mScheduler;
    impl::oxBlockingQueue<SimplificationJob*> mQueue;
};

} // namespace ox
