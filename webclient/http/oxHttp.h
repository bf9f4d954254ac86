#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxVersionRecord.h"

#include <cstdint>

// Life cycle of the web client and the process-wide defaults every connection
// falls back on. Start-up and shut-down are counted and run on the main
// thread; the defaults are meant to be set before requests start.
namespace ox {

namespace http {

// Which address families a connection may use for a host name.
enum HostNameResolutionPolicy : int32_t { ResolutionDefault = 0, ResolveAny = 1, ResolveIPv6 = 2, ResolveIPv4 = 3 };

// How a connection finds its proxy.
enum ProxyPolicy : int32_t { ProxyDefault = 0, NoProxy = 1, SystemProxy = 2 };

} // namespace http

namespace OxHttp {
OX_DECLARE_VERSION_RECORD(OX_HTTP_API);
} // namespace OxHttp

// Counted start-up: only the first call works, and later calls' arguments are
// ignored. It starts the crypto library with the system certificate store and
// libcurl. A libcurl whose OpenSSL is not recognised throws std::runtime_error
// after everything started is undone and the call is not counted.
OX_HTTP_API void initializeOxHttp(bool verifySslCertByDefault, http::HostNameResolutionPolicy resolution,
                                  http::ProxyPolicy proxy);
OX_HTTP_API void terminateOxHttp();
OX_HTTP_API bool IsOxHttpInitialized();

OX_HTTP_API void SetVerifySSLCertByDefault(bool verify);
OX_HTTP_API bool IsVerifySSLCertByDefault();
// 1 to 3 are kept; anything else stores 1.
OX_HTTP_API void SetDefaultHostNameResolutionPolicy(http::HostNameResolutionPolicy policy);
OX_HTTP_API http::HostNameResolutionPolicy GetDefaultHostNameResolutionPolicy();
// 1 and 2 are kept; anything else stores 1.
OX_HTTP_API void SetDefaultProxyPolicy(http::ProxyPolicy policy);
OX_HTTP_API http::ProxyPolicy GetDefaultProxyPolicy();

} // namespace ox
