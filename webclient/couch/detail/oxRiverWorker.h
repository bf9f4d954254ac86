#pragma once

#include "webclient/http/oxHttpHelpers.h"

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
    // Written under the lock, read by the worker without it and by the
    // requests it has in flight, which a cancel ends at once.
    void setCancelRequested(bool value) { http::HttpHelpers::SetCancelled(mCancelRequested, value); }
    bool isCancelRequested() const { return __atomic_load_n(&mCancelRequested, __ATOMIC_ACQUIRE); }
    const bool* cancelFlag() const { return &mCancelRequested; }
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
    bool mCancelRequested = false;
    std::unique_ptr<RiverWorkerContext> mContext;
};

} // namespace ox::couch
