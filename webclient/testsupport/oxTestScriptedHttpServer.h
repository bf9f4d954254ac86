#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace ox::test {

// One scripted answer: a status, then the body in the given chunks (chunked
// transfer), chunkDelayMs apart. Afterwards the answer ends, is cut (drop:
// the connection closes without the last chunk) or is held open until the
// server stops (hold), as a continuous feed is.
struct oxTestScriptedAnswer {
    int status = 200;
    std::vector<std::string> chunks;
    int chunkDelayMs = 0;
    bool drop = false;
    bool hold = false;
};

// An in-process cpp-httplib server on 127.0.0.1 that answers GETs and POSTs
// of a path (or of a whole "/path?query" target, which wins) with the scripted
// answers given for it, one per request in order, the last one repeated;
// other paths get 404. It records every request target and POST body.
class oxTestScriptedHttpServer {
public:
    oxTestScriptedHttpServer();
    ~oxTestScriptedHttpServer();
    oxTestScriptedHttpServer(const oxTestScriptedHttpServer&) = delete;
    oxTestScriptedHttpServer& operator=(const oxTestScriptedHttpServer&) = delete;

    void script(const std::string& path, std::vector<oxTestScriptedAnswer> answers);
    uint16_t port() const { return mPort; }
    std::string url() const;
    // "/path?query" of every request so far.
    std::vector<std::string> targets() const;
    std::vector<std::string> postBodies() const;
    // The Authorization header lines received so far.
    std::vector<std::string> authorizations() const;

private:
    struct State;
    std::shared_ptr<State> mState;
    std::unique_ptr<httplib::Server> mServer;
    std::thread mThread;
    uint16_t mPort = 0;
};

// A loopback port nothing listens on, for requests that must fail to connect.
uint16_t closedTestPort();

// Stops a server whose listening loop runs on `thread`, and joins it.
void stopTestServer(httplib::Server& server, std::thread& thread);

} // namespace ox::test
