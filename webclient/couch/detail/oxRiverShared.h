#pragma once

#include "webclient/couch/detail/oxPendingChangeQueue.h"
#include "webclient/couch/detail/oxRiverWorker.h"
#include "webclient/couch/oxCouchToEsRiverManager.h"
#include "webclient/http/oxHttpHelpers.h"

#include "system/oxMutex.h"
#include "system/oxTimer.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox::couch {

struct IndexState {
    CouchToEsRiverManager::IndexDefinition definition;
    std::string creationDescriptor;
    CouchSequence lastRefreshSeq = CouchSequence(0);
};

// One database feeding at least one index.
struct DatabaseJob {
    std::string dbName;
    std::map<std::string, IndexState> indexes;
    PendingChangeQueue pendingChanges;
    // 0: a worker failed and the database must be set up again.
    uint64_t generation = 0;
    uint64_t lastTakenSec = 0;
    oxTimer refreshTimer;
    // Bit 0: a worker fetches a batch; bit 1: a worker writes one.
    uint8_t workerFlags = 0;
};

constexpr uint8_t kFetching = 1;
constexpr uint8_t kWriting = 2;

// What the manager, its thread and its workers share; the job table, the
// workers' current jobs and their cancel flags only under the lock.
struct RiverShared {
    explicit RiverShared(CouchToEsRiverManager::Parameters p) : parameters(std::move(p)) {}

    CouchToEsRiverManager::Parameters parameters;
    oxMutex lock;
    oxWaitCondition condition;
    std::map<std::string, DatabaseJob> jobs;
    std::vector<std::unique_ptr<RiverWorker>> workers;
    std::atomic<bool> closing{false};
    // Set as soon as the manager starts closing, before its indexes go and
    // without the lock, which the set-up holds through its requests: the
    // manager thread's own requests read it as their cancel flag, so that a
    // request in flight cannot hold the close up.
    bool stopping = false;
    void setStopping() { http::HttpHelpers::SetCancelled(stopping, true); }
};

} // namespace ox::couch
