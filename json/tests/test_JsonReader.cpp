/*
 * Drives the JSON reader through Json2Variant, from memory and from files, and compares the two
 * parsers beneath it. The larger tests walk a local table in one loop and name the row in each
 * failure message, so a new case is normally just a new row. Targets are often filled with a stale
 * entry first, to tell a cleared container from an untouched one. Values are checked inside a
 * one-element list because a bare top-level number or string is refused. The last two tests go
 * below Json2Variant, to the result codes and the zone allocator.
 */
#include "json/Json2Variant.h"
#include "json/detail/oxJsonParser.h"
#include "json/detail/oxJsonVariantReader.h"

#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using ox::oxVariant;
using ox::json::Json2Variant;
using MapImpl = ox::oxVariant::oxVariantMapImpl;
using ListImpl = ox::oxVariant::oxVariantListImpl;

// The length is passed along, so a zero byte inside the text reaches the reader and is not lost on
// the way.
bool readList(const std::string& text, ListImpl& list)
{
    return Json2Variant::Convert(text.data(), text.size(), list);
}

bool readMap(const std::string& text, MapImpl& map)
{
    return Json2Variant::Convert(text.data(), text.size(), map);
}

// The first element of a one-element list.
oxVariant firstOf(const std::string& listText)
{
    ListImpl list;
    EXPECT_TRUE(readList(listText, list)) << listText;
    // The marker string makes the caller's comparison fail where indexing an empty list would be
    // undefined. The check above is an EXPECT because gtest's ASSERT macros need a function
    // returning void.
    return list.size() == 1 ? list[0] : oxVariant("<not one element>");
}

std::string nested(int depth)
{
    // nested(2) gives "[[]]". The depth becomes an unsigned count, so it must not be negative.
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, AcceptsAndRefusesTextsAsMapOrList)
{
    struct Row {
        const char* name;
        std::string text;
        bool asMap;
        bool asList;
    };
    // No text is both a map and a list, so two false flags mean refused either way. Separators are
    // refused only when doubled or misplaced: in "[1,,2]" the first comma sets parseJson's
    // separated flag and the second finds it set, while "[1 2 3]" never meets that check. "[,1]"
    // fails alike, since an opening bracket sets the flag too. With 33 levels the last bracket
    // finds the depth already at kMaxDepth, 32.
    const Row rows[] = {
        {"empty object", "{}", true, false},
        {"empty array", "[]", false, true},
        {"white space only", " \t\r\n", false, false},
        {"unclosed array", "[1,2", false, false},
        {"top-level string", "\"a\"", false, false},
        {"top-level number", "12", false, false},
        {"duplicate key", "{\"a\":1,\"a\":2}", false, false},
        {"deep duplicate key", "[{\"x\":[{\"k\":1,\"k\":1}]}]", false, false},
        {"no commas in array", "[1 2 3]", false, true},
        {"no commas in object", "{\"a\":1 \"b\":2}", true, false},
        {"doubled comma", "[1,,2]", false, false},
        {"doubled colon", "{\"a\"::1}", false, false},
        {"leading comma", "[,1]", false, false},
        {"32 levels", nested(32), false, true},
        {"33 levels", nested(33), false, false},
        {"truncated true", "[tru]", false, false},
        {"truncated null", "[nul]", false, false},
        {"false then letter", "[falsey]", false, false},
        {"minus then letter", "[-a]", false, false},
        {"second decimal point", "[1.2.3]", false, false},
        {"leading plus", "[+1]", false, false},
        {"leading point", "[.5]", false, false},
        {"closing bracket mismatch", "[1}", false, false},
        {"stray closing bracket", "]", false, false},
        {"unquoted key", "{a:1}", false, false},
        {"number key", "{1:1}", false, false},
        {"bad escape", "[\"\\x\"]", false, false},
        {"bad unicode escape", "[\"\\u12G4\"]", false, false},
        {"backslash at the end", "[\"\\", false, false},
        {"unterminated string in array", "[\"abc", false, false},
        {"trailing garbage after container", "{}garbage", true, false},
        {"string then garbage", "[\"a\"x]", false, false},
    };
    for (const Row& row : rows) {
        MapImpl map;
        // Without this entry the emptiness checks below would pass even if a refused text left its
        // target alone.
        map["stale"] = 1;
        ListImpl list;
        list.push_back(oxVariant(1));
        EXPECT_EQ(readMap(row.text, map), row.asMap) << "case " << row.name;
        EXPECT_EQ(readList(row.text, list), row.asList) << "case " << row.name;
        if (!row.asMap) {
            EXPECT_TRUE(map.empty()) << "case " << row.name;
        }
        if (!row.asList) {
            EXPECT_TRUE(list.empty()) << "case " << row.name;
        }
    }
}

TEST(JsonReader, EmptyTextIsAnEmptyContainer)
{
    MapImpl map;
    map["stale"] = 1;
    EXPECT_TRUE(Json2Variant::Convert("", 0, map));
    EXPECT_TRUE(map.empty());
    ListImpl list;
    list.push_back(oxVariant(1));
    // Length 0 succeeds even with a null pointer, though parseJson answers UnexpectedEnd for an
    // empty text. White space alone is still refused, as the table above shows.
    EXPECT_TRUE(Json2Variant::Convert(nullptr, 0, list));
    EXPECT_TRUE(list.empty());
}

TEST(JsonReader, ValuesTakeTheirVariantTypes)
{
    MapImpl map;
    ASSERT_TRUE(readMap(R"({"s":"t","b":true,"f":false,"n":null,"l":[1,"x"],"o":{"k":2}})", map));
    // Six members means the null one was stored, not dropped.
    ASSERT_EQ(map.size(), 6u);
    EXPECT_EQ(map["s"], oxVariant("t"));
    EXPECT_EQ(map["b"], oxVariant(true));
    EXPECT_EQ(map["f"], oxVariant(false));
    EXPECT_TRUE(map["n"].isNull());
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(map["l"].getType(), oxVariant::LIST);
    EXPECT_EQ(map["l"].getList()[0], oxVariant(1));
    EXPECT_EQ(map["l"].getList()[1], oxVariant("x"));
    ASSERT_EQ(map["o"].getType(), oxVariant::MAP);
    EXPECT_EQ(map["o"].getMap().getValue("k"), oxVariant(2));
}

TEST(JsonReader, MembersWithoutValueAreDropped)
{
    MapImpl map;
    // At the closing brace "b" is only a pending key in its level. It enters the map together with
    // a value, so closing hands over a map with just "a".
    ASSERT_TRUE(readMap(R"({"a":1,"b":})", map));
    EXPECT_EQ(map.size(), 1u);
    ASSERT_TRUE(readMap(R"({"a":1,"b"})", map));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains("a"));
}

TEST(JsonReader, NumbersAreCorrectlyRoundedAndTyped)
{
    struct Row {
        const char* text;
        oxVariant::Type type;
        double value;
    };
    // The type follows the value, not the spelling: "1.0" and "2.5e+1" are whole and become
    // integers. The integer range is half open, so -2^63 is an INTEGER while 2^63 is a REAL. For
    // "1e400" the scanner adds 1 integer digit to exponent 400; the positive sum means infinity,
    // where a negative exponent of that kind gives zero.
    const Row rows[] = {
        {"1", oxVariant::INTEGER, 1},
        {"1.0", oxVariant::INTEGER, 1},
        {"1e2", oxVariant::INTEGER, 100},
        {"-0", oxVariant::INTEGER, 0},
        {"007", oxVariant::INTEGER, 7},
        {"1.", oxVariant::INTEGER, 1},
        {"1e", oxVariant::INTEGER, 1},
        {"-.5", oxVariant::REAL, -0.5},
        {"1.5", oxVariant::REAL, 1.5},
        {"1e300", oxVariant::REAL, 1e300},
        {"1E-2", oxVariant::REAL, 0.01},
        {"2.5e+1", oxVariant::INTEGER, 25},
        {"2.5e-1", oxVariant::REAL, 0.25},
        {"9223372036854775808", oxVariant::REAL, 9223372036854775808.0},
        {"-9223372036854775808", oxVariant::INTEGER, -9223372036854775808.0},
        // Correct rounding: the nearest double, not the sum of scaled digits.
        {"0.3", oxVariant::REAL, 0.3},
        {"0.1", oxVariant::REAL, 0.1},
        {"2.2250738585072014e-308", oxVariant::REAL, 2.2250738585072014e-308},
        {"1.7976931348623157e308", oxVariant::REAL, 1.7976931348623157e308},
        {"123456789012345678901234567890", oxVariant::REAL, 123456789012345678901234567890.0},
        // Exponents of any length end the scan: beyond the doubles, infinity or zero.
        {"1e400", oxVariant::REAL, std::numeric_limits<double>::infinity()},
        {"-1e99999999999999999999", oxVariant::REAL, -std::numeric_limits<double>::infinity()},
        {"1e-99999999999999999999", oxVariant::INTEGER, 0},
        {"0e99999999999999999999", oxVariant::INTEGER, 0},
    };
    for (const Row& row : rows) {
        const oxVariant value = firstOf(std::string("[") + row.text + "]");
        EXPECT_EQ(value.getType(), row.type) << "case " << row.text;
        if (row.type == oxVariant::INTEGER) {
            EXPECT_EQ(value.toInteger(), static_cast<int64_t>(row.value)) << "case " << row.text;
        } else {
            // Compared without tolerance, so a result one rounding step away fails.
            EXPECT_EQ(value.toReal(), row.value) << "case " << row.text;
        }
    }
    // 2^53 + 1 has no double: the nearest one, 2^53, is an integer.
    EXPECT_EQ(firstOf("[9007199254740993]"), oxVariant(int64_t(9007199254740992)));
}

TEST(JsonReader, EscapesBecomeUtf8)
{
    struct Row {
        const char* name;
        const char* escaped;
        std::string bytes;
    };
    const Row rows[] = {
        {"short escapes", R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
        {"two-byte code point", R"(\u00E9)", "\xC3\xA9"},
        {"three-byte code point", R"(\u20ac)", "\xE2\x82\xAC"},
        {"surrogate pair", R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", R"(\uD83Dx)", "\xEF\xBF\xBDx"},
        {"high surrogate then other escape", R"(\uD83D\u0041)", "\xEF\xBF\xBD" "A"},
        {"lone low surrogate", R"(\uDE00)", "\xEF\xBF\xBD"},
        {"escaped zero cuts the string", R"(ab\u0000cd)", "ab"},
        {"raw tab and line feed stay", "a\tb\nc", "a\tb\nc"},
    };
    for (const Row& row : rows) {
        const oxVariant value = firstOf(std::string("[\"") + row.escaped + "\"]");
        EXPECT_EQ(value, oxVariant(row.bytes)) << "case " << row.name;
    }
}

TEST(JsonReader, TextEndsAtItsFirstZeroByte)
{
    // The explicit 11 keeps the bytes after the zero; a plain literal would end there and test
    // nothing.
    const std::string text("[1]\0garbage", 11);
    ListImpl list;
    EXPECT_TRUE(readList(text, list));
    // The text ends at index 3, leaving "[1,", an unclosed array.
    const std::string cut("[1,\0 2]", 7);
    EXPECT_FALSE(readList(cut, list));
    // Only the given length is read, never past it.
    EXPECT_TRUE(Json2Variant::Convert("[7] and more", 3, list));
    EXPECT_EQ(list[0], oxVariant(7));
}

TEST(JsonReader, LoadsFilesByUtf8Path)
{
    const ox::test::oxTestTempDir dir("jsonread");
    const std::string path = dir.write("d\xC3\xA9j\xC3\xA0.json", R"({"k":[1,2]})");
    MapImpl map;
    ASSERT_TRUE(Json2Variant::LoadFromFile(path, map));
    EXPECT_EQ(map["k"].getList().size(), 2u);

    // A file that cannot be loaded leaves the map as it was, whereas a refused text empties it.
    map["kept"] = 1;
    EXPECT_FALSE(Json2Variant::LoadFromFile(dir.file("missing.json"), map));
    EXPECT_TRUE(map.contains("kept"));

    // An empty file counts as an empty text: success, with the old members gone.
    EXPECT_TRUE(Json2Variant::LoadFromFile(dir.write("empty.json", ""), map));
    EXPECT_TRUE(map.empty());
}

TEST(JsonReader, InPlaceParserAndDirectReaderAgree)
{
    // The zones parser works on a terminated copy, the direct reader on the
    // bounded text: the same texts must give the same result codes (keys are
    // checked for doubles by the direct reader only).
    const std::string texts[] = {
        "{}", "[]", " ", "[1,2", "\"a\"", "12", "{\"a\":1,\"a\":2}", "[1 2 3]", "{\"a\":1 \"b\":2}", "[1,,2]",
        "{\"a\"::1}", "[,1]", nested(32), nested(33), "[tru]", "[nul]", "[falsey]", "[-a]", "[1.2.3]", "[+1]",
        "[.5]", "[1}", "]", "{a:1}", "{1:1}", "[\"\\x\"]", "[\"\\u12G4\"]", "[\"\\", "[\"\\u12", "[\"abc",
        "{}garbage", "[\"a\"x]", "{\"a\":1,\"b\":}", "{\"a\"}", "[\"\\uD83D\\uDE00\\u0000x\"]", "[-", "[1e", "[t",
        "{\"k\":[{\"x\":null}],\"y\":{\"z\":[true,false]}}",
    };
    for (const std::string& text : texts) {
        // The in-place parser unescapes inside the buffer it is given, so it gets its own copy and
        // the direct reader sees the original bytes.
        std::string copy = text;
        // Declared before the value, so it is destroyed after it: the parsed nodes live in its
        // zones.
        ox::json::detail::JsonZoneAllocator allocator;
        ox::json::detail::JsonValue inPlace;
        char* end = nullptr;
        const auto zones = ox::json::detail::parseJsonText(copy.data(), &end, &inPlace, allocator);
        oxVariant direct;
        const auto result = ox::json::detail::parseJsonToVariant(text.data(), text.size(), direct);
        if (result == ox::json::detail::JsonParseResult::DuplicateKey) {
            // Holds only while a row with a doubled key has no other fault. With a later one the
            // in-place parser would report that fault, and the row would fail here.
            EXPECT_EQ(zones, ox::json::detail::JsonParseResult::Ok) << "case " << text;
            continue;
        }
        EXPECT_EQ(zones, result) << "case " << text;
    }
}

TEST(JsonReader, ZonesServeSmallRequestsAfterAnOversizedOne)
{
    ox::json::detail::JsonZoneAllocator allocator;
    // Ten bytes round up to 16, the distance expected below. Had the big request replaced the
    // current zone or been carved from it, the third block would not directly follow the first.
    char* first = static_cast<char*>(allocator.allocate(10));
    char* big = static_cast<char*>(allocator.allocate(8192));
    char* second = static_cast<char*>(allocator.allocate(16));
    // Fatal, since the pointer difference below has no meaning if an allocation failed.
    ASSERT_TRUE(first && big && second);
    // Requests are rounded to 8 bytes and the small zone stays current.
    EXPECT_EQ(second - first, 16);
}

} // namespace
