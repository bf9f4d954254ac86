#pragma once

#include "system/oxThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ox::couch {

struct RiverShared;
struct RiverWorkerContext;

// One worker of the river: takes a batch of one database's queue, fetches
// the documents from CouchDB, writes them in bulk to every index of the
// database and records the sequence reached. The thread starts at once.
class RiverWorker : public oxThread {
public:
    RiverWorker(int number, RiverShared& shared);
    ~RiverWorker() override;

    // Under the manager's lock.
    std::string currentDb;
    uint64_t currentGeneration = 0;
    // Written under the lock, read by the worker without it.
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> quitRequested{false};

protected:
    void run() override;

private:
    enum class Outcome { Done, Cancelled, Failed };
    struct Batch;

    Outcome processBatch(Batch& batch);
    bool isJobValid() const; // under the lock

    RiverShared& mShared;
    int mNumber;
    std::unique_ptr<RiverWorkerContext> mContext;
};

} // namespace ox::couch
