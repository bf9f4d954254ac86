// The model database on a three-level tree of about 10^6 instances (100 roots,
// 100 assemblies below each, 99 parts below each assembly), against the same
// work in an in-memory SQLite database: one table of instances with an index
// on the parent, filled in one transaction. Each iteration times both on the
// same data; the iteration's time is ours, sqlite_ms SQLite's and speedup
// SQLite's time over ours (the goal is at least 10). Both must give the same
// number of results, or the inputs differ. Every benchmark builds both sides
// before it times anything, so the times are those of warm memory.
#include "kernel/database/oxDMDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using kyd::oxDMComponentId;
using kyd::oxDMDatabase;
using kyd::oxDMInstanceId;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRoots = 100, kAssemblies = 100, kParts = 99;
// Part p of every assembly places part component p % 10: component 0 has
// 10 x 10^4 = 10^5 instances. The parts of component 9 are hidden.
constexpr uint32_t kPartComponents = 10;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One row of the generated tree, shared by both sides.
struct Row {
    uint32_t id, component, parent;
    bool unreachable;
};

const std::vector<Row>& treeRows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        out.reserve(size_t(kRoots) * kAssemblies * (kParts + 1) + kRoots);
        // Components: the part components first, then one per assembly slot, then one per root.
        const uint32_t assemblyBase = kPartComponents, rootBase = assemblyBase + kAssemblies;
        uint32_t id = 0;
        for (uint32_t r = 0; r < kRoots; ++r) {
            const uint32_t root = ++id;
            out.push_back({root, rootBase + r + 1, 0, false});
            for (uint32_t a = 0; a < kAssemblies; ++a) {
                const uint32_t assembly = ++id;
                out.push_back({assembly, assemblyBase + a + 1, root, false});
                for (uint32_t p = 0; p < kParts; ++p)
                    out.push_back({++id, p % kPartComponents + 1, assembly, p % kPartComponents == 9});
            }
        }
        return out;
    }();
    return rows;
}

constexpr uint32_t componentCount()
{
    return kPartComponents + kAssemblies + kRoots;
}

std::unique_ptr<oxDMDatabase> buildOurs()
{
    auto db = std::make_unique<oxDMDatabase>();
    for (uint32_t c = 1; c <= componentCount(); ++c)
        db->createComponent(nullptr, c == 10);
    for (const Row& row : treeRows()) {
        ox::oxVariantMapImpl none;
        const oxDMInstanceId id = db->createInstance(oxDMComponentId(row.component), "", none);
        if (id.id != row.id || !db->addChildInstanceToParent(id, oxDMInstanceId(row.parent)))
            return nullptr;
    }
    return db;
}

struct Sqlite {
    Sqlite() { sqlite3_open(":memory:", &db); }
    ~Sqlite() { sqlite3_close(db); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

std::unique_ptr<Sqlite> buildSqlite()
{
    auto sql = std::make_unique<Sqlite>();
    sql->exec("CREATE TABLE component(id INTEGER PRIMARY KEY, unreachable INTEGER, name TEXT)");
    sql->exec("CREATE TABLE instance(id INTEGER PRIMARY KEY, component INTEGER, parent INTEGER, "
              "unreachable INTEGER, name TEXT)");
    sql->exec("CREATE INDEX instance_parent ON instance(parent)");
    sql->exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sql->db, "INSERT INTO component VALUES(?, ?, '')", -1, &insert, nullptr);
    for (uint32_t c = 1; c <= componentCount(); ++c) {
        sqlite3_bind_int(insert, 1, int(c));
        sqlite3_bind_int(insert, 2, c == 10);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(sql->db, "INSERT INTO instance VALUES(?, ?, ?, ?, '')", -1, &insert, nullptr);
    for (const Row& row : treeRows()) {
        sqlite3_bind_int(insert, 1, int(row.id));
        sqlite3_bind_int(insert, 2, int(row.component));
        sqlite3_bind_int(insert, 3, int(row.parent));
        sqlite3_bind_int(insert, 4, row.unreachable);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sql->exec("COMMIT");
    return sql;
}

// Runs a query and counts its rows.
uint64_t countRows(Sqlite& sql, const char* query)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(sql.db, query, -1, &statement, nullptr);
    uint64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    return rows;
}

// Fills a one-column temporary table with ids.
void fillIds(Sqlite& sql, const char* table, const std::vector<oxDMInstanceId>& ids)
{
    sql.exec((std::string("CREATE TEMP TABLE ") + table + "(id INTEGER PRIMARY KEY)").c_str());
    sql.exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sql.db, (std::string("INSERT INTO ") + table + " VALUES(?)").c_str(), -1, &insert, nullptr);
    for (const oxDMInstanceId id : ids) {
        sqlite3_bind_int(insert, 1, int(id.id));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sql.exec("COMMIT");
}

void report(benchmark::State& state, double ours, double theirs, uint64_t results)
{
    state.counters["results"] = double(results);
    state.counters["sqlite_ms"] = 1e3 * theirs / double(state.iterations());
    state.counters["speedup"] = theirs / ours;
}

void BM_CreateAndAttachAll(benchmark::State& state)
{
    // One untimed build of each first: on a virtual machine the first touch
    // of fresh pages can cost more than the work; both sides then reuse
    // what their first build freed.
    {
        auto warmOurs = buildOurs();
        auto warmSqlite = buildSqlite();
    }
    double ours = 0, theirs = 0;
    uint64_t instances = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto db = buildOurs();
        const double mine = seconds(start);
        start = Clock::now();
        auto sql = buildSqlite();
        theirs += seconds(start);
        ours += mine;
        state.SetIterationTime(mine);
        if (!db || countRows(*sql, "SELECT id FROM instance") != treeRows().size()) {
            state.SkipWithError("the two sides hold different trees");
            return;
        }
        instances = db->getNbInstances() - 1;
    }
    report(state, ours, theirs, instances);
}
BENCHMARK(BM_CreateAndAttachAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Every tenth instance: roots, assemblies and parts, so that many selected
// parts lie below a selected assembly.
std::vector<oxDMInstanceId> selection()
{
    std::vector<oxDMInstanceId> ids;
    for (const Row& row : treeRows())
        if (row.id % 10 == 3)
            ids.emplace_back(row.id);
    return ids;
}

// Times ours and SQLite's answer to the same question in each iteration;
// each side returns how many results it found, and the two must agree.
template <class Ours, class Theirs>
void compare(benchmark::State& state, Ours&& ours, Theirs&& theirs)
{
    double oursTotal = 0, theirsTotal = 0;
    uint64_t results = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const uint64_t mine = ours();
        const double mineTime = seconds(start);
        start = Clock::now();
        const uint64_t rows = theirs();
        theirsTotal += seconds(start);
        oursTotal += mineTime;
        state.SetIterationTime(mineTime);
        if (rows != mine) {
            state.SkipWithError("the two sides found different results");
            return;
        }
        results = mine;
    }
    report(state, oursTotal, theirsTotal, results);
}

void BM_MinimumInstanceIds(benchmark::State& state)
{
    auto db = buildOurs();
    auto sql = buildSqlite();
    const std::vector<oxDMInstanceId> selected = selection();
    state.counters["selected"] = double(selected.size());
    compare(
        state,
        [&] {
            std::vector<oxDMInstanceId> out;
            db->getMinimumInstanceIds(selected, out);
            return uint64_t(out.size());
        },
        [&] {
            fillIds(*sql, "selected", selected);
            // Every selected, reachable id without a selected or hidden ancestor.
            const uint64_t rows = countRows(*sql, R"(
                WITH RECURSIVE up(id, ancestor) AS (
                    SELECT s.id, i.parent FROM selected s JOIN instance i ON i.id = s.id
                    UNION ALL
                    SELECT up.id, i.parent FROM up JOIN instance i ON i.id = up.ancestor WHERE up.ancestor != 0)
                SELECT s.id FROM selected s JOIN instance i ON i.id = s.id
                WHERE i.unreachable = 0 AND s.id NOT IN (
                    SELECT up.id FROM up JOIN instance a ON a.id = up.ancestor
                    WHERE a.unreachable = 1 OR a.id IN (SELECT id FROM selected)))");
            sql->exec("DROP TABLE selected");
            return rows;
        });
}
BENCHMARK(BM_MinimumInstanceIds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VisibleInstancesOfAllLeaves(benchmark::State& state)
{
    auto db = buildOurs();
    auto sql = buildSqlite();
    std::vector<oxDMInstanceId> leaves;
    db->getAllInstanceIds(leaves, true, false);
    std::erase_if(leaves, [&](oxDMInstanceId id) { return !db->getChildInstanceIds(id).empty(); });
    fillIds(*sql, "leaves", leaves);
    state.counters["leaves"] = double(leaves.size());
    compare(
        state,
        [&] {
            std::vector<oxDMInstanceId> out;
            db->getVisibleInstances(leaves, out);
            return uint64_t(out.size());
        },
        [&] {
            // A hidden leaf climbs to its first reachable ancestor.
            return countRows(*sql, R"(
                WITH RECURSIVE climb(at, hidden) AS (
                    SELECT i.id, i.unreachable FROM leaves l JOIN instance i ON i.id = l.id
                    UNION ALL
                    SELECT p.id, p.unreachable FROM climb c JOIN instance i ON i.id = c.at
                        JOIN instance p ON p.id = i.parent WHERE c.hidden = 1)
                SELECT at FROM climb WHERE hidden = 0)");
        });
}
BENCHMARK(BM_VisibleInstancesOfAllLeaves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveComponentOf100kInstances(benchmark::State& state)
{
    double ours = 0, theirs = 0;
    uint64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = buildOurs();
        auto sql = buildSqlite();
        state.ResumeTiming();
        auto start = Clock::now();
        std::vector<oxDMInstanceId> instances;
        std::vector<oxDMComponentId> components;
        db->removeComponent(oxDMComponentId(1), instances, components);
        const double mine = seconds(start);
        start = Clock::now();
        sql->exec("DELETE FROM instance WHERE component = 1");
        sql->exec("DELETE FROM component WHERE id = 1");
        theirs += seconds(start);
        const uint64_t deleted = uint64_t(sqlite3_total_changes(sql->db)) - treeRows().size() - componentCount();
        ours += mine;
        state.SetIterationTime(mine);
        if (deleted != instances.size() + components.size()) {
            state.SkipWithError("the two sides removed different instances");
            return;
        }
        removed = instances.size();
    }
    report(state, ours, theirs, removed);
}
BENCHMARK(BM_RemoveComponentOf100kInstances)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
