#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/http/oxHttpConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxVariant.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ox::http {

struct HttpMultiConnectionPrivate;

// Many requests side by side over libcurl's multi interface, driven from the
// caller's thread by updateConnection; each request is reported once through
// the completion callback, with its whole response in memory. No thread and
// no lock: nothing moves between calls.
class OX_HTTP_API HttpMultiConnection {
public:
    enum Method : int32_t { Get = 0, Post = 1, Head = 2, Put = 3, Delete = 4 };

    struct Request {
        Url url{Url::LocalHttp};
        int32_t method = Get;
        std::vector<char> content; // sent for POST and PUT
        void* userData = nullptr;
    };

    // code is the HTTP status, or -1 when the request did not complete (errorText then tells why).
    using Callback = void (*)(HttpMultiConnection& connection, long code, const std::string& errorText,
                              const oxVariant::oxVariantMapImpl& headers, std::vector<char>& body,
                              void* callbackUserData, void* requestUserData);

    // max(maxRequests, 1) transfers at once, each on its own kept handle.
    explicit HttpMultiConnection(int maxRequests);
    ~HttpMultiConnection();
    HttpMultiConnection(const HttpMultiConnection&) = delete;
    HttpMultiConnection& operator=(const HttpMultiConnection&) = delete;

    void setConnectionParameters(const HttpConnection::ConnectionParameters& parameters) { mParameters = parameters; }
    const HttpConnection::ConnectionParameters& getConnectionParameters() const { return mParameters; }
    HttpConnection::ConnectionParameters& editConnectionParameters() { return mParameters; }

    // No duplicate check: a line added twice is sent twice.
    void addCommonHeader(const std::string& line) { mCommonHeaders.push_back(line); }
    void setCommonHeaders(const std::list<std::string>& lines) { mCommonHeaders = lines; }
    const std::list<std::string>& getCommonHeaders() const { return mCommonHeaders; }

    // A null callback drops the results.
    void setCallback(Callback callback, void* callbackUserData);
    // Takes the request; the pointer is left empty.
    void addRequest(std::unique_ptr<Request>& request);
    // Moves data for up to about maxMs, as long as something happens.
    void updateConnection(int maxMs);
    // Drops the queue; unless keepRunning, also aborts the running transfers.
    void cancelRequests(bool keepRunning);
    bool isAllRequestsDone() const;

    // One header line: the name lower-cased and trimmed, the value trimmed; a
    // line without a colon is all name.
    static void ParseHttpHeader(const char* data, size_t length, std::string& name, std::string& value);

private:
    friend struct HttpMultiConnectionPrivate;

    HttpConnection::ConnectionParameters mParameters;
    std::list<std::string> mCommonHeaders;
    Callback mCallback = nullptr;
    void* mCallbackUserData = nullptr;
    std::unique_ptr<HttpMultiConnectionPrivate> mPrivate;
};

} // namespace ox::http
