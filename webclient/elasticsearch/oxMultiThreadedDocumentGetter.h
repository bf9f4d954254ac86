#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxMutex.h"
#include "system/oxVariant.h"
#include "system/oxWaitCondition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ox::elasticsearch {

class ESConnectionParameters;

// Reads many Elasticsearch documents by id (and optional type) on a pool of
// threads: one _search per batch, its answer parsed as it stands without a
// tree, and every document's _source, or why it is absent, handed to the
// callback on the worker thread. Counts the bytes of the answers.
class OX_HTTP_API MultiThreadedDocumentGetter {
public:
    enum DocumentResult : int32_t { DR_Ok = 0, DR_RequestFailed = 1, DR_DocumentError = 2 };

    using DocumentCallback = void (*)(MultiThreadedDocumentGetter& getter, const std::string& id,
                                      const std::string& source, const std::string& error, DocumentResult result,
                                      void* userData, void* threadData);
    using ThreadDataCallback = void (*)(MultiThreadedDocumentGetter& getter, void* userData, void*& threadData);

    // parameters (the server, or an index under it) is kept by address and
    // must outlive the getter. A source filter of unknown type asks for whole sources.
    MultiThreadedDocumentGetter(const ESConnectionParameters& parameters, DocumentCallback callback, void* userData,
                                ThreadDataCallback createThreadData, ThreadDataCallback deleteThreadData,
                                unsigned threadCount, unsigned maxBatchSize, const oxVariant& sourceFilter);
    ~MultiThreadedDocumentGetter();
    MultiThreadedDocumentGetter(const MultiThreadedDocumentGetter&) = delete;
    MultiThreadedDocumentGetter& operator=(const MultiThreadedDocumentGetter&) = delete;

    // (id, type) pairs; an id already pending keeps its first type.
    void queueDocuments(const std::vector<std::pair<std::string, std::string>>& documents);
    [[nodiscard]] bool setCallback(DocumentCallback callback, void* userData);
    void cancel();
    // Until every queued document is handled; a set cancel flag cancels.
    // receivedBytes gets the answers' total size, when there was any.
    bool waitUntilAllJobsAreDone(const bool* cancelFlag, uint64_t* receivedBytes);

    size_t workerCount() const { return mWorkers.size(); }
    // The query of one batch (id to type), as it is sent.
    static std::string BuildQuery(const std::map<std::string, std::string>& batch, const oxVariant& sourceFilter);

    class Worker;

private:
    friend class Worker;
    bool idle() const { return mDoneCount == mAddedCount; }

    std::map<std::string, std::string> mPendingDocuments;
    std::vector<std::unique_ptr<Worker>> mWorkers;
    const ESConnectionParameters* mConnectionParameters;
    oxWaitCondition mCondition;
    oxMutex mMutex;
    DocumentCallback mDocumentCallback;
    void* mUserData;
    ThreadDataCallback mCreateThreadData;
    ThreadDataCallback mDeleteThreadData;
    uint64_t mReceivedBytes = 0;
    uint64_t mDoneCount = 0;
    uint64_t mAddedCount = 0;
    const uint32_t mMaxBatchSize;
    bool mCancelled = false;
    const oxVariant mSourceFilter;
};

} // namespace ox::elasticsearch
