#include "webclient/http/oxHttp.h"

#include "webclient/http/detail/oxHttpState.h"

#include "system/LibInitCounter.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"
#include "system/oxThread.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace ox {

namespace OxHttp {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace OxHttp

namespace {

LibInitCounter sInitCounter("oxhttp");
bool sVerifyByDefault = true;
http::HostNameResolutionPolicy sDefaultResolution = http::ResolveAny;
http::ProxyPolicy sDefaultProxy = http::NoProxy;
std::unique_ptr<oxThreadPeriodicalUpdater> sHousekeeping;
oxOpenSSL::oxOpenSSLVersion sCurlOpenSSL = oxOpenSSL::Unknown;
http::detail::CurlVersionTextProvider sVersionTextProvider = nullptr;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
std::unique_ptr<curl_slist, SlistDeleter> sResolveEntries;

// The system's periodical updater ticks in whole seconds: an idle pooled
// connection outlives its keep-open time by a second at most (every hand-back
// cleans up as well).
constexpr unsigned kHousekeepingPeriodSec = 1;

oxOpenSSL::oxOpenSSLVersion findCurlOpenSSL(const char* versionText)
{
    std::string text = versionText ? versionText : "";
    oxStringUtils::toLower(text);
    for (std::string word : oxStringUtils::Split(text, ' ', true)) {
        oxStringUtils::trim(word);
        if (word.rfind("openssl/", 0) == 0)
            return oxOpenSSL::ParseOpenSSLVersionString(word.substr(8));
    }
    return oxOpenSSL::Unknown;
}

// Shuts down what the first start-up started, in reverse order.
void stopStarted()
{
    sHousekeeping.reset();
    curl_global_cleanup();
    oxOpenSSL::finalizeLibrary();
}

} // namespace

namespace http::detail {

oxOpenSSL::oxOpenSSLVersion getCurlOpenSSLVersion()
{
    return sCurlOpenSSL;
}

oxThreadPeriodicalUpdater* getHousekeeping()
{
    return sHousekeeping.get();
}

void setCurlVersionTextProvider(CurlVersionTextProvider provider)
{
    sVersionTextProvider = provider;
}

void setResolveEntries(const std::vector<std::string>& entries)
{
    curl_slist* list = nullptr;
    for (const std::string& entry : entries)
        list = curl_slist_append(list, entry.c_str());
    sResolveEntries.reset(list);
}

void* getResolveEntries()
{
    return sResolveEntries.get();
}

} // namespace http::detail

void initializeOxHttp(bool verifySslCertByDefault, http::HostNameResolutionPolicy resolution,
                      http::ProxyPolicy proxy)
{
    if (!sInitCounter.incrementInitCounter())
        return;
    oxOpenSSL::initializeLibrary(true);
    const bool previousVerify = sVerifyByDefault;
    const http::HostNameResolutionPolicy previousResolution = sDefaultResolution;
    const http::ProxyPolicy previousProxy = sDefaultProxy;
    sVerifyByDefault = verifySslCertByDefault;
    SetDefaultHostNameResolutionPolicy(resolution);
    SetDefaultProxyPolicy(proxy);
    curl_global_init(CURL_GLOBAL_ALL);
    sHousekeeping = std::make_unique<oxThreadPeriodicalUpdater>(kHousekeepingPeriodSec);

    const char* versionText = sVersionTextProvider ? sVersionTextProvider() : curl_version();
    sCurlOpenSSL = findCurlOpenSSL(versionText);
    if (sCurlOpenSSL == oxOpenSSL::Unknown) {
        oxLogObject(oxLogType::CRITICAL, nullptr, nullptr, "OxHttp")
            << "Cannot get curl openssl version (unknown version)";
        // A half-started library would pass for started and keep libcurl and
        // the crypto library up for good: undo it all, so a later start can succeed.
        stopStarted();
        sVerifyByDefault = previousVerify;
        sDefaultResolution = previousResolution;
        sDefaultProxy = previousProxy;
        (void)sInitCounter.decrementInitCounter();
        throw std::runtime_error("OxHttp : ssl versionning error");
    }
    RegisterThirdPartyLibVersionInfo("libcurl", versionText);
}

void terminateOxHttp()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    UnRegisterThirdPartyLibVersionInfo("libcurl");
    sVerifyByDefault = true;
    sDefaultResolution = http::ResolveAny;
    stopStarted();
}

bool IsOxHttpInitialized()
{
    return sInitCounter.isInitialized();
}

void SetVerifySSLCertByDefault(bool verify)
{
    sVerifyByDefault = verify;
}

bool IsVerifySSLCertByDefault()
{
    return sVerifyByDefault;
}

void SetDefaultHostNameResolutionPolicy(http::HostNameResolutionPolicy policy)
{
    sDefaultResolution = policy >= http::ResolveAny && policy <= http::ResolveIPv4 ? policy : http::ResolveAny;
}

http::HostNameResolutionPolicy GetDefaultHostNameResolutionPolicy()
{
    return sDefaultResolution;
}

void SetDefaultProxyPolicy(http::ProxyPolicy policy)
{
    sDefaultProxy = policy == http::SystemProxy ? http::SystemProxy : http::NoProxy;
}

http::ProxyPolicy GetDefaultProxyPolicy()
{
    return sDefaultProxy;
}

} // namespace ox
