/*
 * Merges the collapse histories of all meshes into one sequence and notes the removals per mesh
 * each time the scene total reaches a target. Both overloads hand their own hasNext and takeNext
 * to one template, so lists in memory and dump cursors go through the same selection. The queue
 * holds at most one record per mesh, which keeps each mesh's collapses in their own order. Apart
 * from this, formatDuration makes short log text from milliseconds.
 */
#include "simplification/multipass/oxCostThresholds.h"

#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/records/oxCostDumpFile.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <queue>

namespace ox::MultiPassSimplification {

namespace {

struct QueueEntry {
    float key;
    uint64_t value; // triangles << 32 | mesh number
};

// Largest key first, then the larger value: among equal costs the record
// removing more triangles, then the higher mesh number.
struct QueueOrder {
    bool operator()(const QueueEntry& a, const QueueEntry& b) const
    {
        if (a.key != b.key)
            return a.key < b.key;
        return a.value < b.value;
    }
};

// One kept mesh: where its history comes from and how it is advanced.
template <class Source>
struct Kept {
    oxTriMesh* mesh;
    Source* source;
    uint64_t instances;
    uint64_t removed = 0;
};

template <class Source, class Map, class HasNext, class TakeNext>
void selectFrom(Map& costs, const std::vector<uint64_t>& targets, CostThresholdMap& thresholds, HasNext hasNext,
                TakeNext takeNext)
{
    // This also protects targets[level] below, which is read without a test for an empty list.
    if (targets.empty())
        return;
    std::vector<Kept<Source>> kept;
    // The mesh number in the queue is the position in kept, so meshes without history take no
    // number.
    for (auto& [mesh, source] : costs)
        if (hasNext(source))
            kept.push_back({mesh, &source, oxInstanceCounterMetadata::InstanceCount(mesh)});
    thresholds.clear();
    std::vector<std::vector<uint64_t>*> rows;
    rows.reserve(kept.size());
    // The rows start at zero, and a level that the histories never reach keeps its zeros.
    for (const auto& entry : kept)
        rows.push_back(&(thresholds[entry.mesh] = std::vector<uint64_t>(targets.size(), 0)));

    std::priority_queue<QueueEntry, std::vector<QueueEntry>, QueueOrder> queue;
    auto push = [&](size_t m) {
        const CostRecord record = takeNext(*kept[m].source);
        // The count is widened before the shift so that its bits survive: 12 triangles of mesh 5
        // become 12 * 2^32 + 5, which the loop below splits again.
        queue.push({record.cost, uint64_t(record.triangles) << 32 | uint64_t(m)});
    };
    for (size_t m = 0; m < kept.size(); ++m)
        push(m);

    uint64_t total = 0;
    size_t level = 0;
    while (!queue.empty()) {
        const QueueEntry top = queue.top();
        queue.pop();
        const size_t m = size_t(top.value & 0xFFFFFFFFu);
        const uint64_t triangles = top.value >> 32;
        // A mesh's own count ignores instances while the scene total includes them: a collapse of
        // 2 triangles in a mesh shown 3 times adds 2 here and 6 to the total.
        kept[m].removed += triangles;
        total += triangles * kept[m].instances;
        // One record can pass several levels. With targets 10 and 12, a step from 9 to 13 gives
        // both levels the same counts. The targets must ascend, since only the current one is
        // tested.
        while (targets[level] <= total) {
            for (size_t i = 0; i < kept.size(); ++i)
                (*rows[i])[level] = uint64_t(uint32_t(kept[i].removed));
            if (++level == targets.size())
                return;
        }
        // The next record enters only after its predecessor was taken, so no collapse can overtake
        // an earlier one of its mesh.
        if (hasNext(*kept[m].source))
            push(m);
    }
}

} // namespace

void selectCostThresholds(EdgeCostMap& costs, const std::vector<uint64_t>& targets, CostThresholdMap& thresholds)
{
    selectFrom<CostList>(
        costs, targets, thresholds, [](const CostList& list) { return !list.empty(); },
        [](CostList& list) {
            const CostRecord record = list.front();
            list.pop_front();
            return record;
        });
}

void selectCostThresholds(DumpableEdgeCostMap& costs, const std::vector<uint64_t>& targets,
                          CostThresholdMap& thresholds)
{
    // The cursor's current record is the next one to take; taking it reads
    // the following one, and a record the file cannot give ends the history.
    selectFrom<DumpCursor>(
        costs, targets, thresholds,
        [](const DumpCursor& cursor) {
            return cursor.recordsConsumed >= 0 && uint64_t(cursor.recordsConsumed) < cursor.recordCount;
        },
        [](DumpCursor& cursor) {
            const CostRecord record = cursor.current;
            ++cursor.recordsConsumed;
            // The count is tested first, so nothing is read after the last record. If the fourth
            // of 5 records cannot be read, recordCount drops to 3 and hasNext turns false after
            // the third.
            if (uint64_t(cursor.recordsConsumed) < cursor.recordCount && !readNextCostRecord(cursor))
                cursor.recordCount = uint64_t(cursor.recordsConsumed);
            return record;
        });
}

// Splits the time into units from the smallest up and prints from the highest non-zero one down.
// Negative times count as 0.
std::string formatDuration(int64_t ms)
{
    static const char* const units[] = {"ms", "s", "m", "h", "d"};
    int64_t parts[5];
    int64_t rest = ms < 0 ? 0 : ms;
    const int64_t moduli[] = {1000, 60, 60, 24};
    for (int i = 0; i < 4; ++i) {
        parts[i] = rest % moduli[i];
        rest /= moduli[i];
    }
    parts[4] = rest;
    int highest = 4;
    while (highest >= 0 && parts[highest] == 0)
        --highest;
    if (highest < 0)
        return "0ms";
    const int shown = highest + 1;
    // Longer times lose their small units: 65250 ms gives "1m 5s" without the milliseconds, and
    // 3725000 ms gives "1h 2m" without the seconds.
    int lowest = shown <= 2 ? 0 : (shown == 3 ? 1 : 2);
    // Only zeros at the low end are dropped; a zero between two printed units stays.
    while (lowest < highest && parts[lowest] == 0)
        ++lowest;
    std::string text;
    for (int i = highest; i >= lowest; --i) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(parts[i]) + units[i];
    }
    return text;
}

} // namespace ox::MultiPassSimplification
