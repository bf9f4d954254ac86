#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxCouchToEsRiverManager.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestCouchServer.h"
#include "webclient/testsupport/oxTestEsServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/testsupport/oxTestSanitizerSlowdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using River = ox::couch::CouchToEsRiverManager;
using RiverMap = ox::oxVariant::oxVariantMapImpl;

RiverMap riverJson(const std::string& text)
{
    RiverMap map;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
    return map;
}

// The log records of the river's threads, counted while they run.
class RiverLog {
public:
    // The handler keeps the address of this object, which is why copying is deleted and the
    // destructor has to take the handler out again.
    RiverLog() { ox::oxLog::edit().installCustomHandler(&collect, this); }
    ~RiverLog() { ox::oxLog::edit().installCustomHandler(nullptr, nullptr); }
    RiverLog(const RiverLog&) = delete;
    RiverLog& operator=(const RiverLog&) = delete;

    // Counts records and not occurrences: a record that holds the fragment twice counts once.
    int count(const std::string& fragment) const
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return int(std::count_if(mTexts.begin(), mTexts.end(),
                                 [&](const std::string& text) { return text.find(fragment) != std::string::npos; }));
    }

private:
    // Static because the handler is a plain function with a user pointer; that pointer brings back
    // the object. The river's threads call it while the test thread counts, hence the lock on both
    // sides.
    static void collect(const std::string& text, ox::oxLogType, const std::string&, void* self)
    {
        auto* log = static_cast<RiverLog*>(self);
        const std::lock_guard<std::mutex> lock(log->mMutex);
        log->mTexts.push_back(text);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mTexts;
};

// The river between pouchdb-server and the Elasticsearch stand-in.
class CouchRiver : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the requests below need HTTP started. A failed
        // assertion in here also keeps the test body from running.
        oxTestHttpStart::SetUp();
        couchUrl = ox::test::couchTestServerUrl();
        ASSERT_FALSE(couchUrl.empty()) << "the CouchDB fixture (OxHttpCouch) did not run";
        db = ox::test::uniqueCouchDbName("river");
        std::string answer;
        ox::http::HttpHelpers::HttpResult result;
        result.body = &answer;
        // Expects 201, which means created: a name that already exists would fail here and not mix
        // its documents into the test.
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPutJson(connection, ox::Url(couchUrl + "/" + db), "", 0, 201, &result))
            << answer;
        parameters.couchParameters = ox::couch::CouchConnectionParameters(ox::Url(couchUrl));
        parameters.esParameters = ox::elasticsearch::ESConnectionParameters(ox::Url(es.url()));
        // Smaller than the defaults of 6 workers and 7500 documents. With 250 to a batch, a
        // thousand documents already need at least four batches, and the pauses of one second keep
        // retries within the waiting times of the tests.
        parameters.workerCount = 3;
        parameters.batchSize = 250;
        parameters.refreshPeriodSec = 0;
        parameters.timings.retryPauseSec = 1;
        parameters.timings.healthPeriodSec = 1;
    }

    River::IndexDefinition definition(const std::string& index) const
    {
        River::IndexDefinition d;
        // Every index is fed from the same database, so two definitions with different names must
        // end with equal contents.
        d.dbName = db;
        d.indexName = index;
        d.mapping = riverJson(R"({"properties":{"name":{"type":"keyword"}}})");
        d.applicationVersion = "1";
        d.mappingRevision = "r1";
        return d;
    }

    // Writes documents through _bulk_docs; a missing revision creates, "delete" deletes.
    void bulk(const std::vector<std::string>& ids, const std::string& what)
    {
        // The body is put together without escaping, so ids and the version word must not contain
        // characters that JSON would need escaped.
        std::string body = "{\"docs\":[";
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string& id = ids[i];
            body += i ? "," : "";
            body += "{\"_id\":\"" + id + "\"";
            // CouchDB takes a change to an existing document only with its current revision;
            // without it the write would be a conflict.
            if (revs.count(id))
                body += ",\"_rev\":\"" + revs[id] + "\"";
            if (what == "delete")
                body += ",\"_deleted\":true";
            else
                body += ",\"name\":\"" + id + " " + what + "\",\"contents\":\"big\",\"resources\":[1,2]";
            body += "}";
        }
        body += "]}";
        std::string answer;
        ox::http::HttpHelpers::HttpResult result;
        result.body = &answer;
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPostJson(connection, ox::Url(couchUrl + "/" + db + "/_bulk_docs"),
                                                        body.data(), body.size(), 201, &result))
            << answer;
        ox::oxVariant::oxVariantListImpl list;
        ASSERT_TRUE(ox::couch::ParseJsonList(answer, list));
        for (const ox::oxVariant& item : list) {
            // The new revision is kept for deleted documents as well. The model of live documents
            // follows the latest write, and design documents stay out of it because the river must
            // not index them.
            const std::string id = item.getMap().getValue("id").toString();
            revs[id] = item.getMap().getValue("rev").toString();
            if (what == "delete")
                live.erase(id);
            else if (id.rfind("_design/", 0) != 0)
                live[id] = what;
        }
    }

    static std::vector<std::string> range(int from, int to)
    {
        // The upper end is excluded: range(0, 3) gives doc-0, doc-1 and doc-2, so adjoining ranges
        // share no document.
        std::vector<std::string> ids;
        for (int i = from; i < to; ++i)
            ids.push_back("doc-" + std::to_string(i));
        return ids;
    }

    // Whether the index holds exactly the live documents, each as the river writes it.
    bool indexMatches(const std::string& index, std::string* why = nullptr) const
    {
        const std::map<std::string, std::string> docs = es.documents(index);
        // With equal counts and every live id found below, no extra document can be left in the
        // index, so one pass over the live ones is enough.
        if (docs.size() != live.size()) {
            if (why)
                *why = std::to_string(docs.size()) + " documents for " + std::to_string(live.size()) + " live";
            return false;
        }
        for (const auto& [id, what] : live) {
            const auto at = docs.find(id);
            if (at == docs.end()) {
                if (why)
                    *why = id + " missing";
                return false;
            }
            // The id must arrive as "-id" with "_id" gone, and the name must carry the latest
            // version word, such as "doc-5 v2". A document left at an older version is therefore a
            // mismatch too.
            RiverMap source;
            if (!ox::json::Json2Variant::Convert(at->second.data(), at->second.size(), source) ||
                source.getValue("-id").toString() != id || source.contains("_id") || source.contains("contents") ||
                source.contains("resources") || source.getValue("name").toString() != id + " " + what) {
                if (why)
                    *why = id + " stored as " + at->second;
                return false;
            }
        }
        return true;
    }

    bool waitFor(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // One last look after the time is up, so that a condition met during the final pause still
        // counts.
        return done();
    }

    std::string couchUrl;
    std::string db;
    ox::test::oxTestEsServer es;
    River::Parameters parameters;
    ox::http::HttpConnection connection;
    // The last revision of each document written, deleted and design documents included; bulk()
    // needs it for the next change.
    std::map<std::string, std::string> revs;
    // The expected index: the id and the version word of its last write.
    std::map<std::string, std::string> live;
    // Declared last and so destroyed first, which takes the log handler out before the other
    // members go.
    RiverLog riverLog;
};

// Reads "lastrefreshseq" of an index again and again and notes any decrease.
class RefreshSeqWatch {
public:
    // The server is held by reference and must outlive the watch, while the index name is copied
    // into the thread. Readings are taken about every 5 ms, so a drop that is made good between
    // two of them goes unseen.
    RefreshSeqWatch(const ox::test::oxTestEsServer& es, std::string index)
        : mThread([this, &es, index]() {
              int64_t last = 0;
              while (!mStop) {
                  RiverMap meta;
                  const std::string text = es.metaJson(index);
                  // No text means there is no index to read yet; the last value then stays for the
                  // next comparison.
                  if (!text.empty() && ox::json::Json2Variant::Convert(text.data(), text.size(), meta)) {
                      const int64_t seq = meta.getValue("lastrefreshseq").toInteger();
                      // A re-created index starts again from 0; only a live index must never go back.
                      if (seq < last && seq != 0)
                          mDecreased = true;
                      last = seq;
                      // Only this thread writes the maximum, so reading and storing it in two
                      // steps loses nothing.
                      mMax = std::max(mMax.load(), seq);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {}
    ~RefreshSeqWatch()
    {
        // The flag has to be set before the join, or the loop would never end.
        mStop = true;
        mThread.join();
    }
    bool decreased() const { return mDecreased; }
    int64_t max() const { return mMax; }

private:
    std::atomic<bool> mStop{false};
    std::atomic<bool> mDecreased{false};
    std::atomic<int64_t> mMax{0};
    // Must stay the last member: the thread starts in the constructor and uses the flags above at
    // once, so they have to be initialised before it.
    std::thread mThread;
};

TEST_F(CouchRiver, IndexHoldsExactlyTheLiveDocuments)
{
    // These documents exist before the river starts; the later writes overlap it while it runs. Of
    // 2000 documents 400 and then 100 are deleted, so 1500 remain: 0 to 499 as v2, 1500 to 1699 as
    // v3 and the rest as v1.
    bulk(range(0, 1000), "v1");
    bulk({"_design/views"}, "design");
    // Started before the river, so it follows the sequence from the creation of the index.
    RefreshSeqWatch watch(es, "idx");
    River river(parameters);
    river.addIndex(definition("idx"));
    bulk(range(1000, 2000), "v1");
    bulk(range(0, 600), "v2");
    bulk(range(500, 900), "delete");
    bulk(range(1500, 1700), "v3");
    bulk(range(1900, 2000), "delete");
    std::string why;
    EXPECT_TRUE(waitFor([&] { return indexMatches("idx", &why); }, 90)) << why;
    EXPECT_FALSE(watch.decreased());
    ox::couch::CouchSequence seq;
    std::string revision;
    std::string descriptor;
    // The river's own sequence has to meet the highest one read from the index. Both may still be
    // moving when the documents already match, so this is waited for and not checked once.
    EXPECT_TRUE(waitFor(
        [&] {
            return river.getIndexInfo("idx", &revision, &seq, &descriptor) && seq.number() == watch.max() &&
                   seq.number() > 0;
        },
        30));
    EXPECT_EQ(revision, "r1");
    EXPECT_FALSE(descriptor.empty());
    EXPECT_TRUE(river.getIndexInfo("idx", nullptr, nullptr, nullptr));
    EXPECT_FALSE(river.getIndexInfo("nothing", nullptr, nullptr, nullptr));
    EXPECT_EQ(riverLog.count("Error during bulk operation"), 0);
    river.closeManager();
    EXPECT_TRUE(es.hasIndex("idx")) << "closing keeps the indexes";
    EXPECT_FALSE(river.getIndexInfo("idx", nullptr, nullptr, nullptr));
}

TEST_F(CouchRiver, FailedWritesResynchroniseToEquality)
{
    bulk(range(0, 300), "v1");
    es.failItemsFor("doc-7");
    es.failBulks(2);
    River river(parameters);
    river.addIndex(definition("idx"));
    // The failure must be seen before it is lifted, or the test could pass without meeting it.
    EXPECT_TRUE(waitFor([&] { return riverLog.count("Error during bulk operation 'index'") > 0; }, 30));
    es.clearItemFailures();
    // doc-7 is not among these, so no new change brings it back: it can only reach the index
    // because the river tries the failed write again.
    bulk(range(100, 200), "v2");
    std::string why;
    EXPECT_TRUE(waitFor([&] { return indexMatches("idx", &why); }, 60)) << why;
    EXPECT_GE(riverLog.count("Fail to index documents "), 1) << "the injected 500 was met";
    river.closeManager();
}

TEST_F(CouchRiver, DocumentsPastTheByteBudgetWaitForTheNextBatch)
{
    // Each document's bulk action is about 160 bytes: a batch takes a dozen
    // and completions past the budget must go back to the queue.
    parameters.maxBatchBytes = 2000;
    // Sixteen reads at a time against room for about twelve, as 2000 / 160 = 12.5, so some
    // completed documents do not fit.
    parameters.parallelDocumentRequests = 16;
    bulk(range(0, 200), "v1");
    River river(parameters);
    river.addIndex(definition("idx"));
    std::string why;
    EXPECT_TRUE(waitFor([&] { return indexMatches("idx", &why); }, 60)) << why;
    // Not fitting into the rest of a batch is different from being too large for any batch, and
    // must not be reported as such.
    EXPECT_EQ(riverLog.count("Fail to index document, because document is too large"), 0);
    river.closeManager();
}

TEST_F(CouchRiver, RemovingIndexesStopsAndDropsOnlyWhenAsked)
{
    bulk(range(0, 50), "v1");
    River river(parameters);
    river.addIndex(definition("a"));
    river.addIndex(definition("b"));
    std::string why;
    ASSERT_TRUE(waitFor([&] { return indexMatches("a", &why) && indexMatches("b", &why); }, 60)) << why;
    EXPECT_TRUE(river.removeIndex("unknown", false));
    EXPECT_TRUE(river.removeIndex("a", true));
    // Checked without waiting: the index has to be gone when removeIndex returns.
    EXPECT_FALSE(es.hasIndex("a"));
    bulk(range(50, 60), "v1");
    EXPECT_TRUE(waitFor([&] { return indexMatches("b", &why); }, 60)) << "the other index goes on: " << why;
    EXPECT_TRUE(river.removeIndex("never-set-up", true)) << "dropping an index nobody made succeeds";
    river.closeManager();
    EXPECT_TRUE(es.hasIndex("b"));
}

TEST_F(CouchRiver, IndexDeletedBehindTheBackIsRecreated)
{
    bulk(range(0, 40), "v1");
    River river(parameters);
    river.addIndex(definition("idx"));
    std::string why;
    ASSERT_TRUE(waitFor([&] { return indexMatches("idx", &why); }, 60)) << why;
    es.recreateBehindBack("idx");
    // Waiting for the mismatch record first ties the refill below to the river having noticed the
    // exchange.
    EXPECT_TRUE(waitFor([&] { return riverLog.count("creationdescriptor missmatch") > 0; }, 30));
    EXPECT_TRUE(waitFor([&] { return indexMatches("idx", &why); }, 60)) << why;
    river.closeManager();
}

// No request of the river holds a close up, whatever the server does: the
// workers' writes, the manager's health check and its set-up of an index,
// which runs under the manager's lock, each end as their cancel flag is set.
// Without the flags a close waited for the request's own limit of 45 s, and
// with libcurl alone watching a flag it took about a second.
TEST_F(CouchRiver, ClosingDuringAHeldRequestReturnsAtOnce)
{
    // Under a sanitizer on CI's two processors a close took 1.2 s: still far
    // from a request left to its own limit.
    constexpr auto kCloseBound = std::chrono::seconds(1) * ox::test::kSanitizerSlowdown;
    struct Row {
        const char* name;
        const char* held;
        int seconds;
    };
    // The second column selects the requests to hold; the seconds limit the wait for such a
    // request to come, not the close.
    const Row rows[] = {
        {"bulk upload", "/_doc/_bulk", 30},
        {"refresh", "/_refresh", 30},
        {"health check", "/_cluster/health/", 30},
        {"health check's HEAD", "HEAD /idx", 30},
        {"set-up reading the mapping", "/idx/_mapping", 30},
        {"set-up reading the settings", "/idx/_settings", 30},
    };
    bulk(range(0, 20), "v1");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        es.holdRequests(row.held);
        auto river = std::make_unique<River>(parameters);
        river->addIndex(definition("idx"));
        // Without a request really being held, the close would have nothing to interrupt and the
        // measured time would prove nothing.
        ASSERT_TRUE(waitFor([&] { return es.heldRequests() > 0; }, row.seconds)) << "no request came to be held";
        const auto start = std::chrono::steady_clock::now();
        // Destroying the river is the close being timed, with no closeManager() before it; the
        // unique_ptr lets it happen between the two clock readings.
        river.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, kCloseBound)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        // Released only after the measurement, since an earlier release would let the request
        // finish by itself. It also clears the way for the next row.
        es.holdRequests("");
    }
}

} // namespace
