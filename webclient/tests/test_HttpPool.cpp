/*
 * Checks how the connection pool lends out, takes back, limits and expires connections, using real
 * requests to a server shared by the suite. Tests recognise a pooled connection by a parameter
 * value set on it earlier, since parameters survive a stay in the pool. A connection taken from
 * the pool belongs to the test until it is released or deleted, either by hand or by a locker at
 * the end of its scope. Server-side connection counts show whether TCP connections are really
 * reused.
 */
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpConnectionPool.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/net/oxUrl.h"
#include "webclient/testsupport/oxTestHttpServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace http = ox::http;
using ox::Url;

std::unique_ptr<ox::test::oxTestHttpServer> sPoolServer;

// A value the pool's connections never get by themselves, to tell a pooled
// connection from a new one (a new one may reuse the freed address).
constexpr int32_t kMarker = 77;

// The server lives for the whole suite, so a test that counts connections starts from a reading of
// its own.
class HttpPool : public ox::test::oxTestHttpStart {
protected:
    static void SetUpTestSuite() { sPoolServer = std::make_unique<ox::test::oxTestHttpServer>(); }
    static void TearDownTestSuite() { sPoolServer.reset(); }
    void SetUp() override
    {
        ASSERT_NE(sPoolServer->port(), 0) << "the test server did not start";
        oxTestHttpStart::SetUp();
    }

    uint16_t port() const { return sPoolServer->port(); }
    // The host can be varied while the server stays the same, which gives the pool a different key
    // for the same port.
    Url okUrl(const std::string& host = "127.0.0.1") const { return Url(sPoolServer->url("/status/200", host)); }

    // A connection of the pool that has served one request, marked.
    http::HttpConnection* usedConnection(http::HttpConnectionPool& pool, const std::string& host = "127.0.0.1")
    {
        // The caller owns what this returns and has to release or delete it.
        http::HttpConnection* connection = pool.getHttpConnection(host, port());
        connection->editConnectionParameters().maxRedirects = kMarker;
        // The request is needed as well as the mark: the pool does not keep a connection that was
        // never used.
        EXPECT_TRUE(http::HttpHelpers::HttpGet(*connection, okUrl(host)));
        return connection;
    }

    static bool isMarked(const http::HttpConnection* connection)
    {
        return connection->getConnectionParameters().maxRedirects == kMarker;
    }
};

TEST_F(HttpPool, IdleLimitKeepsTheNewest)
{
    http::HttpConnectionPool pool;
    http::HttpConnection* first = usedConnection(pool);
    http::HttpConnection* second = usedConnection(pool);
    // Both connections carry the marker, so a second value is needed to tell them apart.
    second->editConnectionParameters().connectTimeoutSec = 5;
    pool.releaseHttpConnection(first);
    // No limit has been set, and the pool holds one idle connection by default: this release
    // pushes out the first.
    pool.releaseHttpConnection(second);

    http::HttpConnection* again = pool.getHttpConnection("127.0.0.1", port());
    EXPECT_EQ(again->getConnectionParameters().connectTimeoutSec, 5) << "the second one is kept";
    http::HttpConnection* fresh = pool.getHttpConnection("127.0.0.1", port());
    EXPECT_FALSE(isMarked(fresh)) << "the first one was deleted";
    // Neither was given back to the pool, so the test deletes them itself.
    delete again;
    delete fresh;
}

TEST_F(HttpPool, LimitsAreClamped)
{
    http::HttpConnectionPool pool;
    // Pairs of the value given and the value kept: 0 is raised to 1, the others pass unchanged.
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 1}, {1, 1}, {5, 5}};
    for (const auto& [given, kept] : rows) {
        pool.setMaxPendingConnection(given);
        EXPECT_EQ(pool.getMaxConcurrentConnection(), kept) << "case " << given;
    }
    // This call can only raise the limit: 3 leaves the 5 from the last row in place, while 8
    // replaces it.
    pool.ensureAtLeastMaxConcurrentConnection(3);
    EXPECT_EQ(pool.getMaxConcurrentConnection(), 5u);
    pool.ensureAtLeastMaxConcurrentConnection(8);
    EXPECT_EQ(pool.getMaxConcurrentConnection(), 8u);
}

TEST_F(HttpPool, IdleConnectionsExpireAfterTheKeepOpenTime)
{
    http::HttpConnectionPool pool;
    pool.releaseHttpConnection(usedConnection(pool));
    http::HttpConnection* kept = pool.getHttpConnection("127.0.0.1", port());
    EXPECT_TRUE(isMarked(kept)) << "within the keep-open time the same connection comes back";
    pool.releaseHttpConnection(kept);

    // With a duration of 0 the idle connection is due at the next house-keeping pass, and 1100 ms
    // is long enough to include one.
    pool.setKeepOpenDurationSec(0);
    // The house-keeping thread runs once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    http::HttpConnection* fresh = pool.getHttpConnection("127.0.0.1", port());
    EXPECT_FALSE(isMarked(fresh));
    delete fresh;
}

TEST_F(HttpPool, NeverUsedConnectionIsNotPooled)
{
    http::HttpConnectionPool pool;
    http::HttpConnection* unused = pool.getHttpConnection("127.0.0.1", port());
    // Marked by hand, because usedConnection would also send a request. If the pool kept this
    // connection, the mark would show up on the next one.
    unused->editConnectionParameters().maxRedirects = kMarker;
    pool.releaseHttpConnection(unused);
    http::HttpConnection* next = pool.getHttpConnection("127.0.0.1", port());
    EXPECT_FALSE(isMarked(next));
    delete next;
}

TEST_F(HttpPool, LockerReportsAnotherHostAndPoolsUnderIt)
{
    http::HttpConnectionPool pool;
    pool.releaseHttpConnection(usedConnection(pool));
    {
        http::HttpConnectionLocker locker(pool, okUrl());
        EXPECT_TRUE(isMarked(locker));
        EXPECT_TRUE(http::HttpHelpers::HttpGet(*locker, okUrl("localhost")));
    }
    // Checked after the block, when the connection has been returned. The message names the
    // address last used and the one it was borrowed under.
    EXPECT_EQ(log.count("Http connection from pool was used with an other host/port '" +
                        okUrl("localhost").toDisplayableUrl() + "' than the one declared 127.0.0.1:" +
                        std::to_string(port())),
              1);
    // The mark shows that this is the same connection, now filed under the host it was last used
    // with.
    http::HttpConnection* underNewHost = pool.getHttpConnection("localhost", port());
    EXPECT_TRUE(isMarked(underNewHost));
    delete underNewHost;

    // A locker built without a pool has nowhere to return the connection, so it becomes the owner.
    auto* bare = new http::HttpConnection;
    { http::HttpConnectionLocker owner(bare); } // deletes it: the address sanitizer sees a leak otherwise
}

TEST_F(HttpPool, HundredPooledGetsShareOneTcpConnection)
{
    http::HttpConnectionPool pool;
    // The reading opens a connection itself. From N, the hundred requests add one and the final
    // reading another, giving N + 2.
    const int before = sPoolServer->connectionCount();
    for (int i = 0; i < 100; ++i) {
        // Made anew in each round, so each request really goes through a borrow and a return.
        http::HttpConnectionLocker locker(pool, okUrl());
        ASSERT_TRUE(http::HttpHelpers::HttpGet(*locker, okUrl())) << "request " << i;
    }
    EXPECT_EQ(sPoolServer->connectionCount(), before + 2) << "one for the requests, one for the count";
}

TEST_F(HttpPool, ThreadsBorrowSideBySide)
{
    http::HttpConnectionPool pool;
    // One place for each of the four threads.
    pool.setMaxPendingConnection(4);
    // Atomic because the threads may add to it at the same time. It is compared once, after they
    // have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                http::HttpConnectionLocker locker(pool, okUrl());
                if (!http::HttpHelpers::HttpGet(*locker, okUrl(), nullptr))
                    ++failures;
            }
        });
    }
    // The threads use the pool and the counter by reference, so they have to end before these go
    // out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
