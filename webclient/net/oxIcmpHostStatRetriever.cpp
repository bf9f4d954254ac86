/*
 * Pings hosts with ICMP echo on a worker thread and picks the nearest ones from the results.
 * requestStatistict stores the hosts and clears mDone under mMutex, which wakes run; run calls
 * ping with the mutex released, then stores the results and sets mDone again for finalizeRequest
 * to collect. Inside ping, each resolved address gets a PingJob that opens a socket, sends an echo
 * and is then stepped by its poll method until it is done. Replies come from the socket or, while
 * one is set, from a process-wide script guarded by its own mutex.
 */
#include "webclient/net/oxIcmpHostStatRetriever.h"

#include "webclient/net/detail/oxIcmpScript.h"

#include "system/oxTimer.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace ox {

namespace {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kTtlExpired = 11013;
// Longest wait for socket input in one round, so echo timeouts and mStop are looked at about every
// 10 ms even when nothing arrives.
constexpr int kPollMs = 10;
constexpr int kPayloadSize = 32;
// Both the starting time-to-live when hops are not measured and the ceiling when they are.
constexpr int kLastTtl = 64;

// Shared by the worker threads of all retrievers in the process. The flag is kept apart from the
// queue because a script that has run empty must still count as set: its echoes time out instead
// of going to the network.
std::mutex sScriptMutex;
std::deque<uint32_t> sScript;
bool sScripted = false;
// Atomic because several retrievers may number their jobs at the same time from their own threads.
std::atomic<uint16_t> sNextId{0};

// "code : message", the form of the system's error texts in results.
std::string systemErrorText(int code)
{
    char buffer[256] = {};
    // This form of strerror_r returns the text and may leave the buffer unused, so the returned
    // pointer is what counts.
    const char* message = strerror_r(code, buffer, sizeof(buffer));
    return std::to_string(code) + " : " + (message ? message : "");
}

// The Internet checksum: 16-bit words summed in network order, carries folded back in, result
// inverted. Words 0xFFFF and 0x0002 add up to 0x10001, fold to 0x0002 and give 0xFFFD. The
// checksum field itself must be zero while summing.
uint16_t checksum(const unsigned char* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += uint32_t(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// Destination unreachable codes as IP status codes.
uint32_t unreachableStatus(bool v6, int code)
{
    // The two protocols number their codes differently: code 3 means address unreachable in ICMPv6
    // (11003) but port unreachable in ICMPv4 (11005).
    if (v6)
        return code == ICMP6_DST_UNREACH_NOPORT ? 11005 : code == ICMP6_DST_UNREACH_ADDR ? 11003 : 11040;
    switch (code) {
    case ICMP_NET_UNREACH:
        return 11002;
    case ICMP_HOST_UNREACH:
        return 11003;
    case ICMP_PROT_UNREACH:
        return 11004;
    case ICMP_PORT_UNREACH:
        return 11005;
    case ICMP_FRAG_NEEDED:
        return 11009;
    default:
        return 11040;
    }
}

// The state of one address being pinged. The order is open, then send unless open has failed, then
// poll until done is set. The job owns its socket and closes it on destruction, so jobs are held
// by pointer and not copied.
struct PingJob {
    IcmpHostStatRetriever::Result result;
    IcmpHostStatRetriever::RequestParam param;
    // Runs from the start of the job and is compared with the budget; echoTimer restarts with each
    // echo and gives both the timeout and the round trip.
    oxTimer timer{false};
    oxTimer echoTimer{false};
    int socket = -1;
    bool scripted = false;
    bool done = false;
    // True while an echo is in flight; poll does nothing without it.
    bool waiting = false;
    int ttl = kLastTtl;
    uint16_t id = 0;
    uint16_t sequence = 0;

    ~PingJob()
    {
        if (socket >= 0)
            ::close(socket);
    }

    bool isV6() const { return result.address.getType() == IpAddress::IPv6; }

    void fail(const std::string& text)
    {
        result.error = text;
        done = true;
    }

    void open()
    {
        const IpAddress::Type type = result.address.getType();
        if (type != IpAddress::IPv4 && type != IpAddress::IPv6) {
            fail("Unsupported IP type");
            return;
        }
        {
            // Read once per job: a script set or removed later does not switch a running job
            // between script and socket, which matters because a scripted job never opens one.
            std::lock_guard<std::mutex> lock(sScriptMutex);
            scripted = sScripted;
        }
        if (scripted)
            return;
        // Non-blocking, because receive reads until the socket is empty and must then return
        // instead of stalling the other jobs on this thread.
        socket = type == IpAddress::IPv4 ? ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP)
                                         : ::socket(AF_INET6, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        if (socket < 0) {
            fail("Fail to create Icmp handle");
            return;
        }
        // Don't fragment, as the echo options ask.
        if (type == IpAddress::IPv4) {
            const int discover = IP_PMTUDISC_DO;
            setsockopt(socket, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof(discover));
        } else {
            const int dontFragment = 1;
            setsockopt(socket, IPPROTO_IPV6, IPV6_DONTFRAG, &dontFragment, sizeof(dontFragment));
        }
    }

    void send()
    {
        // Raised before each echo, so a late answer to an earlier echo no longer matches and
        // cannot be taken for this one.
        ++sequence;
        echoTimer.snapTime();
        waiting = true;
        if (scripted)
            return;
        const bool v6 = isV6();
        // Set again for each echo, since poll changes ttl between sends.
        const int hops = ttl;
        const int set = v6 ? setsockopt(socket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof(hops))
                           : setsockopt(socket, IPPROTO_IP, IP_TTL, &hops, sizeof(hops));
        // Eight header bytes (type, code, checksum, id, sequence) and 32 of payload, 40 in all.
        // Zero filling leaves the code at 0 and the checksum field at 0, as the checksum
        // calculation needs.
        unsigned char packet[8 + kPayloadSize] = {};
        packet[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
        const uint16_t netId = htons(id);
        const uint16_t netSequence = htons(sequence);
        std::memcpy(packet + 4, &netId, 2);
        std::memcpy(packet + 6, &netSequence, 2);
        for (int i = 0; i < kPayloadSize; ++i)
            packet[8 + i] = static_cast<unsigned char>(32 + i);
        // The kernel fills in the ICMPv6 checksum itself.
        if (!v6) {
            const uint16_t sum = checksum(packet, sizeof(packet));
            std::memcpy(packet + 2, &sum, 2);
        }
        // If setting the hop limit failed, sendto is skipped, so errno still holds the error of
        // the call that failed.
        if (set != 0 || ::sendto(socket, packet, sizeof(packet), 0, result.address.getSockaddr(),
                                 socklen_t(result.address.getSockaddrLen())) < 0) {
            waiting = false;
            fail(systemErrorText(errno));
        }
    }

    // The IP status of a reply to the echo in flight, or false when none came.
    bool receive(uint32_t& status)
    {
        if (scripted) {
            std::lock_guard<std::mutex> lock(sScriptMutex);
            if (sScript.empty())
                return false;
            status = sScript.front();
            sScript.pop_front();
            return true;
        }
        unsigned char buffer[1500];
        for (;;) {
            // Messages that belong to others are read and dropped until a match turns up or the
            // socket is empty. A receive error also counts as no reply, which leaves the outcome
            // to the echo timeout.
            const ssize_t size = ::recv(socket, buffer, sizeof(buffer), 0);
            if (size <= 0)
                return false;
            if (matchReply(buffer, size_t(size), status))
                return true;
        }
    }

    // The id singles out the job and the sequence its latest echo. Eight bytes are enough for
    // both, which is what an ICMP error is sure to quote.
    bool matchesEcho(const unsigned char* icmp, size_t size, uint8_t requestType) const
    {
        if (size < 8 || icmp[0] != requestType)
            return false;
        uint16_t replyId;
        uint16_t replySequence;
        std::memcpy(&replyId, icmp + 4, 2);
        std::memcpy(&replySequence, icmp + 6, 2);
        return ntohs(replyId) == id && ntohs(replySequence) == sequence;
    }

    // Loopback also delivers the request itself, and a raw socket sees every
    // ICMP message of the machine: only answers to this echo count.
    bool matchReply(const unsigned char* data, size_t size, uint32_t& status) const
    {
        const bool v6 = isV6();
        const unsigned char* icmp = data;
        if (!v6) {
            if (size < 20)
                return false;
            // Raw IPv4 sockets deliver the IP header as well, raw ICMPv6 sockets do not. The low
            // four bits of the first byte give the header length in 4-byte words: 0x45 means 5
            // words, 20 bytes.
            const size_t headerSize = size_t(data[0] & 0x0F) * 4;
            if (size < headerSize + 8)
                return false;
            icmp = data + headerSize;
            size -= headerSize;
        }
        if (size < 8)
            return false;
        const uint8_t type = icmp[0];
        const uint8_t echoReply = v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
        const uint8_t echoRequest = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
        if (type == echoReply) {
            // An echo reply has the layout of the request.
            unsigned char copy[8];
            // The type is rewritten in a copy so that matchesEcho can serve replies and quoted
            // requests alike; the received bytes stay unchanged.
            std::memcpy(copy, icmp, 8);
            copy[0] = echoRequest;
            if (!matchesEcho(copy, 8, echoRequest))
                return false;
            status = kSuccess;
            return true;
        }
        const uint8_t timeExceeded = v6 ? ICMP6_TIME_EXCEEDED : ICMP_TIME_EXCEEDED;
        const uint8_t unreachable = v6 ? ICMP6_DST_UNREACH : ICMP_DEST_UNREACH;
        if (type != timeExceeded && type != unreachable)
            return false;
        // The error quotes the IP header and the first bytes of our echo.
        const unsigned char* quoted = icmp + 8;
        size_t quotedSize = size - 8;
        // The fixed IPv6 header size; for IPv4 the length is read from the quoted header. With a
        // plain 20-byte IPv4 header, at least 28 quoted bytes are needed to reach the id and
        // sequence.
        size_t quotedHeader = 40;
        if (!v6) {
            if (quotedSize < 20)
                return false;
            quotedHeader = size_t(quoted[0] & 0x0F) * 4;
        }
        if (quotedSize < quotedHeader + 8 || !matchesEcho(quoted + quotedHeader, quotedSize - quotedHeader, echoRequest))
            return false;
        status = type == timeExceeded ? kTtlExpired : unreachableStatus(v6, icmp[1]);
        return true;
    }

    // Takes the job one step further without blocking: it handles one reply, or an echo that has
    // timed out, and otherwise returns at once.
    void poll()
    {
        if (done || !waiting)
            return;
        uint32_t status = 0;
        if (!receive(status)) {
            if (!echoTimer.isElapsedMs(param.echoTimeoutMs))
                return;
            if (ttl >= kLastTtl) {
                fail("ICMP Timeout");
                return;
            }
            // A silent hop is skipped rather than fatal. With the defaults of 250 and 350 ms and
            // no answers at all, time-to-live 1 gives up at about 250 ms, 2 at about 500, and as
            // the budget is then spent, a last echo goes out at 64 and the job fails at about 750.
            ttl = timer.isElapsedMs(param.budgetMs) ? kLastTtl : ttl + 1;
            send();
            return;
        }
        waiting = false;
        if (status == kSuccess) {
            result.ttl = ttl;
            // Capped one below INT_MAX, because INT_MAX marks a result without a measurement.
            result.roundTripMs = int32_t(std::min<int64_t>(echoTimer.getElapsedMs(), INT_MAX - 1));
            done = true;
        } else if (status == kTtlExpired) {
            // The hop answered but is not the target, so the next echo reaches one hop further. A
            // job that started at 64 goes to 65 here and fails at once.
            if (++ttl <= kLastTtl)
                send();
            else
                fail(IcmpHostStatRetriever::StatusText(status));
        } else {
            fail(IcmpHostStatRetriever::StatusText(status));
        }
    }
};

} // namespace

namespace detail {

void setIcmpReplyScript(const std::vector<uint32_t>& statuses)
{
    // Replaces whatever was left of an earlier script.
    std::lock_guard<std::mutex> lock(sScriptMutex);
    sScript.assign(statuses.begin(), statuses.end());
    sScripted = !statuses.empty();
}

} // namespace detail

IcmpHostStatRetriever::IcmpHostStatRetriever()
{
    // The members already have their initial values here, so the new thread finds mDone true and
    // waits for a request.
    startThread("IcmpHostStatRetriever");
}

IcmpHostStatRetriever::~IcmpHostStatRetriever()
{
    {
        // mStop is set under the mutex so that the wake cannot fall between the worker's test and
        // its wait. The thread must have ended before the members it uses are destroyed.
        oxMutexLocker locker(mMutex);
        mStop = true;
        mCondition.wakeAll();
    }
    waitThread(kInfinite);
}

bool IcmpHostStatRetriever::requestStatistict(const std::vector<Host>& hosts, const RequestParam& param)
{
    oxMutexLocker locker(mMutex);
    if (!mDone)
        return false;
    mPendingHosts = hosts;
    mPendingParam = param;
    // Results of the previous request that were not collected are lost here.
    mResults.clear();
    mDone = false;
    mCondition.wakeAll();
    return true;
}

bool IcmpHostStatRetriever::isRequestDone()
{
    oxMutexLocker locker(mMutex);
    return mDone;
}

bool IcmpHostStatRetriever::finalizeRequest(std::vector<Result>& out)
{
    // Cleared even when the request still runs and false is returned. A second call after a
    // finished request succeeds with an empty list.
    out.clear();
    oxMutexLocker locker(mMutex);
    if (!mDone)
        return false;
    out = std::move(mResults);
    mResults.clear();
    return true;
}

bool IcmpHostStatRetriever::pushResult(const std::vector<Result>& results)
{
    oxMutexLocker locker(mMutex);
    if (!mDone)
        return false;
    mPendingHosts.clear();
    mResults = results;
    return true;
}

void IcmpHostStatRetriever::run()
{
    while (!mStop) {
        std::vector<Host> hosts;
        RequestParam param;
        {
            oxMutexLocker locker(mMutex);
            if (mStop)
                return;
            // Tested in a loop, as a wait may end without a request having arrived.
            while (mDone && !mStop)
                mCondition.wait(&mMutex);
            if (mStop)
                return;
            // The work is taken over under the lock and pinged without it, so callers asking for
            // the state do not block for the length of a measurement.
            hosts.swap(mPendingHosts);
            param = mPendingParam;
            mPendingParam = RequestParam();
        }
        std::vector<Result> results = ping(hosts, param);
        if (mStop)
            return;
        oxMutexLocker locker(mMutex);
        // Results and flag change under one lock: whoever sees the request done also finds its
        // results.
        mResults = std::move(results);
        mDone = true;
    }
}

// Resolves the hosts one after the other, sending the first echo to each address as it goes, then
// steps all jobs together until none is pending or the retriever stops. Hosts that fail to resolve
// come first in the returned list, with one result each.
std::vector<IcmpHostStatRetriever::Result> IcmpHostStatRetriever::ping(const std::vector<Host>& hosts,
                                                                       const RequestParam& param)
{
    std::vector<Result> results;
    std::vector<std::unique_ptr<PingJob>> jobs;
    for (const Host& host : hosts) {
        if (mStop)
            break;
        std::vector<IpAddress> addresses;
        if (!ResolveHostName(host.host, host.port, addresses)) {
            Result failed;
            failed.error = "Could not resolve host name";
            failed.host = host;
            results.push_back(failed);
            continue;
        }
        for (const IpAddress& address : addresses) {
            auto job = std::make_unique<PingJob>();
            job->result.host = host;
            job->result.address = address;
            job->param = param;
            job->ttl = param.measureHops ? 1 : kLastTtl;
            // Raw sockets see one another's replies, so each job needs its own id. Process 1000
            // with counter 3 gives 16000 ^ 3 = 16003; the value is cut to 16 bits.
            job->id = uint16_t((getpid() << 4) ^ sNextId.fetch_add(1));
            job->open();
            job->timer.snapTime();
            // A job that failed to open is already done and has no socket to send on, but it is
            // kept for its error text.
            if (!job->done)
                job->send();
            jobs.push_back(std::move(job));
        }
    }
    for (;;) {
        // Built anew in each round, because finished jobs drop out. Which sockets became readable
        // is not looked at, as the next round polls every job anyway.
        std::vector<pollfd> waitList;
        bool pending = false;
        for (auto& job : jobs) {
            job->poll();
            if (!job->done) {
                pending = true;
                if (job->socket >= 0)
                    waitList.push_back(pollfd{job->socket, POLLIN, 0});
            }
        }
        if (mStop || !pending)
            break;
        // Scripted jobs have no socket to wait on; the short sleep keeps the loop from spinning.
        if (waitList.empty())
            oxThread::msleep(1);
        else
            ::poll(waitList.data(), nfds_t(waitList.size()), kPollMs);
    }
    for (auto& job : jobs)
        results.push_back(job->result);
    return results;
}

// Narrows by round trip first, then by time-to-live. Given 10, 20 and 30 ms at time-to-live 12, 9
// and 5, the limit is 25 ms, which drops the third; the lowest value left is 9, so only the 20 ms
// result is returned.
std::vector<IcmpHostStatRetriever::Result> IcmpHostStatRetriever::GetBestResults(const std::vector<Result>& results)
{
    int32_t bestTime = INT_MAX;
    for (const Result& result : results)
        bestTime = std::min(bestTime, result.roundTripMs);
    std::vector<Result> candidates;
    int32_t bestTtl = INT_MAX;
    // Nothing was measured: all results stay candidates, and since bestTtl remains INT_MAX, those
    // that never got a time-to-live are returned with their errors.
    if (bestTime == INT_MAX) {
        candidates = results;
    } else {
        for (const Result& result : results) {
            // Added in 64 bits, as a best time close to INT_MAX would overflow in 32.
            if (int64_t(result.roundTripMs) <= int64_t(bestTime) + 15) {
                candidates.push_back(result);
                bestTtl = std::min(bestTtl, result.ttl);
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Result& a, const Result& b) {
        if (a.ttl != b.ttl)
            return a.ttl < b.ttl;
        if (a.roundTripMs != b.roundTripMs)
            return a.roundTripMs < b.roundTripMs;
        return a.address.getAddressAsString(false) < b.address.getAddressAsString(false);
    });
    // After sorting, the results at the lowest time-to-live stand at the front, so everything from
    // the first different one on can go.
    auto end = std::find_if(candidates.begin(), candidates.end(),
                            [bestTtl](const Result& result) { return result.ttl != bestTtl; });
    candidates.erase(end, candidates.end());
    return candidates;
}

std::string IcmpHostStatRetriever::StatusText(uint32_t status)
{
    static const std::map<uint32_t, const char*> kTexts = {
        {0, "The status was success."},
        {11001, "The reply buffer was too small."},
        {11002, "The destination network was unreachable."},
        {11003, "The destination host was unreachable."},
        {11004, "The destination protocol was unreachable."},
        {11005, "The destination port was unreachable."},
        {11006, "Insufficient IP resources were available."},
        {11007, "A bad IP option was specified."},
        {11008, "A hardware error occurred."},
        {11009, "The packet was too big."},
        {11010, "The request timed out."},
        {11011, "A bad request."},
        {11012, "A bad route."},
        {11013, "The time to live (TTL) expired in transit."},
        {11014, "The time to live expired during fragment reassembly."},
        {11015, "A parameter problem."},
        {11016, "Datagrams are arriving too fast to be processed and datagrams may have been discarded."},
        {11017, "An IP option was too big."},
        {11018, "A bad destination."},
        {11040, "The destination was unreachable."},
        {11041, "The time was exceeded."},
        {11042, "A bad IP header was encountered."},
        {11043, "An unrecognized next header was encountered."},
        {11044, "An ICMP error occurred."},
        {11045, "A destination scope ID mismatch occurred."},
        {11050, "A general failure. This error can be returned for some malformed ICMP packets."},
    };
    // A code without an entry still gives a usable text: 12345 becomes "IP error : 12345".
    const auto found = kTexts.find(status);
    return found != kTexts.end() ? found->second : "IP error : " + std::to_string(status);
}

} // namespace ox
