#include "webclient/couch/oxMultiThreadedDocumentGetter.h"

#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "json/JsonStreamer.h"
#include "json/oxIoDeviceByteContainer.h"

#include "system/oxThread.h"

#include <algorithm>

namespace ox::couch {

namespace {

oxVariant::oxVariantMapImpl& emptyDocument(oxVariant::oxVariantMapImpl& scratch)
{
    scratch.clear();
    return scratch;
}

} // namespace

class MultiThreadedDocumentGetter::Worker : public oxThread {
public:
    explicit Worker(MultiThreadedDocumentGetter& getter) : mGetter(getter) {}
    ~Worker() override { waitThread(); }

    bool stop = false; // under the getter's mutex

protected:
    void run() override;

private:
    void report(const std::string& key, oxVariant::oxVariantMapImpl& document, const std::string& error,
                DocumentResult result, DocumentCallback callback, void* userData)
    {
        callback(mGetter, key, document, error, result, userData, mThreadData);
    }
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

void MultiThreadedDocumentGetter::Worker::run()
{
    http::HttpConnection connection(true);
    connection.editConnectionParameters().connectTimeoutSec = 30;
    connection.editConnectionParameters().lowSpeedLimit = 10;
    connection.editConnectionParameters().lowSpeedTimeSec = 1200;
    std::vector<std::string> batch;
    batch.reserve(std::min<uint32_t>(mGetter.mBatchSize, 4096));
    std::vector<char> body;
    std::string answer;
    oxVariant::oxVariantMapImpl scratch;
    for (;;) {
        mGetter.mMutex.lock();
        if (!batch.empty()) {
            mGetter.mDoneCount += batch.size();
            if (mGetter.idle())
                mGetter.mCondition.wakeAll();
        }
        batch.clear();
        body.clear();
        answer.clear();
        if (!stop && mGetter.mPendingIds.empty())
            mGetter.mCondition.wait(&mGetter.mMutex);
        while (!stop && batch.size() < mGetter.mBatchSize && !mGetter.mPendingIds.empty())
            batch.push_back(std::move(mGetter.mPendingIds.extract(mGetter.mPendingIds.begin()).value()));
        const bool leave = stop;
        const DocContent content = mGetter.mDocContent.load();
        const DocumentCallback callback = mGetter.mDocumentCallback;
        void* const userData = mGetter.mUserData;
        mGetter.mMutex.unlock();
        if (leave)
            break;
        if (batch.empty() || !callback)
            continue;
        {
            oxIoDeviceByteContainer<std::vector<char>> device(body);
            json::JsonStreamer streamer(&device, false);
            streamer.begin(json::JsonStreamer::Object);
            streamer.arrayBegin("keys");
            for (const std::string& id : batch)
                streamer.arrayString(id);
            streamer.arrayEnd();
            (void)streamer.end();
        }
        if (mGetter.mCreateThreadData && !mThreadData)
            mGetter.mCreateThreadData(mGetter, userData, mThreadData);
        Url::Parameters query;
        if (content == DC_Document || content == DC_DocumentAndAttachments)
            query.push_back({"include_docs", "true"});
        if (content == DC_DocumentAndAttachments)
            query.push_back({"attachments", "true"});
        const Url url = mGetter.mConnectionParameters->toDocumentUrl(mGetter.mDatabaseName, "_all_docs", query);
        http::HttpHelpers::HttpResult result;
        result.body = &answer;
        std::string requestError;
        bool delivered = false;
        if (http::HttpHelpers::HttpPostJson(connection, url, body.data(), body.size(), 200, &result)) {
            oxVariant::oxVariantMapImpl parsed;
            oxVariant* rows = nullptr;
            if (ParseJsonMap(answer, parsed)) {
                auto at = parsed.find("rows");
                if (at != parsed.end() && at->second.getType() == oxVariant::LIST)
                    rows = &at->second;
            }
            if (rows) {
                delivered = true;
                for (oxVariant& row : rows->editList()) {
                    if (row.getType() != oxVariant::MAP)
                        continue;
                    oxVariant::oxVariantMapImpl& fields = row.editMap();
                    const std::string key = fields.getValue("key").toString();
                    auto error = fields.find("error");
                    if (error != fields.end()) {
                        report(key, emptyDocument(scratch), error->second.toString(), DR_DocumentError, callback,
                               userData);
                    } else if (content != DC_IdAndRevision) {
                        auto doc = fields.find("doc");
                        if (doc != fields.end() && doc->second.getType() == oxVariant::MAP)
                            report(key, doc->second.editMap(), std::string(), DR_Ok, callback, userData);
                        else
                            report(key, emptyDocument(scratch), std::string(), DR_Ok, callback, userData);
                    } else {
                        oxVariant::oxVariantMapImpl& revision = emptyDocument(scratch);
                        revision["_id"] = key;
                        const oxVariant value = fields.getValue("value");
                        if (value.getType() == oxVariant::MAP) {
                            const oxVariant rev = value.getMap().getValue("rev");
                            revision["_rev"] = rev.getType() == oxVariant::STRING ? rev : oxVariant(rev.toString());
                        } else {
                            revision["_rev"] = oxVariant();
                        }
                        report(key, revision, std::string(), DR_Ok, callback, userData);
                    }
                }
            } else {
                // Dropped silently, the ids would count as done without a word.
                requestError = "Invalid _all_docs answer";
            }
        } else {
            requestError = connection.getLastErrorMsg();
        }
        if (!delivered) {
            for (const std::string& id : batch) {
                if (stopping())
                    break;
                report(id, emptyDocument(scratch), requestError, DR_RequestFailed, callback, userData);
            }
        }
    }
    if (mThreadData && mGetter.mDeleteThreadData) {
        mGetter.mMutex.lock();
        void* const userData = mGetter.mUserData;
        mGetter.mMutex.unlock();
        mGetter.mDeleteThreadData(mGetter, userData, mThreadData);
    }
}

MultiThreadedDocumentGetter::MultiThreadedDocumentGetter(const CouchConnectionParameters& parameters,
                                                         const std::string& databaseName, DocumentCallback callback,
                                                         void* userData, ThreadDataCallback createThreadData,
                                                         ThreadDataCallback deleteThreadData, unsigned threadCount,
                                                         unsigned batchSize, DocContent docContent)
    : mDatabaseName(databaseName),
      mConnectionParameters(&parameters),
      mDocumentCallback(callback),
      mUserData(userData),
      mCreateThreadData(createThreadData && deleteThreadData ? createThreadData : nullptr),
      mDeleteThreadData(createThreadData && deleteThreadData ? deleteThreadData : nullptr),
      mBatchSize(std::max(1u, batchSize)),
      mDocContent(docContent)
{
    const unsigned count = std::max(1u, threadCount);
    for (unsigned i = 0; i < count; ++i) {
        mWorkers.push_back(std::make_unique<Worker>(*this));
        mWorkers.back()->startThread();
    }
}

MultiThreadedDocumentGetter::~MultiThreadedDocumentGetter()
{
    for (auto& worker : mWorkers) {
        mMutex.lock();
        worker->stop = true;
        mCondition.wakeAll();
        mMutex.unlock();
        worker->waitThread();
        worker.reset();
    }
}

bool MultiThreadedDocumentGetter::setCallback(DocumentCallback callback, void* userData)
{
    mMutex.lock();
    const bool accepted = idle();
    if (accepted) {
        mDocumentCallback = callback;
        mUserData = userData;
    }
    mMutex.unlock();
    return accepted;
}

void MultiThreadedDocumentGetter::queueDocumentIds(const std::list<std::string>& ids)
{
    mMutex.lock();
    if (!mCancelled) {
        for (const std::string& id : ids) {
            if (mPendingIds.insert(id).second)
                ++mAddedCount;
        }
    }
    mCondition.wakeAll();
    mMutex.unlock();
}

bool MultiThreadedDocumentGetter::waitUntilAllJobsAreDone(const bool* cancelFlag)
{
    for (;;) {
        mMutex.lock();
        const bool done = idle();
        if (!done)
            mCondition.wait(&mMutex, 150);
        mMutex.unlock();
        if (http::HttpHelpers::IsCancelled(cancelFlag))
            cancel();
        if (done)
            break;
    }
    mMutex.lock();
    const bool cancelled = mCancelled;
    mMutex.unlock();
    return !cancelled;
}

void MultiThreadedDocumentGetter::cancel()
{
    mMutex.lock();
    mAddedCount -= mPendingIds.size();
    mCancelled = true;
    mPendingIds.clear();
    mCondition.wakeAll();
    mMutex.unlock();
}

} // namespace ox::couch
