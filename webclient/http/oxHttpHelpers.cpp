/*
 * Runs single HTTP requests on a connection the caller supplies and reports the outcome through an
 * optional HttpResult. The public calls fill an HttpRequestContext on the stack and pass it
 * through GenericCall to the connection, which calls prepareRequest to set up the libcurl handle.
 * During the transfer the libcurl callbacks share that context: they read the body from it,
 * deliver the answer to the caller's targets and watch the cancel flag. The context lives only as
 * long as the call, while the handle lives on, so each request has to set its callbacks and method
 * options anew.
 */
#include "webclient/http/oxHttpHelpers.h"

#include "webclient/http/detail/oxCancelWakeups.h"
#include "webclient/http/oxHttpMultiConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxIoDevice.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace ox::http {

// SendBody carries the value as int32_t and casts it back. A number outside the list reaches the
// default case of prepareRequest, whose nonzero result aborts the request.
enum class HelperMethod : int32_t { Get = 1, Put = 2, Post = 3, Delete = 4, Head = 5 };

// State of one request, shared by the callbacks. All pointers are borrowed and must stay valid
// until the call returns. readPosition never passes length, because bodySource subtracts the two
// as unsigned numbers.
struct HttpRequestContext {
    std::map<std::string, std::string>* headers = nullptr;
    const std::list<std::string>* extraHeaders = nullptr;
    const char* data = nullptr;
    uint64_t length = 0;
    uint64_t readPosition = 0;
    uint64_t receivedBytes = 0;
    std::string* body = nullptr;
    oxIoDevice* bodyDevice = nullptr;
    HelperMethod method = HelperMethod::Get;
    bool bodyIsJson = false;
    const bool* cancel = nullptr;

    bool isCancelled() const { return HttpHelpers::IsCancelled(cancel); }
};

namespace {

const char* const kJsonLine = "Content-Type:application/json";
const char* const kOctetStreamLine = "Content-Type:application/octet-stream";

// Compares in lower case, since header names ignore case: "content-type: text/plain" and
// "Content-Type:text/plain" both count.
bool namesContentType(const std::string& line)
{
    std::string lower = line;
    oxStringUtils::toLower(lower);
    return lower.find("content-type:") != std::string::npos;
}

// The user pointer must be the context. prepareRequest does not set the write and read pointers
// itself, so it depends on the connection to pass the callback's user data there.
size_t bodySink(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HttpRequestContext*>(user);
    const size_t n = size * count;
    context->receivedBytes += n;
    if (context->body)
        context->body->append(data, n);
    if (context->bodyDevice)
        context->bodyDevice->writeBytes(data, n);
    // Returning fewer bytes than were delivered makes libcurl end the transfer with a write error.
    // The chunk that arrived as the flag was seen has already been stored and counted.
    return context->isCancelled() ? 0 : n;
}

size_t bodySource(char* buffer, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HttpRequestContext*>(user);
    if (context->isCancelled())
        return CURL_READFUNC_ABORT;
    // Copies what fits and what is left. A body of 100000 bytes read through a 65536-byte buffer
    // goes out as 65536, then 34464, then 0, which tells libcurl that the body has ended.
    const uint64_t n = std::min<uint64_t>(size * count, context->length - context->readPosition);
    // data may be null when length is 0, so nothing is copied then.
    if (n)
        std::memcpy(buffer, context->data + context->readPosition, size_t(n));
    context->readPosition += n;
    return size_t(n);
}

// libcurl sends a body again from its start, after a redirect for instance.
int rewindBody(void* user, curl_off_t offset, int origin)
{
    auto* context = static_cast<HttpRequestContext*>(user);
    // An offset equal to length is accepted, and the next read then returns 0. A larger one would
    // make the unsigned subtraction in bodySource wrap round to a huge count.
    if (origin != SEEK_SET || offset < 0 || uint64_t(offset) > context->length)
        return CURL_SEEKFUNC_CANTSEEK;
    context->readPosition = uint64_t(offset);
    return CURL_SEEKFUNC_OK;
}

size_t headerCollector(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<HttpRequestContext*>(user);
    std::string name;
    std::string value;
    // libcurl does not end the header line with a null byte, so the length goes along with it.
    HttpMultiConnection::ParseHttpHeader(data, size * count, name, value);
    // emplace keeps the first value of a repeated name: of two Set-Cookie lines with the same
    // parsed name, only the first is stored.
    if (!name.empty() && context->headers)
        context->headers->emplace(name, value);
    // The full size is returned even for a line that is not stored, because a smaller number would
    // fail the transfer.
    return size * count;
}

// A nonzero return makes libcurl abort the transfer.
int cancelCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpRequestContext*>(user)->isCancelled() ? 1 : 0;
}

// Called by the connection before the transfer. It first puts back the options an earlier request
// may have left on the reused handle, then sets those of this method. The libcurl codes are ORed,
// so one refused option is enough to make the result nonzero and stop the request.
int prepareRequest(void* easyHandle, void* user, std::list<std::string>& requestHeaders)
{
    CURL* easy = static_cast<CURL*>(easyHandle);
    auto* context = static_cast<HttpRequestContext*>(user);
    // Added before the content type is chosen, so that a Content-Type line from the caller keeps
    // the octet-stream default out.
    if (context->extraHeaders)
        requestHeaders.insert(requestHeaders.end(), context->extraHeaders->begin(), context->extraHeaders->end());
    int result = 0;
    result |= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &bodySink);
    result |= curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &cancelCheck);
    result |= curl_easy_setopt(easy, CURLOPT_XFERINFODATA, context);
    // The JSON line is added without looking for another one. The octet-stream line is only a
    // fallback, and it also goes out on requests without a body. With neither, libcurl would label
    // a POST as a URL-encoded form.
    if (context->bodyIsJson)
        requestHeaders.push_back(kJsonLine);
    else if (std::none_of(requestHeaders.begin(), requestHeaders.end(), namesContentType))
        requestHeaders.push_back(kOctetStreamLine);
    // With a cancel flag the progress calls watch it, also while nothing arrives.
    result |= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, context->cancel ? 0L : 1L);
    // These resets must stay ahead of the switch: turning NOBODY, POST or UPLOAD off puts libcurl
    // back to GET and would undo the method chosen there. A null CUSTOMREQUEST drops a "DELETE"
    // left by the request before.
    result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_POST, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    // Cleared even when no headers are wanted, as the handle may still point to the context of an
    // earlier call, which no longer exists.
    result |= curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_SEEKDATA, context);
    result |= curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &rewindBody);
    if (context->headers) {
        result |= curl_easy_setopt(easy, CURLOPT_HEADERDATA, context);
        result |= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCollector);
    }
    const bool hasBody = context->data && context->length > 0;
    switch (context->method) {
    case HelperMethod::Get:
        // UPLOAD is what makes libcurl send a body, but it also turns the request into a PUT, so
        // CUSTOMREQUEST puts the word GET back. Without a body the resets above already leave a
        // plain GET.
        if (hasBody) {
            result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &bodySource);
            result |= curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(context->length));
            result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
        }
        break;
    case HelperMethod::Put:
        // Set for an empty body too: the size is then 0 and bodySource returns 0 at once.
        result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &bodySource);
        result |= curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(context->length));
        break;
    case HelperMethod::Post:
        // No POSTFIELDS is given, so libcurl takes the body from bodySource. The size announces
        // its length in advance.
        result |= curl_easy_setopt(easy, CURLOPT_POST, 1L);
        result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &bodySource);
        result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(context->length));
        break;
    case HelperMethod::Delete: result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case HelperMethod::Head:
        // NOBODY keeps libcurl from waiting for a body. CUSTOMREQUEST alone would change only the
        // word sent.
        result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "HEAD");
        break;
    default: return 2;
    }
    return result;
}

// Runs the call with the caller's result or a temporary one. A failure is logged only when the
// caller passed no result and so cannot look at the details. A 404 and a cancelled request are not
// logged.
bool run(HttpConnection& connection, HttpHelpers::HttpResult* result, const char* word,
         const std::function<bool(HttpHelpers::HttpResult&)>& call, const bool* cancel)
{
    HttpHelpers::HttpResult scratch;
    const bool done = call(result ? *result : scratch);
    if (!done && connection.getLastHttpReturnCode() != 404 && !result && !HttpHelpers::IsCancelled(cancel)) {
        oxLogObject(oxLogType::DEBUG, "http", oxLog::msInstance, nullptr)
            << "Http " << word << " error " << connection.getLastErrorMsg();
    }
    return done;
}

} // namespace

// Empties the targets that are set and leaves the pointers alone. bodyDevice is not touched, so
// what it already holds stays.
void HttpHelpers::HttpResult::clearResultAttributes()
{
    if (body)
        body->clear();
    if (errorMessage)
        errorMessage->clear();
    if (headers)
        headers->clear();
    httpCode = 0;
    receivedBytes = 0;
}

// Also used after a failure, so the status, the message and the byte count describe failed
// requests as well.
void HttpHelpers::HttpResult::setResults(const HttpConnection& connection, const HttpRequestContext& context)
{
    httpCode = connection.getLastHttpReturnCode();
    if (errorMessage)
        *errorMessage = connection.getLastErrorMsg();
    receivedBytes = context.receivedBytes;
}

// The path shared by all the helpers. An expected value of 0 accepts any status, and the empty
// content type accepts any type.
bool HttpHelpers::GenericCall(HttpConnection& connection, const Url& url, HttpResult& result,
                              const Parameters* parameters, const Headers* extraHeaders, HttpRequestContext& context,
                              uint8_t expected, const bool* cancel)
{
    // Must come before the transfer: bodySink appends and headerCollector keeps existing entries,
    // so an ETag left from an earlier answer would win over the new one.
    result.clearResultAttributes();
    context.headers = result.headers;
    context.body = result.body;
    context.bodyDevice = result.bodyDevice;
    context.extraHeaders = extraHeaders;
    context.cancel = cancel;
    // Neither the caller's record nor the connection's own retry outlives the call.
    const Parameters saved = connection.getConnectionParameters();
    // Null parameters leave the connection's own settings in force.
    if (parameters)
        connection.setConnectionParameters(*parameters);
    connection.setCancelFlag(cancel);
    const bool done = connection.getHttpData(url, std::string(), expected, &prepareRequest, &context);
    // The flag belongs to the caller and may be gone before the connection is used again, so the
    // connection must not keep its address.
    connection.setCancelFlag(nullptr);
    connection.setConnectionParameters(saved);
    result.setResults(connection, context);
    return done;
}

void HttpHelpers::SetCancelled(bool& cancel, bool value)
{
    // Stored before the wake, so that a transfer that is woken finds the flag already set. Setting
    // it to false wakes nothing.
    __atomic_store_n(&cancel, value, __ATOMIC_RELEASE);
    if (value)
        detail::CancelWakeups::wake(&cancel);
}

// Only status 200 counts as success. Any other status returns false, with the code left in result
// if one was given.
bool HttpHelpers::HttpGet(HttpConnection& connection, const Url& url, HttpResult* result, const Parameters* parameters,
                          const Headers* extraHeaders, const bool* cancel)
{
    return run(
        connection, result, "GET",
        [&](HttpResult& target) {
            HttpRequestContext context;
            context.method = HelperMethod::Get;
            return GenericCall(connection, url, target, parameters, extraHeaders, context, 200, cancel);
        },
        cancel);
}

// Fetches the answer into out without parsing it. body must not point into out, because
// GenericCall clears out before the request body is read.
bool HttpHelpers::HttpGetJson(HttpConnection& connection, const Url& url, std::string& out, HttpResult* result,
                              const Parameters* parameters, const Headers* extraHeaders, const bool* cancel,
                              const char* body, uint64_t length, bool bodyIsJson)
{
    const bool done = run(
        connection, result, "GET",
        [&](HttpResult& target) {
            HttpRequestContext context;
            context.method = HelperMethod::Get;
            // A null or empty body gives a plain GET, and bodyIsJson is then ignored: no JSON
            // content type is announced for a body that is not there.
            const bool hasBody = body && length > 0;
            context.data = hasBody ? body : nullptr;
            context.length = hasBody ? length : 0;
            context.bodyIsJson = hasBody && bodyIsJson;
            // out stands in for the result's body target during the call.
            std::string* callerBody = target.body;
            target.body = &out;
            const bool ok = GenericCall(connection, url, target, parameters, extraHeaders, context, 200, cancel);
            // target may be the caller's own result, which must not be left pointing at out.
            target.body = callerBody;
            return ok;
        },
        cancel);
    // Copied after a failure too, so both strings hold the same text, such as the page sent with
    // an error status. The last test skips the copy when they are one string.
    if (result && result->body && result->body != &out)
        *result->body = out;
    return done;
}

bool HttpHelpers::HttpGetJson(HttpConnection& connection, const Url& url, std::string& out, HttpResult* result,
                              const Parameters* parameters, const Headers* extraHeaders, const bool* cancel,
                              const std::string* body, bool bodyIsJson)
{
    // Passes the string's bytes without copying them. A null string becomes a null pointer with
    // length 0, which means no body.
    return HttpGetJson(connection, url, out, result, parameters, extraHeaders, cancel, body ? body->data() : nullptr,
                       body ? body->size() : 0, bodyIsJson);
}

// Common path of the calls below. word serves only the log, while method decides what is sent.
// data is read during the transfer and not copied here, so it must stay unchanged until the call
// returns. Each call makes a new context, so reading starts at position 0.
bool HttpHelpers::SendBody(HttpConnection& connection, const Url& url, const char* word, int32_t method,
                           const char* data, uint64_t length, bool json, uint8_t expected, HttpResult* result,
                           const Parameters* parameters, const Headers* extraHeaders, const bool* cancel)
{
    return run(
        connection, result, word,
        [&](HttpResult& target) {
            HttpRequestContext context;
            context.method = HelperMethod(method);
            context.data = data;
            context.length = length;
            context.bodyIsJson = json;
            return GenericCall(connection, url, target, parameters, extraHeaders, context, expected, cancel);
        },
        cancel);
}

bool HttpHelpers::HttpPut(HttpConnection& connection, const Url& url, const std::string& body, uint8_t expected,
                          HttpResult* result, const Parameters* parameters, const Headers* extraHeaders,
                          const bool* cancel)
{
    // The false leaves the content type to the caller's headers, with octet-stream as the
    // fallback.
    return SendBody(connection, url, "PUT", int32_t(HelperMethod::Put), body.data(), body.size(), false, expected,
                    result, parameters, extraHeaders, cancel);
}

bool HttpHelpers::HttpPutJson(HttpConnection& connection, const Url& url, const char* data, uint64_t length,
                              uint8_t expected, HttpResult* result, const Parameters* parameters,
                              const Headers* extraHeaders, const bool* cancel)
{
    // The true only adds the JSON content type; the bytes are sent as they are.
    return SendBody(connection, url, "PUT", int32_t(HelperMethod::Put), data, length, true, expected, result,
                    parameters, extraHeaders, cancel);
}

bool HttpHelpers::HttpPost(HttpConnection& connection, const Url& url, const std::string& body, uint8_t expected,
                           HttpResult* result, const Parameters* parameters, const Headers* extraHeaders,
                           const bool* cancel)
{
    // Goes to the overload that takes a pointer and a length, so a body with null bytes in it is
    // sent whole.
    return HttpPost(body.data(), body.size(), connection, url, expected, result, parameters, extraHeaders, cancel);
}

bool HttpHelpers::HttpPost(const char* data, uint64_t length, HttpConnection& connection, const Url& url,
                           uint8_t expected, HttpResult* result, const Parameters* parameters,
                           const Headers* extraHeaders, const bool* cancel)
{
    return SendBody(connection, url, "POST", int32_t(HelperMethod::Post), data, length, false, expected, result,
                    parameters, extraHeaders, cancel);
}

bool HttpHelpers::HttpPostJson(HttpConnection& connection, const Url& url, const char* data, uint64_t length,
                               uint8_t expected, HttpResult* result, const Parameters* parameters,
                               const Headers* extraHeaders, const bool* cancel)
{
    return SendBody(connection, url, "POST", int32_t(HelperMethod::Post), data, length, true, expected, result,
                    parameters, extraHeaders, cancel);
}

// A DELETE or HEAD that waits for its answer ends on the cancel flag like the
// others: a caller closing down is not held up by one, and a DELETE cut off
// leaves it open whether the server went through with it.
bool HttpHelpers::HttpDelete(HttpConnection& connection, const Url& url, HttpResult* result,
                             const Parameters* parameters, const Headers* extraHeaders, const bool* cancel)
{
    // Carries no body, and the expected status is fixed at 200.
    return SendBody(connection, url, "DELETE", int32_t(HelperMethod::Delete), nullptr, 0, false, 200, result,
                    parameters, extraHeaders, cancel);
}

bool HttpHelpers::HttpHead(HttpConnection& connection, const Url& url, HttpResult* result, const Parameters* parameters,
                           const Headers* extraHeaders, const bool* cancel)
{
    // The answer to a HEAD has no body, so receivedBytes stays 0; the status and the headers are
    // what the caller gets.
    return SendBody(connection, url, "HEAD", int32_t(HelperMethod::Head), nullptr, 0, false, 200, result, parameters,
                    extraHeaders, cancel);
}

} // namespace ox::http
