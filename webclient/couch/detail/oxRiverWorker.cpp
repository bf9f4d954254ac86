/*
 * Copies changed CouchDB documents into Elasticsearch, one batch at a time, on a thread per
 * worker. The run loop picks a database under the shared lock and moves changes from its queue
 * into a batch, then processBatch fetches the documents in parallel, cuts the batch to the byte
 * budget, builds one bulk body per index and posts them. The fetching and writing bits in
 * workerFlags let one worker fetch the next batch while another writes the previous one, with
 * batches still written in queue order. A failure sets the job's generation to 0, which
 * invalidates batches taken under the earlier generation.
 */
#include "webclient/couch/detail/oxRiverWorker.h"

#include "webclient/couch/detail/oxRiverShared.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/http/oxHttpMultiConnection.h"
#include "webclient/http/oxQuantityFormat.h"

#include "json/Json2Variant.h"
#include "json/JsonStreamer.h"

#include "system/oxLog.h"
#include "system/oxSystemUtils.h"
#include "system/oxTimer.h"

#include <algorithm>

namespace ox::couch {

namespace {

using Map = oxVariant::oxVariantMapImpl;

oxLogObject critical()
{
    return oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr);
}

oxLogObject riverDebug()
{
    return oxLogObject(oxLogType::DEBUG, "esriver", oxLog::msInstance, nullptr);
}

// These sizes must match the literals that processBatch writes, because the sum of the estimates
// is also the largest bulk body it will post.
constexpr size_t kIndexHead = 17;  // {"index":{"_id":"
constexpr size_t kDeleteHead = 18; // {"delete":{"_id":"
constexpr size_t kActionTail = 4;  // "}}\n

// NotFetched marks where the batch is cut: the first such entry and everything behind it go back
// to the queue. NothingToDo entries stay in the batch, so the recorded sequence can move past
// them.
enum EntryStatus : int32_t { NotFetched = 0, ToIndex = 1, NothingToDo = 2, ToDelete = 3 };

struct BatchEntry {
    CdbChange change;
    int32_t status = NotFetched;
    uint64_t estimatedBytes = 0;
    std::string body;
};

// Scales a count to one second: 200 in 400 ms gives 500. A time under 1 ms counts as 1 ms, which
// avoids a division by zero.
std::string rate(double count, double ms, bool binary = false)
{
    return formatQuantity(count * 1000.0 / std::max(ms, 1.0), binary);
}

} // namespace

// Connections and buffers kept from one batch to the next; run drops them once the worker has been
// idle long enough. A parallelRequests of zero or less still gives one request at a time.
struct RiverWorkerContext {
    explicit RiverWorkerContext(int parallelRequests) : multi(std::max(1, parallelRequests))
    {
        connection.editConnectionParameters().lowSpeedLimit = 1;
        connection.editConnectionParameters().lowSpeedTimeSec = 60;
        multi.editConnectionParameters().lowSpeedLimit = 5;
        multi.editConnectionParameters().lowSpeedTimeSec = 45;
    }

    http::HttpConnection connection{true};
    http::HttpMultiConnection multi;
    // Restarted when a batch begins, so the idle time that run compares is counted from the start
    // of the last batch, not from its end.
    oxTimer timer;
    // One bulk body per index, in the order of Batch::indexNames.
    std::vector<std::string> bodies;
};

// Entries keep the queue's order, and the last one left after the cut gives the sequence to
// record.
struct RiverWorker::Batch {
    std::vector<std::string> indexNames;
    std::vector<BatchEntry> entries;
    bool refresh = false;
    uint64_t generation = 0;
    // The workerFlags bits this batch owns at the moment. The run loop clears exactly these
    // afterwards, however processBatch ended.
    uint8_t heldFlags = 0;
};

namespace {

// What the fetch callback shares with the worker.
struct FetchState {
    const bool* cancel = nullptr;
    const std::string* dbName = nullptr;
    uint64_t maxBytes = 0;
    // Grows in the order the answers arrive and serves only to stop fetching early; processBatch
    // adds up its own total in batch order.
    uint64_t total = 0;
    bool error = false;
};

// Decides from one answer what becomes of its entry. The first error ends the whole fetch, and
// answers that come after it are ignored.
void fetchDone(http::HttpMultiConnection& connection, long code, const std::string& errorText, const Map& headers,
               std::vector<char>& body, void* callbackUserData, void* requestUserData)
{
    auto& state = *static_cast<FetchState*>(callbackUserData);
    auto& entry = *static_cast<BatchEntry*>(requestUserData);
    if (state.error)
        return;
    const std::string& id = entry.change.id;
    const uint64_t escapedId = json::JsonStreamer::ConvertToJsonStringSize(id);
    uint64_t estimate = 0;
    int32_t status = NothingToDo;
    if (code == 200) {
        const std::string etag = headers.getValue("etag", oxVariant(std::string())).toString();
        // The revision comes in quotes, so anything usable has at least three characters. The
        // substr below strips them: "1-ab" with its quotes is 6 characters, and the 4 from
        // position 1 are the revision.
        if (etag.size() < 3) {
            critical() << "Unexpected document revision " << etag << " for document " << id << " in db "
                       << *state.dbName;
            state.error = true;
            connection.cancelRequests(false);
            return;
        }
        // Cuts whatever follows the last closing brace, such as the newline ending CouchDB's
        // answer, because a bulk body is split at newlines. An 8-byte answer of a 7-byte object
        // and a newline gives length 7.
        const auto last = std::find(body.rbegin(), body.rend(), '}');
        const size_t length = last == body.rend() ? 0 : size_t(body.rend() - last);
        if (length == 0) {
            critical() << "Unexpected document size " << 0 << " for document " << id << " in db " << *state.dbName;
            state.error = true;
            connection.cancelRequests(false);
            return;
        }
        entry.body.assign(body.data(), length);
        // The document has moved on since this change was queued. The newer revision has its own
        // entry in the change feed, so this one is passed over.
        if (entry.change.deleted || parseCdbRev(etag.substr(1, etag.size() - 2)) != entry.change.rev) {
            entry.body.clear();
        } else {
            status = ToIndex;
            // The final 1 is the newline after the document. A 30-byte document with id "a1"
            // counts 30 + 2 + 17 + 4 + 1 = 54 bytes.
            estimate = length + escapedId + kIndexHead + kActionTail + 1;
        }
    } else if (code == 404) {
        // A missing document is deleted from the indexes only if the change itself said so;
        // otherwise the entry is left without work. Deleting id "a1" counts 2 + 18 + 4 = 24 bytes.
        if (entry.change.deleted) {
            status = ToDelete;
            estimate = escapedId + kDeleteHead + kActionTail;
        }
    } else {
        // A cancel can end requests with other codes too, so it is not logged as an error. The
        // error flag is still set, which is why processBatch tests for the cancel first.
        if (!http::HttpHelpers::IsCancelled(state.cancel)) {
            critical() << "Error while running HEAD request for document " << id << " got " << code << " "
                       << headers.getValue("content-type", oxVariant(std::string())).toString() << " " << errorText
                       << " in db " << *state.dbName;
        }
        state.error = true;
        connection.cancelRequests(false);
        return;
    }
    // A document that fills the budget alone could never be sent, so it is logged and skipped
    // instead of blocking the queue. Every estimate that is kept is therefore below the budget.
    if (estimate >= state.maxBytes) {
        critical() << "Fail to index document '" << id << "' this document is too heavy " << formatByteCount(estimate)
                   << "B in db " << *state.dbName;
        entry.body.clear();
        entry.status = NothingToDo;
        return;
    }
    // Every fetched document keeps its estimate: the batch is cut in batch
    // order afterwards, and what lies past the budget goes back to the queue.
    // Left in the batch without counting, a late document would overflow the
    // body and fail the batch again and again; dropped by completion order,
    // the batch's first document could lose its place for ever.
    entry.status = status;
    entry.estimatedBytes = estimate;
    state.total += estimate;
    if (state.total >= state.maxBytes)
        connection.cancelRequests(true);
}

// The document as the index stores it: "_id" renamed "-id", the bulky
// "contents" and "resources" members left out.
void rewriteDocument(std::string& text, uint64_t limit)
{
    // The rename works on the text and keeps its length: at is the opening quote, so at + 1 is the
    // underscore. It therefore holds even when the text cannot be parsed or the compact form is
    // larger than limit, the two cases in which the bulky members stay.
    const size_t at = text.find("\"_id\"");
    if (at != std::string::npos)
        text[at + 1] = '-';
    Map document;
    if (!json::Json2Variant::Convert(text.data(), text.size(), document))
        return;
    document.remove("contents");
    document.remove("resources");
    std::string rewritten;
    if (json::Json2Variant::Convert(document, rewritten, false) && rewritten.size() <= limit)
        text.swap(rewritten);
}

} // namespace

// The thread starts last, once the members that run reads are set.
RiverWorker::RiverWorker(int number, RiverShared& shared) : mShared(shared), mNumber(number)
{
    startThread("RiverWorker");
}

// Both flags are set under the lock, so they cannot fall between run's test of quitRequested and
// its wait. The caller must not hold the lock, since run needs it to finish.
RiverWorker::~RiverWorker()
{
    {
        oxMutexLocker locker(mShared.lock);
        setCancelRequested(true);
        quitRequested = true;
        mShared.condition.wakeAll();
    }
    waitThread();
}

// False once the job is gone, was set up again, was marked failed, or this worker was cancelled.
// The lock is released during requests, so processBatch asks again each time it takes it back.
bool RiverWorker::isJobValid() const
{
    const auto at = mShared.jobs.find(currentDb);
    return at != mShared.jobs.end() && at->second.generation == currentGeneration && !isCancelRequested();
}

void RiverWorker::run()
{
    const CouchToEsRiverManager::Parameters& parameters = mShared.parameters;
    for (;;) {
        Batch batch;
        {
            oxMutexLocker locker(mShared.lock);
            // A cancel applies to the current batch only and is cleared here. A request to quit
            // stays set, and is tested before any new job is taken.
            setCancelRequested(false);
            if (quitRequested)
                return;
            DatabaseJob* chosen = nullptr;
            for (auto& [name, job] : mShared.jobs) {
                // One worker at a time fetches for a database; this keeps its batches in order.
                if ((job.workerFlags & kFetching) || job.pendingChanges.empty())
                    continue;
                // The database served longest ago goes first, and a tie goes to the later name.
                // With a taken at 10 and b and c at 7, c is chosen.
                if (!chosen || job.lastTakenSec <= chosen->lastTakenSec)
                    chosen = &job;
            }
            if (!chosen) {
                if (mContext && mContext->timer.getElapsedMs() >= int64_t(parameters.timings.contextIdleSec) * 1000)
                    mContext.reset();
                // While a context is held the wait ends after a minute at most, so that its idle
                // time is looked at again. Without one there is nothing to release and the worker
                // sleeps until woken.
                mShared.condition.wait(&mShared.lock,
                                       mContext ? 60000ul : static_cast<unsigned long>(oxWaitCondition::kInfinite));
                continue;
            }
            DatabaseJob& job = *chosen;
            job.lastTakenSec = uint64_t(oxSystemUtils::GetTimeBaseSec());
            currentDb = job.dbName;
            currentGeneration = job.generation;
            batch.generation = job.generation;
            job.workerFlags |= kFetching;
            batch.heldFlags = kFetching;
            // Names are copied because the job table may change while the batch runs without the
            // lock.
            for (const auto& [name, state] : job.indexes)
                batch.indexNames.push_back(name);
            for (;;) {
                // A full batch with more changes waiting refreshes only once the refresh period
                // has passed. A batch that empties the queue always refreshes, so the last
                // sequence is recorded even if no further change arrives.
                if (batch.entries.size() >= parameters.batchSize) {
                    if (!job.pendingChanges.empty()) {
                        batch.refresh = job.refreshTimer.getElapsedMs() >= int64_t(parameters.refreshPeriodSec) * 1000;
                        if (batch.refresh)
                            job.refreshTimer.snapTime();
                    } else {
                        batch.refresh = true;
                        job.refreshTimer.snapTime();
                    }
                    break;
                }
                if (job.pendingChanges.empty()) {
                    batch.refresh = true;
                    job.refreshTimer.snapTime();
                    break;
                }
                batch.entries.push_back(BatchEntry{job.pendingChanges.takeFront(), NotFetched, 0, {}});
            }
        }
        const Outcome outcome = processBatch(batch);
        if (outcome == Outcome::Cancelled || (outcome == Outcome::Failed && isCancelRequested()))
            riverDebug() << currentDb << " w" << mNumber << " => job canceled";
        oxMutexLocker locker(mShared.lock);
        // Looked up again by name, because the job may have been removed while the lock was free.
        const auto at = mShared.jobs.find(currentDb);
        if (at != mShared.jobs.end()) {
            at->second.workerFlags &= uint8_t(~batch.heldFlags);
            // A failure that comes from a cancel does not count against the job.
            if (outcome == Outcome::Failed && !isCancelRequested())
                at->second.generation = 0;
        }
        currentDb.clear();
        currentGeneration = 0;
        mShared.condition.wakeAll();
    }
}

RiverWorker::Outcome RiverWorker::processBatch(Batch& batch)
{
    const CouchToEsRiverManager::Parameters& parameters = mShared.parameters;
    if (!mContext)
        mContext = std::make_unique<RiverWorkerContext>(parameters.parallelDocumentRequests);
    RiverWorkerContext& context = *mContext;
    context.timer.snapTime();
    context.bodies.assign(batch.indexNames.size(), std::string());
    const std::string db = currentDb;
    if (batch.entries.empty())
        return Outcome::Done;
    riverDebug() << db << " w" << mNumber << " => process " << batch.entries.size() << " docs from seq "
                 << batch.entries.front().change.seq << " to " << batch.entries.back().change.seq;
    oxTimer timer;

    FetchState fetch;
    fetch.cancel = cancelFlag();
    fetch.dbName = &db;
    fetch.maxBytes = parameters.maxBatchBytes;
    // The callback gets a pointer to a local, and each request a pointer to its entry. Hence the
    // entries are not resized before all requests are done, and the callback is taken off the
    // longer-lived connection afterwards.
    context.multi.setCallback(&fetchDone, &fetch);
    for (BatchEntry& entry : batch.entries) {
        if (entry.change.id.rfind("_design/", 0) == 0) {
            entry.status = NothingToDo;
            continue;
        }
        auto request = std::make_unique<http::HttpMultiConnection::Request>();
        request->url = parameters.couchParameters.toDocumentUrl(db, entry.change.id, {});
        request->userData = &entry;
        context.multi.addRequest(request);
    }
    bool cancelled = false;
    // Requests are cancelled once, but the loop still runs until all are done, since they point
    // into the batch.
    while (!context.multi.isAllRequestsDone()) {
        if (isCancelRequested() && !cancelled) {
            context.multi.cancelRequests(false);
            cancelled = true;
        }
        context.multi.updateConnection(50);
    }
    context.multi.setCallback(nullptr, nullptr);
    if (isCancelRequested())
        return Outcome::Cancelled;
    if (fetch.error)
        return Outcome::Failed;

    uint64_t total = 0;
    size_t kept = 0;
    // Keeps the longest run from the front that was fetched and stays under the budget. With a
    // budget of 100 and estimates 40, 50 and 20, the total goes 40, 90 and would reach 110, so two
    // are kept and the third goes back.
    for (; kept < batch.entries.size(); ++kept) {
        const BatchEntry& entry = batch.entries[kept];
        if (entry.status == NotFetched || total + entry.estimatedBytes >= parameters.maxBatchBytes)
            break;
        total += entry.estimatedBytes;
    }
    if (kept < batch.entries.size()) {
        std::vector<CdbChange> tail;
        for (size_t i = kept; i < batch.entries.size(); ++i)
            tail.push_back(batch.entries[i].change);
        // The fetching bit is still held here, so no other worker can take later changes before
        // the tail is back at the front of the queue.
        batch.entries.resize(kept);
        oxMutexLocker locker(mShared.lock);
        if (!isJobValid())
            return Outcome::Done;
        mShared.jobs[db].pendingChanges.putBackFront(tail);
        mShared.condition.wakeAll();
    }
    riverDebug() << db << " w" << mNumber << " => run " << batch.entries.size() << " GET @"
                 << rate(double(batch.entries.size()), double(timer.getElapsedMs())) << "doc/s";
    if (batch.entries.empty())
        return Outcome::Done;

    {
        oxMutexLocker locker(mShared.lock);
        // Waits for the previous batch to be written. If that one failed, the generation has
        // changed and this batch is dropped, so a later sequence is not recorded over the gap.
        while (isJobValid() && (mShared.jobs[db].workerFlags & kWriting))
            mShared.condition.wait(&mShared.lock, 250);
        if (!isJobValid())
            return Outcome::Done;
        DatabaseJob& job = mShared.jobs[db];
        // Takes the writing bit and gives up the fetching bit in one step: flags of 1 become (1 |
        // 2) & ~1 = 2. From here another worker may fetch the next batch.
        job.workerFlags = uint8_t((job.workerFlags | kWriting) & ~batch.heldFlags);
        batch.heldFlags = kWriting;
        mShared.condition.wakeAll();
    }

    timer.snapTime();
    for (std::string& body : context.bodies) {
        body.clear();
        body.reserve(total);
    }
    uint64_t commands = 0;
    uint64_t written = 0;
    for (BatchEntry& entry : batch.entries) {
        if (entry.status == ToIndex) {
            // Parsed before the rewrite, so the filter still sees "_id", "contents" and
            // "resources".
            Map document;
            if (!json::Json2Variant::Convert(entry.body.data(), entry.body.size(), document)) {
                critical() << "Fail to parse document " << entry.change.id;
                return Outcome::Failed;
            }
            const std::string escaped = json::JsonStreamer::ConvertToJsonString(entry.change.id);
            for (size_t i = 0; i < batch.indexNames.size(); ++i) {
                if (parameters.documentFilter && !parameters.documentFilter(document, batch.indexNames[i]))
                    continue;
                std::string& body = context.bodies[i];
                body += "{\"index\":{\"_id\":\"" + escaped + "\"}}\n";
                rewriteDocument(entry.body, total);
                body += entry.body;
                body += '\n';
                ++commands;
                written += entry.estimatedBytes;
            }
        } else if (entry.status == ToDelete) {
            const std::string line =
                "{\"delete\":{\"_id\":\"" + json::JsonStreamer::ConvertToJsonString(entry.change.id) + "\"}}\n";
            // Deletions bypass the filter and go to every index, including one that never held the
            // document.
            for (std::string& body : context.bodies) {
                body += line;
                ++commands;
                written += entry.estimatedBytes;
            }
        }
        // The swap gives the memory back at once, as the text now lives in the bulk bodies.
        std::string().swap(entry.body);
        if (isCancelRequested())
            return Outcome::Cancelled;
    }
    const double buildMs = double(timer.getElapsedMs());
    riverDebug() << db << " w" << mNumber << " => generate " << commands << " cmds @" << rate(double(commands), buildMs)
                 << "cmd/s, " << formatByteCount(written) << "B @" << rate(double(written), buildMs, true) << "B/s";
    timer.snapTime();

    http::HttpConnection& es = context.connection;
    const http::HttpHelpers::Headers ndjson{"Content-Type:application/x-ndjson"};
    for (size_t i = 0; i < batch.indexNames.size(); ++i) {
        const std::string& body = context.bodies[i];
        // An index that gets no commands is not posted to, yet it is still refreshed and given the
        // new sequence below.
        if (body.empty())
            continue;
        if (body.size() > total) {
            critical() << "Fail to index document, because document is too large";
            return Outcome::Failed;
        }
        std::string response;
        http::HttpHelpers::HttpResult result;
        result.body = &response;
        const Url url = parameters.esParameters.toUrl(batch.indexNames[i], "_doc", "_bulk", {});
        if (!http::HttpHelpers::HttpPost(body.data(), body.size(), es, url, 200, &result, nullptr, &ndjson,
                                         cancelFlag())) {
            if (isCancelRequested())
                return Outcome::Cancelled;
            critical() << "Fail to index documents " << es.getLastErrorMsg() << " " << response;
            return Outcome::Failed;
        }
        Map answer;
        if (!json::Json2Variant::Convert(response.data(), response.size(), answer))
            answer.clear();
        // An answer that cannot be parsed was cleared above and has no "errors" member, so the
        // default of true makes it a failure.
        if (!answer.getValue("errors", oxVariant(true)).toBool())
            continue;
        const oxVariant* items = answer.findPath("items");
        if (items && items->getType() == oxVariant::LIST) {
            // This loop only chooses what to log; the batch fails whatever it finds. A status of
            // 404 is not logged by itself, as deleting an unknown document gives it.
            for (const oxVariant& item : items->getList()) {
                if (isCancelRequested())
                    return Outcome::Cancelled;
                if (item.getType() != oxVariant::MAP || item.getMap().size() != 1) {
                    critical() << "Unexpected bulk result " << response;
                    break;
                }
                const auto& [action, value] = *item.getMap().begin();
                const Map itemResult = value.getType() == oxVariant::MAP ? value.getMap() : Map();
                const int64_t status = itemResult.getValue("status", oxVariant(int64_t(0))).toInteger();
                if (itemResult.contains("error") || (status != 200 && status != 201 && status != 404)) {
                    std::string text;
                    (void)json::Json2Variant::Convert(itemResult, text, false);
                    critical() << "Error during bulk operation '" << action << "' " << text;
                }
            }
        }
        return Outcome::Failed;
    }
    riverDebug() << db << " w" << mNumber << " => index @" << rate(double(commands), double(timer.getElapsedMs()))
                 << "cmd/s";
    const CouchSequence lastSeq = batch.entries.back().change.seq;

    // The sequence is stored only after the bulk writes and the refresh have succeeded. If a step
    // before that fails, the older value stays and the changes are read again, which is harmless
    // because documents are written by id.
    if (batch.refresh) {
        timer.snapTime();
        for (const std::string& index : batch.indexNames) {
            std::string response;
            http::HttpHelpers::HttpResult result;
            result.body = &response;
            if (!http::HttpHelpers::HttpPost(nullptr, 0, es, parameters.esParameters.toUrl(index, "_refresh", {}), 200,
                                             &result, nullptr, nullptr, cancelFlag())) {
                if (isCancelRequested())
                    return Outcome::Cancelled;
                critical() << "Fail to refresh index " << es.getLastErrorMsg();
                return Outcome::Failed;
            }
            Map answer;
            if (!json::Json2Variant::Convert(response.data(), response.size(), answer))
                answer.clear();
            // A cleared answer has no successful shard and so fails here as well.
            if (answer.getValuePath("_shards/failed", oxVariant(int64_t(0))).toInteger() != 0 ||
                answer.getValuePath("_shards/successful", oxVariant(int64_t(0))).toInteger() == 0) {
                critical() << "Fail to refresh index " << response;
                return Outcome::Failed;
            }
            Map mapping;
            if (!HttpGetJsonMap(es, parameters.esParameters.toUrl(index, "_mapping", {}), mapping, nullptr, nullptr,
                                cancelFlag())) {
                if (isCancelRequested())
                    return Outcome::Cancelled;
                critical() << "Fail to retrieve mapping " << es.getLastErrorMsg();
                return Outcome::Failed;
            }
            const oxVariant* metaValue = mapping.findPath(index + "/mappings/_doc/_meta");
            // The whole _meta is read, changed and written back, because Elasticsearch replaces it
            // as a unit. Sending the two new members alone would lose the others, such as
            // "mappingzip".
            Map meta = metaValue && metaValue->getType() == oxVariant::MAP ? metaValue->getMap() : Map();
            // Numbers never go back; a text is the server's and cannot be
            // ordered here, so the batch's own sequence is written.
            const CouchSequence stored = CouchSequence::FromJson(meta.findPath("lastrefreshseq"));
            meta["lastrefreshseq"] = CouchSequence::Later(stored, lastSeq).toVariant();
            meta["lastrefreshdate"] = oxVariant(oxLog::GetTime());
            Map update;
            update["_meta"] = oxVariant(meta);
            if (!HttpPutJsonMap(es, parameters.esParameters.toUrl(index, "_mapping", "_doc", {}), update, nullptr,
                                cancelFlag())) {
                if (isCancelRequested())
                    return Outcome::Cancelled;
                critical() << "Fail to update mapping " << es.getLastErrorMsg();
                return Outcome::Failed;
            }
        }
        riverDebug() << db << " w" << mNumber << " => refresh in "
                     << FormatDuration(std::max<int64_t>(1, timer.getElapsedMs()), false) << ", write seq " << lastSeq;
    }
    oxMutexLocker locker(mShared.lock);
    // Skipped when the job was set up again meanwhile, as its indexes then carry their own
    // sequences.
    if (isJobValid()) {
        for (auto& [name, state] : mShared.jobs[db].indexes)
            state.lastRefreshSeq = lastSeq;
    }
    return Outcome::Done;
}

} // namespace ox::couch
