#include "webclient/couch/detail/oxRiverSetup.h"
#include "webclient/couch/detail/oxRiverShared.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxCouchToEsRiverManager.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestEsServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"

#include "json/Json2Variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using River = ox::couch::CouchToEsRiverManager;
using SetupMap = ox::oxVariant::oxVariantMapImpl;

SetupMap setupJson(const std::string& text)
{
    SetupMap map;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
    return map;
}

River::IndexDefinition baseDefinition(const std::string& index)
{
    River::IndexDefinition definition;
    definition.dbName = "db";
    definition.indexName = index;
    definition.mapping = setupJson(R"({"dynamic":false,"properties":{"name":{"type":"keyword"}}})");
    definition.settings = setupJson(R"({"number_of_shards":1})");
    definition.applicationVersion = "1";
    definition.mappingRevision = "r1";
    return definition;
}

class RiverSetup : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        parameters.esParameters = ox::elasticsearch::ESConnectionParameters(ox::Url(es.url()));
    }

    // One set-up of database "db" with these definitions; the start sequence, or -1 on failure.
    int64_t setUp(const std::vector<River::IndexDefinition>& definitions, const bool* cancel = nullptr)
    {
        ox::couch::DatabaseJob job;
        job.dbName = definitions.empty() ? "db" : definitions.front().dbName;
        for (const River::IndexDefinition& definition : definitions)
            job.indexes[definition.indexName].definition = definition;
        ox::couch::CouchSequence start;
        if (!ox::couch::setUpDatabaseIndexes(connection, job, parameters, start, descriptors, cancel))
            return -1;
        for (const auto& [name, state] : job.indexes)
            states[name] = uint64_t(state.lastRefreshSeq.number());
        return start.number();
    }

    void storeRefreshSeq(const std::string& index, int64_t seq)
    {
        SetupMap mapping;
        ASSERT_TRUE(ox::couch::HttpGetJsonMap(connection, ox::Url(es.url() + "/" + index + "/_mapping"), mapping));
        SetupMap update;
        update["_meta"] = *mapping.findPath(index + "/mappings/_doc/_meta");
        update.editValuePath("_meta/lastrefreshseq") = ox::oxVariant(seq);
        ASSERT_TRUE(ox::couch::HttpPutJsonMap(connection, ox::Url(es.url() + "/" + index + "/_mapping/_doc"), update));
    }

    int countRequests(const std::string& request) const
    {
        const std::vector<std::string> all = es.requests();
        return int(std::count(all.begin(), all.end(), request));
    }

    ox::test::oxTestEsServer es;
    River::Parameters parameters;
    ox::http::HttpConnection connection;
    std::map<std::string, std::string> descriptors;
    std::map<std::string, uint64_t> states;
};

TEST_F(RiverSetup, DecidesBetweenKeepingExtendingAndRecreating)
{
    struct Row {
        const char* name;
        std::function<void(River::IndexDefinition&)> change;
        std::function<void(ox::test::oxTestEsServer&)> behindBack;
        bool recreated;
        bool extended;
    };
    const Row rows[] = {
        {"up to date", [](River::IndexDefinition&) {}, nullptr, false, false},
        {"settings changed", [](River::IndexDefinition& d) { d.settings = setupJson(R"({"number_of_shards":2})"); },
         nullptr, true, false},
        {"application version changed", [](River::IndexDefinition& d) { d.applicationVersion = "2"; }, nullptr, true,
         false},
        {"source database changed", [](River::IndexDefinition& d) { d.dbName = "other"; }, nullptr, true, false},
        {"property added under dynamic false",
         [](River::IndexDefinition& d) {
             d.mapping =
                 setupJson(R"({"dynamic":false,"properties":{"name":{"type":"keyword"},"size":{"type":"long"}}})");
         },
         nullptr, false, true},
        {"property added in a dynamic branch",
         [](River::IndexDefinition& d) {
             d.mapping = setupJson(R"({"properties":{"name":{"type":"keyword"},"size":{"type":"long"}}})");
         },
         nullptr, true, false},
        {"type changed",
         [](River::IndexDefinition& d) {
             d.mapping = setupJson(R"({"dynamic":false,"properties":{"name":{"type":"text"}}})");
         },
         nullptr, true, false},
        {"re-created by someone else", [](River::IndexDefinition&) {},
         [](ox::test::oxTestEsServer& server) { server.recreateBehindBack("idx"); }, true, false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(River::DeleteIndex("idx", connection, parameters.esParameters, 2000));
        River::IndexDefinition definition = baseDefinition("idx");
        es.clearRequests();
        ASSERT_EQ(setUp({definition}), 0) << "case " << row.name << ": a fresh index starts from 0";
        EXPECT_EQ(countRequests("PUT /idx"), 1) << "case " << row.name;
        storeRefreshSeq("idx", 120);
        if (row.behindBack)
            row.behindBack(es);
        row.change(definition);
        es.clearRequests();
        const int64_t start = setUp({definition});
        EXPECT_EQ(countRequests("DELETE /idx"), row.recreated ? 1 : 0) << "case " << row.name;
        EXPECT_EQ(countRequests("PUT /idx"), row.recreated ? 1 : 0) << "case " << row.name;
        EXPECT_EQ(countRequests("PUT /idx/_mapping/_doc"), row.recreated || row.extended ? 1 : 0)
            << "case " << row.name;
        EXPECT_EQ(start, row.recreated || row.extended ? 0 : 120) << "case " << row.name;
        EXPECT_EQ(states["idx"], uint64_t(start)) << "case " << row.name;
        const SetupMap meta = setupJson(es.metaJson("idx"));
        EXPECT_EQ(meta.getValue("lastrefreshseq").toInteger(), start) << "case " << row.name;
        EXPECT_EQ(meta.getValue("sourcedbname").toString(), definition.dbName) << "case " << row.name;
        EXPECT_EQ(meta.getValue("applicationversion").toString(), definition.applicationVersion) << "case " << row.name;
        EXPECT_FALSE(descriptors["idx"].empty()) << "case " << row.name;
        EXPECT_EQ(meta.getValue("creationdescriptor").toString(), descriptors["idx"]) << "case " << row.name;
        // A second set-up finds everything in order.
        es.clearRequests();
        EXPECT_EQ(setUp({definition}), start) << "case " << row.name;
        EXPECT_EQ(countRequests("PUT /idx") + countRequests("PUT /idx/_mapping/_doc") + countRequests("DELETE /idx"), 0)
            << "case " << row.name;
    }
}

TEST_F(RiverSetup, ExtensionSendsOnlyTheNewPropertyAndResetsTheSequence)
{
    River::IndexDefinition definition = baseDefinition("ext");
    ASSERT_EQ(setUp({definition}), 0);
    storeRefreshSeq("ext", 50);
    definition.mapping =
        setupJson(R"({"dynamic":false,"properties":{"name":{"type":"keyword"},"size":{"type":"long"}}})");
    definition.mappingRevision = "r2";
    ASSERT_EQ(setUp({definition}), 0);
    SetupMap mapping;
    ASSERT_TRUE(ox::couch::HttpGetJsonMap(connection, ox::Url(es.url() + "/ext/_mapping"), mapping));
    EXPECT_EQ(mapping.getValuePath("ext/mappings/_doc/properties/size/type").toString(), "long");
    EXPECT_EQ(mapping.getValuePath("ext/mappings/_doc/_meta/mappingrevision").toString(), "r2");
    EXPECT_EQ(mapping.getValuePath("ext/mappings/_doc/_meta/lastrefreshdate").toString(), "");
}

TEST_F(RiverSetup, StartSequenceIsTheSmallestOfTheDatabase)
{
    const River::IndexDefinition a = baseDefinition("a");
    const River::IndexDefinition b = baseDefinition("b");
    ASSERT_EQ(setUp({a, b}), 0);
    storeRefreshSeq("a", 120);
    storeRefreshSeq("b", 95);
    EXPECT_EQ(setUp({a, b}), 95);
    EXPECT_EQ(states["a"], 120u);
    EXPECT_EQ(states["b"], 95u);
}

TEST_F(RiverSetup, DeleteAndListIndexes)
{
    es.clearRequests();
    EXPECT_TRUE(River::DeleteIndex("missing", connection, parameters.esParameters, 1000));
    EXPECT_EQ(es.requests(), (std::vector<std::string>{"DELETE /missing", "HEAD /missing"}));
    ASSERT_EQ(setUp({baseDefinition("one"), baseDefinition("two")}), 0);
    River::IndexDefinition other = baseDefinition("three");
    other.dbName = "otherdb";
    ASSERT_EQ(setUp({other}), 0);
    es.createForeignIndex("foreign");
    std::map<std::string, std::list<std::string>> list;
    ASSERT_TRUE(River::GetIndexList(connection, parameters.esParameters, list));
    EXPECT_EQ(list, (std::map<std::string, std::list<std::string>>{{"db", {"one", "two"}}, {"otherdb", {"three"}}}));
    EXPECT_TRUE(River::DeleteIndex("one", connection, parameters.esParameters, 1000));
    EXPECT_FALSE(es.hasIndex("one"));
    EXPECT_EQ(log.count("drop index one"), 1);
}

// A mapping extension that fails is answered by re-creating the index; one
// that a close cancelled says nothing of the index, which must stay as it
// is, and the set-up ends without a word.
TEST_F(RiverSetup, ACancelledMappingExtensionKeepsTheIndex)
{
    River::IndexDefinition definition = baseDefinition("idx");
    ASSERT_EQ(setUp({definition}), 0);
    storeRefreshSeq("idx", 120);
    definition.mapping =
        setupJson(R"({"dynamic":false,"properties":{"name":{"type":"keyword"},"size":{"type":"long"}}})");
    es.clearRequests();
    log.clear();
    es.holdRequests("/idx/_mapping/_doc");
    bool cancel = false;
    std::thread canceller([&] {
        for (int i = 0; i < 1000 && es.heldRequests() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ox::http::HttpHelpers::SetCancelled(cancel, true);
    });
    const int64_t start = setUp({definition}, &cancel);
    canceller.join();
    es.holdRequests("");
    EXPECT_EQ(start, -1);
    for (const auto& record : log.records()) {
        if (record.type == ox::oxLogType::WARNING || record.type == ox::oxLogType::CRITICAL)
            ADD_FAILURE() << record.text;
    }
    EXPECT_EQ(countRequests("PUT /idx/_mapping/_doc"), 1) << "the extension was held, then cancelled";
    EXPECT_EQ(countRequests("DELETE /idx"), 0);
    EXPECT_EQ(countRequests("PUT /idx"), 0);
    EXPECT_TRUE(es.hasIndex("idx"));
    EXPECT_NE(es.metaJson("idx").find("\"lastrefreshseq\":120"), std::string::npos) << es.metaJson("idx");
}

} // namespace
