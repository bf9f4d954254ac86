// Search queries over 10^6 generated instances of 20 text attributes each,
// evaluated as the GUI's search jobs do: the query parsed once, its patterns
// compiled, then one copy of the clause tree per worker, the workers those of
// a pool that lives as long as the process and takes runs of instances as
// they come free. Four queries: a literal term, a field clause, "a and b" and
// a regular expression, on 1, 2 and 8 workers (one worker: the calling
// thread alone, running the same code).
//
// Anchors in the same process, over the same texts: a one-thread
// std::string_view::find scan for the literal term (goal: ours on one worker
// within 2x of it), and SQLite FTS5 with one column per attribute (its index
// build is timed apart, and left out with KYD_BENCH_NO_FTS set; FTS5 matches
// tokens, so the anchor queries use token prefixes and the regular
// expression has none). Goals: under 100 ms on 8 workers, faster than
// building the FTS5 index, 8 workers at least 0.7 x 8 times faster than one.
// Every query's count is checked against a plain scan.
// The machine is shared, so each query's processor time (all threads) is
// recorded too: cpu_ms over workers is what the query would take with the
// cores to itself, and cpu_efficiency (one worker's processor time over this
// run's) the scaling per worker it would reach (goal: at least 0.7).
#include "kernel/search/CQLParser.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "system/ConcurrentPool.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kInstances = 1000000;
constexpr int kAttributes = 20;
const std::array<const char*, 16> kWords = {"steel", "brass", "bolt", "nut",   "M6",    "M12",  "washer", "plate",
                                            "rivet", "pin",   "gear", "shaft", "spring", "clip", "seal",   "frame"};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::string attributeName(int k)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Attr%02d", k);
    return name;
}

// Instance i's attribute k is values[i * kAttributes + k]: a word and a
// number, at most 13 characters.
struct Data {
    std::vector<std::string> values;

    Data()
    {
        values.resize(kInstances * kAttributes);
        uint64_t state = 88172645463325252ull;
        for (std::string& value : values) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            value = kWords[state % kWords.size()];
            value += std::to_string((state >> 8) % 100000);
        }
    }
};

const Data& data()
{
    static const Data generated;
    return generated;
}

// One parsed query, its patterns compiled, ready to be copied per worker.
struct Query {
    const char* name;
    std::string text;
    std::unique_ptr<kyd::CQLClause> tree;
};

void compileAll(kyd::CQLClause& clause)
{
    if (clause.getType() == kyd::CQL_SEARCH_CLAUSE) {
        auto& search = static_cast<kyd::CQLSearchClause&>(clause);
        (void)search.compile(search.term);
        return;
    }
    auto& scope = static_cast<kyd::CQLScopeClause&>(clause);
    compileAll(*scope.leftClause);
    compileAll(*scope.rightClause);
}

std::unique_ptr<kyd::CQLClause> parse(const std::string& text)
{
    kyd::CQLParser parser;
    if (!parser.parseString(text) || parser.getCQLResult().getTerminalClauses().empty())
        return nullptr;
    std::unique_ptr<kyd::CQLClause> tree(kyd::CopyCQLClause(*parser.getCQLResult().getTerminalClauses().front()));
    compileAll(*tree);
    return tree;
}

int attributeIndex(const std::string& index)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int k = 0; k < kAttributes; ++k)
            all.push_back(":" + attributeName(k));
        return all;
    }();
    for (int k = 0; k < kAttributes; ++k)
        if (names[size_t(k)] == index || std::string_view(names[size_t(k)]).substr(1) == index)
            return k;
    return -1;
}

// A worker's clause copy with its field names resolved once, before its
// loop, as the search job resolves them against the attributes dictionary.
struct Plan {
    const kyd::CQLClause* clause = nullptr;
    // The attribute a field clause reads; -1 for an unknown name.
    int field = -1;
    std::unique_ptr<Plan> left, right;
};

std::unique_ptr<Plan> plan(const kyd::CQLClause& clause)
{
    auto node = std::make_unique<Plan>();
    node->clause = &clause;
    if (clause.getType() == kyd::CQL_SEARCH_CLAUSE) {
        const auto& search = static_cast<const kyd::CQLSearchClause&>(clause);
        if (!search.termOnly)
            node->field = attributeIndex(search.index);
        return node;
    }
    const auto& scope = static_cast<const kyd::CQLScopeClause&>(clause);
    node->left = plan(*scope.leftClause);
    node->right = plan(*scope.rightClause);
    return node;
}

bool matches(const Plan& node, const std::string* record)
{
    if (node.clause->getType() == kyd::CQL_SEARCH_CLAUSE) {
        const auto& search = static_cast<const kyd::CQLSearchClause&>(*node.clause);
        if (!search.termOnly)
            return node.field >= 0 && search.match(record[node.field]);
        for (int k = 0; k < kAttributes; ++k)
            if (search.match(record[k]))
                return true;
        return false;
    }
    const auto& scope = static_cast<const kyd::CQLScopeClause&>(*node.clause);
    const bool left = matches(*node.left, record);
    switch (scope.booleanOperator) {
    case kyd::CQL_BOOL_AND: return left && matches(*node.right, record);
    case kyd::CQL_BOOL_OR: return left || matches(*node.right, record);
    case kyd::CQL_BOOL_NOT: return left && !matches(*node.right, record);
    default: return false;
    }
}

// Consecutive instances [begin, end): what a worker takes from a run.
struct Span {
    size_t begin = 0;
    size_t end = 0;
};

// Instances per span: small enough that the workers end within a fraction of
// a millisecond of each other, even when the system holds one of them back,
// and large enough that taking a span costs nothing beside matching it.
constexpr size_t kSpan = 1024;

// A search job: the master holds the parsed query, each pool worker a clone
// that matches with a copy of its own, made afresh for each run. The pool
// makes the clones one after the other and each writes its batch and count
// at every span: each has cache lines of its own.
class alignas(64) SearchWorker : public ox::ConcurrentPool::RecursiveSolverInterface<Span, size_t, SearchWorker> {
public:
    explicit SearchWorker(const kyd::CQLClause& query) : mQuery(&query) {}
    SearchWorker(const SearchWorker& master) : RecursiveSolverInterface(master), mQuery(master.mQuery) {}

    void prepareSolve() override
    {
        mClause.reset(kyd::CopyCQLClause(*mQuery));
        mPlan = plan(*mClause);
        // One span at a time: the rule that shares out what is pending would
        // give each worker its eighth of the whole at once.
        getContext().maxBatchSize = 1;
    }

    bool processContents(std::vector<Span*>& batch, std::vector<Span*>&, size_t& found)
    {
        const std::vector<std::string>& values = data().values;
        for (const Span* span : batch) {
            size_t count = 0;
            for (size_t i = span->begin; i < span->end; ++i)
                count += matches(*mPlan, &values[i * kAttributes]) ? 1 : 0;
            found += count;
        }
        return true;
    }
    static void combineResult(size_t& combined, const size_t& part) { combined += part; }

private:
    const kyd::CQLClause* mQuery;
    std::unique_ptr<kyd::CQLClause> mClause;
    std::unique_ptr<Plan> mPlan;
};

// The pool of a worker count, made on first use and kept, as the
// application keeps its own.
ox::ConcurrentPool& pool(unsigned workers)
{
    static std::map<unsigned, std::unique_ptr<ox::ConcurrentPool>> pools;
    std::unique_ptr<ox::ConcurrentPool>& made = pools[workers];
    if (!made)
        made = std::make_unique<ox::ConcurrentPool>(workers);
    return *made;
}

// One search run over all instances; master's clones are reused by the next.
size_t search(SearchWorker& master, unsigned workers)
{
    std::vector<Span*> spans;
    spans.reserve((kInstances + kSpan - 1) / kSpan);
    // Workers take spans from the back: listed last to first, they are
    // matched in the order of the instances.
    for (size_t end = kInstances; end > 0;) {
        const size_t begin = end > kSpan ? end - kSpan : 0;
        spans.push_back(new Span{begin, end});
        end = begin;
    }
    (void)pool(workers).execute(spans, master);
    return master.getResult();
}

size_t plainCount(const kyd::CQLClause& tree)
{
    const std::unique_ptr<Plan> steps = plan(tree);
    const std::vector<std::string>& values = data().values;
    size_t found = 0;
    for (size_t i = 0; i < kInstances; ++i)
        found += matches(*steps, &values[i * kAttributes]) ? 1 : 0;
    return found;
}

size_t findScan(std::string_view term)
{
    const std::vector<std::string>& values = data().values;
    size_t found = 0;
    for (size_t i = 0; i < kInstances; ++i) {
        const std::string* record = &values[i * kAttributes];
        for (int k = 0; k < kAttributes; ++k)
            if (std::string_view(record[k]).find(term) != std::string_view::npos) {
                ++found;
                break;
            }
    }
    return found;
}

// The FTS5 anchor, built once.
struct Fts {
    sqlite3* db = nullptr;
    double buildMs = 0.0;

    Fts()
    {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK)
            return;
        std::string columns;
        for (int k = 0; k < kAttributes; ++k)
            columns += (k ? ", " : "") + attributeName(k);
        const auto start = Clock::now();
        sqlite3_exec(db, ("CREATE VIRTUAL TABLE items USING fts5(" + columns + ")").c_str(), nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::string insert = "INSERT INTO items VALUES (?";
        for (int k = 1; k < kAttributes; ++k)
            insert += ", ?";
        insert += ")";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
        const std::vector<std::string>& values = data().values;
        for (size_t i = 0; i < kInstances; ++i) {
            for (int k = 0; k < kAttributes; ++k) {
                const std::string& value = values[i * kAttributes + size_t(k)];
                sqlite3_bind_text(statement, k + 1, value.data(), int(value.size()), SQLITE_STATIC);
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        buildMs = msSince(start);
    }
    ~Fts() { sqlite3_close(db); }

    size_t count(const std::string& match) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM items WHERE items MATCH ?", -1, &statement, nullptr) !=
            SQLITE_OK)
            return 0;
        sqlite3_bind_text(statement, 1, match.c_str(), -1, SQLITE_TRANSIENT);
        size_t result = 0;
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = size_t(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }
};

const Fts& fts()
{
    static const Fts index;
    return index;
}

struct Case {
    const char* name;
    const char* query;
    // The FTS5 form; empty where it has none.
    const char* ftsQuery;
};
const Case kCases[] = {
    {"literal term", "bolt4711", "bolt4711*"},
    {"field clause", ":Attr07 = steel", "Attr07 : steel*"},
    {"a and b", "steel and M12", "steel* AND M12*"},
    {"regular expression", "\"bolt4[0-9]11\"", ""},
};

void BM_Search(benchmark::State& state)
{
    const Case& row = kCases[state.range(0)];
    const unsigned workers = unsigned(state.range(1));
    const std::unique_ptr<kyd::CQLClause> tree = parse(row.query);
    if (!tree) {
        state.SkipWithError("the query does not parse");
        return;
    }
    // The count of a plain one-thread evaluation.
    const size_t expected = plainCount(*tree);
    SearchWorker master(*tree);
    // Made before the clock runs: the application starts its pool once, and
    // starting its threads took a few milliseconds of the first query here.
    (void)pool(workers);
    size_t found = 0;
    double ours = 0.0;
    double oursCpu = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        found = search(master, workers);
        const double elapsed = msSince(start);
        oursCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        ours += elapsed;
        state.SetIterationTime(elapsed / 1000.0);
    }
    if (found != expected) {
        state.SkipWithError("the workers disagree with one thread");
        return;
    }
    const double perRun = ours / double(state.iterations());
    const double cpuPerRun = oursCpu / double(state.iterations());
    // One worker's processor time per query, for the efficiency of the runs
    // with more (the rows of one query run in the order of their workers).
    static std::map<int64_t, double> oneWorkerCpu;
    if (workers == 1)
        oneWorkerCpu[state.range(0)] = cpuPerRun;
    state.counters["matches"] = double(found);
    state.counters["ours_ms"] = perRun;
    state.counters["cpu_ms"] = cpuPerRun;
    const auto single = oneWorkerCpu.find(state.range(0));
    const double efficiency = single != oneWorkerCpu.end() ? single->second / cpuPerRun : 0.0;
    if (efficiency > 0.0)
        state.counters["cpu_efficiency"] = efficiency;

    double findMs = 0.0;
    double findCpuMs = 0.0;
    if (state.range(0) == 0) {
        const auto start = Clock::now();
        const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const size_t scanned = findScan("bolt4711");
        findCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        findMs = msSince(start);
        if (scanned != found) {
            state.SkipWithError("the find scan counts differently");
            return;
        }
        state.counters["find_ms"] = findMs;
        state.counters["find_cpu_ms"] = findCpuMs;
    }
    double ftsMs = 0.0;
    // The index takes a minute to build; runs that only compare our own
    // figures may leave it out.
    if (*row.ftsQuery && !std::getenv("KYD_BENCH_NO_FTS")) {
        const Fts& index = fts();
        const auto start = Clock::now();
        const size_t ftsCount = index.count(row.ftsQuery);
        ftsMs = msSince(start);
        state.counters["fts_ms"] = ftsMs;
        state.counters["fts_build_ms"] = index.buildMs;
        state.counters["fts_matches"] = double(ftsCount);
    }
    std::printf("%s, %u workers: %.1f ms (%zu matches), processor %.1f ms (%.1f ms per worker", row.name, workers,
                perRun, found, cpuPerRun, cpuPerRun / workers);
    if (efficiency > 0.0)
        std::printf(", efficiency %.2f", efficiency);
    std::printf(")");
    if (findMs > 0.0)
        std::printf(", find scan %.1f ms (ratio %.2f), processor %.1f ms (ratio %.2f)", findMs, perRun / findMs,
                    findCpuMs, cpuPerRun / findCpuMs);
    if (ftsMs > 0.0)
        std::printf(", FTS5 %.1f ms, FTS5 index build %.0f ms", ftsMs, fts().buildMs);
    std::printf("\n");
}

BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
