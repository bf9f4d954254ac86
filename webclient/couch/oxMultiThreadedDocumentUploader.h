#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include <memory>
#include <string>
#include <vector>

namespace ox::couch {

class CouchConnectionParameters;

// Posts JSON bodies of the bulk-documents request to one database on a fixed
// number of threads. A single waiting slot is the back-pressure: a caller
// whose body finds it occupied waits until a worker takes the body there.
class OX_HTTP_API MultiThreadedDocumentUploader {
public:
    // parameters is kept by address and must outlive the uploader.
    MultiThreadedDocumentUploader(const CouchConnectionParameters& parameters, const std::string& databaseName,
                                  unsigned threadCount);
    // A body still waiting in the slot is not sent.
    ~MultiThreadedDocumentUploader();
    MultiThreadedDocumentUploader(const MultiThreadedDocumentUploader&) = delete;
    MultiThreadedDocumentUploader& operator=(const MultiThreadedDocumentUploader&) = delete;

    // Takes the body (the caller's string is left empty); false once an upload failed.
    bool sendBatch(std::string& body);
    // Until the slot is free and no worker posts; a set cancel flag empties the
    // slot. False when a post failed or CouchDB refused a document.
    bool waitForEnd(const bool* cancelFlag);

    size_t workerCount() const { return mWorkers.size(); }

    class Worker;

private:
    friend class Worker;
    bool anyBusy() const;

    std::vector<std::unique_ptr<Worker>> mWorkers;
    const std::string mDatabaseName;
    std::string mPendingBody;
    const CouchConnectionParameters* mConnectionParameters;
    oxWaitCondition mWorkAvailable;
    oxWaitCondition mSlotFree;
    oxMutex mMutex;
    bool mFailed = false;         // a post failed: further bodies are refused
    bool mDocumentErrors = false; // a document was refused: the others still go
};

} // namespace ox::couch
