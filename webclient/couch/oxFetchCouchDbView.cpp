#include "webclient/couch/oxFetchCouchDbView.h"

#include "webclient/couch/detail/oxViewRowParser.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/http/oxHttpConnection.h"

#include "json/JsonStreamer.h"
#include "json/oxIoDeviceByteContainer.h"

#include "system/oxLog.h"
#include "system/oxThread.h"
#include "system/oxTimer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace ox::couch {

namespace {

size_t bodyCallback(char* data, size_t size, size_t count, void* user)
{
    auto* parser = static_cast<ViewRowParser*>(user);
    const size_t n = size * count;
    if (!parser->addData(data, n) || parser->isCancelled())
        return n + 1;
    return n;
}

size_t bodyReader(char* buffer, size_t size, size_t count, void* user)
{
    auto* parser = static_cast<ViewRowParser*>(user);
    if (!parser->body || parser->isCancelled())
        return CURL_READFUNC_ABORT;
    const size_t room = size * count;
    const size_t left = parser->body->size() - size_t(parser->bodyOffset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, parser->body->data() + parser->bodyOffset, n);
    parser->bodyOffset += n;
    return n;
}

int prepareRequest(void* easyHandle, void* user, std::list<std::string>& requestHeaders)
{
    auto* parser = static_cast<ViewRowParser*>(user);
    CURL* easy = static_cast<CURL*>(easyHandle);
    int result = 0;
    result |= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &bodyCallback);
    result |= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    result |= curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    if (parser->body) {
        // CouchDB takes a keys body only as JSON.
        requestHeaders.push_back("Content-Type:application/json");
        parser->bodyOffset = 0;
        result |= curl_easy_setopt(easy, CURLOPT_POST, 1L);
        result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &bodyReader);
        result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(parser->body->size()));
    } else {
        result |= curl_easy_setopt(easy, CURLOPT_POST, 0L);
        result |= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    return result;
}

} // namespace

bool FetchCouchDbView(http::HttpConnection& connection, const CouchConnectionParameters& parameters,
                      const std::string& dbName, const std::string& designDocName, const std::string& viewName,
                      const std::vector<std::string>* keys, ViewRowCallback rowCallback, void* userData, int64_t limit,
                      uint32_t timeoutMs, const std::atomic<bool>* cancelFlag)
{
    Url url = parameters.toDatabaseUrl(dbName, {});
    if (!designDocName.empty() || !viewName.empty()) {
        url.editPath().insert(url.editPath().end(), {"_design", designDocName, "_view", viewName});
    } else {
        url.editPath().push_back("_all_docs");
    }
    if (limit >= 0)
        url.setUrlParameters({{"limit", std::to_string(limit)}});
    oxTimer timer;
    ViewRowParser parser;
    parser.rowCallback = rowCallback;
    parser.userData = userData;
    parser.cancelFlag = cancelFlag;
    if (keys && !keys->empty()) {
        uint64_t size = 12;
        for (const std::string& key : *keys)
            size += json::JsonStreamer::ConvertToJsonStringSize(key) + 3;
        auto body = std::make_unique<std::vector<char>>();
        body->reserve(size);
        oxIoDeviceByteContainer<std::vector<char>> device(*body);
        json::JsonStreamer streamer(&device, false);
        streamer.begin(json::JsonStreamer::Object);
        streamer.arrayBegin("keys");
        for (const std::string& key : *keys)
            streamer.arrayString(key);
        streamer.arrayEnd();
        if (streamer.end())
            parser.body = std::move(body);
    }
    for (;;) {
        if (connection.getHttpData(url, std::string(), 200, &prepareRequest, &parser)) {
            oxLogObject(oxLogType::DEBUG, "couchdb", oxLog::msInstance, nullptr)
                << "Fetch " << parser.rowCount << " doc(s) from view _design/" << designDocName << "/_view/" << viewName
                << " in " << FormatDuration(timer.getElapsedMs(), false);
            return true;
        }
        if (parser.isCancelled())
            return false;
        if (connection.isLastCallTimedOut()) {
            // Retried only while no row went out: a later retry would hand the
            // caller its rows a second time.
            if (parser.rowCount == 0 && timer.getElapsedMs() < int64_t(timeoutMs)) {
                oxThread::msleep(250);
                parser.reset();
                continue;
            }
            if (timeoutMs != 0) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Timeout while fetching view " << viewName << " of document " << designDocName;
            }
            return false;
        }
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error while fetching view " << viewName << " of document " << designDocName << " "
            << connection.getLastErrorMsg();
        return false;
    }
}

} // namespace ox::couch
