/*
 * Drives the CouchDB document getter, updater and uploader against a real test server and, for
 * failures and paging, against a scripted one. The callbacks run on worker threads and record what
 * they see in a Reports or UpdateState object passed as user data, which the test reads once the
 * wait has returned. Every object is built with its callbacks, given work, waited for and then
 * checked, so the wait must come before the checks on the results. Shared counters are atomic and
 * the list of reports has a mutex.
 */
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxMultiThreadedDocumentGetter.h"
#include "webclient/couch/oxMultiThreadedDocumentUpdater.h"
#include "webclient/couch/oxMultiThreadedDocumentUploader.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestCouchServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Getter = ox::couch::MultiThreadedDocumentGetter;
using VariantMap = ox::oxVariant::oxVariantMapImpl;

// Holds copies, because the callback gets its key, error and document by reference and the checks
// run long after it returned.
struct Report {
    std::string key;
    Getter::DocumentResult result;
    std::string error;
    VariantMap document;
};

// Shared by the test and the workers. The mutex guards only the list. The atomics let the test
// steer and watch the workers without it: hold keeps a callback from returning, and entered tells
// that one has begun.
struct Reports {
    std::mutex mutex;
    std::vector<Report> all;
    std::atomic<bool> hold{false};
    std::atomic<int> threadValues{0};
    std::atomic<int> created{0};
    std::atomic<int> entered{0};
};

// Counts itself in before it waits on hold, so a test can see that a worker is inside while
// nothing is reported yet. The lock is taken after the wait, so a held worker does not block
// others on the mutex.
void collect(Getter&, const std::string& key, VariantMap& document, const std::string& error,
             Getter::DocumentResult result, void* userData, void* threadData)
{
    auto* reports = static_cast<Reports*>(userData);
    if (reports->created > 0)
        EXPECT_NE(threadData, nullptr) << "the worker's value exists before its first request";
    ++reports->entered;
    while (reports->hold)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::lock_guard<std::mutex> lock(reports->mutex);
    reports->all.push_back({key, result, error, document});
}

// Raises two counters: threadValues falls again in deleteValue and so shows the values still
// alive, while created only grows and tells collect that a thread value must be there.
void createValue(Getter&, void* userData, void*& threadData)
{
    ++static_cast<Reports*>(userData)->threadValues;
    ++static_cast<Reports*>(userData)->created;
    threadData = new int(1);
}

// Must undo createValue exactly: with one call for each created value, threadValues is back at 0
// once the workers are gone.
void deleteValue(Getter&, void* userData, void*& threadData)
{
    --static_cast<Reports*>(userData)->threadValues;
    delete static_cast<int*>(threadData);
    threadData = nullptr;
}

// Gives each test a database with a name of its own on the shared CouchDB server, so documents
// from one test cannot change the counts of another.
class CouchDocuments : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        connection.editConnectionParameters().lowSpeedTimeSec = 120;
        const std::string base = ox::test::couchTestServerUrl();
        ASSERT_FALSE(base.empty()) << "the CouchDB fixture (OxHttpCouch) did not run";
        couch = ox::couch::CouchConnectionParameters(ox::Url(base));
        db = ox::test::uniqueCouchDbName("docs");
        // CouchDB answers 201 when a database is created. An existing name would give another
        // status and stop the test here.
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPutJson(connection, couch.toDatabaseUrl(db, {}), "", 0, 201));
    }

    // Posts all documents in one _bulk_docs request. For a count of 2 the body is
    // {"docs":[{"_id":"doc-0","n":0},{"_id":"doc-1","n":1}]}; n repeats the number of the id, so a
    // reader can check that a body belongs to its key.
    void addDocuments(int count)
    {
        std::string docs = R"({"docs":[)";
        for (int i = 0; i < count; ++i)
            docs += std::string(i ? "," : "") + R"({"_id":"doc-)" + std::to_string(i) + R"(","n":)" +
                    std::to_string(i) + "}";
        docs += "]}";
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPostJson(connection, couch.toDatabaseUrl(db, {}).toUrl("_bulk_docs", {}),
                                                        docs.data(), docs.size(), 201));
    }

    // The result of the request is dropped on purpose: callers look at the fields they need, and a
    // check on those fields fails if the read did.
    VariantMap document(const std::string& id)
    {
        VariantMap doc;
        (void)ox::couch::HttpGetJsonMap(connection, couch.toDocumentUrl(db, id, {}), doc);
        return doc;
    }

    // CouchDB deletes a document only when given its current revision, so the document is read
    // first to get _rev.
    void remove(const std::string& id)
    {
        const VariantMap doc = document(id);
        ASSERT_TRUE(ox::http::HttpHelpers::HttpDelete(
            connection, couch.toDocumentUrl(db, id, {{"rev", doc.getValue("_rev").toString()}})));
    }

    ox::couch::CouchConnectionParameters couch;
    std::string db;
    ox::http::HttpConnection connection;
};

TEST_F(CouchDocuments, EveryQueuedIdIsReportedOnce)
{
    addDocuments(50);
    Reports reports;
    {
        Getter getter(couch, db, &collect, &reports, &createValue, &deleteValue, 3, 7, Getter::DC_Document);
        // The list holds 52 entries: "missing", doc-0 to doc-49, and doc-3 a second time.
        std::list<std::string> ids = {"missing"};
        for (int i = 0; i < 50; ++i)
            ids.push_back("doc-" + std::to_string(i));
        ids.push_back("doc-3");
        getter.queueDocumentIds(ids);
        EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
        // Changed only after the first wait, when no id is pending, so the first 51 reports carry
        // whole documents and the one that follows carries just _id and _rev.
        getter.setIncludeDocContent(Getter::DC_IdAndRevision);
        getter.queueDocumentIds({"doc-1"});
        EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
    }
    // The getter's block has ended, so its workers are done with the reports, and the list can be
    // read without the lock.
    EXPECT_GE(reports.created, 1);
    EXPECT_EQ(reports.threadValues, 0) << "every worker released its value";
    // 50 documents, the missing one and the second round's doc-1 make 52. The repeated doc-3 adds
    // none.
    ASSERT_EQ(reports.all.size(), 52u);
    std::map<std::string, int> seen;
    // Stops one short of the end: the last report belongs to the second round, has no n field and
    // is checked on its own below.
    for (size_t i = 0; i + 1 < reports.all.size(); ++i) {
        const Report& report = reports.all[i];
        ++seen[report.key];
        if (report.key == "missing") {
            EXPECT_EQ(report.result, Getter::DR_DocumentError);
            EXPECT_EQ(report.error, "not_found");
            EXPECT_TRUE(report.document.empty());
        } else {
            EXPECT_EQ(report.result, Getter::DR_Ok);
            EXPECT_EQ(report.document.getValue("_id").toString(), report.key);
            // Ties the content to the key: a body handed out under a neighbour's id would pass the
            // status check but fail here.
            EXPECT_EQ("doc-" + std::to_string(report.document.getValue("n").toInteger()), report.key);
        }
    }
    EXPECT_EQ(seen.size(), 51u);
    EXPECT_EQ(seen["doc-3"], 1) << "an id queued twice is read once";
    const Report& revision = reports.all.back();
    EXPECT_EQ(revision.key, "doc-1");
    EXPECT_EQ(revision.document.size(), 2u) << "only _id and _rev";
    EXPECT_EQ(revision.document.getValue("_rev").toString(), document("doc-1").getValue("_rev").toString());
}

// Uses one worker and batches of one id, so that exactly one id is in a worker's hands when the
// cancel arrives.
TEST_F(CouchDocuments, CallbacksAndCancels)
{
    addDocuments(20);
    Reports reports;
    // A create callback is passed without its delete partner. The pair is then dropped as a whole,
    // since a value made by createValue would have nobody to free it.
    Getter getter(couch, db, &collect, &reports, &createValue, nullptr, 1, 1, Getter::DC_Document);
    // Set before anything is queued; otherwise the worker could finish its ids before the test
    // gets to look.
    reports.hold = true;
    getter.queueDocumentIds({"doc-1", "doc-2", "doc-3"});
    // Waits until the worker is inside collect. Without this, the calls below could run before any
    // id was taken, and the expected single report would depend on timing.
    while (reports.entered.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(getter.setCallback(&collect, &reports)) << "refused while ids are handled";
    EXPECT_EQ(reports.threadValues, 0) << "one thread callback alone is dropped";
    // The cancel comes before the hold is lifted, while two of the three ids are still waiting. In
    // the other order the worker could go on to the next id first.
    getter.cancel();
    reports.hold = false;
    EXPECT_FALSE(getter.waitUntilAllJobsAreDone(nullptr));
    EXPECT_EQ(reports.all.size(), 1u) << "only the id a worker held is still reported";
    getter.queueDocumentIds({"doc-4"});
    EXPECT_FALSE(getter.waitUntilAllJobsAreDone(nullptr));
    EXPECT_EQ(reports.all.size(), 1u) << "nothing is queued after a cancel";
    // The same call was refused above while an id was being handled; with the work over, it is
    // accepted, even with a null callback.
    EXPECT_TRUE(getter.setCallback(nullptr, nullptr));

    Getter idle(couch, db, &collect, &reports, nullptr, nullptr, 1, 1, Getter::DC_Document);
    const bool cancel = true;
    EXPECT_FALSE(idle.waitUntilAllJobsAreDone(&cancel)) << "a set flag cancels even with nothing pending";
}

// Needs only the HTTP start: its tests answer from a scripted server or a closed port, so no
// CouchDB has to run.
class DocumentGetterScripted : public ox::test::oxTestHttpStart {};

// Covers requests that fail as a whole, where the server says nothing about the single ids and the
// getter has to report each one itself.
TEST_F(DocumentGetterScripted, FailedBatchesReportEveryIdInOrder)
{
    ox::test::oxTestScriptedHttpServer server;
    ox::test::oxTestScriptedAnswer noRows;
    // Valid JSON with status left at its default but no "rows" member, so the failure is found
    // when the answer is read and not in the transfer.
    noRows.chunks = {R"({"total_rows":3})"};
    server.script("/db/_all_docs", {noRows});
    const ox::couch::CouchConnectionParameters scripted(ox::Url(server.url()));
    const ox::couch::CouchConnectionParameters closed(
        ox::Url("http://127.0.0.1:" + std::to_string(ox::test::closedTestPort())));
    struct Case {
        const char* name;
        const ox::couch::CouchConnectionParameters* server;
        unsigned batchSize;
    };
    // The batch size of 0 must still let the queue drain: all three ids are expected back, just as
    // with a size of 10.
    for (const Case& c : {Case{"answer without rows", &scripted, 10}, Case{"closed port", &closed, 10},
                          Case{"batch size 0", &closed, 0}}) {
        // Fresh for each case, so that three reports means three from this case alone.
        Reports reports;
        {
            Getter getter(*c.server, "db", &collect, &reports, &createValue, &deleteValue, 1, c.batchSize,
                          Getter::DC_Document);
            // Queued out of order on purpose. The reports come back as a, m, z, sorted by id, and
            // with a single worker their order is fixed.
            getter.queueDocumentIds({"z", "a", "m"});
            EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr)) << c.name;
        }
        ASSERT_EQ(reports.all.size(), 3u) << c.name;
        const char* expected[] = {"a", "m", "z"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(reports.all[i].key, expected[i]) << c.name;
            EXPECT_EQ(reports.all[i].result, Getter::DR_RequestFailed) << c.name;
            EXPECT_FALSE(reports.all[i].error.empty()) << c.name;
        }
    }
}

// User data of the updater tests. The counters are atomic because the callbacks run on worker
// threads; extra is an optional hook that addField calls on the document after marking it.
struct UpdateState {
    std::atomic<int> updates{0};
    std::atomic<int> created{0};
    std::atomic<int> released{0};
    std::atomic<bool> badRevision{false};
    std::function<void(VariantMap&)> extra;
};

// Marks the document and lets the hook change it further. The thread value is compared with the
// user pointer only when createUserValue has run, as some tests pass no thread callbacks.
bool addField(VariantMap& document, void* userData, void* threadUserData)
{
    auto* state = static_cast<UpdateState*>(userData);
    if (state->created > 0)
        EXPECT_EQ(threadUserData, userData);
    ++state->updates;
    document["updated"] = true;
    if (state->extra)
        state->extra(document);
    return true;
}

// Returns the user pointer itself as the thread value. Nothing is allocated, and addField and
// releaseUserValue can tell by a plain comparison that they were handed the right value.
void* createUserValue(void* userData)
{
    ++static_cast<UpdateState*>(userData)->created;
    return userData;
}

void releaseUserValue(void* userData, void* threadUserData)
{
    EXPECT_EQ(userData, threadUserData) << "the release gets the user pointer";
    ++static_cast<UpdateState*>(userData)->released;
}

TEST_F(CouchDocuments, TheUpdaterRewritesEveryLiveDocumentOnce)
{
    constexpr int kDocuments = 5000;
    addDocuments(kDocuments);
    // Removes doc-0, doc-500 and so on up to doc-4500: ten documents, which leaves 4990 alive.
    for (int i = 0; i < kDocuments; i += 500)
        remove("doc-" + std::to_string(i));
    UpdateState state;
    ox::couch::MultiThreadedDocumentUpdater updater(couch, db, &addField, &createUserValue, &releaseUserValue, &state,
                                                    4, 100);
    // Returns once the documents are queued, so the submitted count is already final here, while
    // the updates themselves are known to be done only after waitForAllUpdate.
    EXPECT_TRUE(updater.applyOnEntireDb(nullptr));
    EXPECT_EQ(updater.submittedCount(), uint64_t(kDocuments - 10)) << "deleted documents are never queued";
    EXPECT_TRUE(updater.waitForAllUpdate(nullptr));
    EXPECT_FALSE(updater.waitForAllUpdate(nullptr)) << "only once";
    EXPECT_EQ(state.updates, kDocuments - 10);
    // The 4 threads split into two halves of 2, and the thread callbacks are called once for each
    // thread of one half only.
    EXPECT_EQ(state.created, 2);
    EXPECT_EQ(state.released, 2);
    EXPECT_EQ(log.count("Update 4990 doc(s) of " + db + " in "), 1);
    // Reads the whole database back, since the counters above tell only what was called and not
    // what was stored.
    VariantMap all;
    ASSERT_TRUE(ox::couch::HttpGetJsonMap(
        connection, couch.toDatabaseUrl(db, {}).toUrl("_all_docs", {{"include_docs", "true"}}), all));
    const ox::oxVariant::oxVariantListImpl rows = all.getValue("rows").toList();
    // A deleted document written back by mistake would show up as an extra row.
    EXPECT_EQ(rows.size(), size_t(kDocuments - 10)) << "no document was created";
    for (const ox::oxVariant& row : rows) {
        const VariantMap doc = row.getMap().getValue("doc").toMap();
        EXPECT_TRUE(doc.getValue("updated").toBool()) << doc.getValue("_id").toString();
        // The number before the dash counts the writes: 1 from the bulk post and 2 after one
        // update. A document updated twice would begin with "3-".
        EXPECT_EQ(doc.getValue("_rev").toString().substr(0, 2), "2-") << "one revision more";
    }
}

TEST_F(CouchDocuments, RefusedOrVanishedDocumentsAreNotLostSilently)
{
    addDocuments(3);
    UpdateState state;
    // doc-0 is read first: its update removes doc-1, which the getter then
    // reads as deleted, and breaks doc-0's own revision.
    state.extra = [this](VariantMap& document) {
        if (document.getValue("_id").toString() == "doc-0") {
            // The hook runs during the update on a worker's side, so it uses a connection of its
            // own and leaves the fixture's one to the test.
            ox::http::HttpConnection own;
            const VariantMap other = [&]() {
                VariantMap doc;
                (void)ox::couch::HttpGetJsonMap(own, couch.toDocumentUrl(db, "doc-1", {}), doc);
                return doc;
            }();
            EXPECT_TRUE(ox::http::HttpHelpers::HttpDelete(
                own, couch.toDocumentUrl(db, "doc-1", {{"rev", other.getValue("_rev").toString()}})));
            // A first-generation revision that does not match the stored one, so CouchDB refuses
            // the write of doc-0 as a conflict.
            document["_rev"] = "1-00000000000000000000000000000000";
        }
    };
    // Two threads give one reader, and a batch size of 1 makes it read one document at a time.
    // With a larger batch doc-1 would already be read before the update of doc-0 deletes it.
    ox::couch::MultiThreadedDocumentUpdater updater(couch, db, &addField, nullptr, nullptr, &state, 2, 1);
    EXPECT_TRUE(updater.applyOnEntireDb(nullptr));
    EXPECT_FALSE(updater.waitForAllUpdate(nullptr)) << "a refused document fails the update";
    EXPECT_GE(log.count("_bulk_docs error "), 1);
    // Counts doc-0, which is updated here and refused later by the server, and doc-2.
    EXPECT_EQ(state.updates, 2) << "the vanished document never reached the update";
    VariantMap all;
    ASSERT_TRUE(ox::couch::HttpGetJsonMap(connection, couch.toDatabaseUrl(db, {}).toUrl("_all_docs", {}), all));
    // doc-0 in its old state and doc-2 remain. A third row would mean that the deleted doc-1 was
    // written anew.
    EXPECT_EQ(all.getValue("rows").toList().size(), 2u) << "no empty document was posted as a new one";
}

// CouchDB 2 and later: the walk pages on with each page's "last_seq" text
// and ends at the text the database had when it began.
TEST_F(DocumentGetterScripted, TheUpdaterWalksTextSequencesOfCouchDB3)
{
    ox::test::oxTestScriptedHttpServer server;
    // Builds one row of a _changes answer; the "deleted" member is added only for a deleted
    // document, as in the row for b.
    const auto row = [](const std::string& seq, const std::string& id, bool deleted) {
        return "{\"seq\":\"" + seq + "\",\"id\":\"" + id + "\",\"changes\":[{\"rev\":\"1-aa\"}]" +
               (deleted ? ",\"deleted\":true" : "") + "}";
    };
    // The first request asks for the newest change only. Its sequence, 4-g1AAAA_d, is where the
    // walk has to end.
    server.script("/db/_changes?descending=true&limit=1",
                  {{200, {"{\"results\":[" + row("4-g1AAAA_d", "d", false) + "],\"last_seq\":\"4-g1AAAA_d\",\"pending\":3}"}}});
    // The first page ends at 2-g1AAAA_b, and that text must come back unchanged as the since value
    // of the next request. Reading it as the number 2 would ask for a target that is not in the
    // script.
    server.script("/db/_changes?descending=false&since=0&limit=10000",
                  {{200, {"{\"results\":[" + row("1-g1AAAA_a", "a", false) + "," + row("2-g1AAAA_b", "b", true) +
                          "],\"last_seq\":\"2-g1AAAA_b\",\"pending\":2}"}}});
    // This page runs past the end mark: d carries the noted sequence and is still taken, while e
    // behind it is not.
    server.script("/db/_changes?descending=false&since=2-g1AAAA_b&limit=10000",
                  {{200, {"{\"results\":[" + row("3-g1AAAA_c", "c", false) + "," + row("4-g1AAAA_d", "d", false) +
                          "," + row("5-g1AAAA_e", "e", false) + "],\"last_seq\":\"5-g1AAAA_e\",\"pending\":0}"}}});
    const ox::couch::CouchConnectionParameters couch(ox::Url(server.url()));
    UpdateState state;
    ox::couch::MultiThreadedDocumentUpdater updater(couch, "db", &addField, nullptr, nullptr, &state, 2, 10);
    EXPECT_TRUE(updater.applyOnEntireDb(nullptr));
    EXPECT_EQ(updater.submittedCount(), 3u) << "a, c and d: the deleted b is left out, e came after the start";
    // Keeps only the _changes requests, because the getter's own document reads may reach the same
    // server at any point in between.
    std::vector<std::string> walk;
    for (const std::string& target : server.targets())
        if (target.rfind("/db/_changes", 0) == 0)
            walk.push_back(target);
    EXPECT_EQ(walk, (std::vector<std::string>{"/db/_changes?descending=true&limit=1",
                                              "/db/_changes?descending=false&since=0&limit=10000",
                                              "/db/_changes?descending=false&since=2-g1AAAA_b&limit=10000"}));
    // The script has no answers for reading a, c and d, and only the walk is of interest, so the
    // wait is told to cancel and its result is dropped.
    const bool cancel = true;
    (void)updater.waitForAllUpdate(&cancel);
}

// Each side gets half the threads, rounded down, but at least one: 3 gives 1 and 1, 8 gives 4 and
// 4, and a single thread still gives one reader and one poster.
TEST_F(CouchDocuments, ThreadCountsSplitBetweenReadingAndPosting)
{
    UpdateState state;
    for (const auto& [threads, expected] : std::vector<std::pair<unsigned, size_t>>{{1, 1}, {2, 1}, {3, 1}, {8, 4}}) {
        ox::couch::MultiThreadedDocumentUpdater updater(couch, db, &addField, nullptr, nullptr, &state, threads, 10);
        EXPECT_EQ(updater.getterThreadCount(), expected) << threads;
        EXPECT_EQ(updater.uploaderThreadCount(), expected) << threads;
    }
}

// sendBatch takes the text over and leaves the caller's string empty. The document is read back
// only after waitForEnd, since sending goes on in the background.
TEST_F(CouchDocuments, TheUploaderTakesTheCallersBody)
{
    ox::couch::MultiThreadedDocumentUploader uploader(couch, db, 2);
    std::string body = R"({"docs":[{"_id":"up"}]})";
    EXPECT_TRUE(uploader.sendBatch(body));
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(uploader.waitForEnd(nullptr));
    EXPECT_EQ(document("up").getValue("_id").toString(), "up");
}

} // namespace
