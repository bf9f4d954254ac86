#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/net/oxIpAddress.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// Measures how close hosts are with ICMP echo, on a thread of its own: every
// address of every host is pinged at once, and each result holds the round
// trip and the time-to-live at which the echo came back (the hop count when
// hops are measured). The caller starts a request and collects the results
// later without blocking. Needs raw ICMP sockets (root or CAP_NET_RAW);
// without them every result carries "Fail to create Icmp handle".
class OX_HTTP_API IcmpHostStatRetriever : public oxThread {
public:
    struct OX_HTTP_API Host {
        std::string host;
        uint16_t port = 0; // handed to the resolver only
        bool operator==(const Host& other) const { return host == other.host && port == other.port; }
    };

    struct OX_HTTP_API RequestParam {
        int32_t echoTimeoutMs = 250;
        int32_t budgetMs = 350; // after this a target gets one last echo
        bool measureHops = false; // start at time-to-live 1 and go up hop by hop, instead of 64
    };

    struct OX_HTTP_API Result {
        std::string error;
        Host host;
        IpAddress address;
        int32_t roundTripMs = INT_MAX;
        int32_t ttl = INT_MAX;
        bool isValid() const { return roundTripMs != INT_MAX; }
    };

    IcmpHostStatRetriever();
    ~IcmpHostStatRetriever() override;

    // False, and nothing changes, while a request runs.
    [[nodiscard]] bool requestStatistict(const std::vector<Host>& hosts, const RequestParam& param);
    bool isRequestDone();
    // Moves the results out once the request is done; false while it runs.
    [[nodiscard]] bool finalizeRequest(std::vector<Result>& out);
    // Replaces the results while no request runs.
    [[nodiscard]] bool pushResult(const std::vector<Result>& results);

    // The nearest results: within 15 ms of the best round trip, at the lowest
    // time-to-live among those, sorted by time-to-live, round trip and address.
    static std::vector<Result> GetBestResults(const std::vector<Result>& results);

    // The text of an IP status code ("The time to live (TTL) expired in transit." for 11013).
    static std::string StatusText(uint32_t status);

protected:
    void run() override;

private:
    std::vector<Result> ping(const std::vector<Host>& hosts, const RequestParam& param);

    oxMutex mMutex;
    oxWaitCondition mCondition;
    std::vector<Host> mPendingHosts;
    RequestParam mPendingParam;
    std::vector<Result> mResults;
    bool mDone = true;
    std::atomic<bool> mStop{false};
};

} // namespace ox
