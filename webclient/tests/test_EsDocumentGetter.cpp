/*
 * Checks how the Elasticsearch getter turns queued pairs of id and type into search queries,
 * shares them among workers and reports each id once. The query text is compared directly; the
 * rest runs against a test server that is filled with a bulk request and keeps the search bodies
 * it received. Workers append to a list under a mutex, and the tests read it after
 * waitUntilAllJobsAreDone has returned.
 */
#include "webclient/elasticsearch/oxESConnectionParameters.h"
#include "webclient/elasticsearch/oxMultiThreadedDocumentGetter.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestEsServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using EsGetter = ox::elasticsearch::MultiThreadedDocumentGetter;

// Holds copies of what the callback was given, so the checks can run after the getter is gone.
struct EsReport {
    std::string id;
    std::string source;
    std::string error;
    EsGetter::DocumentResult result;
};

struct EsReports {
    std::mutex mutex;
    std::vector<EsReport> all;
};

// Several workers may report at the same time, so the list is extended under the lock. No test
// here sets a thread value, hence the unnamed last argument.
void collectEs(EsGetter&, const std::string& id, const std::string& source, const std::string& error,
               EsGetter::DocumentResult result, void* userData, void*)
{
    auto* reports = static_cast<EsReports*>(userData);
    const std::lock_guard<std::mutex> lock(reports->mutex);
    reports->all.push_back({id, source, error, result});
}

TEST(EsDocumentQuery, TypesAreGroupedWithTheEmptyTypeFirst)
{
    // Maps id to type. The query groups by type instead: y without a type comes first and has no
    // filter, then a with z, then b with w and x in the order of their ids. The size is 4, one hit
    // for each id.
    const std::map<std::string, std::string> batch = {{"x", "b"}, {"y", ""}, {"z", "a"}, {"w", "b"}};
    EXPECT_EQ(EsGetter::BuildQuery(batch, ox::oxVariant()),
              R"({"query":{"bool":{"should":[)"
              R"({"bool":{"must":{"terms":{"id":["y"]}}}},)"
              R"({"bool":{"filter":{"term":{"type":"a"}},"must":{"terms":{"id":["z"]}}}},)"
              R"({"bool":{"filter":{"term":{"type":"b"}},"must":{"terms":{"id":["w","x"]}}}}]}},"size":4})");
    // A list of field names becomes the "_source" part in front of the query; the empty variant
    // above leaves that part out.
    const std::string filtered = EsGetter::BuildQuery({{"x", ""}}, ox::oxVariant(std::vector<std::string>{"id", "n"}));
    EXPECT_EQ(filtered.rfind(R"({"_source":["id","n"],"query":)", 0), 0u) << filtered;
}

class EsDocuments : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        ox::http::HttpConnection connection;
        std::string bulk;
        const char* types[] = {"a", "b", ""};
        for (int i = 0; i < 10; ++i) {
            const std::string id = "d" + std::to_string(i);
            // The types go round in threes: d0 is a, d1 is b, d2 has none, d3 is a again. The
            // tests below rely on d3 not being a b.
            const std::string type = types[i % 3];
            // The bulk format wants an action line and then the document on a line of its own, and
            // each line, the last one too, must end in a newline.
            bulk += R"({"index":{"_id":")" + id + "\"}}\n";
            // The id is stored as a field as well, because the query searches the "id" field and
            // not _id. A document without a type gets no "type" member at all.
            bulk += R"({"id":")" + id + "\"" + (type.empty() ? "" : R"(,"type":")" + type + "\"") + "}\n";
        }
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPost(connection, ox::Url(es.url() + "/idx/_doc/_bulk"), bulk, 200));
        index = ox::elasticsearch::ESConnectionParameters(ox::Url(es.url() + "/idx"));
    }

    ox::test::oxTestEsServer es;
    ox::elasticsearch::ESConnectionParameters index;
};

TEST_F(EsDocuments, FoundAndMissingDocumentsAreEachReportedOnce)
{
    EsReports reports;
    uint64_t bytes = 0;
    {
        EsGetter getter(index, &collectEs, &reports, nullptr, nullptr, 2, 100, ox::oxVariant());
        // Six entries but five ids: the second d0, with type zzz, is dropped and does not replace
        // the first one.
        getter.queueDocuments({{"d0", "a"}, {"d1", "b"}, {"d2", ""}, {"d3", "b"}, {"missing", ""}, {"d0", "zzz"}});
        EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr, &bytes));
    }
    EXPECT_GT(bytes, 0u);
    std::map<std::string, EsReport> byId;
    // emplace refuses a key that is already there, so a document reported twice fails at this
    // point.
    for (const EsReport& report : reports.all)
        EXPECT_TRUE(byId.emplace(report.id, report).second) << report.id << " twice";
    ASSERT_EQ(byId.size(), 5u);
    EXPECT_EQ(byId["d0"].result, EsGetter::DR_Ok) << "an id keeps the type it was first queued with";
    EXPECT_EQ(byId["d0"].source, R"({"id":"d0","type":"a"})");
    EXPECT_EQ(byId["d2"].result, EsGetter::DR_Ok);
    for (const char* absent : {"d3", "missing"}) {
        // A document of another type looks the same as an absent one, since the type filter keeps
        // it out of the hits.
        EXPECT_EQ(byId[absent].result, EsGetter::DR_DocumentError) << absent << ": d3 has type a, not b";
        EXPECT_EQ(byId[absent].error, "missing");
    }
}

TEST_F(EsDocuments, BatchesShareTheQueueAmongTheWorkers)
{
    // Ten documents for 4 workers give batches of 10 / 4 = 2, even though 100 would be allowed. A
    // maximum of 0 is taken as 1.
    for (const auto& [maxBatch, expectedSize] : std::vector<std::pair<unsigned, std::string>>{{100, "2"}, {0, "1"}}) {
        // A new server for each row, so that searchBodies holds only the requests of this row's
        // getter.
        ox::test::oxTestEsServer server;
        std::string bulk;
        for (int i = 0; i < 10; ++i)
            bulk += R"({"index":{"_id":"e)" + std::to_string(i) + "\"}}\n{}\n";
        ox::http::HttpConnection connection;
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPost(connection, ox::Url(server.url() + "/idx/_doc/_bulk"), bulk, 200));
        const ox::elasticsearch::ESConnectionParameters parameters(ox::Url(server.url() + "/idx"));
        EsReports reports;
        uint64_t bytes = 0;
        EsGetter getter(parameters, &collectEs, &reports, nullptr, nullptr, 4, maxBatch, ox::oxVariant());
        std::vector<std::pair<std::string, std::string>> documents;
        for (int i = 0; i < 10; ++i)
            documents.push_back({"e" + std::to_string(i), ""});
        getter.queueDocuments(documents);
        EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr, &bytes));
        EXPECT_EQ(reports.all.size(), 10u);
        const std::vector<std::string> bodies = server.searchBodies();
        ASSERT_FALSE(bodies.empty());
        // Looks at the size member, which closes the query and equals the number of ids in the
        // batch.
        EXPECT_NE(bodies.front().find("\"size\":" + expectedSize + "}"), std::string::npos)
            << "max batch " << maxBatch << ": " << bodies.front();
    }
}

TEST_F(EsDocuments, AFailedRequestReportsTheBatchAndCountsNoBytes)
{
    const ox::elasticsearch::ESConnectionParameters closed(
        ox::Url("http://127.0.0.1:" + std::to_string(ox::test::closedTestPort()) + "/idx"));
    EsReports reports;
    // A recognisable start value: if the wait stored anything, even 0, the check below would see
    // it.
    uint64_t bytes = 12345;
    {
        EsGetter getter(closed, &collectEs, &reports, nullptr, nullptr, 1, 100, ox::oxVariant());
        getter.queueDocuments({{"z", ""}, {"a", ""}, {"m", "t"}});
        EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr, &bytes));
        getter.cancel();
        // After a cancel the wait returns false although no work is left, and it adds no further
        // report.
        EXPECT_FALSE(getter.waitUntilAllJobsAreDone(nullptr, &bytes));
    }
    EXPECT_EQ(bytes, 12345u) << "left untouched when nothing arrived";
    ASSERT_EQ(reports.all.size(), 3u);
    // One worker takes the queue sorted by id. The type plays no part in it: m has type t and
    // still stands between a and z.
    const char* order[] = {"a", "m", "z"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports.all[i].id, order[i]);
        EXPECT_EQ(reports.all[i].result, EsGetter::DR_RequestFailed);
    }
}

} // namespace
