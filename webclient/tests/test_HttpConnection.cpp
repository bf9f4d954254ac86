/*
 * Tests a whole HTTP request through HttpConnection against local plain and TLS servers: error
 * texts, reuse of the handle, redirects, cookies, certificates and proxies. A request may pass a
 * prepare callback, which gets the curl handle, the user data and the header list before the
 * transfer starts. The tests judge by the connection's own state, by the captured log and by what
 * the servers say they received. The proxy tests also change environment variables, which belong
 * to the whole process and must be cleared again.
 */
#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpProxyFinder.h"
#include "webclient/net/oxUrl.h"
#include "webclient/testsupport/oxTestHttpServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"

#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace http = ox::http;
using ox::Url;
using ox::test::oxTestHttpServer;

// Shared by the tests of a suite. The derived fixtures inherit SetUpTestSuite, so each of their
// suites starts a pair of its own.
std::unique_ptr<oxTestHttpServer> sPlain;
std::unique_ptr<oxTestHttpServer> sTls;

// libcurl calls this once for each piece of the body, so it must append and not assign. Returning
// anything but the full byte count would make libcurl abort the transfer with a write error.
size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Collects the body into the std::string passed as user data.
int collectInto(void* easy, void*, std::list<std::string>&)
{
    // Sets only the function. The string arrives as its last argument because the connection
    // passes the user data on as the write data. The result is curl's own code, where 0 means
    // success.
    return curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEFUNCTION, &appendBody);
}

// Sends credentials and a cookie, and collects the body.
int sendSecrets(void* easy, void* user, std::list<std::string>& headers)
{
    // The same word is used in both headers and in the tested URL, so one search of the log covers
    // all three places.
    headers.push_back("Authorization: Bearer topsecret");
    headers.push_back("Cookie: jar=topsecret");
    return collectInto(easy, user, headers);
}

class HttpConnectionTest : public ox::test::oxTestHttpStart {
protected:
    static void SetUpTestSuite()
    {
        sPlain = std::make_unique<oxTestHttpServer>(false);
        sTls = std::make_unique<oxTestHttpServer>(true);
    }
    static void TearDownTestSuite()
    {
        sPlain.reset();
        sTls.reset();
    }
    void SetUp() override
    {
        // Checked before the base set-up, so a server that failed to start gives one clear message
        // and not a row of refused connections.
        ASSERT_NE(sPlain->port(), 0) << "the test server did not start";
        oxTestHttpStart::SetUp();
    }
    void TearDown() override
    {
        // Resolve entries are global to the client, so a name faked by one test would otherwise
        // still resolve in the next.
        http::detail::setResolveEntries({});
        oxTestHttpStart::TearDown();
    }

    // A port where nothing listens.
    static std::string refusedUrl() { return "http://127.0.0.1:1/status/200"; }
};

// Compares the messages as text, including the trailing blank, so a changed wording in the
// connection shows up here.
TEST_F(HttpConnectionTest, StatusAndTypeMismatchesHaveExactTexts)
{
    http::HttpConnection connection;
    const Url created(sPlain->url("/status/201"));
    EXPECT_FALSE(connection.getHttpData(created, "", 200, nullptr, nullptr));
    EXPECT_EQ(connection.getLastHttpReturnCode(), 201);
    EXPECT_EQ(connection.getLastErrorMsg(), "HttpConnection error : bad html response code, got 201, expect 200 " +
                                                created.toDisplayableUrl() + " Http return code 201 ");

    EXPECT_TRUE(connection.getHttpData(Url(sPlain->url("/status/404")), "", 0, nullptr, nullptr))
        << "expected code 0 takes any status";

    // The path names the type to send back; decoded it reads "application/json; charset=utf-8".
    // The expected type is compared with the whole value, so the charset alone makes it a
    // mismatch.
    const Url typed(sPlain->url("/type/application%2Fjson%3B%20charset%3Dutf-8"));
    EXPECT_FALSE(connection.getHttpData(typed, "application/json", 200, nullptr, nullptr));
    EXPECT_EQ(connection.getLastReceivedType(), "application/json; charset=utf-8");
    // rfind with position 0 is a test for the beginning of the text, which leaves whatever follows
    // the URL open.
    EXPECT_EQ(connection.getLastErrorMsg().rfind("HttpConnection error : bad content type, got application/json; "
                                                 "charset=utf-8, expect application/json " +
                                                     typed.toDisplayableUrl(),
                                                 0),
              0u)
        << connection.getLastErrorMsg();

}

// The text has a part with the elapsed time, one with curl's code and its standard wording, and
// one with curl's internal message. The first and the last vary from run to run, so only their
// fixed beginnings are checked.
TEST_F(HttpConnectionTest, RefusedPortGivesTheThreePartText)
{
    http::HttpConnection connection;
    EXPECT_FALSE(connection.getHttpData(Url(refusedUrl()), "", 200, nullptr, nullptr));
    EXPECT_EQ(connection.getLastHttpReturnCode(), 0);
    const std::string text = connection.getLastErrorMsg();
    EXPECT_EQ(text.rfind("HttpConnection error : Curl easy perform error after ", 0), 0u) << text;
    const std::string curlPart = std::string("Curl error : 7 (") + curl_easy_strerror(CURLE_COULDNT_CONNECT) + ") ";
    EXPECT_NE(text.find(curlPart + "Curl internal error : "), std::string::npos) << text;
    // No answer arrived and the return code is 0, so the status part must be left out of the text.
    EXPECT_EQ(text.find("Http return code"), std::string::npos) << text;
    EXPECT_FALSE(connection.isLastCallTimedOut());
}

TEST_F(HttpConnectionTest, HandleSurvivesHttpFailuresOnlyInTransportFailures)
{
    http::HttpConnection connection;
    const Url ok(sPlain->url("/status/200"));
    ASSERT_TRUE(connection.getHttpData(ok, "", 200, nullptr, nullptr));
    // Asking for the count opens a connection of its own, which the server counts too. The
    // differences below have to allow for that.
    const int first = sPlain->connectionCount();
    EXPECT_FALSE(connection.getHttpData(Url(sPlain->url("/status/500")), "", 200, nullptr, nullptr));
    EXPECT_TRUE(connection.getHttpData(ok, "", 200, nullptr, nullptr));
    // The status 500 and the request after it used the open connection; had the handle been
    // dropped, the count would be higher than this one step.
    EXPECT_EQ(sPlain->connectionCount(), first + 1) << "only the count's own connection is new";

    EXPECT_FALSE(connection.getHttpData(Url(refusedUrl()), "", 200, nullptr, nullptr));
    EXPECT_TRUE(connection.getHttpData(ok, "", 200, nullptr, nullptr));
    // Two more than the last count: one for the new handle's connection and one for this question.
    EXPECT_EQ(sPlain->connectionCount(), first + 3) << "the transport failure dropped the handle";
    // Once for the change to port 1 and once for the change back.
    EXPECT_EQ(log.count("Http connection was reused with a different host:port "), 2);
}

TEST_F(HttpConnectionTest, NameOnlyOnIPv6IsRetriedWithAnyFamilyOnce)
{
    const std::string port = std::to_string(sPlain->port());
    // The entry has curl's form of host, port and address, and gives the name an IPv6 address
    // only. A lookup limited to IPv4 therefore finds nothing, without any real DNS being asked.
    http::detail::setResolveEntries({"v6only.test:" + port + ":[::1]"});
    http::HttpConnection connection;
    connection.editConnectionParameters().hostNameResolution = http::ResolveIPv4;
    EXPECT_TRUE(connection.getHttpData(Url("http://v6only.test:" + port + "/status/200"), "", 200, nullptr, nullptr))
        << connection.getLastErrorMsg();
    // The successful retry is remembered in the parameters, so later requests on this connection
    // start with any family.
    EXPECT_EQ(connection.getConnectionParameters().hostNameResolution, http::ResolveAny);

    // Has to be set again, because the retry above changed it to ResolveAny.
    connection.editConnectionParameters().hostNameResolution = http::ResolveIPv4;
    EXPECT_FALSE(connection.getHttpData(Url("http://[::1]:" + port + "/status/200"), "", 200, nullptr, nullptr));
    EXPECT_EQ(connection.getConnectionParameters().hostNameResolution, http::ResolveIPv4)
        << "a numeric host is not retried";
}

TEST_F(HttpConnectionTest, RedirectFromHttpsToHttpIsRefused)
{
    ASSERT_NE(sTls->port(), 0);
    http::HttpConnection connection;
    // The query marks this request, so it can be told apart from others in the plain server's
    // list. The target is encoded as it travels inside another URL's query.
    const std::string target = sPlain->url("/echo?from=tls");
    const Url url(sTls->url("/redirect/307?to=" + Url::UrlEncodeFromUtf8String(target)));
    EXPECT_FALSE(connection.getHttpData(url, "", 200, nullptr, nullptr));
    // A failed call alone would not prove the point: the request could have been sent on in clear
    // text and failed afterwards.
    EXPECT_EQ(sPlain->requestLines().find("from=tls"), std::string::npos) << "nothing reached the plain server";

    // The other direction, from plain to TLS, is followed.
    const Url upgrade(sPlain->url("/redirect/302?to=" + Url::UrlEncodeFromUtf8String(sTls->url("/status/200"))));
    EXPECT_TRUE(connection.getHttpData(upgrade, "", 200, nullptr, nullptr)) << connection.getLastErrorMsg();
}

TEST_F(HttpConnectionTest, CookiesStayInMemoryAndVerboseLogsHideSecrets)
{
    ox::test::oxTestTempDir folder("oxhttpcookies");
    const std::filesystem::path previous = std::filesystem::current_path();
    // Moves into an empty folder, so that a cookie file written under a relative name would be
    // found there at the end.
    std::filesystem::current_path(folder.path());

    http::HttpConnection connection;
    connection.editConnectionParameters().verbose = true;
    // The first answer sets the session cookie; the second request has to send it back from
    // memory, next to the Cookie header added by the callback.
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/headers")), "", 200, nullptr, nullptr));
    std::string echoed;
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/echo?access_token=topsecret")), "", 200, &sendSecrets,
                                       &echoed));
    EXPECT_NE(echoed.find("session=sesame"), std::string::npos) << "the cookie went back: " << echoed;
    // The server did get the real header, so the masking checked below concerns the log and not
    // the request.
    EXPECT_NE(echoed.find("Bearer topsecret"), std::string::npos);

    EXPECT_GE(log.count("Curl debug output \n"), 2);
    EXPECT_EQ(log.count("topsecret"), 0);
    for (const auto& record : log.records())
        EXPECT_EQ(record.text.find("sesame"), std::string::npos) << "Set-Cookie values are masked too: " << record.text;

    // Switches cookies off on the same connection, which already holds one: the held cookie must
    // no longer be sent.
    connection.editConnectionParameters().keepCookies = false;
    echoed.clear();
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/echo")), "", 200, &collectInto, &echoed));
    EXPECT_EQ(echoed.find("session=sesame"), std::string::npos) << echoed;

    // Goes back first, so the process does not stay in a folder that is about to be removed.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no cookie file is written";
}

// The first request leaves a write function on the handle, and the second uses the same connection
// without a callback. If the old function stayed, it would treat the FILE pointer as a
// std::string.
TEST_F(HttpConnectionTest, RequestWithoutPrepareDiscardsTheBodyAndPrintsNothing)
{
    http::HttpConnection connection;
    std::string first;
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/bytes?count=5000")), "", 200, &collectInto, &first));
    EXPECT_EQ(first.size(), 5000u);

    // With libcurl's own default the body would be written to the FILE passed as write data. The
    // position of 0 after the call shows that it was thrown away instead.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = connection.getHttpData(Url(sPlain->url("/bytes?count=5000")), "", 200, nullptr, file);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(done);
    EXPECT_EQ(std::ftell(file), 0L) << "user data is no FILE* to write to";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "") << "no progress meter";
    std::fclose(file);
}

TEST_F(HttpConnectionTest, CommonHeadersAreSentOnceEach)
{
    http::HttpConnection connection;
    connection.addCommonHeader("X-One: 1");
    connection.addCommonHeader("X-One: 1");
    // Differs only in case and counts as another header, while the exact repeat above is dropped:
    // three calls, two headers.
    connection.addCommonHeader("x-one: 1");
    EXPECT_EQ(connection.getCommonHeaders().size(), 2u);
    std::string echoed;
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/echo")), "", 200, &collectInto, &echoed));
    // Also fixes the order: common headers as they were added, then the connection's own
    // Keep-Alive.
    EXPECT_NE(echoed.find("X-One: 1\nx-one: 1\nConnection: Keep-Alive"), std::string::npos) << echoed;
}

class HttpVerification : public HttpConnectionTest {};

TEST_F(HttpVerification, UnknownCaFailsWithPeerVerification)
{
    ASSERT_NE(sTls->port(), 0);
    http::HttpConnection connection;
    EXPECT_FALSE(connection.getHttpData(Url(sTls->url("/status/200", "localhost")), "", 200, nullptr, nullptr));
    EXPECT_EQ(connection.isLastCallUnableToVerifyPeer(), true) << connection.getLastErrorMsg();

    EXPECT_TRUE(connection.getHttpData(Url(sTls->url("/status/200")), "", 200, nullptr, nullptr))
        << "the default spares 127.0.0.1: " << connection.getLastErrorMsg();
    connection.editConnectionParameters().sslVerification = 1;
    EXPECT_FALSE(connection.getHttpData(Url(sTls->url("/status/200")), "", 200, nullptr, nullptr));
    EXPECT_TRUE(connection.isLastCallUnableToVerifyPeer()) << "an explicit 1 verifies 127.0.0.1 too";
    connection.editConnectionParameters().sslVerification = 2;
    EXPECT_TRUE(connection.getHttpData(Url(sTls->url("/status/200", "localhost")), "", 200, nullptr, nullptr));
}

TEST_F(HttpVerification, TestCaAsSystemStoreIsTrusted)
{
    ASSERT_NE(sTls->port(), 0);
    // The store is loaded at start-up: start again with the test CA as the machine's bundle.
    ox::terminateOxHttp();
    // OpenSSL takes the path of its default bundle from this variable, so it has to be set before
    // the start loads the store.
    setenv("SSL_CERT_FILE", ox::test::oxTestCertificates::get().caFile.c_str(), 1);
    ox::initializeOxHttp(true, http::ResolveAny, http::NoProxy);
    // Can go at once, as the store was loaded during the start, and the tests that follow must not
    // see the test CA.
    unsetenv("SSL_CERT_FILE");

    http::HttpConnection connection;
    // Asks with verification on for the name and both loopback addresses, so the test certificate
    // has to cover all three.
    for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
        connection.editConnectionParameters().sslVerification = 1;
        EXPECT_TRUE(connection.getHttpData(Url(sTls->url("/status/200", host)), "", 200, nullptr, nullptr))
            << host << ": " << connection.getLastErrorMsg();
    }
}

class HttpProxy : public HttpConnectionTest {
protected:
    // Cleared here and not at the end of the test, because a failed ASSERT leaves the test early
    // and the variables would reach the next one.
    void TearDown() override
    {
        unsetenv("http_proxy");
        unsetenv("no_proxy");
        HttpConnectionTest::TearDown();
    }
};

TEST_F(HttpProxy, EnvironmentProxyGetsTheAbsoluteFormUnlessBypassed)
{
    oxTestHttpServer proxy;
    ASSERT_NE(proxy.port(), 0);
    // Two proxies in one value: only the first may be used, and the second names a host that would
    // not resolve.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port()) + " http://unused.test:1").c_str(), 1);
    http::HttpConnection connection;
    connection.editConnectionParameters().proxyPolicy = http::SystemProxy;
    const Url target(sPlain->url("/status/200?via=proxy"));
    std::string body;
    ASSERT_TRUE(connection.getHttpData(target, "", 200, &collectInto, &body)) << connection.getLastErrorMsg();
    // The proxy is a test server as well, and answers "proxied" where the target would answer
    // "status 200". The body thus tells which way the request went.
    EXPECT_EQ(body, "proxied");
    // A proxy must be told the full URL in the request line, where a server gets just the path.
    EXPECT_NE(proxy.requestLines().find("GET " + target.toEncodedUrl() + " HTTP/1.1"), std::string::npos)
        << proxy.requestLines();

    connection.editConnectionParameters().proxyPolicy = http::NoProxy;
    body.clear();
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/status/200?via=direct")), "", 200, &collectInto, &body));
    EXPECT_EQ(body, "status 200") << "policy 1 ignores the environment";

    // The blank after the comma is part of the test: the second entry must match without it.
    setenv("no_proxy", "example.test, 127.0.0.1", 1);
    connection.editConnectionParameters().proxyPolicy = http::SystemProxy;
    body.clear();
    ASSERT_TRUE(connection.getHttpData(Url(sPlain->url("/status/200?via=bypass")), "", 200, &collectInto, &body));
    EXPECT_EQ(body, "status 200");
    // The proxy's list shows that neither request passed through it; the marks in the query tell
    // the two apart.
    EXPECT_EQ(proxy.requestLines().find("via=bypass"), std::string::npos);
    EXPECT_EQ(proxy.requestLines().find("via=direct"), std::string::npos);
}

} // namespace

namespace {

// A list ends its first entry at a semicolon or a blank. Leading blanks are skipped, and a scheme
// in front of the host is kept together with the port.
TEST(HttpProxyFinderList, FirstEntryKeepsItsPort)
{
    const std::pair<const char*, const char*> rows[] = {
        {"proxy1:8080;proxy2:8081", "proxy1:8080"},
        {"proxy1:8080 proxy2:8081", "proxy1:8080"},
        {"proxy1:8080 x;proxy2:8081", "proxy1:8080"},
        {"  http://proxy1:3128  ", "http://proxy1:3128"},
        {"", ""},
    };
    for (const auto& [list, first] : rows)
        EXPECT_EQ(ox::http::HttpProxyFinder::FirstProxyOfList(list), first) << "case '" << list << "'";
}

TEST(HttpProxyFinderEnvironment, ChoosesBySchemeAndBypassList)
{
    struct Row {
        const char* name;
        const char* url;
        const char* noProxy;
        const char* proxy;
    };
    // Set in capitals to show that this spelling is read too, while http_proxy is set in small
    // letters.
    setenv("HTTPS_PROXY", "https-proxy:1", 1);
    setenv("http_proxy", "http-proxy:2", 1);
    // A bypass entry matches whole labels from the right: .h.example covers a.h.example, but
    // h.example does not cover ah.example, as no dot stands in front of the match.
    const Row rows[] = {
        {"https takes https_proxy in capitals", "https://h.example/", "", "https-proxy:1"},
        {"http takes http_proxy", "http://h.example/", "", "http-proxy:2"},
        {"bypassed by domain suffix", "http://a.h.example/", ".h.example", ""},
        {"suffix must end at a dot", "http://ah.example/", "h.example", "http-proxy:2"},
        {"bypassed by star", "https://h.example/", "*", ""},
        {"bypassed IPv6 literal", "http://[::1]:8/", "::1", ""},
    };
    ox::http::HttpProxyFinder finder;
    for (const Row& row : rows) {
        setenv("no_proxy", row.noProxy, 1);
        // Filled beforehand, so the rows that expect an empty result also show that an old value
        // is cleared.
        std::string proxy = "stale";
        EXPECT_TRUE(finder.getProxyUrl(Url(row.url), proxy)) << "case " << row.name;
        EXPECT_EQ(proxy, row.proxy) << "case " << row.name;
    }
    // From here on nothing is configured. The finder must still return true with an empty proxy,
    // which means a direct connection and not a failure.
    unsetenv("HTTPS_PROXY");
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    std::string proxy = "stale";
    EXPECT_TRUE(finder.getProxyUrl(Url("http://h.example/"), proxy)) << "no proxy configured is an answer";
    EXPECT_EQ(proxy, "");
}

} // namespace
