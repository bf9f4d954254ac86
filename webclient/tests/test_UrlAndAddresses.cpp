#include "webclient/http/detail/oxHttpSecretMask.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/net/oxIpAddress.h"
#include "webclient/net/oxUrl.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace {

using ox::IpAddress;
using ox::Url;

TEST(IpAddressText, ParsesOnlyPlainNumericForms)
{
    struct Row {
        const char* name;
        const char* text;
        IpAddress::Type asked;
        IpAddress::Type expected;
        const char* shown;
    };
    const Row rows[] = {
        {"dotted IPv4", "192.168.1.20", IpAddress::NoAddress, IpAddress::IPv4, "192.168.1.20"},
        {"IPv6 loopback", "::1", IpAddress::NoAddress, IpAddress::IPv6, "::1"},
        {"IPv6 canonical form", "2001:0db8:0:0:0:0:0:1", IpAddress::NoAddress, IpAddress::IPv6, "2001:db8::1"},
        {"brackets", "[::1]", IpAddress::NoAddress, IpAddress::NoAddress, ""},
        {"host name", "localhost", IpAddress::NoAddress, IpAddress::NoAddress, ""},
        {"with port", "127.0.0.1:80", IpAddress::NoAddress, IpAddress::NoAddress, ""},
        {"IPv6 text asked as IPv4", "::1", IpAddress::IPv4, IpAddress::NoAddress, ""},
        {"IPv4 text asked as IPv6", "10.0.0.1", IpAddress::IPv6, IpAddress::NoAddress, ""},
    };
    for (const Row& row : rows) {
        const IpAddress address(row.text, row.asked);
        EXPECT_EQ(address.getType(), row.expected) << "case " << row.name;
        EXPECT_EQ(address.getAddressAsString(true), row.shown) << "case " << row.name;
        EXPECT_EQ(address.getSockaddrLen(), row.expected == IpAddress::IPv4 ? 16 : row.expected == IpAddress::IPv6 ? 28 : 0)
            << "case " << row.name;
    }
}

TEST(IpAddressText, PortIsShownOnlyWhenSet)
{
    sockaddr_in raw{};
    raw.sin_family = AF_INET;
    raw.sin_port = htons(8080);
    inet_pton(AF_INET, "10.1.2.3", &raw.sin_addr);
    IpAddress address;
    address.fromIPv4(&raw);
    EXPECT_EQ(address.getAddressAsString(true), "10.1.2.3:8080");
    EXPECT_EQ(address.getAddressAsString(false), "10.1.2.3");
    EXPECT_EQ(address.getIPv6Sockaddr(), nullptr);

    raw.sin_family = AF_INET6;
    address.fromIPv4(&raw);
    EXPECT_FALSE(address.isValid()) << "a foreign family leaves the address empty";
    address.fromIPv4(nullptr);
    EXPECT_FALSE(address.isValid());
}

TEST(IpAddressCompare, IgnoresPortsAndMatchesMappedForms)
{
    sockaddr_in withPort{};
    withPort.sin_family = AF_INET;
    withPort.sin_port = htons(443);
    inet_pton(AF_INET, "192.0.2.7", &withPort.sin_addr);
    IpAddress ported;
    ported.fromIPv4(&withPort);
    const IpAddress plain("192.0.2.7", IpAddress::IPv4);
    const IpAddress mapped("::ffff:192.0.2.7", IpAddress::IPv6);
    const IpAddress empty;
    EXPECT_TRUE(plain == ported);
    EXPECT_TRUE(plain == mapped);
    EXPECT_TRUE(mapped == plain);
    EXPECT_FALSE(IpAddress("::1", IpAddress::IPv6) == IpAddress("127.0.0.1", IpAddress::IPv4));
    EXPECT_TRUE(empty == IpAddress());
    EXPECT_FALSE(empty == plain);
    EXPECT_FALSE(plain == empty);

    const IpAddress copy(ported);
    EXPECT_EQ(copy.getAddressAsString(true), "192.0.2.7:443") << "copies are deep, port included";
}

TEST(HostNameResolution, EmptyHostFailsSilentlyAndAddressesCarryThePort)
{
    ox::test::oxTestLogCapture log;
    std::vector<IpAddress> out(2, IpAddress("10.0.0.1", IpAddress::IPv4));
    EXPECT_FALSE(ox::ResolveHostName("", 80, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.records().empty());

    // Numeric hosts resolve without the machine's host table or a name server.
    const struct {
        const char* host;
        IpAddress::Type type;
    } numeric[] = {{"127.0.0.1", IpAddress::IPv4}, {"::1", IpAddress::IPv6}};
    for (const auto& row : numeric) {
        ASSERT_TRUE(ox::ResolveHostName(row.host, 8443, out)) << row.host;
        ASSERT_FALSE(out.empty()) << row.host;
        for (const IpAddress& address : out) {
            EXPECT_TRUE(address == IpAddress(row.host, row.type)) << row.host;
            EXPECT_EQ(address.getAddressAsString(true).substr(address.getAddressAsString(false).size()), ":8443")
                << row.host;
        }
    }

    EXPECT_FALSE(ox::ResolveHostName("no-such-host.invalid", 80, out));
    EXPECT_EQ(log.count("getaddrinfo return "), 1);
}

TEST(UrlPresets, WriteTheirDefaults)
{
    EXPECT_EQ(Url().toEncodedUrl(), "http://127.0.0.1:80");
    EXPECT_EQ(Url(Url::LocalHttps).toEncodedUrl(), "https://127.0.0.1:443");
    EXPECT_EQ(Url(Url::Empty).toEncodedUrl(), "://");
    EXPECT_FALSE(Url(Url::Empty).isValid());

    Url url;
    EXPECT_EQ(url.getHostAsIp().getType(), IpAddress::NoAddress) << "presets leave 127.0.0.1 a name";
    url.setHost(url.getHost());
    EXPECT_EQ(url.getHostAsIp().getType(), IpAddress::IPv4);
}

TEST(UrlParsing, MapsThePartsOfTheText)
{
    struct Row {
        const char* name;
        const char* text;
        const char* host;
        int port;
        std::vector<std::string> path;
        const char* written;
    };
    const Row rows[] = {
        {"IPv6 host", "http://[0:0:0:0:0:0:0:1]:8080/a", "[::1]", 8080, {"a"}, "http://[::1]:8080/a"},
        {"port too large", "http://example.test:65536/", "example.test", 0, {""}, "http://example.test"},
        {"leading zeros", "http://example.test:000080/x", "example.test", 80, {"x"}, "http://example.test:80/x"},
        {"escaped path", "https://h/a%20b/c%2Fd", "h", 0, {"a b", "c/d"}, "https://h/a%20b/c%2Fd"},
        {"no path", "https://h", "h", 0, {}, "https://h"},
    };
    for (const Row& row : rows) {
        std::string error;
        Url url(Url::Empty);
        ASSERT_TRUE(url.fromEncodedUtf8String(row.text, &error, false)) << "case " << row.name << ": " << error;
        EXPECT_EQ(url.getHost(), row.host) << "case " << row.name;
        EXPECT_EQ(url.getPort(), row.port) << "case " << row.name;
        EXPECT_EQ(url.getPath(), row.path) << "case " << row.name;
        EXPECT_EQ(url.toEncodedUrl(), row.written) << "case " << row.name;
    }
    Url url("http://[::1]/");
    EXPECT_EQ(url.getHostAsIp().getType(), IpAddress::IPv6);
}

TEST(UrlParsing, FailuresLeaveAnEmptyUrlWithTheirText)
{
    ox::test::oxTestLogCapture log;
    struct Row {
        const char* name;
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"user info without colon", "http://bob@h/", "invalid url user info, ':' is missing"},
        {"syntax error", "http://h/a b", "fail to parse uri UriParser syntax error @10"},
    };
    for (const Row& row : rows) {
        Url url;
        std::string error;
        EXPECT_FALSE(url.fromEncodedUtf8String(row.text, &error, false)) << "case " << row.name;
        EXPECT_EQ(error, row.message) << "case " << row.name;
        EXPECT_EQ(url.toEncodedUrl(), "://") << "case " << row.name;
    }
    EXPECT_TRUE(log.records().empty());
    Url url;
    EXPECT_FALSE(url.fromEncodedUtf8String("http://bob@h/", nullptr, false));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].category, "url");
    EXPECT_EQ(log.records()[0].type, ox::oxLogType::DEBUG);
}

TEST(UrlParsing, NormalisingLowersSchemeAndHost)
{
    Url url;
    ASSERT_TRUE(url.fromEncodedUtf8String("HTTP://Example.TEST/Path", nullptr, true));
    EXPECT_EQ(url.toEncodedUrl(), "http://example.test/Path");
}

TEST(UrlParsing, UserInfoIsKeptAsWritten)
{
    Url url;
    ASSERT_TRUE(url.fromEncodedUtf8String("http://b%40b:p:w@h:81/", nullptr, false));
    EXPECT_EQ(url.getUser(), "b%40b");
    EXPECT_EQ(url.getPassword(), "p:w");
    EXPECT_EQ(url.toEncodedUrl(), "http://b%2540b:p%3Aw@h:81");
    EXPECT_EQ(url.toDisplayableUrl(), "http://b%40b:*******@h:81");
}

TEST(UrlQuery, SplitsAndWritesPairs)
{
    Url url;
    ASSERT_TRUE(url.fromEncodedUtf8String("http://h/?a=1&b&c=x+y#frag", nullptr, false));
    const Url::Parameters expected = {{"a", "1"}, {"b", ""}, {"c", "x y"}};
    EXPECT_EQ(url.getUrlParameters(), expected);
    EXPECT_EQ(url.getQueryParameters(false), "a=1&b=&c=x%20y");
    EXPECT_EQ(Url::ToPostEncoding({{"a b", "c&d"}, {"e", "f g"}}), "a b=c&d&e=f g");
    EXPECT_EQ(Url::ToQueryEncoding({{"a b", "c&d"}}), "a%20b=c%26d");
}

TEST(UrlQuery, DisplayMasksEverySecretWhateverItsCase)
{
    Url url(Url::LocalHttps);
    url.setUrlParameters({{"client_secret", "s1"},
                          {"pwd", "s2"},
                          {"Password", "s3"},
                          {"access_token", "s4"},
                          {"APIKEY", "s5"},
                          {"assertion", "s6"},
                          {"Signature", "s7"},
                          {"key", "s8"},
                          {"name", "visible"}});
    url.setCredentialsOnQueryParameter("bob", "hunter2", "admin");
    const std::string shown = url.toDisplayableUrl();
    for (const char* secret : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "hunter2", "bob"})
        EXPECT_EQ(shown.find(std::string("=") + secret), std::string::npos) << secret << " shown in " << shown;
    EXPECT_NE(shown.find("name=visible"), std::string::npos);
    EXPECT_NE(shown.find("&authdbname=admin"), std::string::npos) << "the database name is no secret";
    EXPECT_NE(url.toEncodedUrl().find("&user=bob&password=hunter2&authdbname=admin"), std::string::npos);
}

TEST(UrlCredentials, PlaceFollowsTheChosenWay)
{
    Url url;
    url.setCredentialsOnQueryParameter("u", "p", "db");
    EXPECT_EQ(url.getQueryParameters(false), "user=u&password=p&authdbname=db");
    EXPECT_EQ(url.toEncodedUrl(), "http://127.0.0.1:80?user=u&password=p&authdbname=db");

    url.setCredentialsOnHttpHeaders("u", "");
    EXPECT_EQ(url.toEncodedUrl(), "http://127.0.0.1:80");
    EXPECT_EQ(url.toDisplayableUrl(), "http://127.0.0.1:80");
    url.setCredentialsOnHttpHeaders("u", "p w");
    EXPECT_EQ(url.toEncodedUrl(), "http://u:p%20w@127.0.0.1:80");
    EXPECT_EQ(url.toDisplayableUrl(), "http://u:*******@127.0.0.1:80");
}

TEST(UrlPath, EncodesAndSplitsSegments)
{
    EXPECT_EQ(Url::ToEncodedPath({"a b", "c/d"}), "a%20b/c%2Fd");
    EXPECT_EQ(Url::ToEncodedPath({}), "");
    std::vector<std::string> segments = {"stale"};
    Url::FromEncodedPath("/a//b%20c/", segments);
    EXPECT_EQ(segments, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(Url::UrlDecodeToUtf8String("100%+%4a%zz"), "100%+J%zz");
    EXPECT_EQ(Url::UrlEncodeFromUtf8String("a b\r\n~"), "a%20b%0D%0A~");

    Url url;
    url.setNonEncodedPath("/x%20y//z/");
    EXPECT_EQ(url.getPath(), (std::vector<std::string>{"x%20y", "z"}));
}

TEST(UrlDerived, ToUrlAppendsAndLeavesTheReceiver)
{
    Url base("http://h/one?q=1");
    const Url derived = base.toUrl("two", "three", {{"k", "v"}});
    EXPECT_EQ(derived.toEncodedUrl(), "http://h/one/two/three?k=v");
    EXPECT_EQ(base.toEncodedUrl(), "http://h/one?q=1");

    Url other = base;
    other.setUrlParameters({});
    other.setCredentialsOnQueryParameter("", "", "db");
    EXPECT_TRUE(base == other) << "query and credentials database are not compared";
    other.setPort(81);
    EXPECT_TRUE(base != other);
}

TEST(FormatDurationText, ShowsTheSignificantUnits)
{
    struct Row {
        int64_t ms;
        bool total;
        const char* text;
    };
    const Row rows[] = {
        {0, false, "0ms"},
        {3, true, "3ms"},
        {1500, false, "1s 500ms"},
        {65000, false, "1m 5s"},
        {65000, true, "1m 5s (65000ms)"},
        {3600000, false, "1h"},
        {3661001, false, "1h 1m"},
        {90061001, false, "1d 1h 1m"},
        {86460000, false, "1d 0h 1m"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ox::FormatDuration(row.ms, row.total), row.text) << "case " << row.ms;
}

TEST(DebugTextMasking, HidesCredentialsCookiesAndSecretQueries)
{
    const std::string text = "GET /x?access_token=abc&n=1 HTTP/1.1\r\n"
                             "Host: h\r\n"
                             "authorization: Bearer abc\r\n"
                             "Proxy-Authorization: Basic abc\r\n"
                             "Cookie: s=abc\r\n"
                             "Set-Cookie: s=abc; Path=/\r\n"
                             "Location: http://u:abc@h/?KEY=abc\r\n"
                             "< Set-Cookie: s=abc\r\n"
                             "* Added cookie s=\"abc\" for domain h, path /, expire 0\n";
    const std::string masked = ox::http::detail::MaskSecretsInDebugText(text);
    EXPECT_EQ(masked.find("abc"), std::string::npos) << masked;
    EXPECT_NE(masked.find("n=1 HTTP/1.1\r\n"), std::string::npos) << masked;
    EXPECT_NE(masked.find("Host: h\r\n"), std::string::npos) << masked;
}

} // namespace
