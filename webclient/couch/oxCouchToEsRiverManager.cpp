/*
 * Keeps Elasticsearch indexes in step with CouchDB databases. Callers change a table of jobs, one
 * per database, under a shared lock and raise the job's generation; one manager thread compares
 * that number with the one it last applied, then sets the indexes up and starts the database's
 * change feed. Changes go from the feed callback into a record private to that thread and from
 * there into the job's pending changes. A failed feed, index setup or health check asks for a
 * reset, which stops the feed, waits for the workers to leave the database and starts over.
 */
#include "webclient/couch/oxCouchToEsRiverManager.h"

#include "webclient/couch/detail/oxRiverSetup.h"
#include "webclient/couch/detail/oxRiverShared.h"
#include "webclient/couch/detail/oxRiverWorker.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "system/oxLog.h"

#include <list>
#include <set>

namespace ox::couch {

namespace {

using Map = oxVariant::oxVariantMapImpl;

// What the manager thread alone knows of one database.
struct ListeningRecord {
    const CouchToEsRiverManager::Parameters* parameters = nullptr;
    oxTimer healthTimer;
    // Runs from a setup attempt that follows a requested reset; until the retry pause is over the
    // database is skipped.
    oxTimer retryTimer{false};
    std::list<CdbChange> receivedChanges;
    std::string dbName;
    // Index name to the descriptor expected in its settings; filled by the setup and compared by
    // the health check.
    std::map<std::string, std::string> creationDescriptors;
    // The job generation the running feed was set up for; 0 means that a setup is due.
    uint64_t appliedGeneration = 0;
    bool resetRequested = false;
    // Carries a requested reset over to the next setup, which then starts the retry timer.
    bool restarted = false;
};

void onChangeFeedMessage(ChangesListener::CallbackMsg message, const ChangesListener::CallbackParam& parameter,
                         void* user)
{
    // Only the record is written here, without the shared lock; run() moves the changes into the
    // job later.
    auto& record = *static_cast<ListeningRecord*>(user);
    if (record.parameters->changeCallback)
        record.parameters->changeCallback(message, parameter, record.parameters->changeCallbackUserData);
    switch (message) {
    case ChangesListener::CM_ListenStopedDueToError:
    case ChangesListener::CM_ListenStopedDbMissing:
    // The feed is not stopped from inside its own callback: the flag makes run() do it at its next
    // round.
    case ChangesListener::CM_FailToStartListening: record.resetRequested = true; break;
    case ChangesListener::CM_NewChange: {
        CdbChange change;
        change.id = parameter.docId;
        // Only the first listed revision is kept; a change without revisions goes through the
        // parser as an empty text.
        change.rev = parseCdbRev(parameter.revs.empty() ? std::string() : parameter.revs.front());
        change.seq = parameter.seq;
        change.deleted = parameter.deleted;
        record.receivedChanges.push_back(std::move(change));
        break;
    }
    default: break;
    }
}

// False when the index must be set up again; true, concluding nothing, once
// the cancel flag ended a request.
bool checkIndex(http::HttpConnection& connection, const CouchToEsRiverManager::Parameters& parameters,
                const std::string& index, const std::string& expectedDescriptor, const bool* cancel)
{
    // The status code decides below, not the call's return value, so that a missing index (404)
    // can be told from a failed request.
    http::HttpHelpers::HttpResult head;
    (void)http::HttpHelpers::HttpHead(connection, parameters.esParameters.toUrl(index, {}), &head, nullptr, nullptr,
                                      cancel);
    if (http::HttpHelpers::IsCancelled(cancel))
        return true;
    bool healthy = false;
    if (head.httpCode == 200) {
        Map health;
        const bool got = HttpGetJsonMap(connection, parameters.esParameters.toUrl("_cluster", "health", index, {}),
                                        health, nullptr, nullptr, cancel);
        if (http::HttpHelpers::IsCancelled(cancel))
            return true;
        if (got) {
            const std::string status = health.getValue("status", oxVariant(std::string())).toString();
            // Yellow means that the primary shards are allocated and only replicas are not, so the
            // index can still be used.
            healthy = status == "green" || status == "yellow";
            if (!healthy) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "index " << index << " is sick, status is " << status;
            }
        } else {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Fail to retrieve health of index " << index << " " << connection.getLastErrorMsg();
        }
    } else if (head.httpCode == 404) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "Index " << index << " is missing !";
    } else {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Fail to check index " << index << " " << connection.getLastErrorMsg();
    }
    if (!healthy)
        return false;
    Map settings;
    http::HttpHelpers::HttpResult result;
    const bool got = HttpGetJsonMap(connection, parameters.esParameters.toUrl(index, "_settings", {}), settings,
                                    &result, nullptr, cancel);
    if (http::HttpHelpers::IsCancelled(cancel))
        return true;
    if (got) {
        // A healthy index created with other settings also has to be set up again.
        if (creationDescriptor(settings, index) != expectedDescriptor) {
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "creationdescriptor missmatch";
            return false;
        }
    } else if (result.httpCode != 404) {
        // An unreadable descriptor proves no mismatch: the index passes on its health alone, and a
        // 404 is not even logged.
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Error while retrieving current index settings " << connection.getLastErrorMsg();
    }
    return true;
}

} // namespace

CouchToEsRiverManager::CouchToEsRiverManager(Parameters parameters)
    : mShared(std::make_unique<RiverShared>(std::move(parameters)))
{
    // A count of 0 or less still gives one worker.
    const int count = std::max(1, mShared->parameters.workerCount);
    for (int i = 1; i <= count; ++i)
        mShared->workers.push_back(std::make_unique<RiverWorker>(i, *mShared));
    // Started last, because run() uses the shared state and walks the worker list.
    startThread("CouchToEsRiverManager");
}

CouchToEsRiverManager::~CouchToEsRiverManager()
{
    // The order matters: closing lets run() end, and the workers may go only after that thread has
    // finished, since it looks through them while cancelling jobs.
    closeManager();
    waitThread();
    mShared->workers.clear();
}

void CouchToEsRiverManager::addIndex(const IndexDefinition& definition)
{
    oxMutexLocker locker(mShared->lock);
    DatabaseJob& job = mShared->jobs[definition.dbName];
    job.dbName = definition.dbName;
    IndexState& state = job.indexes[definition.indexName];
    // Adding a name again discards its earlier state, including the last refresh sequence.
    state = IndexState();
    state.definition = definition;
    // The generation covers the whole database: going from 3 to 4 makes run() stop the feed and
    // set up all its indexes again, not just the new one.
    ++job.generation;
    mShared->condition.wakeAll();
}

bool CouchToEsRiverManager::removeIndex(const std::string& indexName, bool drop)
{
    oxMutexLocker locker(mShared->lock);
    bool found = false;
    uint64_t generation = 0;
    std::string dbName;
    for (auto it = mShared->jobs.begin(); it != mShared->jobs.end(); ++it) {
        DatabaseJob& job = it->second;
        const auto at = job.indexes.find(indexName);
        if (at == job.indexes.end())
            continue;
        found = true;
        // Taken before the increment, since busy workers still carry the old number: at generation
        // 4 the wait below is for workers on 4, while the job moves on to 5.
        generation = job.generation;
        job.indexes.erase(at);
        ++job.generation;
        // Copied because erasing the job below destroys its name; the erased iterator also makes
        // the break necessary.
        dbName = job.dbName;
        if (job.indexes.empty())
            mShared->jobs.erase(it);
        break;
    }
    mShared->condition.wakeAll();
    if (found) {
        for (;;) {
            // The workers on the removed generation are told at once: the
            // manager thread would tell them too, but only once it is out of
            // whatever request it has in flight.
            bool busy = false;
            for (const auto& worker : mShared->workers) {
                if (worker->currentDb == dbName && worker->currentGeneration == generation) {
                    worker->setCancelRequested(true);
                    busy = true;
                }
            }
            if (!busy)
                break;
            // Released during the sleep so that other threads can take the lock; the workers are
            // then looked at afresh.
            locker.unlock();
            oxThread::msleep(30);
            locker.lock();
        }
    }
    // Without a drop the answer is true even if no job had the index.
    if (!drop)
        return true;
    // By now no worker is on the removed generation. The lock is still held, so the manager thread
    // cannot set up indexes while the delete runs.
    http::HttpConnection connection(false);
    return DeleteIndex(indexName, connection, mShared->parameters.esParameters,
                       mShared->parameters.timings.dropTimeoutMs);
}

bool CouchToEsRiverManager::getIndexInfo(const std::string& indexName, std::string* mappingRevision,
                                         CouchSequence* lastRefreshSeq, std::string* creationDescriptor)
{
    oxMutexLocker locker(mShared->lock);
    // The values are copied under the lock from the first job that has the index; null outputs are
    // skipped, and all stay untouched if none has it.
    for (const auto& [name, job] : mShared->jobs) {
        const auto at = job.indexes.find(indexName);
        if (at == job.indexes.end())
            continue;
        if (mappingRevision)
            *mappingRevision = at->second.definition.mappingRevision;
        if (lastRefreshSeq)
            *lastRefreshSeq = at->second.lastRefreshSeq;
        if (creationDescriptor)
            *creationDescriptor = at->second.creationDescriptor;
        return true;
    }
    return false;
}

void CouchToEsRiverManager::closeManager()
{
    // Comes first because run() holds the lock during index setup: the flag cancels those
    // requests, which would otherwise keep the loop below waiting.
    mShared->setStopping();
    for (;;) {
        // The name is copied out and the lock dropped again, because removeIndex takes the lock
        // itself and changes the map being walked.
        std::string first;
        {
            oxMutexLocker locker(mShared->lock);
            for (const auto& [name, job] : mShared->jobs) {
                if (!job.indexes.empty()) {
                    first = job.indexes.begin()->first;
                    break;
                }
            }
        }
        if (first.empty())
            break;
        (void)removeIndex(first, false);
    }
    oxMutexLocker locker(mShared->lock);
    // Set under the lock that run() holds when it checks the flag before waiting, so the wake-up
    // cannot fall between check and wait.
    mShared->closing = true;
    mShared->condition.wakeAll();
}

void CouchToEsRiverManager::cancelJobAndWait(const std::string& dbName)
{
    oxMutexLocker locker(mShared->lock);
    for (;;) {
        bool found = false;
        for (const auto& worker : mShared->workers) {
            if (worker->currentDb == dbName) {
                // Unlike removeIndex this goes by database alone, whatever the generation. The
                // flag is set again at each pass, which also reaches a worker that took the
                // database up in the meantime.
                worker->setCancelRequested(true);
                found = true;
            }
        }
        if (!found)
            return;
        locker.unlock();
        oxThread::msleep(30);
        locker.lock();
    }
}

void CouchToEsRiverManager::run()
{
    RiverShared& shared = *mShared;
    const Parameters& parameters = shared.parameters;
    http::HttpConnection connection(true);
    connection.editConnectionParameters().lowSpeedLimit = 1;
    connection.editConnectionParameters().lowSpeedTimeSec = 45;
    ChangesListener listener(parameters.couchParameters);
    // The listener gets a plain pointer to a record as its user value, so a record must keep its
    // address while its feed runs, and the feed is stopped before the record is erased.
    std::map<std::string, std::unique_ptr<ListeningRecord>> records;
    // Cleared by a pass that found work; decides at the end of the round between waiting and going
    // straight on.
    bool idle = true;
    const int64_t retryPauseMs = int64_t(parameters.timings.retryPauseSec) * 1000;
    const int64_t healthPeriodMs = int64_t(parameters.timings.healthPeriodSec) * 1000;

    while (!shared.closing) {
        oxMutexLocker locker(shared.lock);
        std::set<std::string> cancelSet;
        for (auto it = records.begin(); it != records.end();) {
            if (!shared.jobs.count(it->first)) {
                listener.stopListeningDb(it->first);
                cancelSet.insert(it->first);
                it = records.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [name, job] : shared.jobs) {
            std::unique_ptr<ListeningRecord>& slot = records[name];
            if (!slot) {
                slot = std::make_unique<ListeningRecord>();
                slot->parameters = &parameters;
                slot->dbName = name;
            }
            ListeningRecord& record = *slot;
            // Descriptors of removed indexes must go, or the health check would ask for a reset
            // over an index nobody wants any more.
            for (auto d = record.creationDescriptors.begin(); d != record.creationDescriptors.end();) {
                d = job.indexes.count(d->first) ? std::next(d) : record.creationDescriptors.erase(d);
            }
            // 0 is reserved for nothing applied, so a job may not keep it as its generation.
            if (job.generation == 0) {
                job.generation = 1;
                record.resetRequested = true;
            }
            bool reset;
            if (record.appliedGeneration == 0 || record.appliedGeneration == job.generation) {
                reset = record.resetRequested;
            } else {
                // With a changed generation, a database that has no feed and no changes left has
                // nothing to tear down and goes directly to the setup below.
                const bool quiet =
                    record.receivedChanges.empty() && job.pendingChanges.empty() && !listener.isListeningDb(name);
                reset = quiet ? record.resetRequested : true;
            }
            if (reset) {
                record.restarted = record.resetRequested;
                if (record.resetRequested)
                    record.resetRequested = false;
                else
                    record.retryTimer.clearTime();
                record.receivedChanges.clear();
                job.pendingChanges.clear();
                // Makes the setup branch below run once the workers have left.
                record.appliedGeneration = 0;
                listener.stopListeningDb(name);
                cancelSet.insert(name);
            }
        }
        if (!cancelSet.empty()) {
            idle = false;
            // cancelJobAndWait takes the lock itself. The jobs may change meanwhile, so the round
            // then starts again from the top instead of using what it has seen.
            locker.unlock();
            for (const std::string& name : cancelSet)
                cancelJobAndWait(name);
            continue;
        }
        for (auto& [name, job] : shared.jobs) {
            // Present for certain: the lock has been held since the loop above made a record for
            // each job.
            ListeningRecord& record = *records[name];
            if (record.retryTimer.isTimeSnapped()) {
                if (record.retryTimer.getElapsedMs() >= retryPauseMs)
                    record.retryTimer.clearTime();
                continue;
            }
            if (record.restarted) {
                // The first setup after a reset runs at once; the timer holds back what follows.
                // If that setup fails, the next attempt comes only after the pause.
                record.retryTimer.snapTime();
                record.restarted = false;
            }
            if (record.appliedGeneration == job.generation) {
                if (!record.receivedChanges.empty()) {
                    idle = false;
                    for (const CdbChange& change : record.receivedChanges)
                        job.pendingChanges.appendChange(change);
                    record.receivedChanges.clear();
                }
            } else {
                idle = false;
                record.receivedChanges.clear();
                job.pendingChanges.clear();
                CouchSequence startSeq;
                if (!setUpDatabaseIndexes(connection, job, parameters, startSeq, record.creationDescriptors,
                                          &shared.stopping)) {
                    if (!http::HttpHelpers::IsCancelled(&shared.stopping)) {
                        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                            << "Fail to create/update index " << name;
                    }
                    // The next round clears up what the failed setup left and marks a restart, and
                    // the running timer spaces the attempts.
                    record.resetRequested = true;
                    continue;
                }
                oxLogObject(oxLogType::DEBUG, "esriver", oxLog::msInstance, nullptr)
                    << name << " => Start listening changefeed from " << startSeq;
                listener.startListeningDb(name, startSeq, &onChangeFeedMessage, &record,
                                          ChangesListener::RC_None, 10, 30, 1);
                record.appliedGeneration = job.generation;
                // Starts the period now, so the first health check comes a full period after the
                // setup.
                record.healthTimer.snapTime();
            }
            // Decided anew at each pass that gets here: with a limit of 1000 the feed pauses at
            // 1001 pending changes and goes on at 1000. A negative limit counts as 0.
            listener.pauseListeningDb(name,
                                      job.pendingChanges.size() > size_t(std::max(0, parameters.maxPendingChanges)));
        }
        locker.unlock();

        // Runs without the lock, as these requests may be slow; the records belong to this thread,
        // so callers can change jobs meanwhile.
        for (auto& [name, record] : records) {
            if (http::HttpHelpers::IsCancelled(&shared.stopping))
                break;
            if (record->appliedGeneration == 0 || record->healthTimer.getElapsedMs() < healthPeriodMs)
                continue;
            for (const auto& [index, descriptor] : record->creationDescriptors) {
                if (!checkIndex(connection, parameters, index, descriptor, &shared.stopping)) {
                    // The remaining indexes are still checked, so one round logs the trouble of
                    // all of them before the single reset.
                    record->resetRequested = true;
                    idle = false;
                }
            }
            record->healthTimer.snapTime();
        }

        locker.lock();
        // A close woke everyone already, maybe while a request ran: no wait then.
        if (idle && !shared.closing) {
            // Gives up the lock for at most 200 ms; adding or removing an index ends the wait
            // early.
            shared.condition.wait(&shared.lock, 200);
        } else {
            idle = true;
            // Wakes threads waiting on the condition, since this round may have added pending
            // changes.
            shared.condition.wakeAll();
        }
        locker.unlock();
        // Called without the lock, so callers are not blocked while the feeds are served.
        listener.updateListener(100);
    }
    records.clear();
}

} // namespace ox::couch
