#include "webclient/couch/oxMultiThreadedDocumentUpdater.h"

#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxCouchSequence.h"
#include "webclient/couch/oxMultiThreadedDocumentUploader.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"

#include <algorithm>
#include <list>

namespace ox::couch {

struct MultiThreadedDocumentUpdater::ThreadData {
    oxVariant::oxVariantMapImpl body;
    oxVariant::oxVariantListImpl* docs = nullptr;
    void* threadUserData = nullptr;
};

namespace {

void logCritical(const char* text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

} // namespace

MultiThreadedDocumentUpdater::MultiThreadedDocumentUpdater(const CouchConnectionParameters& parameters,
                                                           const std::string& databaseName,
                                                           UpdateCallback updateCallback,
                                                           CreateThreadUserDataCallback createThreadUserData,
                                                           DeleteThreadUserDataCallback deleteThreadUserData,
                                                           void* userData, unsigned threadCount, unsigned batchSize)
    : mDatabaseName(databaseName),
      mConnectionParameters(parameters),
      mUpdateCallback(updateCallback),
      mCreateThreadUserData(createThreadUserData),
      mDeleteThreadUserData(deleteThreadUserData),
      mUserData(userData),
      mBatchSize(batchSize)
{
    const unsigned n = std::max(1u, threadCount / 2);
    mGetter = std::make_unique<MultiThreadedDocumentGetter>(parameters, databaseName, &OnGetDocumentCallback, this,
                                                            &CreateThreadData, &DeleteThreadData, n, batchSize,
                                                            MultiThreadedDocumentGetter::DC_DocumentAndAttachments);
    mUploader = std::make_unique<MultiThreadedDocumentUploader>(parameters, databaseName, n);
    mGetterThreads = mGetter->workerCount();
    mUploaderThreads = mUploader->workerCount();
}

MultiThreadedDocumentUpdater::~MultiThreadedDocumentUpdater()
{
    const bool cancel = true;
    waitForAllUpdate(&cancel);
}

size_t MultiThreadedDocumentUpdater::getterThreadCount() const
{
    return mGetterThreads;
}

size_t MultiThreadedDocumentUpdater::uploaderThreadCount() const
{
    return mUploaderThreads;
}

bool MultiThreadedDocumentUpdater::applyOnEntireDb(const bool* cancelFlag)
{
    http::HttpConnection connection(true);
    // A long change feed can keep a busy server silent for a while before its
    // first byte: the same patience as the getter's reads.
    connection.editConnectionParameters().connectTimeoutSec = 30;
    connection.editConnectionParameters().lowSpeedLimit = 10;
    connection.editConnectionParameters().lowSpeedTimeSec = 1200;
    std::string text;
    oxVariant::oxVariantMapImpl head;
    if (!http::HttpHelpers::HttpGetJson(
            connection,
            mConnectionParameters.toDocumentUrl(mDatabaseName, "_changes", {{"descending", "true"}, {"limit", "1"}}),
            text, nullptr) ||
        !ParseJsonMap(text, head)) {
        logCritical("MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve current sequence number (http "
                    "error)");
        return false;
    }
    // Sequences stay as the server wrote them (numbers before CouchDB 2,
    // opaque texts since): each page starts after the last one's "last_seq",
    // and the walk ends at the sequence the database had when it began.
    const CouchSequence last = CouchSequence::FromJson(head.findPath("last_seq"));
    if (!last.isKnown()) {
        logCritical("MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve current sequence number "
                    "(invalid last_seq)");
        return false;
    }
    // A database without a change has nothing to walk.
    if (last == CouchSequence(0))
        return true;
    CouchSequence since(0);
    for (;;) {
        if (http::HttpHelpers::IsCancelled(cancelFlag))
            return true;
        oxVariant::oxVariantMapImpl page;
        if (!HttpGetJsonMap(connection,
                            mConnectionParameters.toDocumentUrl(
                                mDatabaseName, "_changes",
                                {{"descending", "false"}, {"since", since.toQueryValue()}, {"limit", "10000"}}),
                            page)) {
            logCritical("MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve doc ids (http error)");
            return false;
        }
        const oxVariant results = page.getValue("results");
        if (results.getType() != oxVariant::LIST || results.getList().empty())
            return true;
        std::list<std::string> ids;
        bool reachedLast = false;
        for (const oxVariant& change : results.getList()) {
            if (change.getType() != oxVariant::MAP) {
                logCritical("MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve doc ids (invalid result)");
                return false;
            }
            const oxVariant::oxVariantMapImpl& fields = change.getMap();
            const CouchSequence seq = CouchSequence::FromJson(fields.findPath("seq"));
            const std::string id = fields.getValue("id").toString();
            const bool deleted = fields.getValue("deleted").toBool();
            if (!seq.isKnown() || seq == CouchSequence(0) || id.empty()) {
                logCritical("MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve doc ids (invalid result)");
                return false;
            }
            // Numbers show a change made after the walk began; texts only
            // the end: the walk then also takes what came later.
            if (seq.isNumber() && last.isNumber() && seq.number() > last.number()) {
                reachedLast = true;
                break;
            }
            if (!deleted)
                ids.push_back(id);
            if (seq == last) {
                reachedLast = true;
                break;
            }
        }
        if (mGetter) {
            mSubmittedCount += ids.size();
            mGetter->queueDocumentIds(ids);
        }
        const CouchSequence next = CouchSequence::FromJson(page.findPath("last_seq"));
        if (reachedLast || !next.isKnown() || next == since || next == last)
            return true;
        since = next;
    }
}

bool MultiThreadedDocumentUpdater::waitForAllUpdate(const bool* cancelFlag)
{
    if (!mGetter)
        return false;
    (void)mGetter->waitUntilAllJobsAreDone(cancelFlag);
    // Stopping the getter's workers makes each send its last body.
    mGetter.reset();
    const bool uploaded = mUploader->waitForEnd(cancelFlag);
    mUploader.reset();
    const int64_t ms = mTimer.getElapsedMs();
    const uint64_t rate = ms <= 0 ? 0 : mSubmittedCount * 1000 / uint64_t(ms);
    oxLogObject(oxLogType::DEBUG, "couchdb", oxLog::msInstance, nullptr)
        << "Update " << mSubmittedCount << " doc(s) of " << mDatabaseName << " in " << FormatDuration(ms, false) << " ("
        << rate << " docs/sec)";
    return uploaded;
}

void MultiThreadedDocumentUpdater::sendBatch(oxVariant::oxVariantMapImpl& body)
{
    std::string text;
    if (!json::Json2Variant::Convert(body, text, false))
        return;
    (void)mUploader->sendBatch(text);
}

void MultiThreadedDocumentUpdater::CreateThreadData(MultiThreadedDocumentGetter&, void* userData, void*& threadData)
{
    auto* updater = static_cast<MultiThreadedDocumentUpdater*>(userData);
    auto* data = new ThreadData;
    data->docs = &data->body["docs"].setList(oxVariant::oxVariantListImpl());
    if (updater->mCreateThreadUserData)
        data->threadUserData = updater->mCreateThreadUserData(updater->mUserData);
    threadData = data;
}

void MultiThreadedDocumentUpdater::DeleteThreadData(MultiThreadedDocumentGetter&, void* userData, void*& threadData)
{
    auto* updater = static_cast<MultiThreadedDocumentUpdater*>(userData);
    std::unique_ptr<ThreadData> data(static_cast<ThreadData*>(threadData));
    threadData = nullptr;
    updater->sendBatch(data->body);
    if (updater->mDeleteThreadUserData)
        updater->mDeleteThreadUserData(updater->mUserData, data->threadUserData);
}

void MultiThreadedDocumentUpdater::OnGetDocumentCallback(MultiThreadedDocumentGetter&, const std::string&,
                                                         oxVariant::oxVariantMapImpl& document, const std::string&,
                                                         MultiThreadedDocumentGetter::DocumentResult result,
                                                         void* userData, void* threadData)
{
    // A document that was not read (or was deleted meanwhile) has no _id:
    // posted, it would make CouchDB create a new document.
    if (result != MultiThreadedDocumentGetter::DR_Ok || document.getValue("_id").toString().empty())
        return;
    auto* updater = static_cast<MultiThreadedDocumentUpdater*>(userData);
    auto* data = static_cast<ThreadData*>(threadData);
    if (!updater->mUpdateCallback(document, updater->mUserData, data->threadUserData))
        return;
    data->docs->push_back(oxVariant(oxVariant::MAP)).editMap().swap(document);
    if (data->docs->size() > updater->mBatchSize) {
        updater->sendBatch(data->body);
        data->docs->clear();
    }
}

} // namespace ox::couch
