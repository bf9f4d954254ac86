#include "webclient/couch/detail/oxViewRowParser.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxFetchCouchDbView.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestCouchServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include "system/testsupport/oxTestLogCapture.h"

#include "json/Json2Variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

struct ViewRow {
    std::string id;
    std::string key;
    std::string value;
    bool operator==(const ViewRow& other) const { return id == other.id && key == other.key && value == other.value; }
};

struct ViewRows {
    std::vector<ViewRow> rows;
    size_t stopAfter = 0;
    std::atomic<bool>* cancelAfterTwo = nullptr;
};

std::string viewText(const ox::oxVariant& value)
{
    ox::oxVariant::oxVariantListImpl list;
    list.push_back(value);
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(list, text, false));
    return text;
}

bool collectViewRow(const std::string& id, ox::oxVariant& key, ox::oxVariant& value, void* user)
{
    auto* rows = static_cast<ViewRows*>(user);
    rows->rows.push_back({id, viewText(key), viewText(value)});
    if (rows->cancelAfterTwo && rows->rows.size() == 2)
        *rows->cancelAfterTwo = true;
    return rows->stopAfter == 0 || rows->rows.size() < rows->stopAfter;
}

const std::string kViewAnswer = R"({"total_rows":3,"offset":0,"rows":[)"
                                R"({"id":"a{","key":["x]",1],"value":{"t":"q\"}{[","n":{"m":[1,{"z":2}]}}},)"
                                R"({"id":"b\\","key":"k\\\"}","value":null},)"
                                "\n"
                                R"({"id":"c","key":3,"value":"\u00e9}"}]})"
                                "\n";

TEST(ViewRowParser, RowsAreTheSameWholeOrByteByByte)
{
    ViewRows whole;
    ox::couch::ViewRowParser parser;
    parser.rowCallback = &collectViewRow;
    parser.userData = &whole;
    ASSERT_TRUE(parser.addData(kViewAnswer.data(), kViewAnswer.size()));
    ASSERT_EQ(whole.rows.size(), 3u);
    EXPECT_EQ(whole.rows[0].id, "a{");
    EXPECT_EQ(whole.rows[0].key, R"([["x]",1]])");
    EXPECT_EQ(whole.rows[1].id, "b\\");
    EXPECT_EQ(whole.rows[2].value, "[\"\xC3\xA9}\"]");
    ViewRows split;
    ox::couch::ViewRowParser byteParser;
    byteParser.rowCallback = &collectViewRow;
    byteParser.userData = &split;
    for (char c : kViewAnswer) {
        ASSERT_TRUE(byteParser.addData(&c, 1));
        EXPECT_LT(byteParser.buffer.size(), 100u) << "only the row in progress is kept";
    }
    EXPECT_EQ(split.rows, whole.rows);
    EXPECT_EQ(byteParser.rowCount, 3u);
}

TEST(ViewRowParser, BadRowsFailTheFetch)
{
    ox::test::oxTestLogCapture log;
    struct Row {
        const char* name;
        std::string answer;
        const char* logged;
    };
    const Row rows[] = {
        {"missing key", R"({"rows":[{"id":"a","value":1}]})",
         "Error while parsing result, missing 'key' entry in json "},
        {"missing id", R"({"rows":[{"key":"a","value":1}]})",
         "Error while parsing result, missing 'id' entry in json "},
        {"invalid json", R"({"rows":[{"id":"a","key":,"value":1}]})", "Error while parsing result, invalid json "},
    };
    for (const Row& row : rows) {
        ViewRows got;
        ox::couch::ViewRowParser parser;
        parser.rowCallback = &collectViewRow;
        parser.userData = &got;
        log.clear();
        EXPECT_FALSE(parser.addData(row.answer.data(), row.answer.size())) << "case " << row.name;
        EXPECT_EQ(log.count(row.logged), 1) << "case " << row.name;
    }
    ViewRows got;
    ox::couch::ViewRowParser parser;
    parser.rowCallback = &collectViewRow;
    parser.userData = &got;
    const std::string head = R"({"rows":[{"id":"a","key":1,"value":")";
    ASSERT_TRUE(parser.addData(head.data(), head.size()));
    const std::string filler(1 << 20, 'x');
    bool accepted = true;
    for (size_t sent = 0; accepted && sent <= ox::couch::kMaxViewRowBytes; sent += filler.size())
        accepted = parser.addData(filler.data(), filler.size());
    EXPECT_FALSE(accepted) << "a row past the bound fails instead of growing the buffer";
    EXPECT_LE(parser.buffer.size(), ox::couch::kMaxViewRowBytes + filler.size());
}

bool countViewRow(const std::string&, ox::oxVariant&, ox::oxVariant&, void* user)
{
    ++*static_cast<size_t*>(user);
    return true;
}

TEST(ViewRowParser, MemoryStaysFlatOverAMillionRows)
{
    size_t rows = 0;
    ox::couch::ViewRowParser parser;
    parser.rowCallback = &countViewRow;
    parser.userData = &rows;
    std::string chunk = R"({"total_rows":1000000,"offset":0,"rows":[)";
    size_t largest = 0;
    for (int i = 0; i < 1000000; ++i) {
        chunk += R"({"id":"doc-)" + std::to_string(i) + R"(","key":[)" + std::to_string(i) +
                 R"(,"k"],"value":{"s":"x}{"}})" + (i + 1 < 1000000 ? "," : "]}");
        if (chunk.size() >= 65536) {
            // Cut inside a row, as the network does.
            const size_t cut = chunk.size() - 7;
            ASSERT_TRUE(parser.addData(chunk.data(), cut));
            chunk.erase(0, cut);
            largest = std::max(largest, parser.buffer.capacity());
        }
    }
    ASSERT_TRUE(parser.addData(chunk.data(), chunk.size()));
    EXPECT_EQ(rows, 1000000u);
    EXPECT_LT(largest, size_t(1) << 20) << "the buffer holds a chunk and one row, never the answer";
}

class ViewFetchScripted : public ox::test::oxTestHttpStart {
protected:
    ox::test::oxTestScriptedHttpServer server;
    ox::http::HttpConnection connection;
};

TEST_F(ViewFetchScripted, TimeOutsAreRetriedOnlyBeforeTheFirstRow)
{
    connection.editConnectionParameters().lowSpeedLimit = 1;
    connection.editConnectionParameters().lowSpeedTimeSec = 1;
    ox::test::oxTestScriptedAnswer stall;
    stall.chunks = {R"({"total_rows":1,"rows":[)"};
    stall.hold = true;
    ox::test::oxTestScriptedAnswer rowThenStall;
    rowThenStall.chunks = {R"({"total_rows":2,"rows":[{"id":"a","key":1,"value":2},)"};
    rowThenStall.hold = true;
    ox::test::oxTestScriptedAnswer full;
    full.chunks = {R"({"total_rows":1,"rows":[{"id":"a","key":1,"value":2}]})"};
    server.script("/db/_design/d/_view/before", {stall, full});
    server.script("/db/_design/d/_view/after", {rowThenStall, full});
    const ox::couch::CouchConnectionParameters couch{ox::Url(server.url())};
    ViewRows before;
    EXPECT_TRUE(ox::couch::FetchCouchDbView(connection, couch, "db", "d", "before", nullptr, &collectViewRow, &before,
                                            -1, 20000, nullptr));
    EXPECT_EQ(before.rows.size(), 1u);
    ViewRows after;
    EXPECT_FALSE(ox::couch::FetchCouchDbView(connection, couch, "db", "d", "after", nullptr, &collectViewRow, &after,
                                             -1, 20000, nullptr));
    EXPECT_EQ(after.rows.size(), 1u) << "no row comes twice";
    EXPECT_EQ(log.count("Timeout while fetching view after of document d"), 1);
    EXPECT_EQ(server.targets().size(), 3u);
}

class ViewFetchCouch : public ox::test::oxTestHttpStart {
protected:
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        // pouchdb-server builds the view at its first read, silent for seconds on a busy machine.
        connection.editConnectionParameters().lowSpeedTimeSec = 120;
        const std::string base = ox::test::couchTestServerUrl();
        ASSERT_FALSE(base.empty()) << "the CouchDB fixture (OxHttpCouch) did not run";
        couch = ox::couch::CouchConnectionParameters(ox::Url(base));
        db = ox::test::uniqueCouchDbName("view");
        ox::http::HttpHelpers::HttpResult result;
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPutJson(connection, couch.toDatabaseUrl(db, {}), "", 0, 201, &result));
        std::string docs =
            R"({"docs":[{"_id":"_design/d","views":{"byN":{"map":"function(doc){ if (doc.n !== undefined) emit(doc.n, {\"s\": doc.s}); }"}}})";
        for (int i = 0; i < kDocuments; ++i)
            docs += ",{\"_id\":\"doc-" + std::to_string(i) + "\",\"n\":" + std::to_string(i) + ",\"s\":\"x}{\\\"" +
                    std::to_string(i) + "\"}";
        docs += "]}";
        ASSERT_TRUE(ox::http::HttpHelpers::HttpPostJson(connection, couch.toDatabaseUrl(db, {}).toUrl("_bulk_docs", {}),
                                                        docs.data(), docs.size(), 201));
    }

    static constexpr int kDocuments = 10000;
    ox::couch::CouchConnectionParameters couch;
    std::string db;
    ox::http::HttpConnection connection;
};

TEST_F(ViewFetchCouch, StreamedRowsEqualTheWholeAnswer)
{
    ViewRows streamed;
    ASSERT_TRUE(ox::couch::FetchCouchDbView(connection, couch, db, "d", "byN", nullptr, &collectViewRow, &streamed, -1,
                                            0, nullptr));
    ox::oxVariant::oxVariantMapImpl whole;
    ASSERT_TRUE(ox::couch::HttpGetJsonMap(
        connection, couch.toDatabaseUrl(db, {}).toUrl({"_design", "d", "_view", "byN"}, {}), whole));
    const ox::oxVariant rowsValue = whole.getValue("rows");
    ASSERT_EQ(rowsValue.getType(), ox::oxVariant::LIST);
    const ox::oxVariant::oxVariantListImpl& rows = rowsValue.getList();
    ASSERT_EQ(streamed.rows.size(), size_t(kDocuments));
    ASSERT_EQ(rows.size(), size_t(kDocuments));
    size_t i = 0;
    for (const ox::oxVariant& row : rows) {
        const ViewRow expected{row.getMap().getValue("id").toString(), viewText(row.getMap().getValue("key")),
                               viewText(row.getMap().getValue("value"))};
        EXPECT_EQ(streamed.rows[i++], expected) << "row " << i;
    }
    EXPECT_EQ(log.count("Fetch 10000 doc(s) from view _design/d/_view/byN in "), 1);
}

TEST_F(ViewFetchCouch, AllDocsLimitsKeysStopAndCancel)
{
    ViewRows limited;
    ASSERT_TRUE(
        ox::couch::FetchCouchDbView(connection, couch, db, "", "", nullptr, &collectViewRow, &limited, 5, 0, nullptr));
    EXPECT_EQ(limited.rows.size(), 5u);
    ViewRows all;
    ASSERT_TRUE(
        ox::couch::FetchCouchDbView(connection, couch, db, "", "", nullptr, &collectViewRow, &all, -1, 0, nullptr));
    EXPECT_EQ(all.rows.size(), size_t(kDocuments + 1)) << "_all_docs lists the design document too";
    const std::vector<std::string> keys = {"doc-7", "doc-3"};
    ViewRows byKeys;
    ASSERT_TRUE(
        ox::couch::FetchCouchDbView(connection, couch, db, "", "", &keys, &collectViewRow, &byKeys, -1, 0, nullptr));
    ASSERT_EQ(byKeys.rows.size(), 2u);
    EXPECT_EQ(byKeys.rows[0].id, "doc-7");
    EXPECT_EQ(byKeys.rows[1].id, "doc-3");
    ViewRows stopped;
    stopped.stopAfter = 3;
    EXPECT_FALSE(ox::couch::FetchCouchDbView(connection, couch, db, "d", "byN", nullptr, &collectViewRow, &stopped, -1,
                                             0, nullptr));
    EXPECT_EQ(stopped.rows.size(), 3u);
    EXPECT_EQ(log.count("Error while fetching view byN of document d"), 1);
    std::atomic<bool> cancel{false};
    ViewRows cancelled;
    cancelled.cancelAfterTwo = &cancel;
    log.clear();
    EXPECT_FALSE(ox::couch::FetchCouchDbView(connection, couch, db, "d", "byN", nullptr, &collectViewRow, &cancelled,
                                             -1, 0, &cancel));
    EXPECT_GE(cancelled.rows.size(), 2u);
    EXPECT_LT(cancelled.rows.size(), size_t(kDocuments));
    EXPECT_EQ(log.count("Error while fetching view"), 0) << "a cancel is no error";
}

} // namespace
