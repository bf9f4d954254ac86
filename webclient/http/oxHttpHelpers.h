#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/http/oxHttpConnection.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace ox {
class oxIoDevice;
class Url;
} // namespace ox

namespace ox::http {

struct HttpRequestContext;

// GET, PUT, POST, DELETE and HEAD in one call each, on a connection the caller
// holds, with the body from memory. Each returns true when the transfer
// completed with the expected status. Without a result, a failure other than
// 404 or a cancel is logged; a 404 never is, since callers use it to learn
// that something does not exist. A parameters record applies to the one
// request only.
class OX_HTTP_API HttpHelpers {
public:
    struct OX_HTTP_API HttpResult {
        std::string* body = nullptr;                           // emptied, then receives the response body
        oxIoDevice* bodyDevice = nullptr;                      // also receives every piece of the body
        std::string* errorMessage = nullptr;                   // the connection's error text
        std::map<std::string, std::string>* headers = nullptr; // names lower-cased, the first line of a name wins
        long httpCode = 0;
        uint64_t receivedBytes = 0;

    private:
        friend class HttpHelpers;
        void clearResultAttributes();
        void setResults(const HttpConnection& connection, const HttpRequestContext& context);
    };

    using Parameters = HttpConnection::ConnectionParameters;
    using Headers = std::list<std::string>;

    // A cancel flag may be set by another thread while its request runs, so it
    // is always read atomically; that thread stores it atomically too.
    static bool IsCancelled(const bool* cancel) { return cancel && __atomic_load_n(cancel, __ATOMIC_ACQUIRE); }
    // Stores the flag; setting it also wakes every request waiting on it, so
    // that each ends at once. A flag stored otherwise (std::atomic_ref) ends
    // a request only at its next progress call, about a second later while
    // the server sends nothing.
    static void SetCancelled(bool& cancel, bool value);

    [[nodiscard]] static bool HttpGet(HttpConnection& connection, const Url& url, HttpResult* result = nullptr,
                                      const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                      const bool* cancel = nullptr);
    // With a body (and length above 0) the body is sent with a GET; bodyIsJson sends it as JSON.
    [[nodiscard]] static bool HttpGetJson(HttpConnection& connection, const Url& url, std::string& out,
                                          HttpResult* result = nullptr, const Parameters* parameters = nullptr,
                                          const Headers* extraHeaders = nullptr, const bool* cancel = nullptr,
                                          const char* body = nullptr, uint64_t length = 0, bool bodyIsJson = true);
    [[nodiscard]] static bool HttpGetJson(HttpConnection& connection, const Url& url, std::string& out,
                                          HttpResult* result, const Parameters* parameters, const Headers* extraHeaders,
                                          const bool* cancel, const std::string* body, bool bodyIsJson = true);
    [[nodiscard]] static bool HttpPut(HttpConnection& connection, const Url& url, const std::string& body,
                                      uint8_t expected, HttpResult* result = nullptr,
                                      const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                      const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpPutJson(HttpConnection& connection, const Url& url, const char* data, uint64_t length,
                                          uint8_t expected, HttpResult* result = nullptr,
                                          const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                          const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpPost(HttpConnection& connection, const Url& url, const std::string& body,
                                       uint8_t expected, HttpResult* result = nullptr,
                                       const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                       const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpPost(const char* data, uint64_t length, HttpConnection& connection, const Url& url,
                                       uint8_t expected, HttpResult* result = nullptr,
                                       const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                       const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpPostJson(HttpConnection& connection, const Url& url, const char* data,
                                           uint64_t length, uint8_t expected, HttpResult* result = nullptr,
                                           const Parameters* parameters = nullptr,
                                           const Headers* extraHeaders = nullptr, const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpDelete(HttpConnection& connection, const Url& url, HttpResult* result = nullptr,
                                         const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                         const bool* cancel = nullptr);
    [[nodiscard]] static bool HttpHead(HttpConnection& connection, const Url& url, HttpResult* result = nullptr,
                                       const Parameters* parameters = nullptr, const Headers* extraHeaders = nullptr,
                                       const bool* cancel = nullptr);

private:
    // One request with its body from memory, as JSON or as given.
    static bool SendBody(HttpConnection& connection, const Url& url, const char* word, int32_t method, const char* data,
                         uint64_t length, bool json, uint8_t expected, HttpResult* result, const Parameters* parameters,
                         const Headers* extraHeaders, const bool* cancel);
    static bool GenericCall(HttpConnection& connection, const Url& url, HttpResult& result,
                            const Parameters* parameters, const Headers* extraHeaders, HttpRequestContext& context,
                            uint8_t expected, const bool* cancel);
};

} // namespace ox::http
