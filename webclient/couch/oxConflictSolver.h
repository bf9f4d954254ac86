#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/couch/oxCouchConnectionParameters.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxVariant.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox::http {
class HttpConnection;
}

namespace ox::couch {

// Removes the conflicting revisions of CouchDB documents in the background.
// A caller queues one request per database, naming a view whose rows are
// {"id": document id, "value": [current revision, conflicting revisions...]};
// the solver reads it, hands the documents to its workers and reads it again
// until it comes back empty. Each worker keeps the winner (or the caller's
// merge of all versions) and deletes the losers through _bulk_docs.
//
// With a merge callback a loser whose content could not be read is left in
// place, and losers are deleted only once the merged document is saved, so a
// failed read or a concurrent edit never costs content: the document is tried
// again at the next view read.
class OX_HTTP_API ConflictSolver : public oxThread {
public:
    struct ResolveConflictRequest;
    using MergeCallback = bool (*)(const std::list<oxVariant::oxVariantMapImpl>& versions,
                                   oxVariant::oxVariantMapImpl& result, const ResolveConflictRequest& request);
    // processedCount: the documents written back without their conflicts.
    using EndCallback = void (*)(bool success, uint64_t processedCount, const ResolveConflictRequest& request);

    struct OX_HTTP_API ResolveConflictRequest {
        CouchConnectionParameters connectionParameters;
        std::string dbName;
        std::vector<std::string> viewPath;
        MergeCallback mergeCallback = nullptr;
        EndCallback endCallback = nullptr;
        void* userData = nullptr;
    };

    ConflictSolver(uint64_t workerCount, uint64_t viewLimit, uint64_t workerBatchSize);
    ~ConflictSolver() override;

    void requestResolveConflicts(const ResolveConflictRequest& request);
    // wait: sleeps until no request is current at all. Never from a callback.
    void cancelRequest(const std::string& dbName, bool wait);
    void cancelAllRequests(bool wait);

    // How long time-outs of a view read are retried from the first attempt (2 hours).
    void setTimeoutRetryMs(int64_t ms) { mTimeoutRetryMs = ms; }

    class ConflictSolverWorker;

protected:
    void run() override;

private:
    friend class ConflictSolverWorker;
    using WorkQueue = std::map<std::string, oxVariant::oxVariantListImpl>;

    bool allWorkersIdle() const;
    // The one view read of a round; false on a failed or malformed read.
    bool readView(const ResolveConflictRequest& request, bool& empty);
    void endCurrent(bool success);

    oxMutex mWorkMutex;
    oxWaitCondition mWorkCondition;
    WorkQueue mWorkQueue;
    std::vector<std::unique_ptr<ConflictSolverWorker>> mWorkers;
    std::set<std::string> mInFlight;     // ids in the workers' batches
    uint64_t mProcessedCount = 0;        // documents written back
    ResolveConflictRequest mWorkRequest; // the request of the queued documents

    oxMutex mRequestMutex;
    oxWaitCondition mRequestCondition;
    std::map<std::string, ResolveConflictRequest> mPendingRequests;
    ResolveConflictRequest mCurrentRequest;
    // Read by the workers and the running transfers without the locks, so only
    // ever accessed atomically (the transfers take a plain flag pointer).
    bool mCancelCurrent = false;
    bool mWorkerFailed = false;
    bool cancelCurrent() { return std::atomic_ref<bool>(mCancelCurrent).load(); }
    void setCancelCurrent(bool value) { std::atomic_ref<bool>(mCancelCurrent).store(value); }
    bool workerFailed() { return std::atomic_ref<bool>(mWorkerFailed).load(); }
    void setWorkerFailed(bool value) { std::atomic_ref<bool>(mWorkerFailed).store(value); }
    std::atomic<bool> mQuit{false};
    std::atomic<int64_t> mTimeoutRetryMs{int64_t(7200) * 1000};

    const uint64_t mViewLimit;
    const uint64_t mWorkerBatchSize;
    bool mLastReadFilled = false;                      // under the work mutex
    bool mReadFailed = false;                          // under the request mutex
    std::unique_ptr<http::HttpConnection> mConnection; // the coordinator's, while busy
};

} // namespace ox::couch
