#include "webclient/couch/oxConflictSolver.h"

#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "system/oxLog.h"
#include "system/oxTimer.h"

#include <algorithm>
#include <utility>

namespace ox::couch {

namespace {

void logCritical(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

std::string memberText(const oxVariant::oxVariantMapImpl& map, const char* key)
{
    return map.getValue(key).toString();
}

Url databaseUrl(const ConflictSolver::ResolveConflictRequest& request, std::vector<std::string> segments,
                Url::Parameters extra)
{
    const CouchConnectionParameters& base = request.connectionParameters;
    Url::Parameters parameters = base.getUrlParameters();
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    segments.insert(segments.begin(), request.dbName);
    return base.toUrl(segments, parameters);
}

// One document of a batch, read and ready to be written back.
struct ResolvedDocument {
    std::string id;
    oxVariant::oxVariantMapImpl kept;
    std::vector<std::string> losers; // deleted once kept is saved
};

} // namespace

class ConflictSolver::ConflictSolverWorker : public oxThread {
public:
    explicit ConflictSolverWorker(ConflictSolver& solver) : mSolver(solver) {}
    ~ConflictSolverWorker() override { waitThread(); }

    bool busy = false; // under the work mutex
    bool stop = false; // under the work mutex

protected:
    void run() override;

private:
    using Batch = std::vector<std::pair<std::string, oxVariant::oxVariantListImpl>>;
    // False when the document is left for a later round.
    bool resolve(const std::string& id, const oxVariant::oxVariantListImpl& revisions,
                 const ResolveConflictRequest& request, ResolvedDocument& out);
    // Posts docs; ok receives, per document, whether CouchDB stored it.
    void postBulk(const ResolveConflictRequest& request, oxVariant::oxVariantListImpl&& docs, std::vector<bool>* ok);
    bool cancelled() { return mSolver.cancelCurrent(); }
    void failed() { mSolver.setWorkerFailed(true); }

    ConflictSolver& mSolver;
    std::unique_ptr<http::HttpConnection> mConnection;
};

void ConflictSolver::ConflictSolverWorker::run()
{
    Batch batch;
    batch.reserve(size_t(std::min<uint64_t>(mSolver.mWorkerBatchSize, 4096)));
    uint64_t handled = 0;
    ResolveConflictRequest request;
    for (;;) {
        mSolver.mWorkMutex.lock();
        mSolver.mProcessedCount += handled;
        handled = 0;
        for (const auto& entry : batch)
            mSolver.mInFlight.erase(entry.first);
        batch.clear();
        busy = false;
        if (stop) {
            mSolver.mWorkMutex.unlock();
            break;
        }
        if (mSolver.mWorkQueue.empty()) {
            mConnection.reset();
            mSolver.mWorkCondition.wait(&mSolver.mWorkMutex);
            mSolver.mWorkMutex.unlock();
            continue;
        }
        while (batch.size() < mSolver.mWorkerBatchSize && !mSolver.mWorkQueue.empty()) {
            auto front = mSolver.mWorkQueue.begin();
            mSolver.mInFlight.insert(front->first);
            batch.emplace_back(front->first, std::move(front->second));
            mSolver.mWorkQueue.erase(front);
        }
        busy = true;
        request = mSolver.mWorkRequest;
        mSolver.mWorkMutex.unlock();

        if (!mConnection)
            mConnection = std::make_unique<http::HttpConnection>();
        std::vector<ResolvedDocument> resolved;
        for (const auto& [id, revisions] : batch) {
            if (cancelled())
                break;
            ResolvedDocument document;
            const bool ready = resolve(id, revisions, request, document);
            if (cancelled())
                break; // an unfinished document sends nothing
            if (ready)
                resolved.push_back(std::move(document));
        }
        if (!resolved.empty()) {
            if (request.mergeCallback) {
                // The merge goes first: a loser is deleted only when the
                // content it was merged into is stored.
                oxVariant::oxVariantListImpl saves;
                for (ResolvedDocument& document : resolved)
                    saves.push_back(oxVariant(std::move(document.kept)));
                std::vector<bool> saved;
                postBulk(request, std::move(saves), &saved);
                oxVariant::oxVariantListImpl deletions;
                for (size_t i = 0; i < resolved.size() && i < saved.size(); ++i) {
                    if (!saved[i])
                        continue;
                    ++handled;
                    for (const std::string& loser : resolved[i].losers) {
                        oxVariant::oxVariantMapImpl deletion;
                        deletion["_id"] = resolved[i].id;
                        deletion["_rev"] = loser;
                        deletion["_deleted"] = true;
                        deletions.push_back(oxVariant(deletion));
                    }
                }
                if (!deletions.empty())
                    postBulk(request, std::move(deletions), nullptr);
            } else {
                oxVariant::oxVariantListImpl docs;
                std::vector<size_t> keptAt;
                for (ResolvedDocument& document : resolved) {
                    for (const std::string& loser : document.losers) {
                        oxVariant::oxVariantMapImpl deletion;
                        deletion["_id"] = document.id;
                        deletion["_rev"] = loser;
                        deletion["_deleted"] = true;
                        docs.push_back(oxVariant(deletion));
                    }
                    keptAt.push_back(docs.size());
                    docs.push_back(oxVariant(std::move(document.kept)));
                }
                std::vector<bool> stored;
                postBulk(request, std::move(docs), &stored);
                handled += uint64_t(std::count_if(keptAt.begin(), keptAt.end(),
                                                  [&](size_t at) { return at < stored.size() && stored[at]; }));
            }
        }
        // Lets the coordinator see the idle pool without its one-second poll.
        mSolver.mRequestCondition.wakeAll();
    }
    mConnection.reset();
}

bool ConflictSolver::ConflictSolverWorker::resolve(const std::string& id, const oxVariant::oxVariantListImpl& revisions,
                                                   const ResolveConflictRequest& request, ResolvedDocument& out)
{
    const bool* cancel = &mSolver.mCancelCurrent;
    const Url url = databaseUrl(request, {id}, {});
    oxVariant::oxVariantMapImpl current;
    std::string error;
    http::HttpHelpers::HttpResult result;
    result.errorMessage = &error;
    if (!HttpGetJsonMap(*mConnection, url, current, &result, nullptr, cancel)) {
        if (cancelled())
            return false;
        if (result.httpCode == 404)
            logCritical("Fail to retrieve document " + id + " " + error);
        else
            failed();
        return false;
    }
    const std::string currentId = memberText(current, "_id");
    const std::string currentRev = memberText(current, "_rev");
    if (currentId.empty() || currentRev.empty()) {
        logCritical("Invalid document " + id);
        failed();
        return false;
    }
    if (currentRev != revisions.begin()->toString())
        return false; // changed since the view was read
    std::list<oxVariant::oxVariantMapImpl> versions;
    versions.push_back(current);
    auto at = revisions.begin();
    for (++at; at != revisions.end(); ++at) {
        const std::string loser = at->toString();
        if (!request.mergeCallback) {
            out.losers.push_back(loser);
            continue;
        }
        if (cancelled())
            return false;
        // Without its content a loser cannot be merged, so it stays for a later round.
        oxVariant::oxVariantMapImpl version;
        http::HttpHelpers::HttpResult versionResult;
        versionResult.errorMessage = &error;
        if (!HttpGetJsonMap(*mConnection, databaseUrl(request, {id}, {{"rev", loser}}), version, &versionResult,
                            nullptr, cancel)) {
            if (cancelled())
                return false;
            if (versionResult.httpCode == 404)
                logCritical("Fail to retrieve document " + id + " " + loser + " " + error);
            else
                failed();
            continue;
        }
        if (memberText(version, "_id").empty() || memberText(version, "_rev").empty()) {
            logCritical("Invalid document " + id + " " + loser);
            failed();
            continue;
        }
        versions.push_back(std::move(version));
        out.losers.push_back(loser);
    }
    out.id = currentId;
    if (!request.mergeCallback || !request.mergeCallback(versions, out.kept, request))
        out.kept = current;
    out.kept["_id"] = currentId;
    out.kept["_rev"] = currentRev;
    return true;
}

void ConflictSolver::ConflictSolverWorker::postBulk(const ResolveConflictRequest& request,
                                                    oxVariant::oxVariantListImpl&& docs, std::vector<bool>* ok)
{
    oxVariant::oxVariantMapImpl body;
    body["docs"] = oxVariant(std::move(docs));
    std::string answer;
    std::string error;
    http::HttpHelpers::HttpResult result;
    result.body = &answer;
    result.errorMessage = &error;
    if (!HttpPostJsonMap(*mConnection, databaseUrl(request, {"_bulk_docs"}, {}), body, &result)) {
        logCritical("Fail to remove conflicts of document " + error);
        failed();
        return;
    }
    oxVariant::oxVariantListImpl answers;
    if (!ParseJsonList(answer, answers)) {
        logCritical("Invalid _bulk_doc result " + error);
        failed();
        return;
    }
    for (const oxVariant& element : answers) {
        const oxVariant::oxVariantMapImpl item = element.toMap();
        const bool stored = item.getValue("ok").toBool();
        if (!stored && item.getValue("error").toString() != "conflict") {
            logCritical("Error while uploading document " + answer);
            failed();
        }
        if (ok)
            ok->push_back(stored);
    }
}

ConflictSolver::ConflictSolver(uint64_t workerCount, uint64_t viewLimit, uint64_t workerBatchSize)
    : mViewLimit(viewLimit), mWorkerBatchSize(workerBatchSize)
{
    const uint64_t count = std::max<uint64_t>(1, workerCount);
    for (uint64_t i = 0; i < count; ++i) {
        mWorkers.push_back(std::make_unique<ConflictSolverWorker>(*this));
        mWorkers.back()->startThread("ConflictSolverWorker");
    }
    startThread("ConflictSolver");
}

ConflictSolver::~ConflictSolver()
{
    mRequestMutex.lock();
    mPendingRequests.clear();
    setCancelCurrent(true);
    mQuit = true;
    mRequestCondition.wakeAll();
    mRequestMutex.unlock();
    waitThread();
    for (auto& worker : mWorkers) {
        mWorkMutex.lock();
        worker->stop = true;
        mWorkCondition.wakeAll();
        mWorkMutex.unlock();
        worker->waitThread();
        worker.reset();
    }
}

void ConflictSolver::requestResolveConflicts(const ResolveConflictRequest& request)
{
    if (request.dbName.empty())
        return;
    mRequestMutex.lock();
    mPendingRequests[request.dbName] = request;
    mRequestCondition.wakeAll();
    mRequestMutex.unlock();
}

void ConflictSolver::cancelRequest(const std::string& dbName, bool wait)
{
    mRequestMutex.lock();
    mPendingRequests.erase(dbName);
    if (!mCurrentRequest.dbName.empty() && mCurrentRequest.dbName == dbName)
        setCancelCurrent(true);
    mRequestCondition.wakeAll();
    mRequestMutex.unlock();
    while (wait) {
        mRequestMutex.lock();
        wait = !mCurrentRequest.dbName.empty();
        mRequestMutex.unlock();
        if (wait)
            oxThread::msleep(50);
    }
}

void ConflictSolver::cancelAllRequests(bool wait)
{
    mRequestMutex.lock();
    mPendingRequests.clear();
    setCancelCurrent(true);
    mRequestCondition.wakeAll();
    mRequestMutex.unlock();
    while (wait) {
        mRequestMutex.lock();
        wait = !mCurrentRequest.dbName.empty();
        mRequestMutex.unlock();
        if (wait)
            oxThread::msleep(50);
    }
}

bool ConflictSolver::allWorkersIdle() const
{
    return std::none_of(mWorkers.begin(), mWorkers.end(), [](const auto& worker) { return worker->busy; });
}

void ConflictSolver::endCurrent(bool success)
{
    mWorkMutex.lock();
    const uint64_t processed = mProcessedCount;
    mWorkMutex.unlock();
    const ResolveConflictRequest request = mCurrentRequest;
    if (request.endCallback)
        request.endCallback(success, processed, request);
    mCurrentRequest = ResolveConflictRequest();
}

bool ConflictSolver::readView(const ResolveConflictRequest& request, bool& empty)
{
    // The caller holds no lock here.
    empty = false;
    oxTimer timer;
    const Url url =
        databaseUrl(request, request.viewPath, {{"include_docs", "false"}, {"limit", std::to_string(mViewLimit)}});
    for (;;) {
        if (!mConnection)
            mConnection = std::make_unique<http::HttpConnection>();
        oxVariant::oxVariantMapImpl answer;
        if (HttpGetJsonMap(*mConnection, url, answer, nullptr, nullptr, &mCancelCurrent)) {
            const oxVariant rows = answer.getValue("rows");
            if (rows.getType() != oxVariant::LIST) {
                logCritical("Malformed json while fetching conflict view of database " + request.dbName);
                return false;
            }
            bool valid = true;
            mWorkMutex.lock();
            for (const oxVariant& row : rows.getList()) {
                const oxVariant::oxVariantMapImpl* map = row.getType() == oxVariant::MAP ? &row.getMap() : nullptr;
                const std::string id = map ? map->getValue("id").toString() : std::string();
                oxVariant::oxVariantListImpl revisions =
                    map ? map->getValue("value").toList() : oxVariant::oxVariantListImpl();
                if (id.empty() || revisions.size() < 2) {
                    logCritical("Malformed json while fetching conflict view of database " + request.dbName);
                    valid = false;
                    break;
                }
                // A document a worker holds is written back by it; queued
                // again, it would only be read twice.
                if (!mInFlight.count(id))
                    mWorkQueue[id] = std::move(revisions);
            }
            mLastReadFilled = mWorkQueue.size() >= mViewLimit;
            empty = mWorkQueue.empty();
            if (!empty) {
                mWorkRequest = request;
                mWorkCondition.wakeAll();
            }
            mWorkMutex.unlock();
            return valid;
        }
        if (cancelCurrent())
            return true; // the cancel ends the request
        if (mConnection->isLastCallTimedOut() && timer.getElapsedMs() < mTimeoutRetryMs.load()) {
            mRequestMutex.lock();
            const bool stop = cancelCurrent() || mQuit;
            if (!stop)
                mRequestCondition.wait(&mRequestMutex, 1000);
            mRequestMutex.unlock();
            if (stop)
                return true;
            continue;
        }
        if (mConnection->isLastCallTimedOut())
            logCritical("Timeout while fetching conflict view of database " + request.dbName);
        else
            logCritical("Error while fetching conflict view of database " + request.dbName + " " +
                        mConnection->getLastErrorMsg());
        return false;
    }
}

void ConflictSolver::run()
{
    mRequestMutex.lock();
    while (!mQuit) {
        if (mCurrentRequest.dbName.empty()) {
            if (!mPendingRequests.empty()) {
                auto first = mPendingRequests.begin();
                mCurrentRequest = std::move(first->second);
                mPendingRequests.erase(first);
                setCancelCurrent(false);
                setWorkerFailed(false);
                mReadFailed = false;
                mWorkMutex.lock();
                mProcessedCount = 0;
                mLastReadFilled = false;
                mWorkMutex.unlock();
            } else {
                mConnection.reset();
                mRequestCondition.wait(&mRequestMutex);
                continue;
            }
        }
        if (cancelCurrent() || workerFailed() || mReadFailed) {
            // A failure lets the queued documents be handled; a cancel drops them.
            mWorkMutex.lock();
            if (cancelCurrent())
                mWorkQueue.clear();
            const bool idle = mWorkQueue.empty() && allWorkersIdle();
            mWorkMutex.unlock();
            if (!idle) {
                mRequestCondition.wait(&mRequestMutex, 50);
                continue;
            }
            endCurrent(false);
            continue;
        }
        mWorkMutex.lock();
        const size_t queued = mWorkQueue.size();
        const bool idle = allWorkersIdle();
        const bool lastFilled = mLastReadFilled;
        mWorkMutex.unlock();
        // Success is only told from a read made with the pool idle and the
        // queue empty: the count then holds every document handled.
        const bool settled = queued == 0 && idle;
        if (!settled && !(lastFilled && queued < mViewLimit / 2)) {
            mRequestCondition.wait(&mRequestMutex, 1000);
            continue;
        }
        const ResolveConflictRequest request = mCurrentRequest;
        mRequestMutex.unlock();
        bool empty = false;
        const bool read = readView(request, empty);
        mRequestMutex.lock();
        if (!read) {
            mReadFailed = true;
            continue;
        }
        if (empty && settled && !cancelCurrent() && !workerFailed())
            endCurrent(true);
    }
    mRequestMutex.unlock();
    mConnection.reset();
}

} // namespace ox::couch
