/*
 * Drives the HTTP library's start-up and shut-down and checks the process-wide defaults that go
 * with them. Starts are counted: the first one sets the defaults, a nested one only adds to the
 * count, and the last shut-down ends the library, so successful starts and shut-downs must
 * balance. The version text read at start-up and the system log can be replaced through hooks,
 * which the fixture puts back after each test.
 */
#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttp.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxSystemUtils.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace http = ox::http;

class HttpStartUp : public ::testing::Test {
protected:
    // The hooks are global, and the sink set by one test captures that test's local vector by
    // reference, so it must not stay installed.
    void TearDown() override
    {
        http::detail::setCurlVersionTextProvider(nullptr);
        ox::oxLog::setSystemLogSink(nullptr);
    }

    ox::test::oxTestLogCapture log{ox::InitType::SystemFull};
};

bool hasLibcurlVersion()
{
    const auto& versions = ox::oxSystemUtils::GetThirdPartyLibVersionInfo();
    return versions.find("libcurl") != versions.end();
}

TEST_F(HttpStartUp, NestedStartsKeepTheFirstDefaults)
{
    // Stored first so that the SystemProxy read below can only come from the first start.
    ox::SetDefaultProxyPolicy(http::NoProxy);
    ox::initializeOxHttp(false, http::ResolveIPv6, http::SystemProxy);
    // Each argument differs from the first start, so an overwritten default would show.
    ox::initializeOxHttp(true, http::ResolveIPv4, http::NoProxy);
    EXPECT_FALSE(ox::IsVerifySSLCertByDefault());
    EXPECT_EQ(ox::GetDefaultHostNameResolutionPolicy(), http::ResolveIPv6);
    EXPECT_EQ(ox::GetDefaultProxyPolicy(), http::SystemProxy);
    EXPECT_TRUE(hasLibcurlVersion());
    EXPECT_NE(http::detail::getCurlOpenSSLVersion(), ox::oxOpenSSL::Unknown);

    // Two starts were counted: this call brings the count to one, the next one to zero.
    ox::terminateOxHttp();
    EXPECT_TRUE(ox::IsOxHttpInitialized());
    ox::terminateOxHttp();
    EXPECT_FALSE(ox::IsOxHttpInitialized());
    EXPECT_FALSE(hasLibcurlVersion());
    EXPECT_TRUE(ox::IsVerifySSLCertByDefault()) << "restored by the last shut-down";
    EXPECT_EQ(ox::GetDefaultHostNameResolutionPolicy(), http::ResolveAny);
    EXPECT_EQ(ox::GetDefaultProxyPolicy(), http::SystemProxy) << "the proxy default outlives the library";
}

TEST_F(HttpStartUp, SettersKeepOnlyKnownPolicies)
{
    // Values 1 to 3 are stored as given; 0 and 4 lie outside and read back as 1.
    const std::pair<int, int> resolutions[] = {{3, 3}, {2, 2}, {1, 1}, {0, 1}, {4, 1}};
    for (const auto& [given, stored] : resolutions) {
        ox::SetDefaultHostNameResolutionPolicy(http::HostNameResolutionPolicy(given));
        EXPECT_EQ(ox::GetDefaultHostNameResolutionPolicy(), stored) << "case " << given;
    }
    const std::pair<int, int> proxies[] = {{2, 2}, {1, 1}, {0, 1}, {3, 1}};
    for (const auto& [given, stored] : proxies) {
        ox::SetDefaultProxyPolicy(http::ProxyPolicy(given));
        EXPECT_EQ(ox::GetDefaultProxyPolicy(), stored) << "case " << given;
    }
}

TEST_F(HttpStartUp, UnknownOpenSSLThrowsAndUndoesTheStart)
{
    std::vector<std::string> systemLog;
    ox::oxLog::setSystemLogSink([&](const std::string& source, ox::oxLogType, const std::string& text) {
        systemLog.push_back(source + ": " + text);
    });
    // Without an OpenSSL entry in the text the version stays unknown, which makes the start below
    // throw.
    http::detail::setCurlVersionTextProvider([] { return "libcurl/7.88.1 GnuTLS/3.7.9 zlib/1.2.13"; });
    try {
        ox::initializeOxHttp(false, http::ResolveIPv4, http::SystemProxy);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "OxHttp : ssl versionning error");
    }
    EXPECT_EQ(systemLog, std::vector<std::string>{"OxHttp: Cannot get curl openssl version (unknown version)"});
    EXPECT_FALSE(ox::IsOxHttpInitialized());
    EXPECT_FALSE(hasLibcurlVersion());
    EXPECT_TRUE(ox::IsVerifySSLCertByDefault()) << "the failed start leaves the defaults alone";
    EXPECT_EQ(http::detail::getHousekeeping(), nullptr);

    // The failed start must leave the library unusable: the request is refused with one log
    // record.
    http::HttpConnection connection;
    EXPECT_FALSE(connection.getHttpData(ox::Url("http://127.0.0.1:1/"), "", 0, nullptr, nullptr));
    EXPECT_EQ(log.count("OxHttp library not initialized."), 1);

    // Capitals and a lettered version are read after lower-casing.
    http::detail::setCurlVersionTextProvider([] { return "libcurl/7.68.0 OpenSSL/1.1.1d zlib/1.2.11"; });
    // Had the failed start been counted, this would be the second one and the single shut-down
    // below would leave the library running.
    ox::initializeOxHttp(true, http::ResolveAny, http::NoProxy);
    EXPECT_TRUE(ox::IsOxHttpInitialized());
    EXPECT_EQ(http::detail::getCurlOpenSSLVersion(), ox::oxOpenSSL::V1_1_1);
    ox::terminateOxHttp();
    EXPECT_FALSE(ox::IsOxHttpInitialized()) << "one shut-down matches the one counted start";
}

TEST(HttpVersion, TextsFollowTheNumbers)
{
    EXPECT_STREQ(ox::OxHttp::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
    EXPECT_STREQ(ox::OxHttp::Version::GetDescStringMajorMinor(true), "3.0");
}

} // namespace
