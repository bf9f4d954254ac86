#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/search/SearchMatchEntry.h"

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"

#include "system/ConcurrentPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ox {
class oxSpatial;
class oxVariant;
} // namespace ox

namespace kyd {

class oxDMDatabase;
struct CQLClause;
struct CQLSearchClause;

// One scene node to visit, with whether it and its ancestors are shown.
struct KYD_VIEWER_API searchJobContent {
    const ox::oxSpatial* node = nullptr;
    bool visible = true;
};

// One match as a worker keeps it: the entry and its name case-folded as
// UTF-8, the key of the entry order.
struct KYD_VIEWER_API searchRankedEntry {
    std::string key;
    std::shared_ptr<SearchMatchEntry> entry;
};

// The first matches in entry order and the count of all accepted matches.
struct KYD_VIEWER_API searchIntermediateResult {
    std::vector<searchRankedEntry> entries;
    int32_t count = 0;
};

// One worker of a search over the scene graph. The engine keeps one
// prototype for its whole life; a run gives the prototype one clone per pool
// thread (made on the first run, reused after), and every clone evaluates its
// own copy of the query, since compiled expressions are not shared between
// threads. A worker keeps only its first kMaxEntries matches in entry order:
// the merged list, the first of the whole model, is the same whatever the
// split of the walk, and no worker re-sorts what it gathered.
class KYD_VIEWER_API searchJobWorker
    : public ox::ConcurrentPool::RangeWalkSolverInterface<searchJobContent, searchIntermediateResult,
                                                          searchJobWorker> {
    using Base =
        ox::ConcurrentPool::RangeWalkSolverInterface<searchJobContent, searchIntermediateResult, searchJobWorker>;

public:
    static constexpr size_t kMaxEntries = 100;

    // Reads an instance's visibility (0 shown, 1 hidden, 2 mixed) and ghost
    // state (0, 1 ghosted, 2 mixed) as the scene tree shows them.
    using StateReader = std::function<void(oxDMInstanceId instance, int32_t& visibility, int32_t& ghost)>;

    // The read-only inputs of a run, shared by the prototype and its clones.
    struct searchJobContext {
        // Not owned: each worker copies them when a run starts.
        std::vector<const CQLClause*> clauses;
        const DMUChunkVector<InstanceData>* instances = nullptr;
        const DMUChunkVector<ComponentData>* components = nullptr;
        const oxDMDatabase* database = nullptr;
        // Empty: the node's own hidden and ghosted marks.
        StateReader states;
        // 0 shown, 1 hidden, 2 ghosted; anything else lets every match in.
        int32_t visibleSpace = 3;
        // The search reaches every visible space.
        bool extend = false;
    };

    searchJobWorker();
    // A clone: shares the prototype's run state and context.
    searchJobWorker(const searchJobWorker& prototype);
    ~searchJobWorker() override;

    searchJobContext& editContext() { return *mJobContext; }

    // Walks from root on every thread of the pool; blocks until the walk
    // ends. The merged result is then getResult().
    bool run(ox::ConcurrentPool& pool, const ox::oxSpatial* root);

    // The pool's hooks.
    static void resetResult(searchIntermediateResult& result);
    static void combineResult(searchIntermediateResult& merged, const searchIntermediateResult& part);
    void prepareSolve() override;
    void visit(const searchJobContent& content, std::vector<Range>& stack, searchIntermediateResult& result);
    void visitChild(const searchJobContent& group, std::uint32_t index, std::vector<Range>& stack,
                    searchIntermediateResult& result);

    // Whether value matches the clause's comparator and term; on a match
    // text is the value's text (for a string list, the matching element).
    static bool matchValue(const ox::oxVariant& value, const CQLSearchClause& clause, std::string& text);
    // The entry order: names in natural order regardless of case (runs of
    // digits by value), then ids.
    static bool entryBefore(const searchRankedEntry& a, const searchRankedEntry& b);
    // Adds an entry to a list in entry order kept to kMaxEntries; an entry
    // already listed (same name, same instance) is not added twice.
    static void keepFirst(std::vector<searchRankedEntry>& entries, searchRankedEntry entry);

private:
    struct Subject;

    bool evaluate(const CQLClause& clause, Subject& subject);
    bool evaluateSearch(const CQLSearchClause& clause, Subject& subject);

    std::shared_ptr<searchJobContext> mJobContext;
    // This worker's copies of the top-level clauses.
    std::vector<std::unique_ptr<CQLClause>> mClauses;
    // What the evaluation looked at last: the attribute and the value.
    std::string mAttribute;
    std::string mValue;
};

} // namespace kyd
