/*
 * Fetches documents by id in batches: queueDocuments fills mPendingDocuments, a worker takes its
 * share, posts one _search and runs the answer through BatchResultParser, which calls the callback
 * for the hits. What remains in the batch is then reported as missing, or as failed when the
 * request did. Progress is mAddedCount against mDoneCount; setCallback and waitUntilAllJobsAreDone
 * go by their equality. mMutex guards the queue, the counts and the callback, and is released
 * while requests and callbacks run. Workers and waiters sleep on the same mCondition.
 */
#include "webclient/elasticsearch/oxMultiThreadedDocumentGetter.h"

#include "webclient/elasticsearch/oxESConnectionParameters.h"
#include "webclient/elasticsearch/oxSearchResultParserInterface.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "json/Json2Variant.h"

#include "system/oxAssert.h"
#include "system/oxLog.h"
#include "system/oxThread.h"

#include <algorithm>

namespace ox::elasticsearch {

namespace {

// Reports the hits of one batch and takes them out of it, so that what stays
// is what the answer lacked.
class BatchResultParser : public SearchResultParserInterface {
public:
    BatchResultParser(MultiThreadedDocumentGetter& getter, std::map<std::string, std::string>& batch,
                      MultiThreadedDocumentGetter::DocumentCallback callback, void* userData, void* threadData)
        : mGetter(getter), mBatch(batch), mCallback(callback), mUserData(userData), mThreadData(threadData)
    {}

protected:
    void onHit(const std::string& id, const std::string& source, const std::string&, const std::string&,
               const std::string&) override
    {
        const auto at = mBatch.find(id);
        if (at == mBatch.end())
            return; // not asked for, or told already
        // Erasing the entry makes an id found twice, as in two indices, be told once. id belongs
        // to the parser and not to the batch, so it outlives the erase.
        mBatch.erase(at);
        mCallback(mGetter, id, source, std::string(), MultiThreadedDocumentGetter::DR_Ok, mUserData, mThreadData);
    }

private:
    MultiThreadedDocumentGetter& mGetter;
    std::map<std::string, std::string>& mBatch;
    MultiThreadedDocumentGetter::DocumentCallback mCallback;
    void* mUserData;
    void* mThreadData;
};

} // namespace

class MultiThreadedDocumentGetter::Worker : public oxThread {
public:
    explicit Worker(MultiThreadedDocumentGetter& getter) : mGetter(getter) {}
    ~Worker() override { waitThread(); }

    bool stop = false; // under the getter's mutex

protected:
    void run() override;

private:
    // Asked before each report of an absent document, so that a destructor waiting for the thread
    // need not sit through the rest of the batch.
    bool stopping()
    {
        mGetter.mMutex.lock();
        const bool value = stop;
        mGetter.mMutex.unlock();
        return value;
    }

    MultiThreadedDocumentGetter& mGetter;
    void* mThreadData = nullptr;
};

// Groups the ids by type and makes one should clause per type, in the order of the types. A batch
// of a and b with type t1 and c with none gives two: the ids [c] without a type filter, then [a,
// b] with the term filter t1.
std::string MultiThreadedDocumentGetter::BuildQuery(const std::map<std::string, std::string>& batch,
                                                    const oxVariant& sourceFilter)
{
    std::map<std::string, std::vector<std::string>> byType;
    for (const auto& [id, type] : batch)
        byType[type].push_back(id);
    oxVariant::oxVariantMapImpl query;
    if (sourceFilter.getType() != oxVariant::UNKNOWN)
        query["_source"] = sourceFilter;
    // Elasticsearch returns 10 hits when no size is given, so a larger batch would come back cut.
    query["size"] = oxVariant(int64_t(batch.size()));
    oxVariant::oxVariantListImpl should;
    for (const auto& [type, ids] : byType) {
        oxVariant::oxVariantMapImpl clause;
        if (!type.empty())
            clause.editValuePath("bool/filter/term/type") = oxVariant(type);
        clause.editValuePath("bool/must/terms/id") = oxVariant(ids);
        should.push_back(oxVariant(clause));
    }
    query.editValuePath("query/bool/should") = oxVariant(should);
    std::string text;
    (void)json::Json2Variant::Convert(query, text, false);
    return text;
}

void MultiThreadedDocumentGetter::Worker::run()
{
    http::HttpConnection connection(true);
    connection.editConnectionParameters().connectTimeoutSec = 30;
    connection.editConnectionParameters().lowSpeedLimit = 10;
    connection.editConnectionParameters().lowSpeedTimeSec = 1200;
    std::map<std::string, std::string> batch;
    size_t taken = 0;
    uint64_t answerSize = 0;
    std::string answer;
    for (;;) {
        mGetter.mMutex.lock();
        // Added in the same lock as the done count, so whoever sees idle() also sees the full
        // total.
        mGetter.mReceivedBytes += answerSize;
        answerSize = 0;
        if (taken > 0) {
            // Counted only now, after the batch's callbacks have returned: documents queued from
            // inside a callback raise mAddedCount first, so idle() does not turn true in between.
            mGetter.mDoneCount += taken;
            if (mGetter.idle())
                mGetter.mCondition.wakeAll();
        }
        taken = 0;
        batch.clear();
        answer.clear();
        if (!stop && mGetter.mPendingDocuments.empty())
            mGetter.mCondition.wait(&mGetter.mMutex);
        if (!stop && !mGetter.mPendingDocuments.empty()) {
            // Shares what is left among the workers, so a short queue keeps them all busy.
            const uint64_t share = (mGetter.mAddedCount - mGetter.mDoneCount) / mGetter.mWorkers.size();
            const uint64_t count = std::max<uint64_t>(1, std::min<uint64_t>(mGetter.mMaxBatchSize, share));
            while (batch.size() < count && !mGetter.mPendingDocuments.empty())
                batch.insert(mGetter.mPendingDocuments.extract(mGetter.mPendingDocuments.begin()));
        }
        taken = batch.size();
        const bool leave = stop;
        const oxVariant filter = mGetter.mSourceFilter;
        const DocumentCallback callback = mGetter.mDocumentCallback;
        void* const userData = mGetter.mUserData;
        mGetter.mMutex.unlock();
        if (leave)
            break;
        // Without a callback the batch is dropped unrequested and counted as done in the next
        // round.
        if (batch.empty() || !callback)
            continue;
        const std::string body = BuildQuery(batch, filter);
        // Made on the worker's own thread at its first batch, so a worker that gets none creates
        // nothing.
        if (mGetter.mCreateThreadData && !mThreadData)
            mGetter.mCreateThreadData(mGetter, userData, mThreadData);
        const Url url = mGetter.mConnectionParameters->toUrl("_search", {});
        http::HttpHelpers::HttpResult result;
        result.body = &answer;
        if (http::HttpHelpers::HttpPostJson(connection, url, body.data(), body.size(), 200, &result)) {
            answerSize = answer.size();
            BatchResultParser parser(mGetter, batch, callback, userData, mThreadData);
            if (!parser.addData(answer.data(), answer.size())) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Fail to parse es search result";
                oxLogObject(oxLogType::DEBUG, "esresultparser", oxLog::msInstance, nullptr)
                    << "content to parse" << answer;
            } else {
                std::string message;
                if (!parser.finish(&message)) {
                    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                        << "Fail to finalize es search result parser";
                    oxLogObject(oxLogType::DEBUG, "esresultparser", oxLog::msInstance, nullptr)
                        << message << " content to parse" << answer;
                }
            }
            // The parser has removed what it reported, so after a parse error the documents it did
            // not reach are told as missing too.
            for (const auto& entry : batch) {
                if (stopping())
                    break;
                callback(mGetter, entry.first, std::string(), "missing", DR_DocumentError, userData, mThreadData);
            }
        } else {
            const std::string error = connection.getLastErrorMsg();
            for (const auto& entry : batch) {
                if (stopping())
                    break;
                callback(mGetter, entry.first, std::string(), error, DR_RequestFailed, userData, mThreadData);
            }
        }
    }
    // Released on the thread that made it, after its last document callback. The thread data
    // callbacks are fixed at construction and need no lock; mUserData can change through
    // setCallback.
    if (mThreadData && mGetter.mDeleteThreadData) {
        mGetter.mMutex.lock();
        void* const userData = mGetter.mUserData;
        mGetter.mMutex.unlock();
        mGetter.mDeleteThreadData(mGetter, userData, mThreadData);
    }
}

// The thread data callbacks work only as a pair: if either is null both are dropped, and document
// callbacks then get a null threadData.
MultiThreadedDocumentGetter::MultiThreadedDocumentGetter(const ESConnectionParameters& parameters,
                                                         DocumentCallback callback, void* userData,
                                                         ThreadDataCallback createThreadData,
                                                         ThreadDataCallback deleteThreadData, unsigned threadCount,
                                                         unsigned maxBatchSize, const oxVariant& sourceFilter)
    : mConnectionParameters(&parameters),
      mDocumentCallback(callback),
      mUserData(userData),
      mCreateThreadData(createThreadData && deleteThreadData ? createThreadData : nullptr),
      mDeleteThreadData(createThreadData && deleteThreadData ? deleteThreadData : nullptr),
      mMaxBatchSize(maxBatchSize),
      mSourceFilter(sourceFilter)
{
    const unsigned count = std::max(1u, threadCount);
    // All exist before any starts: a worker divides by their number.
    for (unsigned i = 0; i < count; ++i)
        mWorkers.push_back(std::make_unique<Worker>(*this));
    for (auto& worker : mWorkers)
        worker->startThread();
}

MultiThreadedDocumentGetter::~MultiThreadedDocumentGetter()
{
    // The Worker objects stay until every thread has ended, because a running worker still reads
    // mWorkers.size(); only then is the vector cleared.
    for (auto& worker : mWorkers) {
        mMutex.lock();
        worker->stop = true;
        mCondition.wakeAll();
        mMutex.unlock();
        worker->waitThread();
    }
    mWorkers.clear();
}

void MultiThreadedDocumentGetter::queueDocuments(const std::vector<std::pair<std::string, std::string>>& documents)
{
    mMutex.lock();
    if (!mCancelled) {
        for (const auto& [id, type] : documents) {
            // Only a new key counts: (a, t1) and (a, t2) add one and keep t1. An id already taken
            // into a batch is no longer pending, so queueing it again fetches it again.
            if (mPendingDocuments.emplace(id, type).second)
                ++mAddedCount;
        }
    }
    mCondition.wakeAll();
    mMutex.unlock();
}

bool MultiThreadedDocumentGetter::setCallback(DocumentCallback callback, void* userData)
{
    mMutex.lock();
    // Refused while documents are unfinished, since a worker may still hold the old pointer and
    // user data.
    const bool accepted = idle();
    if (accepted) {
        mDocumentCallback = callback;
        mUserData = userData;
    }
    mMutex.unlock();
    return accepted;
}

void MultiThreadedDocumentGetter::cancel()
{
    mMutex.lock();
    // Pending documents leave the count, those in batches stay, so this comes before the clear.
    // With 100 added, 30 done, 20 in batches and 50 pending, mAddedCount falls to 50 and idle()
    // holds once the 20 are done.
    mAddedCount -= mPendingDocuments.size();
    mCancelled = true;
    mPendingDocuments.clear();
    mCondition.wakeAll();
    mMutex.unlock();
}

bool MultiThreadedDocumentGetter::waitUntilAllJobsAreDone(const bool* cancelFlag, uint64_t* receivedBytes)
{
    OX_ASSERT(receivedBytes);
    for (;;) {
        mMutex.lock();
        const bool done = idle();
        // The limit brings the loop back to the cancel flag even if no worker finishes.
        if (!done)
            mCondition.wait(&mMutex, 150);
        mMutex.unlock();
        // Done outside the lock, because cancel takes mMutex itself.
        if (http::HttpHelpers::IsCancelled(cancelFlag))
            cancel();
        if (done)
            break;
    }
    mMutex.lock();
    // Without any bytes *receivedBytes is left as it was, so the caller sets its start value.
    if (mReceivedBytes != 0)
        *receivedBytes = mReceivedBytes;
    const bool cancelled = mCancelled;
    mMutex.unlock();
    return !cancelled;
}

} // namespace ox::elasticsearch
