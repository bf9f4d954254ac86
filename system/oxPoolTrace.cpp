/*
 * Stores the time at which each thread of a pool computation passes each mark, and prints medians
 * to stderr when the process ends. A thread writes to the row of one shared table that its
 * thread-local slot names, so setPoolTraceSlot must come before its marks. beginPoolTrace files
 * the previous table under its worker count and clears it for the next computation. The destructor
 * of the single static Trace files the last one and prints them all.
 */
#include "system/oxPoolTrace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ox::concurrent {

namespace {

constexpr int kMaxSlots = 64;
constexpr int kMarks = static_cast<int>(PoolMark::Count);
// The smallest value, so that any real time wins over it in the std::max of printMedian.
constexpr std::int64_t kNone = INT64_MIN;

// Indexed by PoolMark's values: names must stay in the enumeration's order, and a missing one
// would leave a null pointer to print.
const char* const kMarkNames[kMarks] = {"enter", "ring", "rung", "woken", "assigned", "first", "walkover",
                                        "ended", "relocked", "left", "alldone"};

std::int64_t nowNs()
{
    // The steady clock never steps back, so differences between marks hold even when the wall
    // clock is set.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using Record = std::vector<std::array<std::int64_t, kMarks>>;

// The mutex guards workers and kept. The cells of current are atomic instead, so that marking a
// moment takes no lock.
struct Trace {
    std::mutex mutex;
    unsigned workers = 0;
    // Rows 0 to workers - 1 belong to the workers, row workers to the submitter.
    std::array<std::array<std::atomic<std::int64_t>, kMarks>, kMaxSlots> current;
    std::map<unsigned, std::vector<Record>> kept;

    Trace() { clear(); }
    ~Trace() { print(); }

    void clear()
    {
        for (auto& slot : current)
            for (auto& mark : slot)
                mark.store(kNone, std::memory_order_relaxed);
    }

    // The running computation joins the kept ones (trace mutex held).
    void keep()
    {
        // Zero means that no computation has begun since the start or the last print.
        if (workers == 0)
            return;
        Record record(workers + 1);
        for (unsigned s = 0; s <= workers && s < kMaxSlots; ++s)
            for (int m = 0; m < kMarks; ++m)
                record[s][m] = current[s][m].load(std::memory_order_relaxed);
        kept[workers].push_back(std::move(record));
    }

    // The median of the marks that one thread (or the last worker, slot
    // -1) left in every record, in microseconds from the ring.
    static void printMedian(const std::vector<Record>& records, unsigned count, int slot, int mark)
    {
        std::vector<double> values;
        for (const Record& record : records) {
            // The submitter's row comes last in a record, and its Ring mark is the zero point for
            // all the others.
            const std::int64_t ring = record[count][static_cast<int>(PoolMark::Ring)];
            // A worker whose assignment was taken back woke, if at all,
            // after the computation: its moments would skew the others'.
            const auto tookPart = [&](unsigned s) {
                // The submitter is never assigned anything, so it counts without that mark.
                return s == count || record[s][static_cast<int>(PoolMark::Assigned)] != kNone;
            };
            if (slot >= 0 && !tookPart(static_cast<unsigned>(slot)))
                continue;
            // For slot -1 the search starts at kNone and takes the latest time among the workers
            // that took part, leaving the submitter out.
            std::int64_t value = slot >= 0 ? record[slot][mark] : kNone;
            for (unsigned s = 0; slot < 0 && s < count && s < kMaxSlots; ++s)
                if (tookPart(s))
                    value = std::max(value, record[s][mark]);
            if (value != kNone && ring != kNone)
                values.push_back(double(value - ring) / 1e3);
        }
        if (values.empty()) {
            std::fprintf(stderr, " %9s", "-");
            return;
        }
        // Only the middle element is put in place, which is all a median needs. An even count
        // takes the upper middle: 1, 2, 3, 4 gives 3.
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        std::fprintf(stderr, " %9.1f", values[values.size() / 2]);
    }

    void print()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        keep();
        // The computation is now in kept; zero stops a later keep from filing it twice.
        workers = 0;
        const char* raw = std::getenv("OX_POOL_TRACE");
        for (const auto& [count, records] : kept) {
            for (std::size_t r = 0; raw && raw[0] == 'r' && r < records.size(); ++r)
                for (unsigned s = 0; s <= count; ++s) {
                    std::fprintf(stderr, "raw %zu %u", r, s);
                    // Whole microseconds from the ring, cut toward zero: a mark 3500 ns before it
                    // prints -3. A mark never made prints -1.
                    for (int m = 0; m < kMarks; ++m)
                        std::fprintf(stderr, " %lld", records[r][s][m] == kNone ? -1LL
                                     : static_cast<long long>((records[r][s][m] - records[r][count][1]) / 1000));
                    std::fprintf(stderr, "\n");
                }
            std::fprintf(stderr, "pool trace: %u threads + submitter, %zu computations, median us from ring\n",
                         count, records.size());
            std::fprintf(stderr, "%-6s", "slot");
            for (int m = 0; m < kMarks; ++m)
                std::fprintf(stderr, " %9s", kMarkNames[m]);
            std::fprintf(stderr, "\n");
            // With 4 workers the rows are caller, 0, 1, 2, 3 and last. The caller's -1 becomes
            // slot 4 for printMedian, while the last row's 4 becomes its -1.
            for (int s = -1; s <= static_cast<int>(count) && s < kMaxSlots; ++s) {
                const unsigned slot = s < 0 ? count : static_cast<unsigned>(s);
                if (s == static_cast<int>(count))
                    std::fprintf(stderr, "%-6s", "last");
                else
                    std::fprintf(stderr, "%-6s", s < 0 ? "caller" : std::to_string(s).c_str());
                for (int m = 0; m < kMarks; ++m)
                    printMedian(records, count, s == static_cast<int>(count) ? -1 : static_cast<int>(slot), m);
                std::fprintf(stderr, "\n");
            }
        }
    }
};

Trace& trace()
{
    // Built on first use, so a process that records nothing has nothing to print at its end.
    static Trace instance;
    return instance;
}

// Threads that were given no slot keep -1, and markPoolSlow ignores them.
thread_local int tSlot = -1;

} // namespace

bool poolTraceOn()
{
    static const bool on = std::getenv("OX_POOL_TRACE") != nullptr;
    return on;
}

void markPoolSlow(PoolMark mark)
{
    if (tSlot < 0 || tSlot >= kMaxSlots)
        return;
    // A mark made twice in one computation keeps the later time.
    trace().current[tSlot][static_cast<int>(mark)].store(nowNs(), std::memory_order_relaxed);
}

void setPoolTraceSlot(int slot)
{
    tSlot = slot;
}

void beginPoolTrace(unsigned workers)
{
    if (!poolTraceOn())
        return;
    Trace& t = trace();
    const std::lock_guard<std::mutex> lock(t.mutex);
    // The order matters: keep reads the old worker count and the old times, which the next two
    // lines overwrite.
    t.keep();
    t.clear();
    t.workers = workers;
}

} // namespace ox::concurrent
