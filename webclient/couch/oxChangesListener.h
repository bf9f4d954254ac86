#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/couch/oxCouchSequence.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox::couch {

class CouchConnectionParameters;
struct ChangesListenerPrivate;

// Follows the continuous change feeds of many CouchDB databases, and the
// server's _db_updates feed under the empty name, over one libcurl multi
// handle. It has no thread: the owner calls updateListener again and again
// from one thread, and the callbacks run inside that call. A feed reconnects
// by itself and resumes after the last sequence it saw. A callback must not
// start, stop or destroy feeds of its own listener.
class OX_HTTP_API ChangesListener {
public:
    enum CallbackMsg : int32_t {
        CM_ListenStopedDueToError = 0,
        CM_ListenStopedDbMissing = 1,
        CM_FailToStartListening = 2,
        CM_StartListening = 3,
        CM_Listening = 4,
        CM_NewChange = 5,
        CM_DbCreated = 6,
        CM_DbDeleted = 7,
        CM_DbUpdated = 8,
        CM_DbDesignDocUpdated = 9,
        CM_Heartbeat = 10
    };

    enum RetrieveContent : int32_t { RC_None = 0, RC_IncludeDocs = 1, RC_IncludeDocsAndConflicts = 2 };

    struct OX_HTTP_API CallbackParam {
        std::string dbName;
        std::string docId;
        std::vector<std::string> revs;
        std::string message;
        // As the server sent it; the global feed's messages carry 0.
        CouchSequence seq = CouchSequence(0);
        bool deleted = false;
    };

    using Callback = void (*)(CallbackMsg message, const CallbackParam& parameter, void* userData);

    // The longest change line, or update-sequence answer, a feed takes in:
    // anything longer fails the feed instead of growing its buffer.
    static constexpr size_t kMaxLineBytes = size_t(64) << 20;

    ChangesListener();
    explicit ChangesListener(const CouchConnectionParameters& parameters);
    ~ChangesListener();
    ChangesListener(const ChangesListener&) = delete;
    ChangesListener& operator=(const ChangesListener&) = delete;

    // Refused while any feed exists.
    [[nodiscard]] bool setConnectionParameters(const CouchConnectionParameters& parameters);

    // An unknown since asks the database for its update sequence first; the
    // feed then resumes after the last sequence it saw, sent back as the
    // server wrote it. The empty name follows the server's feed and ignores since.
    bool startListeningDb(const std::string& dbName, const CouchSequence& since, Callback callback, void* userData,
                          RetrieveContent retrieveContent, long connectTimeoutSec, long heartbeatSec,
                          long retryDelaySec);
    bool stopListeningDb(const std::string& dbName);
    bool pauseListeningDb(const std::string& dbName, bool pause);
    bool isListeningDb(const std::string& dbName) const;
    bool isListeningGlobalChangeFeed() const;
    // Database feeds only: the server's feed is left out.
    void getListenedDb(std::set<std::string>& names) const;

    // Moves every feed on; returns when a pass brings nothing or maxTimeMs has passed.
    void updateListener(int maxTimeMs);

    static std::string CallbackMsgToString(CallbackMsg message);

private:
    friend struct ChangesListenerPrivate;
    std::unique_ptr<ChangesListenerPrivate> mPrivate;
};

} // namespace ox::couch
