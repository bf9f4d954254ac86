/*
 * Runs the queued multi connection, its header line parser and the blocking helper calls against
 * an HTTP server started by the test process. Multi tests queue requests, pump updateConnection
 * until the connection reports itself done, and then check the copies that a callback stored in
 * the fixture. Helper tests make blocking calls and check the returned bool, the result's sinks
 * and the captured log. One server lives for a whole suite, so its connection count and request
 * lines accumulate over tests. Cancellation is tested from the receiving side and from a second
 * thread.
 */
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/http/oxHttpMultiConnection.h"
#include "webclient/net/oxUrl.h"
#include "webclient/testsupport/oxTestHttpServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"

#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestSanitizerSlowdown.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace http = ox::http;
using ox::Url;
using Multi = http::HttpMultiConnection;
using Helpers = http::HttpHelpers;

// Shared by both served suites: each creates it before its first test and destroys it after its
// last, and the suites run one after the other.
std::unique_ptr<ox::test::oxTestHttpServer> sServer;

// An owned copy of what the callback was given, so a test can look at it after the request itself
// is gone.
struct Completion {
    long code;
    std::string error;
    std::map<std::string, std::string> headers;
    std::string body;
    intptr_t tag;
};

// The completions pointer is the second argument of setCallback, and the tag is the userData of
// the request that ended.
void recordCompletion(Multi&, long code, const std::string& error, const ox::oxVariant::oxVariantMapImpl& headers,
                      std::vector<char>& body, void* completions, void* tag)
{
    // The body is built from an iterator range, so a zero byte in it would not cut it short.
    // Headers start empty and are filled below.
    Completion done{code, error, {}, std::string(body.begin(), body.end()), reinterpret_cast<intptr_t>(tag)};
    for (const auto& [name, value] : headers)
        done.headers[name] = value.toString();
    static_cast<std::vector<Completion>*>(completions)->push_back(done);
}

class HttpServed : public ox::test::oxTestHttpStart {
protected:
    // Tests of a suite share this server, so they compare counters with an earlier reading or
    // search for a string of their own instead of expecting absolute values.
    static void SetUpTestSuite() { sServer = std::make_unique<ox::test::oxTestHttpServer>(); }
    static void TearDownTestSuite() { sServer.reset(); }
    void SetUp() override
    {
        // A fatal failure here returns before the base set-up, and gtest then skips the test body,
        // so no test runs against port 0.
        ASSERT_NE(sServer->port(), 0) << "the test server did not start";
        oxTestHttpStart::SetUp();
    }
    static Url url(const std::string& path) { return Url(sServer->url(path)); }
};

class HttpMulti : public HttpServed {
protected:
    // Builds one request and hands it over. The tag comes back in the completion and ties it to
    // its request, whatever the order of finishing.
    void queue(Multi& multi, const std::string& path, int32_t method = Multi::Get, const std::string& body = "",
               intptr_t tag = 0)
    {
        auto request = std::make_unique<Multi::Request>();
        request->url = url(path);
        request->method = method;
        request->content.assign(body.begin(), body.end());
        // The integer travels inside the pointer value. It is cast back in recordCompletion and
        // must not be dereferenced.
        request->userData = reinterpret_cast<void*>(tag);
        multi.addRequest(request);
        // addRequest takes ownership out of the caller's pointer, so the request can't be touched
        // from here on.
        EXPECT_EQ(request, nullptr);
    }

    // Drives the connection until every request is done (at most 10 s).
    static void drive(Multi& multi)
    {
        // Running out of time is not reported here. Callers check the number of completions
        // afterwards, and that check fails when a request is still open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!multi.isAllRequestsDone() && std::chrono::steady_clock::now() < deadline)
            multi.updateConnection(50);
    }

    // Its address is given to the multi connection, so it has to outlive it. It does: each Multi
    // is a local of the test body, while this belongs to the fixture. gtest makes a new fixture
    // for each test, so it starts empty.
    std::vector<Completion> completions;
};

TEST_F(HttpMulti, OneSlotRunsRequestsInTurnOverOneConnection)
{
    // A limit of 0 still has to run requests, one at a time, which is what makes the order of
    // completions predictable below.
    Multi multi(0);
    multi.setCallback(&recordCompletion, &completions);
    EXPECT_TRUE(multi.isAllRequestsDone());
    // Reading the count costs a connection of its own. If this reading gives N, the three requests
    // add one kept connection and the second reading adds another, hence N + 2 at the end.
    const int before = sServer->connectionCount();
    for (intptr_t tag = 1; tag <= 3; ++tag)
        queue(multi, "/status/20" + std::to_string(tag - 1), Multi::Get, "", tag);
    // Queued requests already count as not done, before the first update. Otherwise drive would
    // return at once.
    EXPECT_FALSE(multi.isAllRequestsDone());
    drive(multi);
    // Fatal, because the loop below indexes the vector.
    ASSERT_EQ(completions.size(), 3u);
    for (intptr_t tag = 1; tag <= 3; ++tag) {
        EXPECT_EQ(completions[tag - 1].tag, tag);
        // Tag 1 asked for /status/200 and 199 + 1 is 200; tag 3 asked for /status/202.
        EXPECT_EQ(completions[tag - 1].code, 199 + tag);
        EXPECT_EQ(completions[tag - 1].error, "");
    }
    EXPECT_EQ(sServer->connectionCount(), before + 2) << "one slot, one kept connection (and the count's own)";
}

TEST_F(HttpMulti, MethodsSendTheirBodies)
{
    // The method also serves as the tag, so each method may appear in only one row.
    struct Row {
        int32_t method;
        const char* body;
        const char* expected; // in the echo, or empty for a HEAD
    };
    const Row rows[] = {
        {Multi::Get, "", "GET /echo"},
        {Multi::Post, "posted body", "POST /echo"},
        {Multi::Put, "put body", "PUT /echo"},
        {Multi::Delete, "", "DELETE /echo"},
        {Multi::Head, "", ""},
    };
    // With three slots for five requests, completions may arrive in any order, so they are looked
    // up by tag and not by index.
    Multi multi(3);
    multi.setCallback(&recordCompletion, &completions);
    // Added twice on purpose: both lines have to reach the server.
    multi.addCommonHeader("X-Twice: 1");
    multi.addCommonHeader("X-Twice: 1");
    for (const Row& row : rows)
        queue(multi, "/echo", row.method, row.body, row.method);
    drive(multi);
    ASSERT_EQ(completions.size(), std::size(rows));
    for (const Row& row : rows) {
        auto done = std::find_if(completions.begin(), completions.end(),
                                 [&](const Completion& c) { return c.tag == row.method; });
        ASSERT_NE(done, completions.end());
        EXPECT_EQ(done->code, 200) << "method " << row.method;
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the echo begins with the expected text.
        EXPECT_EQ(done->body.rfind(row.expected, 0), 0u) << done->body;
        if (*row.body) {
            // The echo ends with the request body. For the POST row the last 11 characters have to
            // be "posted body".
            EXPECT_EQ(done->body.substr(done->body.size() - std::strlen(row.body)), row.body);
        }
        if (row.method == Multi::Get) {
            EXPECT_NE(done->body.find("X-Twice: 1\nX-Twice: 1\n"), std::string::npos) << "no duplicate check";
        }
    }
}

TEST_F(HttpMulti, UnknownMethodIsASetupErrorThatSendsNothing)
{
    Multi multi(2);
    multi.setCallback(&recordCompletion, &completions);
    // The query is a marker to look for in the server's request lines. The plain path would not
    // do, since other tests of the suite ask for it too.
    queue(multi, "/status/200?unknown=method", 7);
    drive(multi);
    // A request that can't be set up still gets its callback, so a caller waiting for each request
    // to end is not left hanging.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].code, -1);
    EXPECT_EQ(completions[0].error, "Setup error");
    EXPECT_EQ(log.count("Fail to set easy handle options"), 1);
    EXPECT_EQ(sServer->requestLines().find("unknown=method"), std::string::npos);
}

TEST_F(HttpMulti, RepeatedHeaderKeepsTheLastValue)
{
    Multi multi(1);
    multi.setCallback(&recordCompletion, &completions);
    queue(multi, "/headers");
    drive(multi);
    ASSERT_EQ(completions.size(), 1u);
    // The multi connection stores a later line of the same name over the earlier one and gives
    // names in lower case. The blocking helpers differ: there the first line wins.
    EXPECT_EQ(completions[0].headers["x-twice"], "second");
    EXPECT_EQ(completions[0].headers["content-type"], "text/plain");
}

TEST_F(HttpMulti, CancelKeepsOrAbortsRunningTransfers)
{
    // Both rounds start one transfer and leave one request waiting. They differ only in what
    // happens to the running one.
    for (const bool keepRunning : {true, false}) {
        completions.clear();
        Multi multi(1);
        multi.setCallback(&recordCompletion, &completions);
        // Eight pieces 40 ms apart take about 320 ms, so this transfer is still under way when the
        // cancel comes. The single slot keeps the second request in the queue.
        queue(multi, "/slow?pieces=8&delay=40", Multi::Get, "", 1);
        queue(multi, "/status/200", Multi::Get, "", 2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (completions.empty() && std::chrono::steady_clock::now() < deadline) {
            multi.updateConnection(20);
            break; // one pass starts the slow transfer
        }
        multi.cancelRequests(keepRunning);
        drive(multi);
        // A request dropped from the queue gets no callback at all, unlike a running one that is
        // aborted.
        ASSERT_EQ(completions.size(), 1u) << "the queued request is dropped, keepRunning " << keepRunning;
        EXPECT_EQ(completions[0].tag, 1);
        if (keepRunning) {
            EXPECT_EQ(completions[0].code, 200);
            // Each piece is 1024 bytes, so 8192 bytes show that the transfer ran to its natural
            // end.
            EXPECT_EQ(completions[0].body.size(), 8u * 1024);
        } else {
            // The code is the same -1 as for a setup error; only the error text tells the two
            // apart.
            EXPECT_EQ(completions[0].code, -1);
            EXPECT_EQ(completions[0].error.rfind("Curl error ", 0), 0u) << completions[0].error;
        }
    }
}

// The line is cut at its first colon, so later colons stay in the value. Only a name before a
// colon is put in lower case: a status line has none and comes back whole, in its own case, as the
// name with an empty value.
TEST(HttpHeaderLine, SplitsNameAndValue)
{
    struct Row {
        const char* name;
        const char* line;
        const char* expectedName;
        const char* expectedValue;
    };
    const Row rows[] = {
        {"header", "Content-Type: text/plain\r\n", "content-type", "text/plain"},
        {"status line", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK", ""},
        {"empty value", "X-Empty:\r\n", "x-empty", ""},
        {"bare line end", "\r\n", "", ""},
        {"colon in value", "Location: http://h:1/\r\n", "location", "http://h:1/"},
    };
    for (const Row& row : rows) {
        // Filled beforehand to show that both outputs are overwritten even when the line has
        // nothing to put in them, as with a bare line end.
        std::string name = "stale";
        std::string value = "stale";
        Multi::ParseHttpHeader(row.line, std::strlen(row.line), name, value);
        EXPECT_EQ(name, row.expectedName) << "case " << row.name;
        EXPECT_EQ(value, row.expectedValue) << "case " << row.name;
    }
}

// Adds nothing, but as a suite of its own it gets a fresh server.
class HttpHelpersTest : public HttpServed {};

TEST_F(HttpHelpersTest, NotFoundIsSilentAndServerErrorLogged)
{
    http::HttpConnection connection;
    EXPECT_FALSE(Helpers::HttpGet(connection, url("/status/404")));
    // Adds one failure per record, so an unexpected log entry shows its text and not just a count.
    for (const auto& record : log.records())
        ADD_FAILURE() << record.category << ": " << record.text;
    EXPECT_FALSE(Helpers::HttpGet(connection, url("/status/500")));
    // The single entry comes from the 500, as the 404 left the log empty. Fatal because the entry
    // is indexed next.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text.rfind("Http GET error ", 0), 0u);
    EXPECT_EQ(log.records()[0].category, "http");

    std::string error;
    Helpers::HttpResult result;
    // The result holds plain pointers to the caller's storage, which has to stay alive during each
    // call that uses the result.
    result.errorMessage = &error;
    EXPECT_FALSE(Helpers::HttpDelete(connection, url("/status/503"), &result));
    EXPECT_EQ(result.httpCode, 503);
    EXPECT_NE(error.find("Http return code 503"), std::string::npos);
    // Still the one entry from the 500: with a result given, the 503 is reported through its code
    // and error text.
    EXPECT_EQ(log.records().size(), 1u) << "a caller with a result is not logged for";
}

TEST_F(HttpHelpersTest, ContentTypeLinesFollowTheCaller)
{
    http::HttpConnection connection;
    connection.addCommonHeader("X-Common: 1");
    std::string body;
    Helpers::HttpResult result;
    result.body = &body;

    ASSERT_TRUE(Helpers::HttpPost(connection, url("/echo"), "data", 200, &result));
    // Without a type from the caller, a POST gets the binary default, placed after the
    // connection's common headers.
    EXPECT_NE(body.find("X-Common: 1\nContent-Type: application/octet-stream\n"), std::string::npos) << body;

    // Written in lower case to show that the default is left out whatever the case of the caller's
    // header name.
    const std::list<std::string> own = {"content-type: text/csv"};
    ASSERT_TRUE(Helpers::HttpPost(connection, url("/echo"), "data", 200, &result, nullptr, &own));
    EXPECT_EQ(body.find("octet-stream"), std::string::npos) << body;
    EXPECT_NE(body.find("content-type: text/csv"), std::string::npos) << body;

    const std::string json = "{\"a\":1}";
    ASSERT_TRUE(Helpers::HttpPostJson(connection, url("/echo"), json.data(), json.size(), 200, &result, nullptr, &own));
    // The JSON call sends its own type even though the caller's list names another one.
    EXPECT_NE(body.find("Content-Type: application/json"), std::string::npos) << body;

    std::string out;
    // The last argument gives this GET a body. The answer goes to out as well as to the result's
    // body.
    ASSERT_TRUE(Helpers::HttpGetJson(connection, url("/echo"), out, &result, nullptr, nullptr, nullptr, &json));
    EXPECT_EQ(out.rfind("GET /echo", 0), 0u);
    EXPECT_NE(out.find("Content-Type: application/json"), std::string::npos) << out;
    // The JSON text is 7 characters long, so the last 7 characters of the echo have to equal it.
    EXPECT_EQ(out.substr(out.size() - json.size()), json);
    EXPECT_EQ(body, out) << "the result's body gets a copy";

    ASSERT_TRUE(Helpers::HttpGetJson(connection, url("/echo"), out));
    EXPECT_EQ(out.find("Content-Length"), std::string::npos) << "an empty body makes a plain GET: " << out;
}

TEST_F(HttpHelpersTest, RedirectedPostIsSentAgainWhole)
{
    http::HttpConnection connection;
    std::string body;
    Helpers::HttpResult result;
    result.body = &body;
    // A 307 keeps the method and the body, so all 100000 bytes have to be available for a second
    // sending after the first.
    const std::string payload(100000, 'p');
    ASSERT_TRUE(Helpers::HttpPost(connection, url("/redirect/307?to=/echo?moved=1"), payload, 200, &result))
        << connection.getLastErrorMsg();
    EXPECT_EQ(body.rfind("POST /echo?moved=1", 0), 0u);
    // A blank line parts the echoed headers from the body, and the 2 skips its two line ends.
    EXPECT_EQ(body.substr(body.find("\n\n") + 2), payload);
}

TEST_F(HttpHelpersTest, ResultCollectsHeadersAndBodyEverywhere)
{
    http::HttpConnection connection;
    std::string body;
    // The old entry shows that a call replaces the map's contents instead of adding to them.
    std::map<std::string, std::string> headers = {{"stale", "x"}};
    ox::test::oxTestMemoryDevice device;
    // The same result serves four calls in a row, which works because each call starts its sinks
    // anew.
    Helpers::HttpResult result;
    result.body = &body;
    result.bodyDevice = &device;
    result.headers = &headers;
    ASSERT_TRUE(Helpers::HttpGet(connection, url("/headers"), &result));
    EXPECT_EQ(body, "headers");
    EXPECT_EQ(std::string(device.bytes().begin(), device.bytes().end()), "headers");
    // "headers" is 7 bytes. They are counted once although they go to both the string and the
    // device.
    EXPECT_EQ(result.receivedBytes, 7u);
    EXPECT_EQ(headers.count("stale"), 0u);
    EXPECT_EQ(headers["x-twice"], "first") << "the first line of a name wins";

    ASSERT_TRUE(Helpers::HttpGet(connection, url("/echo?chunked=1"), &result));
    EXPECT_EQ(body.rfind("GET /echo?chunked=1", 0), 0u) << "a chunked answer is reassembled";
    EXPECT_EQ(headers["transfer-encoding"], "chunked");

    ASSERT_TRUE(Helpers::HttpHead(connection, url("/status/200"), &result));
    // A HEAD has no body, so the text of the previous answer has to be cleared, not left standing.
    EXPECT_EQ(body, "");
    ASSERT_TRUE(Helpers::HttpPut(connection, url("/echo"), "put", 200, &result));
    EXPECT_EQ(body.rfind("PUT /echo", 0), 0u);
}

TEST_F(HttpHelpersTest, ParametersApplyToOneCallOnly)
{
    http::HttpConnection connection;
    // Set on the connection itself, to show below that a call with its own parameters puts the
    // connection's back afterwards.
    connection.editConnectionParameters().hostNameResolution = http::ResolveIPv4;
    Helpers::Parameters noRedirects;
    noRedirects.followRedirects = false;
    Helpers::HttpResult result;
    EXPECT_FALSE(Helpers::HttpGet(connection, url("/redirect/302?to=/status/200"), &result, &noRedirects));
    // With redirects off the 302 is the final answer. It makes the call fail, but its code is
    // still reported.
    EXPECT_EQ(result.httpCode, 302);
    EXPECT_TRUE(connection.getConnectionParameters().followRedirects);
    EXPECT_EQ(connection.getConnectionParameters().hostNameResolution, http::ResolveIPv4);
    // Without parameters the call uses the connection's own again and follows the redirect.
    EXPECT_TRUE(Helpers::HttpGet(connection, url("/redirect/302?to=/status/200"), &result));
}

// Sets the cancel flag as soon as the first piece of the body arrives.
class CancellingDevice : public ox::test::oxTestMemoryDevice {
public:
    // Keeps a reference, so the flag has to outlive the device.
    explicit CancellingDevice(bool& flag) : mFlag(flag) {}
    uint64_t writeBytes(const char* src, uint64_t count) override
    {
        // The piece is still stored and the base's count returned, leaving the flag as the signal
        // to stop.
        mFlag = true;
        return oxTestMemoryDevice::writeBytes(src, count);
    }

private:
    bool& mFlag;
};

TEST_F(HttpHelpersTest, CancelAbortsAtTheNextPieceSilently)
{
    http::HttpConnection connection;
    bool cancel = false;
    CancellingDevice device(cancel);
    Helpers::HttpResult result;
    result.bodyDevice = &device;
    const auto start = std::chrono::steady_clock::now();
    // The flag is false at the start and is set by the device while this call is running.
    EXPECT_FALSE(Helpers::HttpGet(connection, url("/slow?pieces=40&delay=50"), &result, nullptr, nullptr, &cancel));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "the whole body takes 2 s";
    // The full body would be 40 pieces of 1024 bytes, 40960 in all.
    EXPECT_LT(result.receivedBytes, 40u * 1024);

    // Without a result nothing can set the flag mid-way: set before, it stops the first piece.
    cancel = true;
    EXPECT_FALSE(Helpers::HttpGet(connection, url("/slow?pieces=40&delay=50"), nullptr, nullptr, nullptr, &cancel));
    // Neither cancelled call is logged, not even the one without a result, where a server error
    // would be.
    EXPECT_TRUE(log.records().empty());
}

// A server that takes connections and never answers: the kernel accepts them
// into the backlog of a socket nobody accepts from.
class SilentServer {
public:
    SilentServer()
    {
        mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The port is left at 0 so that the system picks a free one, which getsockname can read
        // only after bind. Each abandoned connection stays queued, and the three requests of the
        // test fit in the backlog of 4. A failing step leaves mPort at 0, which the test checks.
        if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(mSocket, 4) != 0 || ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        // Also closes the socket when a later step of the constructor failed; -1 means none was
        // opened.
        if (mSocket >= 0)
            ::close(mSocket);
    }
    // A copy would close the same descriptor a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t port() const { return mPort; }

private:
    int mSocket = -1;
    uint16_t mPort = 0;
};

// A request waiting for a server that says nothing ends as soon as another
// thread sets its flag, not at libcurl's next look about a second on; a
// DELETE or HEAD too, which otherwise waited for the low-speed limit.
TEST_F(HttpHelpersTest, SettingTheFlagWakesARequestWaitingForTheServer)
{
    using Call = bool (*)(http::HttpConnection&, const Url&, Helpers::HttpResult*, const bool*);
    struct Row {
        const char* name;
        Call call;
    };
    // The lambdas capture nothing, so they convert to plain function pointers, and they hide the
    // differing calls behind one signature.
    const Row rows[] = {
        {"GET", [](http::HttpConnection& c, const Url& u, Helpers::HttpResult* r,
                   const bool* cancel) { return Helpers::HttpGet(c, u, r, nullptr, nullptr, cancel); }},
        {"HEAD", [](http::HttpConnection& c, const Url& u, Helpers::HttpResult* r,
                    const bool* cancel) { return Helpers::HttpHead(c, u, r, nullptr, nullptr, cancel); }},
        {"DELETE", [](http::HttpConnection& c, const Url& u, Helpers::HttpResult* r,
                      const bool* cancel) { return Helpers::HttpDelete(c, u, r, nullptr, nullptr, cancel); }},
    };
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    const Url waiting("http://127.0.0.1:" + std::to_string(silent.port()) + "/never");
    http::HttpConnection connection;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool cancel = false;
        // Written by the other thread and read only after join, which orders the two accesses
        // without a lock.
        std::chrono::steady_clock::time_point cancelledAt;
        std::thread canceller([&] {
            // Gives the request time to connect and start waiting, so the flag is set in the
            // middle of the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelledAt = std::chrono::steady_clock::now();
            Helpers::SetCancelled(cancel, true);
        });
        Helpers::HttpResult result;
        const bool done = row.call(connection, waiting, &result, &cancel);
        // Taken before join, so the time the thread needs to finish is not counted.
        const auto returnedAt = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_FALSE(done);
        // No status line ever arrived, so there is no code to report.
        EXPECT_EQ(result.httpCode, 0);
        EXPECT_LT(returnedAt - cancelledAt, std::chrono::milliseconds(400) * ox::test::kSanitizerSlowdown)
            << std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - cancelledAt).count() << " ms";

        // Cleared, the flag lets the connection's next request through.
        Helpers::SetCancelled(cancel, false);
        // Uses the same connection against the answering server, so an aborted request must not
        // leave it unusable.
        EXPECT_TRUE(row.call(connection, url("/status/200"), nullptr, &cancel));
    }
    EXPECT_EQ(log.count(" error "), 0) << "a cancelled request is not logged";
}

} // namespace
