/*
 * Checks the value types and helper functions under the CouchDB to Elasticsearch river without a
 * running river: URL builders, JSON parsing and reading over HTTP, revision and sequence values,
 * the queue of pending changes, and the storing, hashing and comparing of index mappings. Most
 * tests are tables of rows run through one loop, with the row's name in the failure text, so a new
 * case is usually one more row. The JSON helpers at the top turn literals into maps and back, so
 * that expectations can be written as text. Only the CouchJsonRequests test talks to a server, a
 * scripted one that it starts itself.
 */
#include "webclient/couch/detail/oxCdbRev.h"
#include "webclient/couch/detail/oxPendingChangeQueue.h"
#include "webclient/couch/detail/oxRiverMapping.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/couch/oxCouchSequence.h"
#include "webclient/couch/oxCouchToEsRiverManager.h"
#include "webclient/http/oxQuantityFormat.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "json/Json2Variant.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace {

using ox::couch::CouchConnectionParameters;
using CouchMap = ox::oxVariant::oxVariantMapImpl;

// A parse failure is recorded as a non-fatal test failure that prints the text, and the caller
// still gets a map, so a bad literal shows up here before the comparison that uses it.
CouchMap couchJson(const std::string& text)
{
    CouchMap map;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
    return map;
}

// Gives the text without any white space. The mapping tests compare it with literal strings and
// take its length as the length that a stored mapping must claim, so both uses break if the form
// changes.
std::string couchCompact(const CouchMap& map)
{
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(map, text, false));
    return text;
}

// The base carries a path and a query so that both effects show: its path stays in front of the
// appended segments, while x=1 must not reach any built URL.
TEST(CouchConnectionParameters, BuildersAppendSegmentsAndReplaceTheQuery)
{
    CouchConnectionParameters base(ox::Url("http://127.0.0.1:5984/base?x=1"));
    struct Row {
        const char* name;
        ox::Url url;
        std::vector<std::string> segments;
    };
    // Expected segments are in decoded form. The id "a/b" is one element although it holds a
    // slash; splitting it would address something other than the document.
    const Row rows[] = {
        {"database", base.toDatabaseUrl("db", {}), {"base", "db"}},
        {"document", base.toDocumentUrl("db", "a/b", {}), {"base", "db", "a/b"}},
        {"design", base.toDesignDocumentUrl("db", "views", {}), {"base", "db", "_design", "views"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.url.getPath(), row.segments) << "case " << row.name;
        EXPECT_TRUE(row.url.getUrlParameters().empty()) << "case " << row.name;
    }
    // Only the encoded form shows how the slash survives: it becomes %2F, which keeps "a/b" one
    // segment on the wire.
    EXPECT_EQ(base.toDocumentUrl("db", "a/b", {}).toEncodedUrl(), "http://127.0.0.1:5984/base/db/a%2Fb");
    EXPECT_EQ(base.getPath(), std::vector<std::string>{"base"}) << "the base value never changes";
    // The single parameter left is the base's own x=1, so the builders worked on copies.
    EXPECT_EQ(base.getUrlParameters().size(), 1u);
    const ox::Url query = base.toDatabaseUrl("db", {{"since", "3"}});
    EXPECT_EQ(query.toEncodedUrl(), "http://127.0.0.1:5984/base/db?since=3");
    // A default-constructed value is already a complete address, with the port written out even
    // though 80 is the default for http.
    EXPECT_EQ(CouchConnectionParameters().toEncodedUrl(), "http://127.0.0.1:80");
    EXPECT_EQ(ox::elasticsearch::ESConnectionParameters().toEncodedUrl(), "http://127.0.0.1:80");
}

// The last path segment becomes the database name and whatever precedes it stays as the server
// path: "/a/mydb" gives the path {"a"} and the name "mydb". A URL with no segment at all has no
// database to split off and is refused.
TEST(CouchConnectionParameters, BuildFromDbUrlSplitsOffTheDatabase)
{
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        const char* db;
        std::vector<std::string> path;
        uint16_t port;
    };
    const Row rows[] = {
        {"server path and db", "http://localhost:5984/a/mydb", true, "mydb", {"a"}, 5984},
        {"db only", "https://h:1/db", true, "db", {}, 1},
        {"no database segment", "http://localhost:5984", false, "", {}, 0},
        {"malformed", "http://[::1", false, "", {}, 0},
    };
    for (const Row& row : rows) {
        CouchConnectionParameters target;
        // Starts non-empty so that a refused URL must actively clear the name; an untouched output
        // would still read "stale".
        std::string db = "stale";
        EXPECT_EQ(CouchConnectionParameters::BuildFromDbUrl(&target, &db, row.text), row.ok) << "case " << row.name;
        EXPECT_EQ(db, row.db) << "case " << row.name;
        EXPECT_EQ(target.getPath(), row.path) << "case " << row.name;
        // The port is also checked for the refusal without a database segment, where it has to be
        // 0 and not the 80 of a fresh value. For the malformed URL only the result, the name and
        // the path are checked.
        if (row.ok || std::string(row.name) == "no database segment") {
            EXPECT_EQ(target.getPort(), row.port) << "case " << row.name;
        }
    }
    // A null target is refused even though the URL is good, and the database name is cleared on
    // that path too.
    std::string db = "stale";
    EXPECT_FALSE(CouchConnectionParameters::BuildFromDbUrl(nullptr, &db, "http://h/db"));
    EXPECT_TRUE(db.empty());
}

// Empty text counts as an empty value for both parsers and succeeds, whereas valid JSON of the
// other kind fails. A caller can therefore tell "nothing there" from "wrong shape".
TEST(CouchJson, ParseRefusesTheOtherKind)
{
    CouchMap map;
    ox::oxVariant::oxVariantListImpl list;
    EXPECT_TRUE(ox::couch::ParseJsonMap("", map));
    EXPECT_TRUE(ox::couch::ParseJsonList("", list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ox::couch::ParseJsonList("{\"a\":1}", list));
    EXPECT_FALSE(ox::couch::ParseJsonMap("[1]", map));
    EXPECT_TRUE(ox::couch::ParseJsonMap("{\"a\":1}", map));
    EXPECT_EQ(map.getValue("a").toInteger(), 1);
}

class CouchJsonRequests : public ox::test::oxTestHttpStart {};

// An empty body succeeds and empties the map, an array is refused, and an object replaces the
// contents. The same map goes through all the calls, so each step also starts from what the one
// before it left.
TEST_F(CouchJsonRequests, GetJsonMapWantsAnObject)
{
    ox::test::oxTestScriptedHttpServer server;
    server.script("/empty", {{200, {}, 0, false, false}});
    server.script("/array", {{200, {"[1,2]"}, 0, false, false}});
    // The object is split in the middle, and neither piece is valid JSON alone, so the body has to
    // be joined before it is parsed.
    server.script("/object", {{200, {"{\"a\":", "2}"}, 0, false, false}});
    ox::http::HttpConnection connection;
    CouchMap map = couchJson("{\"old\":1}");
    EXPECT_TRUE(ox::couch::HttpGetJsonMap(connection, ox::Url(server.url() + "/empty"), map));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(ox::couch::HttpGetJsonMap(connection, ox::Url(server.url() + "/array"), map));
    ASSERT_TRUE(ox::couch::HttpGetJsonMap(connection, ox::Url(server.url() + "/object"), map));
    EXPECT_EQ(map.getValue("a").toInteger(), 2);
    ox::http::HttpHelpers::HttpResult result;
    // No script was given for this path, so the server answers 404. The call fails, but the status
    // still reaches the caller through the result.
    EXPECT_FALSE(ox::couch::HttpGetJsonMap(connection, ox::Url(server.url() + "/missing"), map, &result));
    EXPECT_EQ(result.httpCode, 404);
    // The flag is set before the call starts. In contrast to the empty answer above, which clears
    // the map, a cancelled read must not touch it, so old contents and a false result go together.
    const bool cancel = true;
    map = couchJson("{\"kept\":1}");
    EXPECT_FALSE(
        ox::couch::HttpGetJsonMap(connection, ox::Url(server.url() + "/object"), map, nullptr, nullptr, &cancel));
    EXPECT_TRUE(map.contains("kept")) << "a cancelled read leaves the map as it was";
}

TEST(QuantityFormat, OneDecimalBelowAHundredWholeAbove)
{
    struct Row {
        uint64_t bytes;
        const char* text;
    };
    // Byte counts are divided by 1024 until they fit a suffix. 1536 / 1024 = 1.5 keeps its
    // decimal, 150000 / 1024 = 146.5 is above a hundred and loses it, and a zero decimal is
    // dropped, so 1024 gives "1k" and not "1.0k". 999 stays as it is because it is below 1024.
    const Row rows[] = {{0, "0"},
                        {999, "999"},
                        {1024, "1k"},
                        {1536, "1.5k"},
                        {150000, "146k"},
                        {1048576, "1M"},
                        {1572864, "1.5M"},
                        {104857600, "100M"},
                        {uint64_t(1) << 40, "1T"},
                        {uint64_t(3) << 50, "3P"},
                        {99, "99"}};
    for (const Row& row : rows)
        EXPECT_EQ(ox::formatByteCount(row.bytes), row.text) << "case " << row.bytes;
    // With false as the second argument the step is 1000 and not 1024: 1500 gives exactly 1.5k.
    EXPECT_EQ(ox::formatQuantity(1500.0, false), "1.5k");
    EXPECT_EQ(ox::formatQuantity(12.34, false), "12.3");
    EXPECT_EQ(ox::formatQuantity(2500000.0, false), "2.5M");
}

TEST(CdbRev, ParsesGenerationAndHash)
{
    ox::test::oxTestLogCapture log;
    // Thirty-two digits make the sixteen bytes of the hash. Both letter cases occur, and the first
    // and last bytes, 0x01 and 0xEF, are what the loop below looks for.
    const std::string hex = "0123456789abcdef0123456789ABCDEF";
    struct Row {
        const char* name;
        std::string text;
        uint32_t number;
        bool hashSet;
        bool logged;
    };
    // The generation follows the C prefixes, so "0x10" is 16 and "010" is 8. 4294967296 is 2^32,
    // one more than the 32-bit number can hold, and is refused instead of wrapping to 0. The
    // number is stored before the hash is read, which is why bad hex digits still leave 7. Empty
    // text gives an empty revision without a log record; the other failures are logged.
    const Row rows[] = {
        {"decimal", "3-" + hex, 3, true, false},
        {"hexadecimal generation", "0x10-" + hex, 16, true, false},
        {"octal generation", "010-" + hex, 8, true, false},
        {"empty", "", 0, false, false},
        {"short hash", "3-abc", 0, false, true},
        {"not a number", "x-" + hex, 0, false, true},
        {"generation too large", "4294967296-" + hex, 0, false, true},
        {"bad hex keeps the number", "7-" + std::string(32, 'g'), 7, false, true},
    };
    for (const Row& row : rows) {
        // Cleared for each row so that the count below concerns this row's text alone.
        log.clear();
        const ox::couch::CdbRev rev = ox::couch::parseCdbRev(row.text);
        EXPECT_EQ(rev.number, row.number) << "case " << row.name;
        EXPECT_EQ(rev.hash[0] == 0x01 && rev.hash[15] == 0xEF, row.hashSet) << "case " << row.name;
        EXPECT_EQ(log.count("CdbRev fail to parse rev " + row.text) == 1, row.logged) << "case " << row.name;
    }
    // Equality takes in both parts: the same hash under another generation differs, and so does
    // the same generation with another hash.
    EXPECT_NE(ox::couch::parseCdbRev("3-" + hex), ox::couch::parseCdbRev("4-" + hex));
    EXPECT_NE(ox::couch::parseCdbRev("3-" + hex), ox::couch::parseCdbRev("3-" + std::string(32, '0')));
    EXPECT_EQ(ox::couch::parseCdbRev("3-" + hex), ox::couch::parseCdbRev("3-" + hex));
}

// The revision number repeats the sequence, so a test can see that the revision moved along with
// the newer change. The hash stays at its default.
ox::couch::CdbChange change(const std::string& id, uint64_t seq, bool deleted = false)
{
    ox::couch::CdbChange c;
    c.id = id;
    c.seq = seq;
    c.deleted = deleted;
    c.rev.number = uint32_t(seq);
    return c;
}

// A repeated id does not update its entry in place: the older one goes and the new one joins at
// the end. After a, b, a the order is therefore b, a, and the entry for "a" holds sequence 3 with
// its deleted flag.
TEST(PendingChangeQueue, KeepsOneEntryPerDocumentInArrivalOrder)
{
    ox::couch::PendingChangeQueue queue;
    queue.appendChange(change("a", 1));
    queue.appendChange(change("b", 2));
    queue.appendChange(change("a", 3, true));
    EXPECT_EQ(queue.ids(), (std::vector<std::string>{"b", "a"}));
    ASSERT_NE(queue.find("a"), nullptr);
    EXPECT_EQ(queue.find("a")->seq, 3u);
    EXPECT_TRUE(queue.find("a")->deleted);
    EXPECT_EQ(queue.find("a")->rev.number, 3u);

    const ox::couch::CdbChange front = queue.takeFront();
    EXPECT_EQ(front.id, "b");
    EXPECT_EQ(queue.size(), 1u);

    ox::couch::PendingChangeQueue tail;
    tail.appendChange(change("c", 10));
    tail.appendChange(change("a", 11));
    // Records handed back go in front of the queue in the order given, so b and d precede c. The
    // returned "a" with sequence 4 is dropped because "a" with 11 is already waiting; letting it
    // in would bring back an outdated state.
    tail.putBackFront({change("a", 4), change("b", 5), change("d", 6)});
    EXPECT_EQ(tail.ids(), (std::vector<std::string>{"b", "d", "c", "a"}))
        << "a record whose document was queued again gives way to the newer change";
    EXPECT_EQ(tail.find("a")->seq, 11u);
    tail.clear();
    EXPECT_TRUE(tail.empty());
}

// The hash of an empty map is that of the two characters "{}", not of empty text. SHA-1 gives 20
// bytes, which base64 with padding turns into 28 characters. The order in which keys were written
// must not matter, or equal mappings would look changed.
TEST(RiverMapping, HashIsBase64OfSha1OfCompactJson)
{
    std::vector<char> digest;
    ASSERT_TRUE(ox::ComputeHash(std::string("{}"), ox::Sha1, digest));
    std::string expected;
    ASSERT_TRUE(ox::base64Encode(digest.data(), digest.size(), expected, ox::Standard));
    EXPECT_EQ(ox::couch::computeMapHash(CouchMap()), expected);
    EXPECT_EQ(expected.size(), 28u);
    EXPECT_EQ(ox::couch::computeMapHash(couchJson("{\"b\":1,\"a\":[1,2]}")),
              ox::couch::computeMapHash(couchJson("{\"a\":[1,2],\"b\":1}")));
    EXPECT_NE(ox::couch::computeMapHash(couchJson("{\"a\":1}")), ox::couch::computeMapHash(couchJson("{\"a\":2}")));
}

// Builds a stored mapping by hand: four length bytes, lowest first, then the zlib stream, all in
// base64. The claimed length is independent of the text, so a block can lie about it: a claim of 3
// gives the bytes 03 00 00 00 whatever follows.
std::string zipBlock(uint32_t claimedLength, const std::string& text)
{
    std::vector<char> block(4 + compressBound(uLong(text.size())));
    for (int i = 0; i < 4; ++i)
        block[size_t(i)] = char((claimedLength >> (8 * i)) & 0xFF);
    // Goes in as the room available and comes back as the bytes written. The buffer was sized for
    // the worst case, so it has to be cut to this length before encoding, or trailing zeros would
    // follow the stream.
    uLongf size = uLongf(block.size() - 4);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(block.data() + 4), &size, reinterpret_cast<const Bytef*>(text.data()),
                        uLong(text.size()), 9),
              Z_OK);
    block.resize(4 + size);
    std::string encoded;
    EXPECT_TRUE(ox::base64Encode(block.data(), block.size(), encoded, ox::Standard));
    return encoded;
}

TEST(RiverMapping, StoredMappingRoundTripsAndRefusesDamage)
{
    ox::test::oxTestLogCapture log;
    const CouchMap mapping = couchJson("{\"dynamic\":false,\"properties\":{\"a\":{\"type\":\"keyword\"}}}");
    CouchMap meta;
    ox::couch::storeMappingZip(mapping, meta);
    ASSERT_EQ(meta.getValue("mappingzip").getType(), ox::oxVariant::STRING);
    EXPECT_EQ(ox::couch::loadMappingZip(meta), mapping);

    std::vector<char> block;
    ASSERT_TRUE(ox::base64Decode(meta.getValue("mappingzip").getString(), block, ox::Standard));
    // The bytes read by index below need this, and an assertion that stops the test keeps a short
    // block from being read past its end.
    ASSERT_GT(block.size(), 6u);
    const std::string text = couchCompact(mapping);
    // Two of the four length bytes are enough here: the compact text has 55 characters, so the
    // first byte is 55 and the second is 0.
    EXPECT_EQ(uint8_t(block[0]) | uint8_t(block[1]) << 8, int(text.size())) << "little-endian length first";
    EXPECT_EQ(uint8_t(block[4]), 0x78) << "a zlib stream follows";

    CouchMap emptyMeta;
    ox::couch::storeMappingZip(CouchMap(), emptyMeta);
    EXPECT_FALSE(emptyMeta.getValue("mappingzip").getString().empty()) << "{} is stored, not nothing";
    EXPECT_TRUE(ox::couch::loadMappingZip(emptyMeta).empty());

    struct Row {
        const char* name;
        std::string zip;
    };
    std::string three;
    ASSERT_TRUE(ox::base64Encode("abc", 3, three, ox::Standard));
    // Each row breaks a different stage: no entry, fewer bytes than the length prefix, undecodable
    // base64, a claim below or above the real size, a claim near 4 GiB, and an intact block whose
    // text is not JSON. All of them must end in an empty map.
    const Row rows[] = {
        {"missing", ""},
        {"three bytes", three},
        {"not base64", "***"},
        {"length too small", zipBlock(3, text)},
        {"length too large", zipBlock(uint32_t(text.size() + 10), text)},
        {"length past the bound", zipBlock(0xFFFFFFF0u, text)},
        {"not json", zipBlock(5, "hello")},
    };
    for (const Row& row : rows) {
        CouchMap damaged;
        // Only "missing" begins with an m, and for it the key is left out altogether. Another row
        // whose name starts with that letter would silently lose its zip value.
        if (*row.name != 'm')
            damaged["mappingzip"] = ox::oxVariant(row.zip);
        EXPECT_TRUE(ox::couch::loadMappingZip(damaged).empty()) << "case " << row.name;
    }
    // The log is never cleared in this test, so the count covers all rows. Only the claim of
    // 0xFFFFFFF0 may produce the record; the claim that is 10 too large is met later, when
    // unpacking.
    EXPECT_EQ(log.count("Stored mapping claims"), 1) << "a huge count is refused before any allocation";
}

TEST(RiverMapping, CompareAllowsOnlyAdditionsUnderDynamicFalse)
{
    struct Row {
        const char* name;
        const char* oldMapping;
        const char* newMapping;
        bool compatible;
        const char* difference;
        const char* message;
    };
    // A mapping without "dynamic" counts as dynamic, and an inner object takes the setting of its
    // parent unless it has its own. So "y" may join "o" under an outer false, but not when "o"
    // itself says true. Changing, adding or removing an attribute is refused, even when the added
    // one is "dynamic" itself. For an allowed change the difference holds just the additions,
    // wrapped in the objects that lead to them.
    const Row rows[] = {
        {"equal", R"({"properties":{"a":{"type":"text"}}})", R"({"properties":{"a":{"type":"text"}}})", true, "{}", ""},
        {"added under dynamic false", R"({"dynamic":false,"properties":{"a":{"type":"text"}}})",
         R"({"dynamic":false,"properties":{"a":{"type":"text"},"b":{"type":"long"}}})", true,
         R"({"properties":{"b":{"type":"long"}}})", ""},
        {"added in a dynamic branch", R"({"properties":{"a":{"type":"text"}}})",
         R"({"properties":{"a":{"type":"text"},"b":{"type":"long"}}})", false, "{}",
         "property '/b' added into a dynamic branch"},
        {"nested addition", R"({"dynamic":false,"properties":{"o":{"properties":{"x":{"type":"text"}}}}})",
         R"({"dynamic":false,"properties":{"o":{"properties":{"x":{"type":"text"},"y":{"type":"text"}}}}})", true,
         R"({"properties":{"o":{"properties":{"y":{"type":"text"}}}}})", ""},
        {"nested addition under an inner dynamic true",
         R"({"dynamic":false,"properties":{"o":{"dynamic":true,"properties":{"x":{"type":"text"}}}}})",
         R"({"dynamic":false,"properties":{"o":{"dynamic":true,"properties":{"x":{"type":"text"},"y":{"type":"text"}}}}})",
         false, "{}", "property '/properties/o/y' added into a dynamic branch"},
        {"type changed", R"({"properties":{"a":{"type":"text"}}})", R"({"properties":{"a":{"type":"long"}}})", false,
         "{}", "property attribute '/properties/a/type' changed"},
        {"property removed", R"({"properties":{"a":{"type":"text"}}})", R"({"properties":{}})", false, "{}",
         "property '/a' removed"},
        {"attribute added", R"({"properties":{}})", R"({"dynamic":false,"properties":{}})", false, "{}",
         "property attribute '/dynamic' added"},
        {"attribute removed", R"({"dynamic":false,"properties":{}})", R"({"properties":{}})", false, "{}",
         "property attribute '/dynamic' removed"},
        {"properties removed", R"({"properties":{}})", R"({})", false, "{}", "properties field removed from /"},
        {"properties added under dynamic false", R"({"dynamic":false})",
         R"({"dynamic":false,"properties":{"a":{"type":"text"}}})", true, R"({"properties":{"a":{"type":"text"}}})",
         ""},
        {"properties added dynamic", R"({})", R"({"properties":{"a":{}}})", false, "{}",
         "entry '/properties' added into a dynamic branch"},
        {"bad properties type", R"({"properties":1})", R"({"properties":{}})", false, "{}",
         "bad properties field type /"},
        {"bad property object", R"({"properties":{"a":1}})", R"({"properties":{"a":{}}})", false, "{}",
         "invalid property object '/a'"},
        {"_meta skipped", R"({"_meta":{"x":1},"properties":{}})", R"({"properties":{}})", true, "{}", ""},
    };
    for (const Row& row : rows) {
        CouchMap difference;
        std::string message;
        EXPECT_EQ(ox::couch::compareMapping(couchJson(row.oldMapping), couchJson(row.newMapping), difference, message,
                                            true, true, "/"),
                  row.compatible)
            << "case " << row.name;
        EXPECT_EQ(message, row.message) << "case " << row.name;
        // The difference is compared for compatible rows alone; the "{}" in the refused rows
        // merely fills the column.
        if (row.compatible)
            EXPECT_EQ(couchCompact(difference), row.difference) << "case " << row.name;
    }
}

TEST(RiverDefinitions, ValuesCopyAndMoveAsPlainValues)
{
    ox::couch::CouchToEsRiverManager::Parameters parameters;
    EXPECT_EQ(parameters.workerCount, 6);
    EXPECT_EQ(parameters.batchSize, 7500u);
    // This is 100 * 1024 * 1024 bytes.
    EXPECT_EQ(parameters.maxBatchBytes, 104857600u);
    ox::couch::CouchToEsRiverManager::Parameters copy = parameters;
    copy.couchParameters.setPort(1234);
    EXPECT_EQ(parameters.couchParameters.getPort(), 80);
    ox::couch::CouchToEsRiverManager::IndexDefinition definition;
    definition.indexName = "i";
    definition.mapping["a"] = ox::oxVariant(1);
    ox::couch::CouchToEsRiverManager::IndexDefinition moved = std::move(definition);
    EXPECT_EQ(moved.indexName, "i");
    // An emptied name shows that the definition was really moved; a type that fell back to copying
    // would still hold "i" here.
    EXPECT_TRUE(definition.indexName.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(CouchSequences, KeptAsTheServerWroteThemAndComparedForEquality)
{
    using ox::couch::CouchSequence;
    const ox::oxVariant number(int64_t(42));
    const ox::oxVariant text("12-g1AAAAFTeJzLYWBg");
    const ox::oxVariant negative(int64_t(-3));
    const ox::oxVariant empty("");
    const ox::oxVariant flag(true);
    struct Row {
        const char* name;
        const ox::oxVariant* value;
        bool known;
        std::string query;
    };
    // Only a non-negative number or a non-empty text is a known sequence. Everything else,
    // including an absent value passed as a null pointer, becomes the unknown sequence, whose
    // query value is empty.
    const Row rows[] = {
        {"number", &number, true, "42"},    {"text", &text, true, "12-g1AAAAFTeJzLYWBg"},
        {"negative", &negative, false, ""}, {"empty text", &empty, false, ""},
        {"bool", &flag, false, ""},         {"missing", nullptr, false, ""},
    };
    for (const Row& row : rows) {
        const CouchSequence sequence = CouchSequence::FromJson(row.value);
        EXPECT_EQ(sequence.isKnown(), row.known) << "case " << row.name;
        EXPECT_EQ(sequence.toQueryValue(), row.query) << "case " << row.name;
    }
    const CouchSequence a = CouchSequence::FromText("12-g1AAAAFTeJzLYWBg");
    EXPECT_EQ(CouchSequence::FromJson(&text), a);
    EXPECT_EQ(a.toVariant().getType(), ox::oxVariant::STRING) << "stored as it came";
    EXPECT_EQ(CouchSequence(42).toVariant().toInteger(), 42);
    EXPECT_NE(CouchSequence::FromText("12"), CouchSequence(12)) << "a text is never read as a number";

    // The leading 9 is smaller than the 12 of the other text, yet the two are not ordered by it,
    // as the next checks show.
    const CouchSequence b = CouchSequence::FromText("9-g1AAAAFTeJzLYWBg");
    EXPECT_EQ(CouchSequence::Earlier(a, a), a);
    // An unknown sequence gives way to the known one, here and in Later. It is not the same as 0,
    // which is a real position, the start.
    EXPECT_EQ(CouchSequence::Earlier(CouchSequence(), a), a);
    EXPECT_EQ(CouchSequence::Earlier(a, b), CouchSequence(0)) << "two texts: from the start";
    // Numbers do have an order, so the smaller, 95, is taken and no restart from 0 is needed.
    EXPECT_EQ(CouchSequence::Earlier(CouchSequence(120), CouchSequence(95)), CouchSequence(95));
    EXPECT_EQ(CouchSequence::Later(CouchSequence(120), CouchSequence(95)), CouchSequence(120));
    EXPECT_EQ(CouchSequence::Later(a, b), b) << "the later write";
    EXPECT_EQ(CouchSequence::Later(a, CouchSequence()), a);
}

} // namespace
