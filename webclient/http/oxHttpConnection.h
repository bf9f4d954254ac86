#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/http/oxHttp.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace ox {
class Url;
}

namespace ox::http {

class HttpProxyFinder;
struct HttpConnectionPrivate;

// One HTTP request at a time over a libcurl easy handle kept between requests,
// so that successive requests to one server reuse its TCP and TLS connection.
// Used by one thread at a time.
class OX_HTTP_API HttpConnection {
public:
    // The transfer options applied to a handle before every transfer.
    struct OX_HTTP_API ConnectionParameters {
        int32_t connectTimeoutSec = 10;
        int32_t maxSendSpeed = 0;
        int32_t maxReceiveSpeed = 0;
        int32_t lowSpeedLimit = 10;
        int32_t lowSpeedTimeSec = 10;
        int32_t tcpKeepAliveSec = -1;
        int32_t maxRedirects = 3;
        // 0: the library default; 1: verify; 2: do not verify; anything else verifies.
        int32_t sslVerification = 0;
        HostNameResolutionPolicy hostNameResolution = ResolutionDefault;
        ProxyPolicy proxyPolicy = ProxyDefault;
        bool verbose = false;
        bool followRedirects = true;
        bool keepCookies = true;

        // Sets every option on the libcurl easy handle for a transfer to url;
        // 0, or the OR of the libcurl codes of the options refused (the others
        // are still set).
        int applyParameters(void* easyHandle, const Url& url, HttpProxyFinder& finder) const;
    };

    // Sets the method, body source and sink and extra header lines on the easy
    // handle; 0 when prepared, anything else aborts the request.
    using PrepareCallback = int (*)(void* easyHandle, void* userData, std::list<std::string>& requestHeaders);

    explicit HttpConnection(bool countConnects = true);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void setConnectionParameters(const ConnectionParameters& parameters);
    const ConnectionParameters& getConnectionParameters() const;
    ConnectionParameters& editConnectionParameters();

    // Appends the line unless the same bytes are already there.
    void addCommonHeader(const std::string& line);
    void setCommonHeaders(const std::list<std::string>& lines);
    const std::list<std::string>& getCommonHeaders() const;

    // One request. expectedHttpCode below 1 accepts any status, an empty
    // expectedContentType any type. Without a prepare callback the request is
    // a GET whose body is discarded. A transfer that fails on a name under an
    // IPv4- or IPv6-only policy is tried once more with any family, and the
    // connection keeps that policy.
    [[nodiscard]] bool getHttpData(const Url& url, const std::string& expectedContentType, long expectedHttpCode,
                                   PrepareCallback prepare, void* userData);

    long getLastHttpReturnCode() const;
    std::string getLastReceivedType() const;
    std::string getLastErrorMsg() const;
    bool isLastCallTimedOut() const;
    bool isLastCallUnableToVerifyPeer() const;

    // Drops the handle: the next request opens new connections.
    void clearConnection();

private:
    friend class HttpConnectionPool;
    friend class HttpConnectionLocker;
    friend class HttpHelpers;
    const Url& getLastUrl() const;
    // The flag that ends the requests from now on; null for none.
    void setCancelFlag(const bool* cancel);

    std::unique_ptr<HttpConnectionPrivate> mPrivate;
    bool mCountConnects;
};

} // namespace ox::http

namespace ox {
// "1h 1m", "1m 5s (65000ms)" with the total; "0ms" for nothing.
OX_HTTP_API std::string FormatDuration(int64_t ms, bool withTotal);
} // namespace ox
