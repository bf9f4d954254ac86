#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxMultiThreadedDocumentGetter.h"

#include "system/oxTimer.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox::couch {

class MultiThreadedDocumentUploader;

// Rewrites every live document of one database through the caller's update
// function: the change feed lists the ids up to the sequence current at the
// start, a document getter reads them with their attachments, the function
// changes them on the getter's threads, and an uploader posts the changed
// ones back in bulk bodies of batchSize + 1 documents.
class OX_HTTP_API MultiThreadedDocumentUpdater {
public:
    // True when the document is to be written back.
    using UpdateCallback = bool (*)(oxVariant::oxVariantMapImpl& document, void* userData, void* threadUserData);
    using CreateThreadUserDataCallback = void* (*)(void* userData);
    // Receives the user pointer, as the other callbacks do.
    using DeleteThreadUserDataCallback = void (*)(void* userData, void* threadUserData);

    // parameters is kept by address (by the getter and the uploader) and must
    // outlive the updater. Half the threads read and half post, at least one each.
    MultiThreadedDocumentUpdater(const CouchConnectionParameters& parameters, const std::string& databaseName,
                                 UpdateCallback updateCallback, CreateThreadUserDataCallback createThreadUserData,
                                 DeleteThreadUserDataCallback deleteThreadUserData, void* userData,
                                 unsigned threadCount, unsigned batchSize);
    ~MultiThreadedDocumentUpdater();
    MultiThreadedDocumentUpdater(const MultiThreadedDocumentUpdater&) = delete;
    MultiThreadedDocumentUpdater& operator=(const MultiThreadedDocumentUpdater&) = delete;

    // Queues the ids of the live documents; false after a logged request or data error.
    bool applyOnEntireDb(const bool* cancelFlag);
    // Until every queued document is read, updated and posted; then logs the
    // summary. False when already done, or when a post failed or CouchDB
    // refused a document.
    bool waitForAllUpdate(const bool* cancelFlag);

    size_t getterThreadCount() const;
    size_t uploaderThreadCount() const;
    uint64_t submittedCount() const { return mSubmittedCount; }

private:
    struct ThreadData;
    void sendBatch(oxVariant::oxVariantMapImpl& body);
    static void CreateThreadData(MultiThreadedDocumentGetter& getter, void* userData, void*& threadData);
    static void DeleteThreadData(MultiThreadedDocumentGetter& getter, void* userData, void*& threadData);
    static void OnGetDocumentCallback(MultiThreadedDocumentGetter& getter, const std::string& key,
                                      oxVariant::oxVariantMapImpl& document, const std::string& error,
                                      MultiThreadedDocumentGetter::DocumentResult result, void* userData,
                                      void* threadData);

    const std::string mDatabaseName;
    const CouchConnectionParameters mConnectionParameters;
    oxTimer mTimer;
    std::unique_ptr<MultiThreadedDocumentGetter> mGetter;
    std::unique_ptr<MultiThreadedDocumentUploader> mUploader;
    UpdateCallback mUpdateCallback;
    CreateThreadUserDataCallback mCreateThreadUserData;
    DeleteThreadUserDataCallback mDeleteThreadUserData;
    void* mUserData;
    const uint32_t mBatchSize;
    uint64_t mSubmittedCount = 0;
    size_t mGetterThreads = 0;
    size_t mUploaderThreads = 0;
};

} // namespace ox::couch
