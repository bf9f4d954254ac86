#include "webclient/http/oxHttpConnection.h"

#include "webclient/http/detail/oxCancelWakeups.h"
#include "webclient/http/detail/oxHttpSecretMask.h"
#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttpProxyFinder.h"
#include "webclient/net/oxUrl.h"

#include "system/oxLog.h"
#include "system/oxTimer.h"

#include <curl/curl.h>

#include <algorithm>

namespace ox::http {

struct HttpConnectionPrivate {
    HttpProxyFinder proxyFinder;
    HttpConnection::ConnectionParameters parameters;
    std::list<std::string> commonHeaders;
    CURL* easy = nullptr;
    // The easy handle runs on a multi handle of its own, which keeps its open
    // connections between requests and which a cancel can wake.
    CURLM* multi = nullptr;
    // The request's cancel flag, for the one request that runs.
    const bool* cancel = nullptr;
    curl_slist* headerList = nullptr;
    // One more than libcurl's error size, so the text is always terminated.
    char errorBuffer[CURL_ERROR_SIZE + 1] = {};
    Url lastUrl{Url::Empty};
    std::string errorText;
    std::string receivedType;
    std::string debugText;
    int32_t curlResult = 0;
    int32_t httpCode = 0;
    long newConnections = 0;
    bool inRequest = false;

    void dropHandle()
    {
        if (multi)
            curl_multi_cleanup(multi);
        multi = nullptr;
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
    }
    ~HttpConnectionPrivate()
    {
        curl_slist_free_all(headerList);
        dropHandle();
    }
};

namespace {

// A request without a body sink of its own discards what it receives.
size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// A request without a body source of its own sends nothing.
size_t emptyBody(char*, size_t, size_t, void*)
{
    return 0;
}

int debugCapture(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* state = static_cast<HttpConnectionPrivate*>(user);
    if (!state->parameters.verbose)
        return 0;
    std::string line;
    switch (type) {
    case CURLINFO_TEXT:
        line = "* " + std::string(data, size);
        break;
    case CURLINFO_HEADER_IN:
        line = "< " + std::string(data, size);
        break;
    case CURLINFO_HEADER_OUT:
        line = "> " + std::string(data, size);
        break;
    case CURLINFO_DATA_IN:
        line = "DataIn " + std::to_string(size) + "B";
        break;
    case CURLINFO_DATA_OUT:
        line = "DataOut " + std::to_string(size) + "B";
        break;
    case CURLINFO_SSL_DATA_IN:
        line = "SSLIn " + std::to_string(size) + "B";
        break;
    case CURLINFO_SSL_DATA_OUT:
        line = "SSLOut " + std::to_string(size) + "B";
        break;
    default:
        line = "End";
        break;
    }
    // Headers carry credentials and cookies, and request lines their query.
    line = detail::MaskSecretsInDebugText(line);
    if (state->inRequest)
        state->debugText += line;
    else
        oxLogObject(oxLogType::DEBUG, "curl", oxLog::msInstance, nullptr) << line;
    return 0;
}

bool setupConnection(HttpConnectionPrivate& state, const Url& url)
{
    int result = 0;
    if (!state.easy) {
        if (!IsOxHttpInitialized()) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "OxHttp library not initialized.";
            return false;
        }
        state.easy = curl_easy_init();
        if (!state.easy)
            return false;
        result |= curl_easy_setopt(state.easy, CURLOPT_NOPROGRESS, 1L);
        result |= curl_easy_setopt(state.easy, CURLOPT_FORBID_REUSE, 0L);
        result |= curl_easy_setopt(state.easy, CURLOPT_FRESH_CONNECT, 0L);
        result |= curl_easy_setopt(state.easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        result |= curl_easy_setopt(state.easy, CURLOPT_NOSIGNAL, 1L);
        result |= curl_easy_setopt(state.easy, CURLOPT_DEBUGFUNCTION, &debugCapture);
        result |= curl_easy_setopt(state.easy, CURLOPT_DEBUGDATA, &state);
        result |= curl_easy_setopt(state.easy, CURLOPT_ERRORBUFFER, state.errorBuffer);
        result |= curl_easy_setopt(state.easy, CURLOPT_ACCEPT_ENCODING, "");
        result |= detail::EnableCookieEngine(state.easy);
    }
    result |= state.parameters.applyParameters(state.easy, url, state.proxyFinder);
    if (result != 0) {
        state.dropHandle();
        return false;
    }
    return true;
}

// Every request starts from the same callbacks, whatever the previous one
// installed: a GET whose body is discarded, with no progress meter.
int resetRequestCallbacks(CURL* easy)
{
    int result = 0;
    result |= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
    result |= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &emptyBody);
    result |= curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
    result |= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    return result;
}

bool isCancelled(const bool* cancel)
{
    return cancel && __atomic_load_n(cancel, __ATOMIC_ACQUIRE);
}

CURLcode multiFailure(CURLMcode code)
{
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

// What curl_easy_perform does, on the connection's multi handle: libcurl's
// own wait looks at a cancel only at its next progress call, about once a
// second while the server says nothing, where setting the flag through
// HttpHelpers::SetCancelled wakes this wait at once. A flag set otherwise is
// still seen within a second.
CURLcode performTransfer(HttpConnectionPrivate& state)
{
    if (!state.multi)
        state.multi = curl_multi_init();
    if (!state.multi)
        return CURLE_FAILED_INIT;
    if (const CURLMcode added = curl_multi_add_handle(state.multi, state.easy); added != CURLM_OK)
        return multiFailure(added);
    // Listed before the flag is first read: a cancel set from here on wakes
    // the wait, one set before is seen by the read.
    detail::CancelWakeups::add(state.cancel, state.multi);
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        if (isCancelled(state.cancel)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (const CURLMcode performed = curl_multi_perform(state.multi, &running); performed != CURLM_OK) {
            result = multiFailure(performed);
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(state.multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == state.easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (running == 0) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // libcurl shortens the wait to its own next time-out.
        if (const CURLMcode polled = curl_multi_poll(state.multi, nullptr, 0, 1000, nullptr); polled != CURLM_OK) {
            result = multiFailure(polled);
            break;
        }
    }
    detail::CancelWakeups::remove(state.cancel, state.multi);
    curl_multi_remove_handle(state.multi, state.easy);
    return result;
}

enum class TransferOutcome { Success, Failure, Retry };

TransferOutcome transfer(HttpConnectionPrivate& state, const std::string& encodedUrl,
                         const std::string& expectedContentType, long expectedHttpCode, bool hostIsName,
                         HttpConnection::PrepareCallback prepare, void* userData, bool countConnects)
{
    if (resetRequestCallbacks(state.easy) != 0) {
        state.errorText = "Error while setting connection parameters";
        state.dropHandle();
        return TransferOutcome::Failure;
    }
    std::list<std::string> requestHeaders;
    if (prepare && prepare(state.easy, userData, requestHeaders) != 0) {
        state.errorText = "User callback return and error";
        state.dropHandle();
        return TransferOutcome::Failure;
    }
    int result = 0;
    result |= curl_easy_setopt(state.easy, CURLOPT_PROGRESSDATA, userData);
    result |= curl_easy_setopt(state.easy, CURLOPT_WRITEDATA, userData);
    result |= curl_easy_setopt(state.easy, CURLOPT_READDATA, userData);
    curl_slist_free_all(state.headerList);
    state.headerList = nullptr;
    for (const std::string& line : state.commonHeaders)
        state.headerList = curl_slist_append(state.headerList, line.c_str());
    for (const std::string& line : requestHeaders)
        state.headerList = curl_slist_append(state.headerList, line.c_str());
    state.headerList = curl_slist_append(state.headerList, "Connection: Keep-Alive");
    result |= curl_easy_setopt(state.easy, CURLOPT_HTTPHEADER, state.headerList);
    if (result != 0) {
        state.errorText = "Error while setting connection parameters";
        state.dropHandle();
        return TransferOutcome::Failure;
    }
    if (curl_easy_setopt(state.easy, CURLOPT_URL, encodedUrl.c_str()) != CURLE_OK) {
        state.errorText = "Error while setting url";
        state.dropHandle();
        return TransferOutcome::Failure;
    }

    state.inRequest = true;
    oxTimer timer;
    state.curlResult = performTransfer(state);
    const int64_t elapsedMs = timer.getElapsedMs();
    state.inRequest = false;

    if (!state.debugText.empty() && state.parameters.verbose)
        oxLogObject(oxLogType::DEBUG, "curl", oxLog::msInstance, nullptr) << "Curl debug output \n" << state.debugText;
    state.debugText.clear();

    long code = 0;
    curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &code);
    state.httpCode = int32_t(code);

    if (state.curlResult == CURLE_OK) {
        if (countConnects)
            curl_easy_getinfo(state.easy, CURLINFO_NUM_CONNECTS, &state.newConnections);
        const char* type = nullptr;
        if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            state.receivedType = type;
        if (expectedHttpCode >= 1 && expectedHttpCode != state.httpCode) {
            state.errorText = "bad html response code, got " + std::to_string(state.httpCode) + ", expect " +
                              std::to_string(expectedHttpCode) + " " + state.lastUrl.toDisplayableUrl();
            return TransferOutcome::Failure;
        }
        if (!expectedContentType.empty() && expectedContentType != state.receivedType) {
            state.errorText = "bad content type, got " + state.receivedType + ", expect " + expectedContentType + " " +
                              state.lastUrl.toDisplayableUrl();
            return TransferOutcome::Failure;
        }
        return TransferOutcome::Success;
    }

    const HostNameResolutionPolicy resolution = state.parameters.hostNameResolution;
    const bool retry = hostIsName && (resolution == ResolveIPv6 || resolution == ResolveIPv4) &&
                       (state.curlResult == CURLE_COULDNT_RESOLVE_HOST || state.curlResult == CURLE_SSL_CERTPROBLEM ||
                        state.curlResult == CURLE_PEER_FAILED_VERIFICATION);
    state.errorText =
        "Curl easy perform error after " + FormatDuration(elapsedMs, false) + ", " + state.lastUrl.toDisplayableUrl();
    state.dropHandle();
    return retry ? TransferOutcome::Retry : TransferOutcome::Failure;
}

} // namespace

HttpConnection::HttpConnection(bool countConnects)
    : mPrivate(std::make_unique<HttpConnectionPrivate>()), mCountConnects(countConnects)
{
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::setConnectionParameters(const ConnectionParameters& parameters)
{
    mPrivate->parameters = parameters;
}

const HttpConnection::ConnectionParameters& HttpConnection::getConnectionParameters() const
{
    return mPrivate->parameters;
}

HttpConnection::ConnectionParameters& HttpConnection::editConnectionParameters()
{
    return mPrivate->parameters;
}

void HttpConnection::addCommonHeader(const std::string& line)
{
    auto& headers = mPrivate->commonHeaders;
    if (std::find(headers.begin(), headers.end(), line) == headers.end())
        headers.push_back(line);
}

void HttpConnection::setCommonHeaders(const std::list<std::string>& lines)
{
    mPrivate->commonHeaders = lines;
}

const std::list<std::string>& HttpConnection::getCommonHeaders() const
{
    return mPrivate->commonHeaders;
}

bool HttpConnection::getHttpData(const Url& url, const std::string& expectedContentType, long expectedHttpCode,
                                 PrepareCallback prepare, void* userData)
{
    HttpConnectionPrivate& state = *mPrivate;
    for (int attempt = 0;; ++attempt) {
        if (!state.lastUrl.getHost().empty() &&
            (state.lastUrl.getHost() != url.getHost() || state.lastUrl.getPort() != url.getPort())) {
            oxLogObject(oxLogType::DEBUG, "http", oxLog::msInstance, nullptr)
                << "Http connection was reused with a different host:port " << state.lastUrl.toDisplayableUrl() << " "
                << url.toDisplayableUrl();
        }
        state.lastUrl = url;
        state.errorBuffer[0] = '\0';
        state.curlResult = 0;
        state.errorText.clear();
        state.httpCode = 0;
        state.receivedType.clear();
        state.debugText.clear();

        if (!setupConnection(state, url)) {
            state.errorText = "Fail to setupconnection";
            state.dropHandle();
            return false;
        }
        const TransferOutcome outcome =
            transfer(state, url.toEncodedUrl(), expectedContentType, expectedHttpCode, !url.getHostAsIp().isValid(),
                     prepare, userData, mCountConnects);
        if (outcome != TransferOutcome::Retry || attempt > 0)
            return outcome == TransferOutcome::Success;
        state.parameters.hostNameResolution = ResolveAny;
    }
}

long HttpConnection::getLastHttpReturnCode() const
{
    return mPrivate->httpCode;
}

std::string HttpConnection::getLastReceivedType() const
{
    return mPrivate->receivedType;
}

std::string HttpConnection::getLastErrorMsg() const
{
    const HttpConnectionPrivate& state = *mPrivate;
    std::string text;
    if (!state.errorText.empty())
        text += "HttpConnection error : " + state.errorText + " ";
    if (state.httpCode != 0)
        text += "Http return code " + std::to_string(state.httpCode) + " ";
    if (state.curlResult != 0)
        text += "Curl error : " + std::to_string(state.curlResult) + " (" +
                curl_easy_strerror(CURLcode(state.curlResult)) + ") ";
    if (state.errorBuffer[0] != '\0')
        text += "Curl internal error : " + std::string(state.errorBuffer);
    return text;
}

bool HttpConnection::isLastCallTimedOut() const
{
    return mPrivate->curlResult == CURLE_OPERATION_TIMEDOUT;
}

bool HttpConnection::isLastCallUnableToVerifyPeer() const
{
    return mPrivate->curlResult == CURLE_PEER_FAILED_VERIFICATION;
}

void HttpConnection::clearConnection()
{
    mPrivate->dropHandle();
}

void HttpConnection::setCancelFlag(const bool* cancel)
{
    mPrivate->cancel = cancel;
}

const Url& HttpConnection::getLastUrl() const
{
    return mPrivate->lastUrl;
}

} // namespace ox::http

namespace ox {

std::string FormatDuration(int64_t ms, bool withTotal)
{
    static const char* const kSuffixes[] = {"ms", "s", "m", "h", "d"};
    static const int64_t kFactors[] = {1000, 60, 60, 24};
    int64_t units[5] = {};
    int64_t rest = ms < 0 ? 0 : ms;
    for (int i = 0; i < 4; ++i) {
        units[i] = rest % kFactors[i];
        rest /= kFactors[i];
    }
    units[4] = rest;
    int highest = 4;
    while (highest >= 0 && units[highest] == 0)
        --highest;
    if (highest < 0)
        return "0ms";
    int lowest = highest >= 3 ? 2 : (highest == 2 ? 1 : 0);
    while (lowest < highest && units[lowest] == 0)
        ++lowest;
    std::string text;
    for (int i = highest; i >= lowest; --i) {
        if (!text.empty())
            text += " ";
        text += std::to_string(units[i]) + kSuffixes[i];
    }
    if (withTotal && highest > 0)
        text += " (" + std::to_string(ms) + "ms)";
    return text;
}

} // namespace ox
