#include "webclient/couch/oxChangesListener.h"

#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/http/oxHttp.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxTimer.h"
#include "system/oxVariant.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>

namespace ox::couch {

namespace {

enum class FeedState : int32_t { NeedUpdateSeq, FetchingUpdateSeq, Connect, Connecting, Listening, WaitingRetry };

void logCritical(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

bool isConnectionIssue(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_PARTIAL_FILE || code == CURLE_OPERATION_TIMEDOUT ||
           code == CURLE_RECV_ERROR;
}

} // namespace

struct ChangeFeed {
    curl_slist* headers = nullptr;
    std::vector<char> buffer;
    std::string dbName;
    int32_t heartbeatSec = 0;
    int32_t retryDelaySec = 0;
    oxTimer retryTimer{false};
    FeedState state = FeedState::Connect;
    ChangesListener::RetrieveContent retrieveContent = ChangesListener::RC_None;
    ChangesListener::CallbackParam parameter;
    ChangesListener::Callback callback = nullptr;
    void* userData = nullptr;
    CURL* easy = nullptr;
    CouchSequence since = CouchSequence(0);
    bool activity = false;
    // Set while the multi handle holds the easy handle.
    bool inMulti = false;
    bool paused = false;

    bool isGlobal() const { return dbName.empty(); }

    void report(ChangesListener::CallbackMsg message, const std::string& text)
    {
        if (!callback)
            return;
        parameter.docId.clear();
        parameter.revs.clear();
        parameter.message = text;
        parameter.seq = since;
        parameter.deleted = false;
        callback(message, parameter, userData);
    }

    void waitRetry()
    {
        retryTimer.snapTime();
        state = FeedState::WaitingRetry;
    }

    void handleLine(const char* text, size_t length);
    void handleGlobalLine(const oxVariant::oxVariantMapImpl& line);
};

struct ChangesListenerPrivate {
    std::map<std::string, std::unique_ptr<ChangeFeed>> feeds;
    CouchConnectionParameters parameters;
    CURLM* multi = nullptr;

    bool arm(ChangeFeed& feed, const Url& url);
    void step(ChangeFeed& feed);
    void complete(ChangeFeed& feed, CURLcode code);
    void destroyFeed(ChangeFeed& feed);
};

namespace {

size_t headerCallback(char* data, size_t size, size_t count, void* user)
{
    auto* feed = static_cast<ChangeFeed*>(user);
    const size_t n = size * count;
    feed->activity = true;
    if (n == 2 && data[0] == '\r' && data[1] == '\n' && feed->state == FeedState::Connecting) {
        feed->state = FeedState::Listening;
        feed->report(ChangesListener::CM_Listening, std::string());
    }
    return n;
}

size_t bodyCallback(char* data, size_t size, size_t count, void* user)
{
    auto* feed = static_cast<ChangeFeed*>(user);
    const size_t n = size * count;
    feed->activity = true;
    if (feed->state == FeedState::FetchingUpdateSeq) {
        if (feed->buffer.size() + n > ChangesListener::kMaxLineBytes) {
            logCritical("Update seq answer of " + feed->dbName + " exceeds " +
                        std::to_string(ChangesListener::kMaxLineBytes) + " bytes");
            return 0;
        }
        feed->buffer.insert(feed->buffer.end(), data, data + n);
        return n;
    }
    if (feed->state != FeedState::Listening)
        return 0;
    std::vector<char>& buffer = feed->buffer;
    // The bytes kept from earlier deliveries hold no newline: only the new ones are searched.
    const size_t kept = buffer.size();
    buffer.insert(buffer.end(), data, data + n);
    size_t start = 0;
    while (start < buffer.size() && buffer[start] == '\n')
        ++start;
    size_t searchFrom = std::max(start, kept);
    bool handled = false;
    while (feed->state == FeedState::Listening) {
        const auto begin = buffer.begin() + std::ptrdiff_t(start);
        const auto newline = std::find(buffer.begin() + std::ptrdiff_t(searchFrom), buffer.end(), '\n');
        if (newline == buffer.end())
            break;
        feed->handleLine(&*begin, size_t(newline - begin));
        handled = true;
        start = size_t(newline - buffer.begin()) + 1;
        searchFrom = start;
    }
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(std::min(start, buffer.size())));
    if (feed->state == FeedState::Listening && buffer.size() > ChangesListener::kMaxLineBytes) {
        // A server that never ends its line would otherwise grow the buffer without end.
        logCritical("Change feed line of " + feed->dbName + " exceeds " +
                    std::to_string(ChangesListener::kMaxLineBytes) + " bytes");
        buffer.clear();
        feed->report(ChangesListener::CM_ListenStopedDueToError, "change feed line too long");
        feed->waitRetry();
    }
    if (feed->state == FeedState::WaitingRetry)
        return 0;
    if (!handled && buffer.empty())
        feed->report(ChangesListener::CM_Heartbeat, std::string());
    return n;
}

std::string curlText(CURLcode code)
{
    return curl_easy_strerror(code);
}

} // namespace

void ChangeFeed::handleLine(const char* text, size_t length)
{
    oxVariant::oxVariantMapImpl line;
    if (length == 0)
        return;
    if (!json::Json2Variant::Convert(text, length, line)) {
        logCritical("Invalid json in change feed");
        return;
    }
    if (isGlobal()) {
        handleGlobalLine(line);
        return;
    }
    const auto seqAt = line.find("seq");
    if (seqAt == line.end()) {
        const auto errorAt = line.find("error");
        if (errorAt == line.end())
            return;
        const std::string message = "Change feed error : " + errorAt->second.toString();
        const bool missing = line.getValue("reason", oxVariant(std::string())).toString() == "no_db_file";
        report(missing ? ChangesListener::CM_ListenStopedDbMissing : ChangesListener::CM_ListenStopedDueToError,
               message);
        waitRetry();
        return;
    }
    // Kept as it came: CouchDB 2 and later send opaque texts that only the
    // server can read, and want them back unchanged.
    const CouchSequence seq = CouchSequence::FromJson(&seqAt->second);
    if (!seq.isKnown()) {
        report(ChangesListener::CM_ListenStopedDueToError,
               "Invalid seq id in change feed : '" + seqAt->second.toString() + "'");
        waitRetry();
        return;
    }
    since = seq;
    if (!callback)
        return;
    const auto idAt = line.find("id");
    parameter.docId =
        idAt != line.end() && idAt->second.getType() == oxVariant::STRING ? idAt->second.getString() : std::string();
    parameter.revs.clear();
    const auto changesAt = line.find("changes");
    if (changesAt != line.end() && changesAt->second.getType() == oxVariant::LIST) {
        for (const oxVariant& change : changesAt->second.getList()) {
            if (change.getType() == oxVariant::MAP)
                parameter.revs.push_back(change.getMap().getValue("rev", oxVariant(std::string())).toString());
        }
    }
    parameter.message.clear();
    parameter.seq = since;
    const auto deletedAt = line.find("deleted");
    parameter.deleted = deletedAt != line.end() && deletedAt->second.toBool();
    callback(ChangesListener::CM_NewChange, parameter, userData);
}

void ChangeFeed::handleGlobalLine(const oxVariant::oxVariantMapImpl& line)
{
    if (!callback)
        return;
    ChangesListener::CallbackParam global;
    const std::string type = line.getValue("type", oxVariant(std::string())).toString();
    global.dbName = line.getValue("db_name", oxVariant(std::string())).toString();
    ChangesListener::CallbackMsg message;
    if (type == "updated") {
        message = ChangesListener::CM_DbUpdated;
    } else if (type == "deleted") {
        message = ChangesListener::CM_DbDeleted;
    } else if (type == "created") {
        message = ChangesListener::CM_DbCreated;
    } else if (type == "ddoc_updated") {
        // The name comes as {<<"db">>,<<"_design/x">>}; a shorter one has not that form.
        if (global.dbName.size() < 8)
            return;
        const std::string inner = global.dbName.substr(4, global.dbName.size() - 8);
        static const std::string kSeparator = "\">>,<<\"";
        const size_t at = inner.find(kSeparator);
        if (at != std::string::npos) {
            global.docId = inner.substr(at + kSeparator.size());
            global.dbName = inner.substr(0, at);
        }
        message = ChangesListener::CM_DbDesignDocUpdated;
    } else {
        return;
    }
    callback(message, global, userData);
}

bool ChangesListenerPrivate::arm(ChangeFeed& feed, const Url& url)
{
    feed.buffer.clear();
    // Credentials travel as libcurl options: in the URL text they would reach
    // every log line and error text that shows it.
    Url target = url;
    if (!target.isUseCredentialsOnUrlParameters())
        target.clearCredentials();
    CURLcode code = curl_easy_setopt(feed.easy, CURLOPT_URL, target.toEncodedUrl().c_str());
    if (code == CURLE_OK && !url.isUseCredentialsOnUrlParameters() && !url.getUser().empty()) {
        code = curl_easy_setopt(feed.easy, CURLOPT_USERNAME, url.getUser().c_str());
        if (code == CURLE_OK)
            code = curl_easy_setopt(feed.easy, CURLOPT_PASSWORD, url.getPassword().c_str());
    }
    if (code != CURLE_OK) {
        logCritical("Fail to set url " + std::to_string(int(code)));
        return false;
    }
    const CURLMcode added = curl_multi_add_handle(multi, feed.easy);
    if (added != CURLM_OK) {
        logCritical("Fail to add easy handle " + std::to_string(int(added)));
        return false;
    }
    feed.inMulti = true;
    // A new transfer starts unpaused: the owner pauses it again when it must.
    feed.paused = false;
    return true;
}

void ChangesListenerPrivate::step(ChangeFeed& feed)
{
    if (feed.state == FeedState::WaitingRetry) {
        if (feed.retryTimer.getElapsedMs() / 1000 <= feed.retryDelaySec)
            return;
        feed.retryTimer.clearTime();
        feed.state = !feed.since.isKnown() && !feed.isGlobal() ? FeedState::NeedUpdateSeq : FeedState::Connect;
    }
    feed.activity = false;
    if (feed.state == FeedState::NeedUpdateSeq) {
        if (arm(feed, parameters.toDatabaseUrl(feed.dbName, {}))) {
            feed.state = FeedState::FetchingUpdateSeq;
        } else {
            feed.report(ChangesListener::CM_ListenStopedDueToError, "set url error");
            feed.waitRetry();
        }
    } else if (feed.state == FeedState::Connect) {
        Url::Parameters query;
        query.emplace_back("feed", "continuous");
        if (feed.retrieveContent == ChangesListener::RC_IncludeDocs ||
            feed.retrieveContent == ChangesListener::RC_IncludeDocsAndConflicts)
            query.emplace_back("include_docs", "true");
        if (feed.retrieveContent == ChangesListener::RC_IncludeDocsAndConflicts)
            query.emplace_back("conflicts", "true");
        Url url;
        if (feed.isGlobal()) {
            query.emplace_back("heartbeat", "true");
            query.emplace_back("timeout", std::to_string(int64_t(feed.heartbeatSec) * 1000));
            url = parameters.toDatabaseUrl("_db_updates", query);
        } else {
            query.emplace_back("heartbeat", std::to_string(int64_t(feed.heartbeatSec) * 1000));
            query.emplace_back("since", feed.since.toQueryValue());
            url = parameters.toDocumentUrl(feed.dbName, "_changes", query);
        }
        if (arm(feed, url)) {
            feed.state = FeedState::Connecting;
            feed.report(ChangesListener::CM_StartListening, std::string());
        } else {
            feed.report(ChangesListener::CM_ListenStopedDueToError, "set url error");
            feed.waitRetry();
        }
    }
}

void ChangesListenerPrivate::complete(ChangeFeed& feed, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(feed.easy, CURLINFO_RESPONSE_CODE, &status);
    const auto connectionIssue = [&]() {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Couch changes listener connection issue (" << curlText(code) << "), will retry in a few moment";
    };
    if (feed.state == FeedState::FetchingUpdateSeq) {
        if (code == CURLE_OK && status == 200) {
            oxVariant::oxVariantMapImpl answer;
            if (!feed.buffer.empty() && !json::Json2Variant::Convert(feed.buffer.data(), feed.buffer.size(), answer))
                answer.clear();
            const auto at = answer.find("update_seq");
            feed.since = CouchSequence::FromJson(at == answer.end() ? nullptr : &at->second);
            feed.buffer.clear();
            if (!feed.since.isKnown()) {
                feed.report(ChangesListener::CM_ListenStopedDueToError, "invalid update seq");
                feed.waitRetry();
            } else {
                feed.state = FeedState::Connect;
            }
        } else if (code == CURLE_OK) {
            feed.report(status == 404 ? ChangesListener::CM_ListenStopedDbMissing
                                      : ChangesListener::CM_ListenStopedDueToError,
                        "Http error " + std::to_string(status) + " while retrieving update seq");
            feed.waitRetry();
        } else if (isConnectionIssue(code)) {
            feed.report(ChangesListener::CM_ListenStopedDueToError, "connection issue");
            feed.waitRetry();
            connectionIssue();
        } else {
            feed.report(ChangesListener::CM_ListenStopedDueToError,
                        "Curl error (" + curlText(code) + ") while retrieving update seq");
            feed.waitRetry();
        }
        return;
    }
    if (feed.state != FeedState::Connecting && feed.state != FeedState::Listening)
        return;
    const ChangesListener::CallbackMsg failure = feed.state == FeedState::Connecting
                                                     ? ChangesListener::CM_FailToStartListening
                                                     : ChangesListener::CM_ListenStopedDueToError;
    if (code == CURLE_OK) {
        if (status >= 200 && status < 300) {
            feed.state = FeedState::Connect;
            return;
        }
        // An error answer without an error line: reconnecting at once would
        // hammer the server for ever while looking healthy.
        feed.report(status == 404 ? ChangesListener::CM_ListenStopedDbMissing
                                  : ChangesListener::CM_ListenStopedDueToError,
                    "Http error " + std::to_string(status) + " while listening change feed");
        feed.waitRetry();
    } else if (isConnectionIssue(code)) {
        feed.report(failure, "connection issue");
        feed.waitRetry();
        connectionIssue();
    } else {
        feed.report(failure, "Curl error (" + curlText(code) + ") while listening change feed");
        feed.waitRetry();
    }
}

void ChangesListenerPrivate::destroyFeed(ChangeFeed& feed)
{
    if (feed.inMulti)
        curl_multi_remove_handle(multi, feed.easy);
    feed.inMulti = false;
    curl_slist_free_all(feed.headers);
    feed.headers = nullptr;
    curl_easy_cleanup(feed.easy);
    feed.easy = nullptr;
}

ChangesListener::ChangesListener() : mPrivate(std::make_unique<ChangesListenerPrivate>())
{
    mPrivate->multi = curl_multi_init();
}

ChangesListener::ChangesListener(const CouchConnectionParameters& parameters) : ChangesListener()
{
    mPrivate->parameters = parameters;
}

ChangesListener::~ChangesListener()
{
    while (!mPrivate->feeds.empty())
        stopListeningDb(mPrivate->feeds.begin()->first);
    const CURLMcode code = curl_multi_cleanup(mPrivate->multi);
    if (code != CURLM_OK)
        logCritical("Error (" + std::to_string(int(code)) + ") while releasing curl multi handle");
}

bool ChangesListener::setConnectionParameters(const CouchConnectionParameters& parameters)
{
    if (!mPrivate->feeds.empty())
        return false;
    mPrivate->parameters = parameters;
    return true;
}

bool ChangesListener::startListeningDb(const std::string& dbName, const CouchSequence& since, Callback callback,
                                       void* userData,
                                       RetrieveContent retrieveContent, long connectTimeoutSec, long heartbeatSec,
                                       long retryDelaySec)
{
    if (mPrivate->feeds.count(dbName))
        return false;
    auto feed = std::make_unique<ChangeFeed>();
    feed->dbName = dbName;
    feed->heartbeatSec = int32_t(heartbeatSec);
    feed->retryDelaySec = int32_t(retryDelaySec);
    feed->retrieveContent = retrieveContent;
    feed->callback = callback;
    feed->userData = userData;
    feed->parameter.dbName = dbName;
    feed->since = dbName.empty() ? CouchSequence(0) : since;
    feed->headers = curl_slist_append(nullptr, "Accept:application/json");
    feed->easy = curl_easy_init();
    CURL* easy = feed->easy;
    int result = 0;
    result |= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, feed->headers);
    result |= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    result |= curl_easy_setopt(easy, CURLOPT_HEADERDATA, feed.get());
    result |= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &bodyCallback);
    result |= curl_easy_setopt(easy, CURLOPT_WRITEDATA, feed.get());
    result |= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    result |= curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // A change feed carries every document id of the database: it trusts the
    // peer only as far as the web client's verification setting allows.
    const bool verify = IsVerifySSLCertByDefault();
    result |= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    result |= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    result |= curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    result |= curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectTimeoutSec);
    result |= curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(0));
    result |= curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(0));
    result |= curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    result |= curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, std::max(1L, 3 * heartbeatSec));
    result |= curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, std::max(1L, 3 * heartbeatSec));
    result |= curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    // In-memory cookies: no file is read or written.
    result |= curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (result != 0)
        logCritical("Cdb change listener curl error " + std::to_string(result));
    feed->state = !feed->since.isKnown() && !dbName.empty() ? FeedState::NeedUpdateSeq : FeedState::Connect;
    mPrivate->feeds.emplace(dbName, std::move(feed));
    return true;
}

bool ChangesListener::stopListeningDb(const std::string& dbName)
{
    const auto at = mPrivate->feeds.find(dbName);
    if (at == mPrivate->feeds.end())
        return false;
    mPrivate->destroyFeed(*at->second);
    mPrivate->feeds.erase(at);
    return true;
}

bool ChangesListener::pauseListeningDb(const std::string& dbName, bool pause)
{
    const auto at = mPrivate->feeds.find(dbName);
    if (at == mPrivate->feeds.end())
        return false;
    if (at->second->paused != pause) {
        at->second->paused = pause;
        (void)curl_easy_pause(at->second->easy, pause ? CURLPAUSE_ALL : CURLPAUSE_CONT);
    }
    return true;
}

bool ChangesListener::isListeningDb(const std::string& dbName) const
{
    return mPrivate->feeds.count(dbName) != 0;
}

bool ChangesListener::isListeningGlobalChangeFeed() const
{
    return mPrivate->feeds.count(std::string()) != 0;
}

void ChangesListener::getListenedDb(std::set<std::string>& names) const
{
    names.clear();
    for (const auto& [name, feed] : mPrivate->feeds) {
        if (!name.empty())
            names.insert(name);
    }
}

void ChangesListener::updateListener(int maxTimeMs)
{
    oxTimer timer;
    ChangesListenerPrivate& p = *mPrivate;
    for (;;) {
        for (auto& [name, feed] : p.feeds)
            p.step(*feed);
        int running = 0;
        for (int i = 0; i < 3; ++i) {
            const CURLMcode code = curl_multi_perform(p.multi, &running);
            if (code != CURLM_OK)
                logCritical("Multi perform error " + std::to_string(int(code)));
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(p.multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const CURLMcode removed = curl_multi_remove_handle(p.multi, easy);
            if (removed != CURLM_OK)
                logCritical("Fail to remove handle " + std::to_string(int(removed)));
            ChangeFeed* owner = nullptr;
            for (auto& [name, feed] : p.feeds) {
                if (feed->easy == easy)
                    owner = feed.get();
            }
            if (!owner) {
                logCritical("Unknown easy handle");
                break;
            }
            owner->inMulti = false;
            p.complete(*owner, result);
        }
        if (p.feeds.empty())
            return;
        const bool active =
            std::any_of(p.feeds.begin(), p.feeds.end(), [](const auto& entry) { return entry.second->activity; });
        const int64_t remaining = int64_t(maxTimeMs) - timer.getElapsedMs();
        if (remaining <= 0)
            return;
        if (!active) {
            // A short wait on the sockets spares the owner a busy loop while
            // the feeds are quiet; a quiet wait still ends the call.
            int ready = 0;
            curl_multi_poll(p.multi, nullptr, 0, int(std::min<int64_t>(remaining, 20)), &ready);
            if (ready == 0)
                return;
        }
    }
}

std::string ChangesListener::CallbackMsgToString(CallbackMsg message)
{
    static const char* const kNames[] = {"CM_ListenStopedDueToError",
                                         "CM_ListenStopedDbMissing",
                                         "CM_FailToStartListening",
                                         "CM_StartListening",
                                         "CM_Listening",
                                         "CM_NewChange",
                                         "CM_DbCreated",
                                         "CM_DbDeleted",
                                         "CM_DbUpdated",
                                         "CM_DbDesignDocUpdated",
                                         "CM_Heartbeat"};
    const auto index = static_cast<uint32_t>(message);
    return index < 11 ? kNames[index] : "Unknown CallbackMsg enum";
}

} // namespace ox::couch
