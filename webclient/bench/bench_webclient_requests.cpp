// 10,000 small GETs against lighttpd on 127.0.0.1, three ways: 16 threads
// borrowing connections from one pool (idle limit 16), a 16-slot multi
// connection, and the anchor, plain curl_multi with 16 easy handles. Each
// figure is the best of three runs; ratios are ours over the anchor (goal:
// each at least 0.8). The TCP connections to the server are counted while
// each run's connections are still open.
#include "webclient/http/oxHttp.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpConnectionPool.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/http/oxHttpMultiConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxProcess.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace {

// Total for a whole run, shared by the 16 workers or slots, so a rate is this number divided by
// the run's seconds whichever way the requests were sent.
constexpr int kRequests = 10000;
constexpr int kParallel = 16;
const std::string kBody(64, 'w');

// The port field stays zero, so bind lets the kernel pick an unused port and getsockname reads the
// choice back. The socket is closed before returning, because lighttpd has to bind that port
// itself.
uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Probes with a real TCP connect, since a started process is not yet a listening one. The probe's
// connection is closed at once and carries no request.
bool accepts(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// lighttpd serving one small file from a generated configuration.
struct Lighttpd {
    Lighttpd()
    {
        // The process id in the name keeps two benchmark processes from sharing, and deleting, one
        // folder.
        folder = std::filesystem::temp_directory_path() / ("ox_bench_http_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "www");
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // on disk before the server starts.
        std::ofstream(folder / "www" / "small.txt") << kBody;
        port = freePort();
        std::ofstream config(folder / "lighttpd.conf");
        // The keep-alive limit lies far above the 120,000 requests that four ways times three runs
        // send in total. With a low limit the server would close connections in mid-run, and the
        // figures would include reconnects.
        config << "server.document-root = \"" << (folder / "www").string() << "\"\n"
               << "server.bind = \"127.0.0.1\"\n"
               << "server.port = " << port << "\n"
               << "server.max-keep-alive-requests = 1000000\n"
               << "server.max-keep-alive-idle = 60\n"
               << "server.errorlog = \"" << (folder / "error.log").string() << "\"\n";
        // Flushes the configuration; it must happen before the start below, because lighttpd reads
        // the file as it comes up.
        config.close();
        const std::string program =
            std::filesystem::exists("/usr/sbin/lighttpd") ? "/usr/sbin/lighttpd" : std::string("lighttpd");
        // With -D lighttpd stays in the foreground, so the process held here is the server itself
        // and the destructor's kill reaches it.
        started = process.startProcess(program, {"-D", "-f", (folder / "lighttpd.conf").string()}, true,
                                       ox::oxProcess::ProcessPriority::Inherit);
        // Polls at most 500 times with 10 ms pauses, about five seconds, and not at all when the
        // process failed to start.
        for (int i = 0; started && i < 500 && !accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop also ends when its tries run out, so one last probe decides whether the server
        // is really usable.
        started = started && accepts(port);
    }
    // The server must be gone before its folder is removed, since it serves from there and keeps
    // its error log in it.
    ~Lighttpd()
    {
        process.killProcess();
        process.waitForFinished(5000);
        std::filesystem::remove_all(folder);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/small.txt"; }

    std::filesystem::path folder;
    uint16_t port = 0;
    ox::oxProcess process;
    bool started = false;
};

// Established client connections to the port, from the kernel's table.
int openConnections(uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Drops the table's heading line.
    std::getline(table, line);
    int count = 0;
    char remote[16] = {};
    // The kernel prints ports as four upper-case hex digits after the address, so port 8080 is
    // looked for as ":1F90".
    std::snprintf(remote, sizeof remote, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        // State 01 is ESTABLISHED. Only the remote column is compared: the server's own end of a
        // loopback connection has the port in its local column, so each connection counts once
        // rather than twice.
        if (peer.size() > 5 && peer.substr(peer.size() - 5) == remote && state == "01")
            ++count;
    }
    return count;
}

struct Run {
    double seconds = 0;
    int ok = 0;
    int connections = 0;
};

// Taken while the run's connections are still open.
Run finishRun(std::chrono::steady_clock::time_point start, int ok, uint16_t port)
{
    Run run;
    // The clock is read before the connection table is parsed, which keeps that parsing out of the
    // measured time.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = ok;
    run.connections = openConnections(port);
    return run;
}

// Sixteen threads draw from one counter and borrow a connection anew for every request, so the
// pool's own cost is part of the figure.
Run runPool(const Lighttpd& server)
{
    ox::http::HttpConnectionPool pool;
    pool.setMaxPendingConnection(kParallel);
    const ox::Url url(server.url());
    // fetch_add returns the old value, so tickets 0 to 9999 each send one request. Every thread
    // then draws one ticket too many and stops, which leaves the counter at 10016.
    std::atomic<int> next{0};
    std::atomic<int> ok{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kParallel; ++t) {
        threads.emplace_back([&] {
            std::string body;
            ox::http::HttpHelpers::HttpResult result;
            result.body = &body;
            while (next.fetch_add(1) < kRequests) {
                // Lives for one loop pass only, so the borrowing ends after each request instead
                // of lasting as long as the thread.
                ox::http::HttpConnectionLocker locker(pool, url);
                if (ox::http::HttpHelpers::HttpGet(*locker, url, &result) && body == kBody)
                    ++ok;
            }
        });
    }
    // After the joins the count is final, while the pool is still in scope and its connections can
    // be counted.
    for (std::thread& thread : threads)
        thread.join();
    return finishRun(start, ok, server.port);
}

// Receives the counter given to setCallback as its untyped pointer. It checks status and length
// only, where the other ways compare the whole body.
void countCompletion(ox::http::HttpMultiConnection&, long code, const std::string&,
                     const ox::oxVariant::oxVariantMapImpl&, std::vector<char>& body, void* ok, void*)
{
    if (code == 200 && body.size() == kBody.size())
        ++*static_cast<int*>(ok);
}

Run runMulti(const Lighttpd& server)
{
    ox::http::HttpMultiConnection multi(kParallel);
    int ok = 0;
    multi.setCallback(&countCompletion, &ok);
    const ox::Url url(server.url());
    // Timing starts before the queueing, so building and adding all 10,000 requests is charged to
    // this run as well.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        auto request = std::make_unique<ox::http::HttpMultiConnection::Request>();
        request->url = url;
        multi.addRequest(request);
    }
    while (!multi.isAllRequestsDone())
        multi.updateConnection(100);
    return finishRun(start, ok, server.port);
}

// libcurl may deliver one body in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
size_t collectAnchor(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Keeps 16 transfers going on one thread: each finished handle is checked, taken out and added
// again until 10,000 have been started.
Run runCurlMulti(const Lighttpd& server)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles(kParallel);
    std::vector<std::string> bodies(kParallel);
    const std::string url = server.url();
    int started = 0;
    int ok = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kParallel; ++i) {
        handles[i] = curl_easy_init();
        curl_easy_setopt(handles[i], CURLOPT_URL, url.c_str());
        curl_easy_setopt(handles[i], CURLOPT_PROXY, "");
        curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, &collectAnchor);
        // libcurl keeps this address, so the vector is sized up front and must not be resized
        // while transfers run.
        curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
        // The same string again, so that a completion can find its body from the handle alone.
        curl_easy_setopt(handles[i], CURLOPT_PRIVATE, &bodies[i]);
        curl_multi_add_handle(multi, handles[i]);
        ++started;
    }
    // Nonzero, so the loop is entered before the first perform has reported a real number.
    int running = 1;
    while (running > 0 || started < kRequests) {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            std::string* body = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &body);
            if (message->data.result == CURLE_OK && *body == kBody)
                ++ok;
            // The write callback appends, so without this the handle's next body would grow to 128
            // bytes and fail the comparison.
            body->clear();
            // A finished handle has to leave the multi handle before it can be added for another
            // transfer. The message may not be read after this call, which is why its result is
            // checked above.
            curl_multi_remove_handle(multi, easy);
            if (started < kRequests) {
                curl_multi_add_handle(multi, easy);
                ++started;
                // If every transfer ended in the same perform, running is 0 by now. Without this
                // reset the loop could end with the handles just added never driven.
                running = 1;
            }
        }
        if (running > 0)
            curl_multi_wait(multi, nullptr, 0, 5, nullptr);
    }
    // Taken before the cleanup below, which closes the connections that are to be counted.
    const Run run = finishRun(start, ok, server.port);
    for (CURL* easy : handles)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return run;
}

// 16 threads, each with its own kept easy handle: what threads cost by
// themselves, apart from the pool and the connection around libcurl.
Run runCurlThreads(const Lighttpd& server)
{
    const std::string url = server.url();
    std::atomic<int> next{0};
    std::atomic<int> ok{0};
    std::vector<CURL*> handles(kParallel);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kParallel; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own slot, with t captured by value. The handles outlive
            // the threads, so their connections are still open when they are counted.
            CURL* easy = handles[t] = curl_easy_init();
            std::string body;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            // Keeps libcurl from using signals, which act on the whole process and do not suit
            // transfers in several threads.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collectAnchor);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            while (next.fetch_add(1) < kRequests) {
                body.clear();
                if (curl_easy_perform(easy) == CURLE_OK && body == kBody)
                    ++ok;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const Run run = finishRun(start, ok, server.port);
    for (CURL* easy : handles)
        curl_easy_cleanup(easy);
    return run;
}

// Keeps the fastest run as a whole, so its ok and connection counts belong to the time shown: 0.9,
// 0.7 and 0.8 seconds yield the second run's record.
template <class Function>
Run bestOfThree(Function function)
{
    Run best;
    for (int i = 0; i < 3; ++i) {
        const Run run = function();
        if (i == 0 || run.seconds < best.seconds)
            best = run;
    }
    return best;
}

void BM_HttpSmallGets(benchmark::State& state)
{
    ox::initializeOxHttp(false, ox::http::ResolveAny, ox::http::NoProxy);
    {
        const Lighttpd server;
        if (!server.started) {
            state.SkipWithError("lighttpd did not start");
            ox::terminateOxHttp();
            return;
        }
        for (auto _ : state) {
            const Run anchor = bestOfThree([&] { return runCurlMulti(server); });
            const Run pool = bestOfThree([&] { return runPool(server); });
            const Run multi = bestOfThree([&] { return runMulti(server); });
            const Run threaded = bestOfThree([&] { return runCurlThreads(server); });
            // Rates divide by the requests sent, not by those that succeeded: 0.5 seconds gives
            // 20,000 req/s even if some failed. Read them together with the ok column.
            const double anchorRate = kRequests / anchor.seconds;
            const double poolRate = kRequests / pool.seconds;
            const double multiRate = kRequests / multi.seconds;
            state.counters["pool_ratio"] = poolRate / anchorRate;
            state.counters["multi_ratio"] = multiRate / anchorRate;
            std::printf("\n%d GETs of %zu bytes, %d at a time, lighttpd on 127.0.0.1\n", kRequests, kBody.size(),
                        kParallel);
            std::printf("  curl_multi (anchor)   %8.0f req/s  %5d ok  %2d TCP connections\n", anchorRate, anchor.ok,
                        anchor.connections);
            std::printf("  pool, 16 threads      %8.0f req/s  %5d ok  %2d TCP connections  ratio %.2f (goal >= 0.8)\n",
                        poolRate, pool.ok, pool.connections, poolRate / anchorRate);
            // A reference only: it is printed, but not exported as a benchmark counter like the
            // two ratios above.
            std::printf("  easy handles, 16 threads (reference) %8.0f req/s, the pool's ratio to it %.2f\n",
                        kRequests / threaded.seconds, poolRate / (kRequests / threaded.seconds));
            std::printf("  multi connection      %8.0f req/s  %5d ok  %2d TCP connections  ratio %.2f (goal >= 0.8)\n",
                        multiRate, multi.ok, multi.connections, multiRate / anchorRate);
        }
    }
    ox::terminateOxHttp();
}

} // namespace

// One iteration, because the function repeats each way three times itself.
BENCHMARK(BM_HttpSmallGets)->Unit(benchmark::kMillisecond)->Iterations(1);
