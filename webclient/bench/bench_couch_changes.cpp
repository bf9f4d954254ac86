// Reading a CouchDB change feed: pouchdb-server (in memory, started as the
// tests start it) loaded with 200,000 documents, whose _changes feed is read
// from 0 until 200,000 changes arrived, by the change listener and by the
// anchor, plain libcurl counting lines on the same URL (curl -sN URL | head
// -n 200000). Best of three each; ratio ours over the anchor (goal: at least
// 0.9). Then the listener alone on a scripted in-process server, for its
// own cost per change.
#include "webclient/couch/oxChangesListener.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/http/oxHttp.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/net/oxUrl.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It hands the script this process's environment.
extern char** environ;

namespace {

constexpr int kDocuments = 200000;
constexpr int kScriptedChanges = 500000;

using Clock = std::chrono::steady_clock;

// Waits for the script to end and returns its exit code, or -1 when it could not be started or was
// ended by a signal.
int runScript(const std::string& action, const std::string& state)
{
    const std::string script = std::string(OX_HTTP_SERVERS_DIR) + "/couch-server.sh";
    // Owns the characters that argv points to, so it must not change or go away before the spawn.
    // argv itself has to end in a null pointer.
    std::vector<std::string> words = {script, action, state};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly, so the server's watch of its parent follows this process.
    if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the server for as long as the object lives. An empty url means that it did not start; stop
// is run even then. The process id in the file name keeps benchmarks running at the same time
// apart.
struct CouchServer {
    std::string state = "/tmp/oxhttp-bench-couch-" + std::to_string(getpid()) + ".state";
    std::string url;

    CouchServer()
    {
        if (runScript("start", state) != 0)
            return;
        std::ifstream in(state);
        // The script's state file begins with the port the server listens on.
        int port = 0;
        if (in >> port)
            url = "http://127.0.0.1:" + std::to_string(port);
    }
    ~CouchServer() { (void)runScript("stop", state); }
};

// Creates the database, then posts the documents in bulk; any answer but 201 ends it with false.
bool load(const std::string& base, const std::string& db)
{
    ox::http::HttpConnection connection;
    ox::http::HttpHelpers::HttpResult result;
    if (!ox::http::HttpHelpers::HttpPutJson(connection, ox::Url(base + "/" + db), "", 0, 201, &result))
        return false;
    // Must divide kDocuments, since each round writes a full batch: 200,000 / 5,000 makes 40
    // posts.
    constexpr int kBatch = 5000;
    for (int first = 0; first < kDocuments; first += kBatch) {
        std::string body = "{\"docs\":[";
        for (int i = first; i < first + kBatch; ++i) {
            body += i > first ? "," : "";
            body += "{\"_id\":\"doc" + std::to_string(i) + "\",\"n\":" + std::to_string(i) + "}";
        }
        body += "]}";
        if (!ox::http::HttpHelpers::HttpPostJson(connection, ox::Url(base + "/" + db + "/_bulk_docs"), body.data(),
                                                 body.size(), 201))
            return false;
    }
    return true;
}

struct LineCount {
    long lines = 0;
    long target = 0;
};

// A return value other than n makes libcurl abort the transfer, which is needed because a
// continuous feed does not end by itself. Blocks are counted whole, so the total can pass the
// target: 199,990 lines and a block with 30 more give 200,020.
size_t countLines(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<LineCount*>(user);
    const size_t n = size * count;
    for (size_t i = 0; i < n; ++i)
        state->lines += data[i] == '\n' ? 1 : 0;
    // Like head -n: stop reading once enough lines came.
    return state->lines >= state->target ? 0 : n;
}

double curlSeconds(const std::string& url, long target, long& lines)
{
    CURL* easy = curl_easy_init();
    LineCount state;
    state.target = target;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &countLines);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    const auto start = Clock::now();
    // The result is not looked at, as the planned stop in countLines is itself reported as a write
    // error. The line count shows whether enough arrived.
    curl_easy_perform(easy);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(easy);
    lines = state.lines;
    return seconds;
}

void countChange(ox::couch::ChangesListener::CallbackMsg message, const ox::couch::ChangesListener::CallbackParam&,
                 void* count)
{
    if (message == ox::couch::ChangesListener::CM_NewChange)
        ++*static_cast<long*>(count);
}

// The clock starts before the connection is made, as in curlSeconds, so both times include it. The
// count starts from zero in each run.
double listenerSeconds(const std::string& base, const std::string& db, long target, long& changes)
{
    changes = 0;
    ox::couch::ChangesListener listener{ox::couch::CouchConnectionParameters(ox::Url(base))};
    const auto start = Clock::now();
    listener.startListeningDb(db, 0, &countChange, &changes, ox::couch::ChangesListener::RC_None, 10, 30, 1);
    // Ends a run whose feed stalls after 300 seconds; the printed count of changes then falls
    // short of the target.
    const auto limit = start + std::chrono::seconds(300);
    while (changes < target && Clock::now() < limit)
        listener.updateListener(100);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the shortest of three times, the one least disturbed by other work. Counts that the
// function stores outside come from the third run, not from the best one.
template <class Function>
double bestOfThree(Function function)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const double seconds = function();
        if (i == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

void BM_CouchChangeFeed(benchmark::State& state)
{
    ox::initializeOxHttp(false, ox::http::ResolveAny, ox::http::NoProxy);
    {
        const CouchServer server;
        const std::string db = "bench";
        if (server.url.empty() || !load(server.url, db)) {
            state.SkipWithError("pouchdb-server did not start or load");
            ox::terminateOxHttp();
            return;
        }
        // Reads from sequence 0, as the listener does, so both go through the same changes.
        const std::string feed = server.url + "/" + db + "/_changes?feed=continuous&heartbeat=30000&since=0";
        for (auto _ : state) {
            long lines = 0;
            long changes = 0;
            const double anchor = bestOfThree([&] { return curlSeconds(feed, kDocuments, lines); });
            const double ours = bestOfThree([&] { return listenerSeconds(server.url, db, kDocuments, changes); });
            const double anchorRate = kDocuments / anchor;
            const double ourRate = kDocuments / ours;
            // The same as anchor time over our time: 1.8 s against 2.0 s gives 0.9.
            state.counters["ratio"] = ourRate / anchorRate;
            std::printf("\n_changes of %d documents from 0, pouchdb-server in memory on 127.0.0.1\n", kDocuments);
            std::printf("  libcurl counting lines (anchor)  %9.0f changes/s  (%ld lines)\n", anchorRate, lines);
            std::printf("  change listener                  %9.0f changes/s  (%ld changes)  ratio %.2f (goal >= 0.9)\n",
                        ourRate, changes, ourRate / anchorRate);
        }
    }
    // The inner block has ended by now, so the server object is gone before the library is shut
    // down.
    ox::terminateOxHttp();
}

void BM_ChangeListenerPerChange(benchmark::State& state)
{
    ox::initializeOxHttp(false, ox::http::ResolveAny, ox::http::NoProxy);
    {
        ox::test::oxTestScriptedHttpServer server;
        ox::test::oxTestScriptedAnswer answer;
        std::string chunk;
        // Builds the whole feed before any timing starts, one JSON line per change.
        for (int i = 1; i <= kScriptedChanges; ++i) {
            chunk += "{\"seq\":" + std::to_string(i) + ",\"id\":\"doc" + std::to_string(i) +
                     "\",\"changes\":[{\"rev\":\"1-0123456789abcdef0123456789abcdef\"}]}\n";
            // Cuts a block once it passes 1,048,576 bytes, at the end of a line. The clear after
            // the move gives the string a known empty state for the next block.
            if (chunk.size() > (1 << 20)) {
                answer.chunks.push_back(std::move(chunk));
                chunk.clear();
            }
        }
        answer.chunks.push_back(chunk);
        answer.hold = true;
        server.script("/db/_changes", {answer});
        for (auto _ : state) {
            long changes = 0;
            const double seconds =
                bestOfThree([&] { return listenerSeconds(server.url(), "db", kScriptedChanges, changes); });
            // Seconds to nanoseconds, shared among the changes: 0.5 s for 500,000 changes is 1,000
            // ns each.
            state.counters["ns_per_change"] = seconds * 1e9 / kScriptedChanges;
            std::printf("\nchange listener on a scripted in-process feed: %d changes, %.0f ns per change "
                        "(%.0f changes/s)\n",
                        kScriptedChanges, seconds * 1e9 / kScriptedChanges, kScriptedChanges / seconds);
        }
    }
    ox::terminateOxHttp();
}

} // namespace

// One iteration is enough, since each body takes its own best of three and prints the result
// itself.
BENCHMARK(BM_CouchChangeFeed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChangeListenerPerChange)->Unit(benchmark::kMillisecond)->Iterations(1);
