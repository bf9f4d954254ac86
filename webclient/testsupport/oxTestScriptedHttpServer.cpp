/*
 * Replays scripted answers chunk by chunk from an in-process cpp-httplib server and records what
 * it was asked. One handler serves GET and POST: under the state's mutex it logs the request and
 * picks the answer, then a content provider streams it with the lock released. The state is shared
 * between the test's thread and the server's threads. The constructor binds before it starts the
 * listening thread, so the port is known on return; destruction raises the stopping flag before it
 * stops the server, because held answers wait for that flag.
 */
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace ox::test {

// The mutex guards the containers; stopping is atomic because content providers read it without
// the lock.
struct oxTestScriptedHttpServer::State {
    std::mutex mutex;
    std::map<std::string, std::vector<oxTestScriptedAnswer>> scripts;
    // Answers given so far for each script key; a whole target and its bare path count separately.
    std::map<std::string, size_t> served;
    std::vector<std::string> targets;
    std::vector<std::string> authorizations;
    std::vector<std::string> postBodies;
    std::atomic<bool> stopping{false};
};

namespace {

// The target includes the query string, which the path lacks.
std::string targetOf(const httplib::Request& req)
{
    return req.target.empty() ? req.path : req.target;
}

} // namespace

oxTestScriptedHttpServer::oxTestScriptedHttpServer()
    : mState(std::make_shared<State>()), mServer(std::make_unique<httplib::Server>())
{
    // The lambdas capture this pointer rather than the object, so they share ownership of the
    // state.
    std::shared_ptr<State> state = mState;
    const auto handler = [state](const httplib::Request& req, httplib::Response& res) {
        // A copy, so that streaming needs no lock and a later script() call cannot change an
        // answer being sent.
        oxTestScriptedAnswer scripted;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            const std::string target = targetOf(req);
            state->targets.push_back(target);
            if (req.method == "POST")
                state->postBodies.push_back(req.body);
            if (req.has_header("Authorization"))
                state->authorizations.push_back(req.get_header_value("Authorization"));
            // A script for the whole target wins over one for the path.
            const std::string key = state->scripts.count(target) ? target : req.path;
            const auto at = state->scripts.find(key);
            // An empty answer list counts as no script, which also keeps size() - 1 below from
            // wrapping round. The request has been recorded by then, so 404s show up in the logs
            // too.
            if (at == state->scripts.end() || at->second.empty()) {
                res.status = 404;
                res.set_content("{\"error\":\"not_found\",\"reason\":\"missing\"}\n", "application/json");
                return;
            }
            size_t& served = state->served[key];
            // With two answers, served values 0, 1, 2 and 3 pick answers 0, 1, 1 and 1.
            scripted = at->second[std::min(served, at->second.size() - 1)];
            ++served;
        }
        res.status = scripted.status;
        // The provider is called repeatedly for one response; the shared counter carries its
        // position from call to call.
        auto step = std::make_shared<size_t>(0);
        // A type cpp-httplib does not compress: compressed, a chunk would wait in
        // the compressor instead of reaching the client when written.
        res.set_chunked_content_provider(
            "application/octet-stream", [state, scripted, step](size_t, httplib::DataSink& sink) {
                // One chunk goes out per call. For two chunks and a delay of 50, the first is
                // written at once, the second 50 ms later, and the third call ends the answer.
                if (*step < scripted.chunks.size()) {
                    if (*step > 0 && scripted.chunkDelayMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(scripted.chunkDelayMs));
                    const std::string& chunk = scripted.chunks[*step];
                    ++*step;
                    return sink.write(chunk.data(), chunk.size());
                }
                // Returning false makes cpp-httplib give up the response without the terminating
                // chunk. This is tested first, so drop wins over hold.
                if (scripted.drop)
                    return false;
                // Occupies a server thread until stopping is set, noticing it within about 20 ms.
                while (scripted.hold && !state->stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                sink.done();
                return true;
            });
    };
    mServer->Get(R"(/.*)", handler);
    mServer->Post(R"(/.*)", handler);
    const int port = mServer->bind_to_any_port("127.0.0.1");
    // A failed bind yields a negative port; mPort is then 0 and no thread is started.
    mPort = port > 0 ? uint16_t(port) : 0;
    if (mPort)
        mThread = std::thread([this]() { mServer->listen_after_bind(); });
}

oxTestScriptedHttpServer::~oxTestScriptedHttpServer()
{
    // Must come first: the join in stopTestServer waits for running handlers, and a held answer
    // would never finish.
    mState->stopping = true;
    stopTestServer(*mServer, mThread);
}

// May be called while the server runs. It replaces earlier answers for the key and starts again
// from the first one.
void oxTestScriptedHttpServer::script(const std::string& path, std::vector<oxTestScriptedAnswer> answers)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->scripts[path] = std::move(answers);
    mState->served[path] = 0;
}

std::string oxTestScriptedHttpServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(mPort);
}

std::vector<std::string> oxTestScriptedHttpServer::targets() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    // Returns a copy made under the lock, as the server may append meanwhile.
    return mState->targets;
}

std::vector<std::string> oxTestScriptedHttpServer::postBodies() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->postBodies;
}

std::vector<std::string> oxTestScriptedHttpServer::authorizations() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->authorizations;
}

void stopTestServer(httplib::Server& server, std::thread& thread)
{
    // Without a thread no loop was started, so there is nothing to wait for or join.
    if (!thread.joinable()) {
        server.stop();
        return;
    }
    // A stop that comes before the listening loop has started is lost, and
    // the loop would then wait for a connection for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time limit keeps this from spinning for ever if the loop never reports running.
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    thread.join();
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The socket
// never listens and is closed before the number is returned, so connecting to it is refused.
uint16_t closedTestPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    (void)getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace ox::test
