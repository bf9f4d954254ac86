/*
 * These tests drive JsonStreamer by hand over a memory device and send variant trees through
 * Json2Variant::Convert, then compare the written text character by character. The tests of reals
 * and of whole trees also parse the output again, so writer and reader are held to each other. A
 * streamer document runs from begin to end, and an error in between stays until a new begin. The
 * size estimate is compared with real output, and the last test exercises the byte container
 * device by itself, without any JSON.
 */
#include "json/Json2Variant.h"
#include "json/JsonStreamer.h"
#include "json/oxIoDeviceByteContainer.h"
#include "json/detail/oxJsonSizeBound.h"

#include "system/testsupport/oxTestMemoryDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ox::oxVariant;
using ox::json::Json2Variant;
using ox::json::JsonStreamer;
using MapImpl = ox::oxVariant::oxVariantMapImpl;
using ListImpl = ox::oxVariant::oxVariantListImpl;

// A streamer over a memory device, with the text written so far.
struct StreamerFixture {
    explicit StreamerFixture(bool pretty = false) : streamer(&device, pretty) {}
    // Copies the device's bytes at each call, so a test can look at the text while the document is
    // still open. Building from a range keeps zero bytes as well.
    std::string text() const { return std::string(device.bytes().begin(), device.bytes().end()); }
    // Has to stay above the streamer: members are built in this order and destroyed in reverse,
    // and the streamer is given this device's address.
    ox::test::oxTestMemoryDevice device;
    JsonStreamer streamer;
};

// A failing ASSERT_TRUE returns from this helper only, not from the test that called it, so the
// caller's text comparison still runs.
void writeSample(JsonStreamer& streamer)
{
    ASSERT_TRUE(streamer.begin(JsonStreamer::Object));
    streamer.fieldString("a", "x");
    streamer.fieldObjectBegin("b");
    streamer.fieldBool("c", true);
    streamer.fieldObjectEnd();
    streamer.arrayBegin("d");
    streamer.arrayString("1");
    streamer.arrayString("2");
    streamer.arrayEnd();
    // Closes the top-level object itself. fieldObjectEnd and arrayEnd above close only the nested
    // levels.
    EXPECT_TRUE(streamer.end());
}

TEST(JsonWriter, CompactAndPrettyTextsAreExact)
{
    StreamerFixture compact(false);
    writeSample(compact.streamer);
    EXPECT_EQ(compact.text(), R"({"a":"x","b":{"c":true},"d":["1","2"]})");

    StreamerFixture pretty(true);
    writeSample(pretty.streamer);
    // Pretty output puts each object member on a line of its own with one tab per level, so "c"
    // inside "b" gets two, while array strings stay on one line, parted by a comma and a space.
    EXPECT_EQ(pretty.text(), "{\n\t\"a\" : \"x\",\n\t\"b\" : {\n\t\t\"c\" : true\n\t},\n\t\"d\" : [\"1\", \"2\"]\n}");

    StreamerFixture empty(true);
    ASSERT_TRUE(empty.streamer.begin(JsonStreamer::Object));
    EXPECT_TRUE(empty.streamer.end());
    // The line break and tab after the brace come from begin, before it is known whether a member
    // follows. An object without members therefore keeps a line with a lone tab.
    EXPECT_EQ(empty.text(), "{\n\t\n}");
}

TEST(JsonWriter, MisuseFailsTheStreamerAndWritesNothingMore)
{
    struct Row {
        const char* name;
        void (*misuse)(JsonStreamer&);
    };
    // Each lambda captures nothing, so it converts to the plain function pointer. The four UTF-8
    // rows break different rules: 0x28 is no continuation byte after 0xC3, 0xFF can't start a
    // sequence, ED A0 80 would decode to U+D800, and E2 82 lacks its third byte.
    const Row rows[] = {
        {"field in an array", [](JsonStreamer& s) { s.arrayBegin("k"), s.fieldString("k", "v"); }},
        {"element in an object", [](JsonStreamer& s) { s.arrayString("v"); }},
        {"object end on the top level", [](JsonStreamer& s) { s.fieldObjectEnd(); }},
        {"array end in an object", [](JsonStreamer& s) { s.arrayEnd(); }},
        {"invalid UTF-8 value", [](JsonStreamer& s) { s.fieldString("k", std::string("\xC3\x28")); }},
        {"invalid UTF-8 key", [](JsonStreamer& s) { s.fieldNull(std::string("\xFF")); }},
        {"surrogate code point", [](JsonStreamer& s) { s.fieldString("k", std::string("\xED\xA0\x80")); }},
        {"cut-off sequence", [](JsonStreamer& s) { s.fieldString("k", std::string("ab\xE2\x82")); }},
    };
    for (const Row& row : rows) {
        StreamerFixture fixture;
        ASSERT_TRUE(fixture.streamer.begin(JsonStreamer::Object));
        fixture.streamer.fieldNull("ok");
        const std::string before = fixture.text();
        row.misuse(fixture.streamer);
        EXPECT_FALSE(fixture.streamer.isStreamOk()) << "case " << row.name;
        // Taken after the misuse, because a row may write legal text first: "field in an array"
        // opens its array properly before the wrong call.
        const std::string failedAt = fixture.text();
        // This call would be legal while the object is the current level, so unchanged text shows
        // that the failed state itself holds back output.
        fixture.streamer.fieldBool("later", true);
        fixture.streamer.arrayNull();
        EXPECT_FALSE(fixture.streamer.end()) << "case " << row.name;
        EXPECT_EQ(fixture.text(), failedAt) << "case " << row.name;
    }
}

TEST(JsonWriter, InvalidUtf8LeavesNoHalfMember)
{
    StreamerFixture fixture;
    ASSERT_TRUE(fixture.streamer.begin(JsonStreamer::Object));
    fixture.streamer.fieldString("k", std::string("\xC3\x28"));
    // The key is valid and only the value is not, yet not even the key is written. The value must
    // therefore be checked before any part of the member goes out.
    EXPECT_EQ(fixture.text(), "{");
    MapImpl map;
    map["k"] = std::string("ok\xC3");
    // Filled beforehand so that the empty check below proves that a failed Convert clears the
    // string, rather than leaving old or partial text in it.
    std::string out = "stale";
    EXPECT_NO_THROW(EXPECT_FALSE(Json2Variant::Convert(map, out, false)));
    EXPECT_TRUE(out.empty());
}

TEST(JsonWriter, TopLevelMustBeClosedOnceByEnd)
{
    StreamerFixture twoOpen;
    ASSERT_TRUE(twoOpen.streamer.begin(JsonStreamer::Array));
    twoOpen.streamer.arrayBegin();
    // end closes one level. With an array open inside the top-level array there are two, so it
    // reports failure.
    EXPECT_FALSE(twoOpen.streamer.end());

    StreamerFixture closedByArrayEnd;
    ASSERT_TRUE(closedByArrayEnd.streamer.begin(JsonStreamer::Array));
    closedByArrayEnd.streamer.arrayEnd();
    // The top level belongs to end: once arrayEnd has been used on it, end can't succeed any more.
    EXPECT_FALSE(closedByArrayEnd.streamer.end());

    StreamerFixture badType;
    // NoLevel is no container, so begin refuses it before writing a bracket.
    EXPECT_FALSE(badType.streamer.begin(JsonStreamer::NoLevel));
    EXPECT_TRUE(badType.text().empty());

    JsonStreamer noDevice;
    EXPECT_FALSE(noDevice.isStreamOk());
    EXPECT_FALSE(noDevice.begin(JsonStreamer::Object));

    // A new begin on a good device leaves the failed state.
    StreamerFixture again;
    again.streamer.setError();
    EXPECT_TRUE(again.streamer.begin(JsonStreamer::Array));
    EXPECT_TRUE(again.streamer.isStreamOk());
}

TEST(JsonWriter, VariantsAreWrittenByType)
{
    MapImpl inner;
    inner["z"] = 1;
    MapImpl map;
    // "b" goes in before "a", but the expected text starts with "a": members come out in the map's
    // key order, not in the order of insertion.
    map["b"] = int64_t(-42);
    map["a"] = 2.0;
    // JSON has no text for NaN or infinity. NaN becomes null, and the infinities become
    // 1.79769e+308 with their sign, which has fewer digits than the text of the largest finite
    // double.
    map["c"] = std::numeric_limits<double>::quiet_NaN();
    map["d"] = std::numeric_limits<double>::infinity();
    map["e"] = -std::numeric_limits<double>::infinity();
    map["f"] = oxVariant(std::vector<std::string>{"x", "y"});
    map["g"] = oxVariant(inner);
    map["h"] = oxVariant();
    map["i"] = std::string();
    const double vector[3] = {1, 2, 3};
    map["j"] = oxVariant(vector, 3);
    ListImpl list;
    list.push_back(oxVariant(false));
    list.push_back(oxVariant(inner));
    map["k"] = oxVariant(list);
    std::string out;
    ASSERT_TRUE(Json2Variant::Convert(map, out, false));
    // The numeric array in "j" is written as one quoted string, not as a JSON array. Its expected
    // text comes from toString, so this test doesn't fix how the numbers in it are formatted.
    EXPECT_EQ(out, std::string(R"({"a":2,"b":-42,"c":null,"d":1.79769e+308,"e":-1.79769e+308,"f":["x","y"],)") +
                       R"("g":{"z":1},"h":null,"i":"","j":")" + map["j"].toString() +
                       R"(","k":[false,{"z":1}]})");
}

TEST(JsonWriter, RealsAreTheShortestTextThatReadsBack)
{
    struct Row {
        double value;
        const char* text;
    };
    // 0.1 needs one digit to read back exactly, while 0.30000000000000004 needs all 17, since 0.3
    // is a different double. 5e-324 is the smallest positive double.
    const Row rows[] = {
        {1.5, "1.5"},           {2.0, "2"},         {0.1, "0.1"},
        {1e21, "1e+21"},        {1e-5, "1e-05"},    {0.30000000000000004, "0.30000000000000004"},
        {-0.0, "-0"},           {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456.789, "123456.789"},
    };
    for (const Row& row : rows) {
        ListImpl list;
        list.push_back(oxVariant(row.value));
        std::string out;
        ASSERT_TRUE(Json2Variant::Convert(list, out, false));
        EXPECT_EQ(out, std::string("[") + row.text + "]") << "case " << row.text;
        ListImpl back;
        ASSERT_TRUE(Json2Variant::Convert(out.data(), out.size(), back));
        // "2" carries no decimal point, so the value is compared through toReal, whatever type the
        // reader gave it. Since -0.0 == 0.0 holds, the sign of zero is checked only by the text
        // comparison above.
        EXPECT_EQ(back[0].toReal(), row.value) << "case " << row.text;
    }
}

TEST(JsonWriter, StringsAreEscaped)
{
    struct Row {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const Row rows[] = {
        {"quote backslash tab", "a\"b\\c\td", R"(a\"b\\c\td)"},
        {"short escapes", "\b\f\n\r", R"(\b\f\n\r)"},
        {"C0 control", "\x01", R"(\u0001)"},
        {"vertical tab", "\v", R"(\u000B)"},
        {"zero byte", std::string("a\0b", 3), R"(a\u0000b)"},
        {"DEL", "\x7F", R"(\u007F)"},
        {"C1 control", "\xC2\x85", R"(\u0085)"},
        {"last C1 control", "\xC2\x9F", R"(\u009F)"},
        {"first after C1", "\xC2\xA0", "\xC2\xA0"},
        {"e acute stays", "\xC3\xA9", "\xC3\xA9"},
        {"slash stays", "a/b", "a/b"},
        {"four-byte stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Row& row : rows) {
        ListImpl list;
        list.push_back(oxVariant(row.text));
        std::string out;
        ASSERT_TRUE(Json2Variant::Convert(list, out, false)) << "case " << row.name;
        EXPECT_EQ(out, "[\"" + row.escaped + "\"]") << "case " << row.name;
        // The static helpers are checked only with texts that hold no zero byte. The zero-byte row
        // is covered by Convert alone.
        if (row.text.find('\0') == std::string::npos) {
            EXPECT_EQ(JsonStreamer::ConvertToJsonString(row.text), row.escaped) << "case " << row.name;
            EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize(row.text), row.escaped.size()) << "case " << row.name;
        }
    }
    EXPECT_EQ(JsonStreamer::ConvertToJsonString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize(""), 0u);
    // Invalid UTF-8 gives an empty text and size 0, the same as empty input, so a caller can't
    // tell the two apart from the result.
    EXPECT_EQ(JsonStreamer::ConvertToJsonString("\xC3\x28"), "");
    EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize("\xC3\x28"), 0u);
}

TEST(JsonWriter, TreesRoundTrip)
{
    // Already in compact form with sorted keys, so writing the tree must reproduce it exactly. The
    // value of "e" is the smallest 64-bit integer and would lose its digits if it passed through a
    // double.
    const std::string text = R"({"a":[1,-2,0.5,1e+300,"s\"\\\u0001é",true,false,null,{}],"b":{"c":{"d":[[],[[]]]}},)"
                             R"("e":-9223372036854775808,"f":"\u0085"})";
    MapImpl map;
    ASSERT_TRUE(Json2Variant::Convert(text.data(), text.size(), map));
    for (const bool pretty : {false, true}) {
        std::string out;
        ASSERT_TRUE(Json2Variant::Convert(map, out, pretty));
        MapImpl back;
        ASSERT_TRUE(Json2Variant::Convert(out.data(), out.size(), back)) << out;
        // Both layouts must read back to an equal tree, but only the compact one can equal the
        // source text.
        EXPECT_EQ(back, map) << out;
        if (!pretty) {
            EXPECT_EQ(out, text);
        }
    }
    std::ostringstream stream;
    ox::operator<<(stream, map);
    EXPECT_EQ(stream.str(), text);
}

TEST(JsonWriter, StreamerOverAnyDeviceWritesTheSameAsOverAContainer)
{
    MapImpl map;
    map["list"] = oxVariant(std::vector<std::string>{"p", "q"});
    map["n"] = 3;
    std::string viaContainer;
    ASSERT_TRUE(Json2Variant::Convert(map, viaContainer, true));
    ox::test::oxTestMemoryDevice device;
    ASSERT_TRUE(Json2Variant::Convert(map, &device, true));
    EXPECT_EQ(std::string(device.bytes().begin(), device.bytes().end()), viaContainer);
    // The cast selects the device overload. A null device makes Convert return false.
    EXPECT_FALSE(Json2Variant::Convert(map, static_cast<ox::oxIoDevice*>(nullptr), true));
}

TEST(JsonWriter, EveryOperationHasReachedTheDeviceWhenItReturns)
{
    // Texts longer than anything the streamer might gather, and a raw write
    // that must land after what came before it.
    const std::string longText(10000, 'x');
    StreamerFixture fixture(true);
    ASSERT_TRUE(fixture.streamer.begin(JsonStreamer::Object));
    EXPECT_EQ(fixture.text(), "{\n\t");
    fixture.streamer.fieldString("a", longText);
    EXPECT_EQ(fixture.text(), "{\n\t\"a\" : \"" + longText + "\"");
    fixture.streamer.writeRawData(",\"raw\":1", 0);
    // Raw data goes out as given, so it brings its own comma. The array that follows still writes
    // its separator as after any member.
    EXPECT_EQ(fixture.text(), "{\n\t\"a\" : \"" + longText + "\",\"raw\":1");
    fixture.streamer.arrayBegin("l");
    MapImpl inner;
    inner[longText] = 2.5;
    fixture.streamer.arrayVariant(inner);
    fixture.streamer.arrayEnd();
    // The array counts as a level although its elements stay on one line. The object in it is
    // therefore the third level: its member gets three tabs and its closing brace two.
    const std::string expected =
        "{\n\t\"a\" : \"" + longText + "\",\"raw\":1,\n\t\"l\" : [{\n\t\t\t\"" + longText + "\" : 2.5\n\t\t}]";
    EXPECT_EQ(fixture.text(), expected);
    EXPECT_TRUE(fixture.streamer.end());
    EXPECT_EQ(fixture.text(), expected + "\n}");
}

TEST(JsonWriter, ReservedSizeCoversTheWrittenText)
{
    // Each value alone, so that no other value's slack hides a short count:
    // the widest numbers, escapes that grow six-fold, C1 controls, and nesting
    // deep enough for pretty indentation to count.
    MapImpl deepest;
    deepest["\x01\"\\"] = std::string("\xC2\x85\xC2\x9F\x7F\n");
    oxVariant deep(deepest);
    // Each round wraps the value in a map and then in a list, so twelve rounds add 24 levels.
    for (int level = 0; level < 12; ++level) {
        MapImpl map;
        map["m"] = deep;
        ListImpl list;
        list.push_back(oxVariant(map));
        deep = oxVariant(list);
    }
    const double matrix[16] = {1.0 / 3, -2.0 / 3};
    struct Row {
        const char* name;
        oxVariant value;
    };
    // The longest real takes 24 characters. The "controls" row turns 68 bytes into 64 escapes of
    // six, 384 characters in all. The smallest integer is written as a subtraction because its
    // digits without the sign don't fit a signed 64-bit literal.
    const Row rows[] = {
        {"deep", deep},
        {"longest real", -2.2250738585072014e-308},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"smallest integer", int64_t(-9223372036854775807 - 1)},
        {"nine", 9},
        {"null", oxVariant()},
        {"false", false},
        {"controls", std::string(40, '\x01') + std::string(20, '\x7F') + "\xC2\x80\xC2\x80\xC2\x80\xC2\x80"},
        {"string list", oxVariant(std::vector<std::string>{"\x1F\x1F", "", "\\"})},
        {"matrix as text", oxVariant(matrix, 16)},
        {"empty map", oxVariant(MapImpl())},
    };
    for (const Row& row : rows) {
        for (const bool pretty : {false, true}) {
            MapImpl map;
            map["\x02"] = row.value;
            std::string out;
            ASSERT_TRUE(Json2Variant::Convert(map, out, pretty)) << "case " << row.name;
            // The bound may be too large but must not be too small, so the check is one-sided.
            EXPECT_GE(ox::json::detail::jsonTextSizeBound(map, pretty), out.size())
                << "case " << row.name << " pretty " << pretty;
            ListImpl list;
            list.push_back(row.value);
            ASSERT_TRUE(Json2Variant::Convert(list, out, pretty)) << "case " << row.name;
            EXPECT_GE(ox::json::detail::jsonTextSizeBound(list, pretty), out.size())
                << "case " << row.name << " pretty " << pretty;
        }
    }
}

TEST(ByteContainerDevice, ReadsWritesAndSeeksWithinTheContainer)
{
    std::vector<char> bytes{'a', 'b', 'c', 'd', 'e'};
    ox::oxIoDeviceByteContainer<std::vector<char>> device(bytes);
    char buffer[8];
    // A read past the end is cut short and returns what was there, 5 of 8. The next one returns 0,
    // and neither counts as an error: good still holds below.
    EXPECT_EQ(device.readBytes(buffer, 8), 5u);
    EXPECT_EQ(device.readBytes(buffer, 8), 0u);
    EXPECT_TRUE(device.atEnd());
    EXPECT_TRUE(device.good());

    EXPECT_TRUE(device.seekg(1, ox::oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(device.tellg(), 1u);
    EXPECT_TRUE(device.seekg(2, ox::oxIoDevice::SeekFromCurrent));
    EXPECT_EQ(device.tellg(), 3u);
    // An offset from the end counts backwards: 1 from the end of five bytes is position 4.
    EXPECT_TRUE(device.seekg(1, ox::oxIoDevice::SeekFromEnd));
    EXPECT_EQ(device.tellg(), 4u);

    std::vector<char> small{'x', 'y', 'z'};
    ox::oxIoDeviceByteContainer<std::vector<char>> clamped(small);
    // Going back 5 in a container of 3 would land before its start. The seek fails, sets the error
    // and leaves the read position at the end.
    EXPECT_FALSE(clamped.seekg(5, ox::oxIoDevice::SeekFromEnd));
    EXPECT_EQ(clamped.tellg(), 3u);
    EXPECT_TRUE(clamped.hasError());
    std::vector<char> other{'x'};
    ox::oxIoDeviceByteContainer<std::vector<char>> beyond(other);
    EXPECT_FALSE(beyond.seekp(4, ox::oxIoDevice::SeekFromBeginning));
    // The failed seek doesn't block writing: the byte is appended after "x".
    EXPECT_EQ(beyond.writeBytes("y", 1), 1u);
    EXPECT_EQ(std::string(other.begin(), other.end()), "xy") << "the write position was clamped to the end";

    std::vector<char> written;
    ox::oxIoDeviceByteContainer<std::vector<char>> writer(written);
    EXPECT_EQ(writer.writeBytes("0123456789", 10), 10u);
    EXPECT_TRUE(writer.seekp(2, ox::oxIoDevice::SeekFromBeginning));
    // A write inside the container replaces bytes in place: "2" becomes "X" and the length stays
    // ten.
    EXPECT_EQ(writer.writeBytes("X", 1), 1u);
    EXPECT_EQ(writer.tellp(), 10u);
    EXPECT_EQ(std::string(written.begin(), written.end()), "01X3456789");
    EXPECT_EQ(writer.writeBytes("", 0), 0u);
}

} // namespace
