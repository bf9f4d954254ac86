#include "webclient/testsupport/oxTestCouchServer.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace ox::test {

std::string couchTestServerUrl()
{
#ifdef OX_COUCH_SERVER_STATE
    std::ifstream in(OX_COUCH_SERVER_STATE);
    int port = 0;
    if (in >> port && port > 0)
        return "http://127.0.0.1:" + std::to_string(port);
#endif
    return std::string();
}

std::string uniqueCouchDbName(const std::string& stem)
{
    static std::atomic<int> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(now % 1000000) + "_" +
           std::to_string(counter++);
}

} // namespace ox::test
