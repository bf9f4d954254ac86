#pragma once

#include <cstdint>
#include <vector>

// A seam for tests: scripted ICMP answers in place of the network.
namespace ox::detail {

// While a script is set, pings open no socket: every echo sent takes the next
// status of the script as its reply (0 success, 11013 time-to-live expired,
// ...), and an exhausted script answers nothing (the echo times out). An empty
// script restores the network.
void setIcmpReplyScript(const std::vector<uint32_t>& statuses);

} // namespace ox::detail
