#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/couch/oxChangesListener.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/elasticsearch/oxESConnectionParameters.h"

#include "system/oxThread.h"
#include "system/oxVariant.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace ox::http {
class HttpConnection;
}

namespace ox::couch {

struct RiverShared;
class RiverWorker;

// Keeps Elasticsearch indexes equal to the live documents of the CouchDB
// databases that feed them (the "river"). The manager thread follows the
// databases' change feeds, sets indexes up with the river's metadata and
// hands changes to worker threads, which fetch the documents and write them
// in bulk. Any failure resynchronises the database concerned from the
// sequence its indexes last recorded.
class OX_HTTP_API CouchToEsRiverManager : public oxThread {
public:
    using DocumentFilter = bool (*)(const oxVariant::oxVariantMapImpl& document, const std::string& indexName);

    // The river's fixed pauses; tests shorten them.
    struct OX_HTTP_API Timings {
        int32_t retryPauseSec = 60;   // a failing database is left alone this long after its retry
        int32_t healthPeriodSec = 30; // between health checks of a database's indexes
        int32_t contextIdleSec = 60;  // an idle worker keeps its connections this long
        int32_t dropTimeoutMs = 5000; // wait for an index to disappear after DELETE
    };

    struct OX_HTTP_API Parameters {
        int32_t workerCount = 6;
        int32_t parallelDocumentRequests = 16;
        uint32_t batchSize = 7500;
        int32_t refreshPeriodSec = 60;
        int32_t maxPendingChanges = 250000;
        uint32_t maxBatchBytes = 104857600;
        DocumentFilter documentFilter = nullptr;
        ChangesListener::Callback changeCallback = nullptr;
        void* changeCallbackUserData = nullptr;
        CouchConnectionParameters couchParameters;
        elasticsearch::ESConnectionParameters esParameters;
        Timings timings;
    };

    struct OX_HTTP_API IndexDefinition {
        std::string dbName;
        std::string indexName;
        oxVariant::oxVariantMapImpl mapping;  // placed under "mappings/_doc"
        oxVariant::oxVariantMapImpl settings; // placed under "settings"
        std::string applicationVersion;       // a new value re-creates the index
        std::string mappingRevision;          // recorded, never compared
    };

    explicit CouchToEsRiverManager(Parameters parameters);
    ~CouchToEsRiverManager() override;

    void addIndex(const IndexDefinition& definition);
    // With drop the index is deleted from Elasticsearch, known or not.
    bool removeIndex(const std::string& indexName, bool drop);
    // The sequence as the server sent it: a number or an opaque text.
    bool getIndexInfo(const std::string& indexName, std::string* mappingRevision, CouchSequence* lastRefreshSeq,
                      std::string* creationDescriptor);
    // Removes every index without dropping it and ends the manager thread.
    void closeManager();

    // DELETE, then waits up to timeoutMs for HEAD to answer 404; an absent index is success.
    [[nodiscard]] static bool DeleteIndex(const std::string& indexName, http::HttpConnection& connection,
                                          const elasticsearch::ESConnectionParameters& server, int timeoutMs);
    // The river's indexes grouped by their source database; other indexes are left out.
    [[nodiscard]] static bool GetIndexList(http::HttpConnection& connection,
                                           const elasticsearch::ESConnectionParameters& server,
                                           std::map<std::string, std::list<std::string>>& indexes);

protected:
    void run() override;

private:
    void cancelJobAndWait(const std::string& dbName);

    std::unique_ptr<RiverShared> mShared;
};

} // namespace ox::couch
