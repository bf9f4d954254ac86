/*
 * Checks the ICMP retriever with real echoes to the loopback addresses, with scripted reply
 * statuses and, for the choice of best results, with made-up values. A request runs on after
 * requestStatistict returns; finalizeRequest answers false until it has ended and then hands the
 * results over once, so the tests go through a polling helper. The reply script is shared by the
 * process and is set before the request starts.
 */
#include "webclient/net/detail/oxIcmpScript.h"
#include "webclient/net/oxIcmpHostStatRetriever.h"

#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Retriever = ox::IcmpHostStatRetriever;

// Empty when raw sockets of the family can be opened here, else why not.
std::string rawSocketRefusal(int family)
{
    const int protocol = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
    // Opening a socket is the probe itself, since the right to do so depends on the user and the
    // system.
    const int fd = ::socket(family, SOCK_RAW, protocol);
    if (fd < 0)
        return std::string("raw ICMP sockets are refused here (") + (family == AF_INET ? "IPv4" : "IPv6") +
               "): run as root or with CAP_NET_RAW";
    ::close(fd);
    return {};
}

class IcmpPing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ox::initializeOxSystem(ox::InitType::SystemFull); }
    static void TearDownTestSuite() { ox::terminateOxSystem(); }
    // Clears the script so that one test's statuses do not answer the next test's echoes.
    void TearDown() override { ox::detail::setIcmpReplyScript({}); }

    // Waits for the request to end (at most 5 s).
    static std::vector<Retriever::Result> finish(Retriever& retriever)
    {
        std::vector<Retriever::Result> results;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The poll comes before the clock check, so a request that ends just in time is still
        // collected. After a time-out the callers' size check reports the missing result.
        while (!retriever.finalizeRequest(results) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return results;
    }
};

TEST_F(IcmpPing, LoopbackAddressesAnswerAtTtl64)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        // Probed per family, but a skip ends the whole test: refused IPv4 also leaves out ::1.
        const std::string refusal = rawSocketRefusal(std::string(host) == "::1" ? AF_INET6 : AF_INET);
        if (!refusal.empty())
            GTEST_SKIP() << refusal;
        Retriever retriever;
        ASSERT_TRUE(retriever.requestStatistict({{host, 0}}, {}));
        const std::vector<Retriever::Result> results = finish(retriever);
        ASSERT_EQ(results.size(), 1u) << host;
        EXPECT_EQ(results[0].error, "") << host;
        EXPECT_TRUE(results[0].isValid()) << host;
        EXPECT_EQ(results[0].ttl, 64) << host;
        EXPECT_LT(results[0].roundTripMs, 250) << host;
        EXPECT_EQ(results[0].address.getAddressAsString(false), host);
    }
}

TEST_F(IcmpPing, UnresolvedHostGivesOneFailedResult)
{
    Retriever retriever;
    ASSERT_TRUE(retriever.requestStatistict({{"", 0}}, {}));
    const std::vector<Retriever::Result> results = finish(retriever);
    ASSERT_EQ(results.size(), 1u);
    // A failed look-up is a result of its own, with an error text and INT_MAX in place of a TTL,
    // not a missing entry.
    EXPECT_EQ(results[0].error, "Could not resolve host name");
    EXPECT_FALSE(results[0].isValid());
    EXPECT_FALSE(results[0].address.isValid());
    EXPECT_EQ(results[0].ttl, INT_MAX);

    // Starts with one entry, so the empty list below proves that the call cleared it.
    std::vector<Retriever::Result> again = {Retriever::Result()};
    EXPECT_TRUE(retriever.finalizeRequest(again));
    EXPECT_TRUE(again.empty()) << "the results are handed out once";
}

TEST_F(IcmpPing, ExpiredHopsRaiseTheTtlUntilTheHostAnswers)
{
    // The echoes at TTL 1, 2 and 3 expire and the fourth is answered, so the result reports a TTL
    // of 4.
    ox::detail::setIcmpReplyScript({11013, 11013, 11013, 0});
    Retriever retriever;
    Retriever::RequestParam param;
    param.measureHops = true;
    ASSERT_TRUE(retriever.requestStatistict({{"127.0.0.1", 0}}, param));
    const std::vector<Retriever::Result> results = finish(retriever);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "");
    EXPECT_EQ(results[0].ttl, 4);
}

TEST_F(IcmpPing, RunningRequestRefusesAnotherAndKeepsItsResults)
{
    // One expired hop, then silence: the echoes time out until the budget
    // leaves one last try at 64, which times out as well.
    ox::detail::setIcmpReplyScript({11013});
    Retriever retriever;
    Retriever::RequestParam param;
    param.measureHops = true;
    // One silent echo uses up 150 of the 200 ms, so less than a full echo time-out remains for the
    // last try. The wait also keeps the request running during the calls below.
    param.echoTimeoutMs = 150;
    param.budgetMs = 200;
    ASSERT_TRUE(retriever.requestStatistict({{"127.0.0.1", 0}}, param));
    // Asks for another address, so the host checked at the end tells whose results were kept.
    EXPECT_FALSE(retriever.requestStatistict({{"::1", 0}}, {}));
    std::vector<Retriever::Result> early;
    EXPECT_FALSE(retriever.finalizeRequest(early));
    EXPECT_FALSE(retriever.pushResult({}));
    const std::vector<Retriever::Result> results = finish(retriever);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].host.host, "127.0.0.1");
    EXPECT_EQ(results[0].error, "ICMP Timeout");
}

TEST_F(IcmpPing, OtherStatusesEndWithTheirText)
{
    // A status that is neither success nor an expired hop ends the request with its text; one
    // without a text is shown by number.
    ox::detail::setIcmpReplyScript({11003});
    Retriever retriever;
    ASSERT_TRUE(retriever.requestStatistict({{"127.0.0.1", 0}}, {}));
    const std::vector<Retriever::Result> results = finish(retriever);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "The destination host was unreachable.");
    EXPECT_EQ(Retriever::StatusText(12345), "IP error : 12345");
}

Retriever::Result pingResult(const char* address, int32_t roundTripMs, int32_t ttl)
{
    Retriever::Result result;
    result.address = ox::IpAddress(address, ox::IpAddress::NoAddress);
    result.roundTripMs = roundTripMs;
    result.ttl = ttl;
    return result;
}

TEST(IcmpBestResults, KeepTheNearestAtTheLowestTtl)
{
    struct Row {
        const char* name;
        std::vector<Retriever::Result> results;
        std::vector<std::string> kept; // addresses, in order
    };
    const Row rows[] = {
        {"beyond 15 ms dropped",
         {pingResult("10.0.0.3", 30, 64), pingResult("10.0.0.1", 10, 64), pingResult("10.0.0.2", 20, 64)},
         {"10.0.0.1", "10.0.0.2"}},
        {"within 15 ms, fastest first",
         {pingResult("10.0.0.2", 24, 64), pingResult("10.0.0.1", 10, 64)},
         {"10.0.0.1", "10.0.0.2"}},
        {"lowest ttl among the near ones",
         {pingResult("10.0.0.1", 10, 4), pingResult("10.0.0.2", 12, 5), pingResult("10.0.0.3", 20, 3)},
         {"10.0.0.3"}},
        {"all failed, sorted by address",
         {pingResult("10.0.0.9", INT_MAX, INT_MAX), pingResult("10.0.0.10", INT_MAX, INT_MAX),
          pingResult("::1", INT_MAX, INT_MAX)},
         {"10.0.0.10", "10.0.0.9", "::1"}},
        {"nothing", {}, {}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> kept;
        for (const Retriever::Result& result : Retriever::GetBestResults(row.results))
            kept.push_back(result.address.getAddressAsString(false));
        EXPECT_EQ(kept, row.kept) << "case " << row.name;
    }
}

} // namespace
