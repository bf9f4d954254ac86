/*
 * Exercises the conflict solver first against scripted HTTP answers, where the exact requests and
 * their order can be compared, then against a real CouchDB, where the resulting documents count.
 * Each test sends a request whose userData points to a SolverEnd, and blocks in waitEnd until
 * recordEnd has stored the outcome there. The solver lives in an inner scope, so it is destroyed
 * before the final checks and before the SolverEnd its callbacks write to.
 */
#include "webclient/couch/oxConflictSolver.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestCouchServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include "json/Json2Variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Request = ox::couch::ConflictSolver::ResolveConflictRequest;
using VariantMap = ox::oxVariant::oxVariantMapImpl;

// Meeting point of the solver's callbacks and the waiting test. It must outlive the solver,
// because requests carry only a raw pointer to it.
struct SolverEnd {
    std::mutex mutex;
    std::condition_variable ended;
    int calls = 0;
    bool success = false;
    uint64_t processed = 0;
    std::vector<std::string> mergedVersions; // "v" of every version, per merge

    bool waitEnd(int seconds = 120)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers an end callback that ran before the wait began, as well as spurious
        // wakeups. A timeout with no call gives false, which the tests assert on.
        return ended.wait_for(lock, std::chrono::seconds(seconds), [this]() { return calls > 0; });
    }
};

void recordEnd(bool success, uint64_t processed, const Request& request)
{
    auto* end = static_cast<SolverEnd*>(request.userData);
    const std::lock_guard<std::mutex> lock(end->mutex);
    // Counted rather than flagged, so that a test can tell one end callback from two or from none.
    ++end->calls;
    end->success = success;
    end->processed = processed;
    end->ended.notify_all();
}

// Keeps every version's "v", in the order given.
bool concatenateVersions(const std::list<VariantMap>& versions, VariantMap& result, const Request& request)
{
    std::string merged;
    for (const VariantMap& version : versions)
        merged += version.getValue("v").toString();
    // Starting from the first version keeps its _id and _rev, so the merge is saved as the
    // successor of that revision. Versions "a" at 1-a and "b" at 1-b give v "ab" with _rev still
    // 1-a.
    result = versions.front();
    result["v"] = merged;
    auto* end = static_cast<SolverEnd*>(request.userData);
    // Taken only around the shared vector; the merge itself works on local data and on the
    // arguments.
    const std::lock_guard<std::mutex> lock(end->mutex);
    end->mergedVersions.push_back(merged);
    return true;
}

std::string compact(const VariantMap& map)
{
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(map, text, false));
    return text;
}

class ConflictSolverScripted : public ox::test::oxTestHttpStart {
protected:
    Request request(SolverEnd& end)
    {
        Request r;
        r.connectionParameters = ox::couch::CouchConnectionParameters(ox::Url(server.url()));
        r.dbName = "db";
        r.viewPath = {"_design", "c", "_view", "conflicts"};
        r.endCallback = &recordEnd;
        r.userData = &end;
        return r;
    }

    static ox::test::oxTestScriptedAnswer answer(const std::string& body, int status = 200)
    {
        ox::test::oxTestScriptedAnswer a;
        a.status = status;
        a.chunks = {body};
        return a;
    }

    ox::test::oxTestScriptedHttpServer server;
};

TEST_F(ConflictSolverScripted, WithoutMergeTheBodyDeletesTheLosersThenKeepsTheWinner)
{
    // In each row the first revision is the winner and the rest are losers: for d, 1-a stays while
    // 1-b and 1-c go. The second answer has no rows, so another read of the view finds nothing
    // left to do.
    server.script("/db/_design/c/_view/conflicts",
                  {answer(R"({"rows":[{"id":"d","key":null,"value":["1-a","1-b","1-c"]},)"
                          R"({"id":"moved","key":null,"value":["1-x","1-y"]}]})"),
                   answer(R"({"rows":[]})")});
    server.script("/db/d", {answer(R"({"_id":"d","_rev":"1-a","v":"a"})")});
    // Changed since the view was read: no entry for it.
    server.script("/db/moved", {answer(R"({"_id":"moved","_rev":"2-z","v":"z"})")});
    // One result for each posted entry: two deletions and the winner.
    server.script("/db/_bulk_docs", {answer(R"([{"ok":true},{"ok":true},{"ok":true}])", 201)});
    SolverEnd end;
    {
        ox::couch::ConflictSolver solver(1, 100, 10);
        solver.requestResolveConflicts(request(end));
        ASSERT_TRUE(end.waitEnd());
    }
    EXPECT_TRUE(end.success);
    // Documents are counted, not posted entries: d takes three entries in the bulk request but
    // adds 1.
    EXPECT_EQ(end.processed, 1u) << "the moved document is left alone";
    ASSERT_EQ(server.postBodies().size(), 1u);
    EXPECT_EQ(server.postBodies()[0], R"({"docs":[{"_deleted":true,"_id":"d","_rev":"1-b"},)"
                                      R"({"_deleted":true,"_id":"d","_rev":"1-c"},)"
                                      R"({"_id":"d","_rev":"1-a","v":"a"}]})");
    const std::vector<std::string> targets = server.targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_NE(targets[0].find("include_docs=false"), std::string::npos) << targets[0];
    // The limit is the second constructor argument, the number of view rows asked for at once.
    EXPECT_NE(targets[0].find("limit=100"), std::string::npos) << targets[0];
}

TEST_F(ConflictSolverScripted, AMergeIsSavedBeforeItsLosersAreDeleted)
{
    server.script("/db/_design/c/_view/conflicts",
                  {answer(R"({"rows":[{"id":"d","key":null,"value":["1-a","1-b","1-c"]},)"
                          R"({"id":"e","key":null,"value":["1-a","1-b"]}]})"),
                   answer(R"({"rows":[]})")});
    server.script("/db/d", {answer(R"({"_id":"d","_rev":"1-a","v":"a"})")});
    // The plain document path answers with the winner; a loser is read by naming its revision in
    // the query, so each needs a script of its own.
    server.script("/db/d?rev=1-b", {answer(R"({"_id":"d","_rev":"1-b","v":"b"})")});
    // Unreadable: neither merged nor deleted.
    server.script("/db/d?rev=1-c", {answer(R"({"error":"not_found"})", 404)});
    server.script("/db/e", {answer(R"({"_id":"e","_rev":"1-a","v":"A"})")});
    server.script("/db/e?rev=1-b", {answer(R"({"_id":"e","_rev":"1-b","v":"B"})")});
    // e was edited meanwhile: its merge is refused, so its loser must stay.
    server.script("/db/_bulk_docs", {answer(R"([{"id":"d","ok":true},{"id":"e","error":"conflict"}])", 201),
                                     answer(R"([{"ok":true}])", 201)});
    SolverEnd end;
    {
        ox::couch::ConflictSolver solver(1, 100, 10);
        Request r = request(end);
        r.mergeCallback = &concatenateVersions;
        solver.requestResolveConflicts(r);
        ASSERT_TRUE(end.waitEnd());
    }
    // A refused save does not fail the whole request; it only keeps that document out of the
    // processed count.
    EXPECT_TRUE(end.success);
    EXPECT_EQ(end.processed, 1u) << "e was not saved";
    // The winner comes first in each merge. For d the result is "ab" and not "abc", because 1-c
    // could not be read and is left out.
    EXPECT_EQ(end.mergedVersions, (std::vector<std::string>{"ab", "AB"}));
    const std::vector<std::string> bodies = server.postBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], R"({"docs":[{"_id":"d","_rev":"1-a","v":"ab"},{"_id":"e","_rev":"1-a","v":"AB"}]})");
    // Only a loser whose content is already in a saved merge is deleted. Removing 1-c of d, or 1-b
    // of e, would lose data that no surviving revision holds.
    EXPECT_EQ(bodies[1], R"({"docs":[{"_deleted":true,"_id":"d","_rev":"1-b"}]})");
    EXPECT_EQ(log.count("Fail to retrieve document d 1-c"), 1);
}

TEST_F(ConflictSolverScripted, FailuresAndCancelsEndTheRequestWithFalse)
{
    SolverEnd failed;
    SolverEnd cancelled;
    SolverEnd ignored;
    server.script("/db/_design/c/_view/conflicts", {answer(R"({"error":"boom"})", 500)});
    ox::test::oxTestScriptedAnswer stalled;
    stalled.chunks = {R"({"rows":[)"};
    // The answer opens the rows array and then hangs, which keeps the read running until the
    // cancel interrupts it.
    stalled.hold = true;
    server.script("/slow/_design/c/_view/conflicts", {stalled});
    {
        ox::couch::ConflictSolver solver(0, 100, 10);
        Request empty = request(ignored);
        // A request without a database name is dropped without an end callback, hence the zero
        // calls expected below. Waiting on it would run into the timeout.
        empty.dbName.clear();
        solver.requestResolveConflicts(empty);
        solver.requestResolveConflicts(request(failed));
        ASSERT_TRUE(failed.waitEnd());
        Request slow = request(cancelled);
        slow.dbName = "slow";
        solver.requestResolveConflicts(slow);
        // The failed request accounts for the first target and the slow one for the second.
        // Cancelling before the second arrives could hit a request that has not begun to read, and
        // the time check would then prove nothing about stopping one.
        while (server.targets().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto start = std::chrono::steady_clock::now();
        solver.cancelRequest("slow", true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
            << "the cancel stops the running read";
        EXPECT_EQ(cancelled.calls, 1) << "the wait returns after the end callback";
    }
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.processed, 0u);
    EXPECT_EQ(log.count("Error while fetching conflict view of database db"), 1);
    EXPECT_FALSE(cancelled.success);
    EXPECT_EQ(ignored.calls, 0);
}

TEST_F(ConflictSolverScripted, AMalformedRowEndsTheRequestAfterTheRowsBeforeIt)
{
    // The row "lone" has a single revision, so there is no loser to resolve and the solver treats
    // it as malformed. The row for d before it is valid.
    server.script("/db/_design/c/_view/conflicts", {answer(R"({"rows":[{"id":"d","key":null,"value":["1-a","1-b"]},)"
                                                           R"({"id":"lone","key":null,"value":["1-a"]}]})")});
    server.script("/db/d", {answer(R"({"_id":"d","_rev":"1-a"})")});
    server.script("/db/_bulk_docs", {answer(R"([{"ok":true},{"ok":true}])", 201)});
    SolverEnd end;
    {
        ox::couch::ConflictSolver solver(1, 100, 10);
        solver.requestResolveConflicts(request(end));
        ASSERT_TRUE(end.waitEnd());
    }
    // False does not mean that nothing changed: the bulk request for d was already sent or is
    // still carried out.
    EXPECT_FALSE(end.success);
    EXPECT_EQ(log.count("Malformed json while fetching conflict view of database db"), 1);
    EXPECT_EQ(server.postBodies().size(), 1u) << "the rows before the bad one are still handled";
}

// Runs against a real CouchDB with a database of its own for each test, filled with documents that
// are already in conflict.
class ConflictSolverCouch : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        connection.editConnectionParameters().lowSpeedTimeSec = 120;
        const std::string base = ox::test::couchTestServerUrl();
        ASSERT_FALSE(base.empty()) << "the CouchDB fixture (OxHttpCouch) did not run";
        couch = ox::couch::CouchConnectionParameters(ox::Url(base));
        db = ox::test::uniqueCouchDbName("conflicts");
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPutJson(connection, couch.toDatabaseUrl(db, {}), "", 0, 201));
        // With new_edits set to false CouchDB stores the given _rev values as they are. Otherwise
        // the second and third revision of a document would be refused as conflicts instead of
        // becoming branches. The view emits a row only for documents with _conflicts, as the
        // winner followed by the losers, which is the row shape the solver reads.
        std::string docs =
            R"({"new_edits":false,"docs":[{"_id":"_design/c","_rev":"1-00000000000000000000000000000000","views":)"
            R"({"conflicts":{"map":"function(doc){ if (doc._conflicts) emit(null, [doc._rev].concat(doc._conflicts)); }"}}})";
        // Three first revisions per document: the highest id, c..., wins.
        for (int i = 0; i < kDocuments; ++i) {
            // Each pass adds one branch, such as "1-" followed by 32 times "a" with v "a", so 30
            // documents make 90 entries after the design document.
            for (char v : std::string("abc"))
                docs += ",{\"_id\":\"doc-" + std::to_string(i) + "\",\"_rev\":\"1-" + std::string(32, v) +
                        "\",\"v\":\"" + v + "\"}";
        }
        docs += "]}";
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPostJson(connection, couch.toDatabaseUrl(db, {}).toUrl("_bulk_docs", {}),
                                                        docs.data(), docs.size(), 201));
        // One row per document, not per revision. This proves that the conflicts exist, so that a
        // view with no rows later on means they were resolved.
        ASSERT_EQ(viewRows(), size_t(kDocuments));
    }

    size_t viewRows()
    {
        VariantMap answer;
        // No limit is passed, so the count covers the whole view and not a page of it.
        EXPECT_TRUE(ox::couch::HttpGetJsonMap(
            connection, couch.toDatabaseUrl(db, {}).toUrl({"_design", "c", "_view", "conflicts"}, {}), answer));
        return answer.getValue("rows").toList().size();
    }

    VariantMap document(int i)
    {
        VariantMap doc;
        // CouchDB adds _conflicts only when asked to and only if there are some, so a missing
        // field in this answer means that no losing branch is left.
        EXPECT_TRUE(ox::couch::HttpGetJsonMap(
            connection, couch.toDocumentUrl(db, "doc-" + std::to_string(i), {{"conflicts", "true"}}), doc));
        return doc;
    }

    Request request(SolverEnd& end)
    {
        Request r;
        r.connectionParameters = couch;
        r.dbName = db;
        r.viewPath = {"_design", "c", "_view", "conflicts"};
        r.endCallback = &recordEnd;
        r.userData = &end;
        return r;
    }

    static constexpr int kDocuments = 30;
    ox::couch::CouchConnectionParameters couch;
    std::string db;
    ox::http::HttpConnection connection;
};

TEST_F(ConflictSolverCouch, TheWinnerStaysAndTheLosersGo)
{
    SolverEnd end;
    {
        // A view page smaller than the database, so it is read in several rounds.
        ox::couch::ConflictSolver solver(3, 10, 4);
        solver.requestResolveConflicts(request(end));
        ASSERT_TRUE(end.waitEnd());
    }
    EXPECT_TRUE(end.success);
    EXPECT_EQ(end.processed, uint64_t(kDocuments)) << "every worker was idle when success was told";
    EXPECT_EQ(viewRows(), 0u);
    for (int i = 0; i < kDocuments; ++i) {
        const VariantMap doc = document(i);
        EXPECT_FALSE(doc.contains("_conflicts")) << compact(doc);
        // All branches have generation 1, so CouchDB picks the highest revision text, and that one
        // carries "c".
        EXPECT_EQ(doc.getValue("v").toString(), "c");
    }
}

TEST_F(ConflictSolverCouch, AMergeResultBecomesCurrent)
{
    SolverEnd end;
    {
        ox::couch::ConflictSolver solver(2, 100, 5);
        Request r = request(end);
        r.mergeCallback = &concatenateVersions;
        solver.requestResolveConflicts(r);
        ASSERT_TRUE(end.waitEnd());
    }
    EXPECT_TRUE(end.success);
    EXPECT_EQ(viewRows(), 0u);
    for (int i = 0; i < kDocuments; ++i) {
        const VariantMap doc = document(i);
        EXPECT_FALSE(doc.contains("_conflicts")) << compact(doc);
        std::string v = doc.getValue("v").toString();
        // The order of the two losers in the merge is left open: "cab" and "cba" both sort to
        // "abc". A missing or doubled version would still show.
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, "abc") << "the winner merged with both losers";
    }
}

} // namespace
