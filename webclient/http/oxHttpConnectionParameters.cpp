#include "webclient/http/oxHttpConnection.h"

#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttpProxyFinder.h"
#include "webclient/net/oxUrl.h"

#include "crypto/oxOpenSSL.h"

#include "system/oxStringUtils.h"

#include <curl/curl.h>

namespace ox::http {

namespace {

// Installs the system certificate store into the TLS context libcurl is about to use.
CURLcode certificateStoreHook(CURL*, void* sslContext, void*)
{
    return oxOpenSSL::setCertStore(detail::getCurlOpenSSLVersion(), sslContext) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

long positiveOrZero(int32_t value)
{
    return value > 0 ? long(value) : 0L;
}

} // namespace

namespace detail {

int EnableCookieEngine(void* easyHandle)
{
    // libcurl's in-memory cookie engine: cookies live with the handle and no
    // file is ever read or written. Set once: each setting is a file libcurl
    // tries to open before the next transfer.
    return curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_COOKIEFILE, "");
}

} // namespace detail

int HttpConnection::ConnectionParameters::applyParameters(void* easyHandle, const Url& url,
                                                          HttpProxyFinder& finder) const
{
    CURL* handle = static_cast<CURL*>(easyHandle);
    int result = 0;
    result |= curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    result |= curl_easy_setopt(handle, CURLOPT_MAXREDIRS, positiveOrZero(maxRedirects));
    std::string schema = url.getSchema();
    oxStringUtils::toLower(schema);
    // A redirect from https to http would send a POST body or a token in clear.
    result |= curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, schema == "https" ? "https" : "http,https");
    result |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, positiveOrZero(connectTimeoutSec));
    result |= curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(positiveOrZero(maxReceiveSpeed)));
    result |= curl_easy_setopt(handle, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(positiveOrZero(maxSendSpeed)));
    // The in-memory cookie engine is switched on when the handle is made (EnableCookieEngine).
    if (keepCookies) {
        result |= curl_easy_setopt(handle, CURLOPT_COOKIESESSION, 0L);
    } else {
        result |= curl_easy_setopt(handle, CURLOPT_COOKIESESSION, 1L);
        result |= curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    }
    result |= curl_easy_setopt(handle, CURLOPT_COOKIEJAR, static_cast<const char*>(nullptr));
    const bool lowSpeedAbort = lowSpeedLimit > 0 && lowSpeedTimeSec > 0;
    result |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, lowSpeedAbort ? long(lowSpeedLimit) : 0L);
    result |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, lowSpeedAbort ? long(lowSpeedTimeSec) : 0L);
    const bool keepAlive = tcpKeepAliveSec > 0;
    result |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, keepAlive ? 1L : 0L);
    result |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, keepAlive ? long(tcpKeepAliveSec) : 10L);
    result |= curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, keepAlive ? long(tcpKeepAliveSec) : 10L);
    result |= curl_easy_setopt(handle, CURLOPT_VERBOSE, verbose ? 1L : 0L);

    const HostNameResolutionPolicy resolution =
        hostNameResolution == ResolutionDefault ? GetDefaultHostNameResolutionPolicy() : hostNameResolution;
    long ipResolve = CURL_IPRESOLVE_WHATEVER;
    if (resolution == ResolveIPv6)
        ipResolve = CURL_IPRESOLVE_V6;
    else if (resolution == ResolveIPv4)
        ipResolve = CURL_IPRESOLVE_V4;
    result |= curl_easy_setopt(handle, CURLOPT_IPRESOLVE, ipResolve);
    result |= curl_easy_setopt(handle, CURLOPT_RESOLVE, static_cast<curl_slist*>(detail::getResolveEntries()));

    // Only the library default spares the local address: a connection that
    // asks for verification gets it whatever the host.
    const bool verify = sslVerification == 0 ? IsVerifySSLCertByDefault() && url.getHost() != "127.0.0.1"
                                             : sslVerification != 2;
    result |= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    result |= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    result |= curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, verify ? &certificateStoreHook : nullptr);

    std::string proxy;
    const ProxyPolicy proxyChoice = proxyPolicy == ProxyDefault ? GetDefaultProxyPolicy() : proxyPolicy;
    if (proxyChoice == SystemProxy)
        (void)finder.getProxyUrl(url, proxy);
    // An empty text also turns off libcurl's own reading of the proxy environment.
    result |= curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    return result;
}

} // namespace ox::http
