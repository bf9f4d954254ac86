/*
 * Posts JSON bodies to CouchDB's _bulk_docs from worker threads that share one slot, mPendingBody.
 * sendBatch fills the slot once it is empty; an idle worker swaps the body out, posts it without
 * holding the mutex and records the outcome in mFailed and mDocumentErrors, which stay set.
 * mWorkAvailable wakes workers and mSlotFree wakes callers, both under mMutex. waitForEnd comes
 * after the last sendBatch and reports those two flags.
 */
#include "webclient/couch/oxMultiThreadedDocumentUploader.h"

#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxThread.h"

#include <algorithm>

namespace ox::couch {

class MultiThreadedDocumentUploader::Worker : public oxThread {
public:
    explicit Worker(MultiThreadedDocumentUploader& uploader) : mUploader(uploader) {}
    // Waits without asking the thread to leave, so stop must be set and the worker woken first.
    ~Worker() override { waitThread(); }

    bool stop = false; // under the uploader's mutex
    bool busy = false; // under the uploader's mutex

protected:
    void run() override;

private:
    // False when the post failed; documentErrors tells whether CouchDB refused some.
    bool post(http::HttpConnection& connection, const std::string& body, bool& documentErrors);

    MultiThreadedDocumentUploader& mUploader;
};

// documentErrors is only raised here, so the caller starts it at false. For
// [{"ok":true},{"error":"conflict"}] the second element is logged, documentErrors becomes true and
// the result is still true.
bool MultiThreadedDocumentUploader::Worker::post(http::HttpConnection& connection, const std::string& body,
                                                 bool& documentErrors)
{
    const Url url = mUploader.mConnectionParameters->toDocumentUrl(mUploader.mDatabaseName, "_bulk_docs", {});
    std::string answer;
    http::HttpHelpers::HttpResult result;
    result.body = &answer;
    if (!http::HttpHelpers::HttpPostJson(connection, url, body.data(), body.size(), 201, &result)) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "_bulk_docs error " << connection.getLastErrorMsg();
        return false;
    }
    // A 201 may still refuse single documents (a conflict, a validation):
    // each says so in its own element.
    oxVariant::oxVariantListImpl items;
    if (!ParseJsonList(answer, items))
        return true;
    for (const oxVariant& item : items) {
        if (item.getType() != oxVariant::MAP || !item.getMap().contains("error"))
            continue;
        documentErrors = true;
        std::string text;
        (void)json::Json2Variant::Convert(item.getMap(), text, false);
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "_bulk_docs error " << text;
    }
    return true;
}

void MultiThreadedDocumentUploader::Worker::run()
{
    http::HttpConnection connection(true);
    connection.editConnectionParameters().connectTimeoutSec = 30;
    connection.editConnectionParameters().lowSpeedLimit = 0;
    connection.editConnectionParameters().lowSpeedTimeSec = 0;
    std::string body;
    for (;;) {
        mUploader.mMutex.lock();
        busy = false;
        // A single wait is enough: a wake without work finds the slot empty, leaves body empty and
        // goes round the loop.
        if (mUploader.mPendingBody.empty() && !stop)
            mUploader.mWorkAvailable.wait(&mUploader.mMutex);
        const bool leave = stop;
        if (!mUploader.mPendingBody.empty() && !leave) {
            // body is empty here, so the swap frees the slot without copying the text. busy is
            // raised under the same lock, so waitForEnd cannot find the slot empty while this body
            // goes unnoticed.
            body.swap(mUploader.mPendingBody);
            mUploader.mPendingBody.clear();
            busy = true;
            mUploader.mSlotFree.wakeAll();
        }
        mUploader.mMutex.unlock();
        if (leave)
            break;
        if (body.empty())
            continue;
        bool documentErrors = false;
        const bool posted = post(connection, body, documentErrors);
        body.clear();
        mUploader.mMutex.lock();
        // The outcome is stored in the lock that drops busy, so a waitForEnd that finds nobody
        // busy also sees this post's result.
        busy = false;
        mUploader.mFailed = mUploader.mFailed || !posted;
        mUploader.mDocumentErrors = mUploader.mDocumentErrors || documentErrors;
        // All: a caller waiting for the slot and one waiting for the end may both sleep here.
        mUploader.mSlotFree.wakeAll();
        mUploader.mMutex.unlock();
    }
}

MultiThreadedDocumentUploader::MultiThreadedDocumentUploader(const CouchConnectionParameters& parameters,
                                                             const std::string& databaseName, unsigned threadCount)
    : mDatabaseName(databaseName), mConnectionParameters(&parameters)
{
    // Zero threads becomes one. Each may start before its siblings exist, since run does not touch
    // mWorkers.
    const unsigned count = std::max(1u, threadCount);
    for (unsigned i = 0; i < count; ++i) {
        mWorkers.push_back(std::make_unique<Worker>(*this));
        mWorkers.back()->startThread();
    }
}

MultiThreadedDocumentUploader::~MultiThreadedDocumentUploader()
{
    for (auto& worker : mWorkers) {
        mMutex.lock();
        worker->stop = true;
        // The workers share this condition, so a single wake could reach a different one.
        mWorkAvailable.wakeAll();
        mMutex.unlock();
        worker->waitThread();
        worker.reset();
    }
}

bool MultiThreadedDocumentUploader::anyBusy() const
{
    return std::any_of(mWorkers.begin(), mWorkers.end(), [](const auto& worker) { return worker->busy; });
}

bool MultiThreadedDocumentUploader::sendBatch(std::string& body)
{
    mMutex.lock();
    // A failed post ends this wait too, through the wakeAll that follows it, and the refused body
    // stays with the caller.
    while (!mFailed && !mPendingBody.empty())
        mSlotFree.wait(&mMutex);
    const bool accepted = !mFailed;
    if (accepted) {
        mPendingBody.swap(body);
        body.clear();
        // With no worker waiting the wake has no effect, but none is needed: a worker looks at the
        // slot before it waits.
        mWorkAvailable.wakeOne();
    }
    mMutex.unlock();
    return accepted;
}

bool MultiThreadedDocumentUploader::waitForEnd(const bool* cancelFlag)
{
    for (;;) {
        mMutex.lock();
        const bool working = !mPendingBody.empty() || anyBusy();
        // The time limit brings the loop back to the cancel flag during a long post. The post
        // itself is not interrupted, so a cancelled wait still lasts until the workers are done.
        if (working)
            mSlotFree.wait(&mMutex, 250);
        if (http::HttpHelpers::IsCancelled(cancelFlag))
            mPendingBody.clear();
        mMutex.unlock();
        if (!working)
            break;
    }
    mMutex.lock();
    const bool clean = !mFailed && !mDocumentErrors;
    mMutex.unlock();
    return clean;
}

} // namespace ox::couch
