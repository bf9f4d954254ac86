#pragma once

#include "simplification/scheduling/detail/oxBlockingQueue.h"

#include "system/oxThread.h"

#include <atomic>
#include <cstdint>

namespace ox {

class oxJobScheduler;
struct JobRecord;
struct OutputGroup;
struct SimplificationJob;

// Writes on its own thread: the first pass's cost lists to the dump file, the
// second pass's finished groups to their mesh files.
class oxAsynchronousDiskWriter : public oxThread {
public:
    explicit oxAsynchronousDiskWriter(oxJobScheduler* scheduler) : mScheduler(scheduler) {}
    ~oxAsynchronousDiskWriter() override;

    void pushCostLists(SimplificationJob* job, JobRecord* record) { mQueue.push({job, record, nullptr}); }
    void pushGroup(OutputGroup* group) { mQueue.push({nullptr, nullptr, group}); }
    void stop() { mQueue.stop(); }
    // eDumpFileError and eDumpMeshError of everything written so far.
    uint32_t getErrors() const { return mErrors.load(); }

protected:
    void run() override;

private:
    struct Item {
        SimplificationJob* job;
        JobRecord* record;
        OutputGroup* group;
    };
    void writeCostLists(SimplificationJob* job, JobRecord* record);
    void writeBatchFile(OutputGroup* group);

    oxJobScheduler* mScheduler;
    impl::oxBlockingQueue<Item> mQueue;
    std::atomic<uint32_t> mErrors{0};
};

} // namespace ox
