#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxMutex.h"
#include "system/oxVariant.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox::couch {

class CouchConnectionParameters;

// Reads many documents of one CouchDB database by id on a pool of threads,
// one _all_docs request per batch of ids, and hands every document, or why it
// is absent, to the callback on the worker thread. Every queued id is
// reported exactly once unless the getter is cancelled or destroyed first.
class OX_HTTP_API MultiThreadedDocumentGetter {
public:
    enum DocContent : int32_t { DC_IdAndRevision = 0, DC_Document = 1, DC_DocumentAndAttachments = 2 };
    enum DocumentResult : int32_t { DR_Ok = 0, DR_RequestFailed = 1, DR_DocumentError = 2 };

    // The document may be changed or swapped out; threadData is the calling
    // worker's own value.
    using DocumentCallback = void (*)(MultiThreadedDocumentGetter& getter, const std::string& key,
                                      oxVariant::oxVariantMapImpl& document, const std::string& error,
                                      DocumentResult result, void* userData, void* threadData);
    // Creates (before a worker's first request) or releases (when it ends) its value.
    using ThreadDataCallback = void (*)(MultiThreadedDocumentGetter& getter, void* userData, void*& threadData);

    // parameters is kept by address and must outlive the getter. A batch size
    // of 0 counts as 1.
    MultiThreadedDocumentGetter(const CouchConnectionParameters& parameters, const std::string& databaseName,
                                DocumentCallback callback, void* userData, ThreadDataCallback createThreadData,
                                ThreadDataCallback deleteThreadData, unsigned threadCount, unsigned batchSize,
                                DocContent docContent);
    ~MultiThreadedDocumentGetter();
    MultiThreadedDocumentGetter(const MultiThreadedDocumentGetter&) = delete;
    MultiThreadedDocumentGetter& operator=(const MultiThreadedDocumentGetter&) = delete;

    // Refused (false) while ids are being handled.
    [[nodiscard]] bool setCallback(DocumentCallback callback, void* userData);
    DocContent getIncludeDocContent() const { return mDocContent.load(); }
    // Applies from the next batch on.
    void setIncludeDocContent(DocContent content) { mDocContent = content; }

    // Ids already pending are not queued twice; after a cancel nothing is queued.
    void queueDocumentIds(const std::list<std::string>& ids);
    // Until every queued id is handled; a set cancel flag cancels. False once cancelled.
    bool waitUntilAllJobsAreDone(const bool* cancelFlag);
    // Drops the pending ids; those a worker holds are still reported.
    void cancel();

    size_t workerCount() const { return mWorkers.size(); }

    class Worker;

private:
    friend class Worker;
    bool idle() const { return mDoneCount == mAddedCount; }

    std::set<std::string> mPendingIds;
    std::vector<std::unique_ptr<Worker>> mWorkers;
    const std::string mDatabaseName;
    const CouchConnectionParameters* mConnectionParameters;
    oxWaitCondition mCondition;
    oxMutex mMutex;
    DocumentCallback mDocumentCallback;
    void* mUserData;
    ThreadDataCallback mCreateThreadData;
    ThreadDataCallback mDeleteThreadData;
    uint64_t mDoneCount = 0;
    uint64_t mAddedCount = 0;
    const uint32_t mBatchSize;
    bool mCancelled = false;
    std::atomic<DocContent> mDocContent;
};

} // namespace ox::couch
