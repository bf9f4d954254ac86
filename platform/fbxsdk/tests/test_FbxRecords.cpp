/*
 * Checks the reading and writing of FBX records, mostly by building a small tree in memory,
 * writing it as binary and comparing what the reader gives back. The same bytes, cut or patched at
 * counted offsets, serve as damaged input that must be refused. Text input is written out by hand,
 * and arrays are checked through decodeArray, which turns them into doubles. The last test builds
 * matrices from translation, rotation and scale and takes them apart again.
 */
#include "platform/fbxsdk/FbxAMatrix.h"
#include "platform/fbxsdk/FbxRecords.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace ox::fbx;

namespace {

FbxRecord record(const std::string& name, std::vector<FbxRecordValue> values, std::vector<FbxRecord> children = {})
{
    FbxRecord r;
    r.name = name;
    r.values = std::move(values);
    r.children = std::move(children);
    return r;
}

template <class T>
FbxRecordValue typedArray(char type, const std::vector<T>& values, bool compressed)
{
    // arrayCount holds elements, not bytes: three int32 values give a count of 3 with 12 raw
    // bytes. The letter in type must agree with T, since nothing here ties the two together.
    FbxRecordValue value;
    value.type = type;
    value.arrayCount = uint32_t(values.size());
    std::string raw(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    if (!compressed) {
        value.bytes = raw;
        return value;
    }
    value.arrayEncoding = 1;
    // compress takes the room available in size and leaves the bytes written there, so the buffer
    // starts at the upper bound and is cut to the real length afterwards. Without the second
    // resize, unused bytes would follow the stream.
    uLongf size = compressBound(uLong(raw.size()));
    value.bytes.resize(size);
    compress(reinterpret_cast<Bytef*>(value.bytes.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    value.bytes.resize(size);
    return value;
}

FbxRecordValue intArray(const std::vector<int32_t>& values, bool compressed)
{
    return typedArray('i', values, compressed);
}

// The damage test patches this tree's written bytes at fixed offsets, so the first record must
// stay first and keep a six-letter name. The model's name has an explicit length of 11 (4 + 2 + 5)
// because a plain literal would end at its zero byte.
FbxRecordFile sampleFile()
{
    FbxRecordFile file;
    file.records.push_back(record("Header", {FbxRecordValue::Integer(7, 'I')}));
    file.records.push_back(record(
        "Objects", {},
        {record("Model", {FbxRecordValue::Integer(42), FbxRecordValue::String(std::string("cube\0\1Model", 11)),
                          FbxRecordValue::String("Mesh")},
                {record("P", {FbxRecordValue::String("Show"), FbxRecordValue::Integer(1, 'C'),
                              FbxRecordValue::Integer(-3, 'Y'), FbxRecordValue::Real(0.25)})}),
         record("Materials", {intArray({0, 1, 1, 0}, true)}), record("Empty", {})}));
    return file;
}

} // namespace

TEST(FbxRecords, BinaryFormRoundTrips)
{
    const std::string bytes = writeFbxBinary(sampleFile(), 7400);
    EXPECT_TRUE(looksLikeFbx(bytes));
    FbxRecordFile back;
    std::string error;
    ASSERT_TRUE(readFbxRecords(bytes, back, true, error)) << error;
    EXPECT_TRUE(back.binary);
    EXPECT_EQ(back.version, 7400u);
    ASSERT_EQ(back.records.size(), 2u);
    const FbxRecord* model = back.find("Objects")->child("Model");
    ASSERT_TRUE(model && model->values.size() == 3);
    EXPECT_EQ(model->values[0].asInteger(), 42);
    EXPECT_EQ(objectNameOf(model->values[1]), "cube");
    const FbxRecord& p = model->children.at(0);
    // The three values were written under different type letters; the -3 also shows that the sign
    // survives the narrow 'Y' form.
    EXPECT_EQ(p.values[1].asInteger(), 1);
    EXPECT_EQ(p.values[2].asInteger(), -3);
    EXPECT_DOUBLE_EQ(p.values[3].asReal(), 0.25);
    std::vector<double> slots;
    ASSERT_TRUE(decodeArray(back.find("Objects")->child("Materials")->values[0], slots));
    EXPECT_EQ(slots, (std::vector<double>{0, 1, 1, 0}));
    // A record with neither values nor children must still come back as a record of its own.
    EXPECT_TRUE(back.find("Objects")->child("Empty"));
}

// Large arrays are skipped unless asked for, but still framed exactly.
TEST(FbxRecords, ArraysAreKeptOnlyWhereNeeded)
{
    FbxRecordFile file = sampleFile();
    file.records.push_back(record("Vertices", {intArray({1, 2, 3}, false)}));
    FbxRecordFile back;
    std::string error;
    // With false as the third argument the reader may drop array contents. Vertices then has its
    // count but no bytes, while Materials, compressed in the sample, keeps its bytes.
    ASSERT_TRUE(readFbxRecords(writeFbxBinary(file, 7400), back, false, error)) << error;
    EXPECT_TRUE(back.find("Vertices")->values[0].bytes.empty());
    EXPECT_EQ(back.find("Vertices")->values[0].arrayCount, 3u);
    EXPECT_FALSE(back.find("Objects")->child("Materials")->values[0].bytes.empty());
}

// Byte arrays typed 'c' (written by some exporters for bools and embedded
// data) are framed and decoded as 'b' arrays are.
TEST(FbxRecords, ByteArraysOfEitherTypeLetterAreRead)
{
    // 255 tells unsigned from signed decoding: read as a signed byte it would come back as -1.
    const std::vector<uint8_t> bytes = {0, 1, 255, 7, 7, 7, 7, 7};
    for (const char type : {'b', 'c'}) {
        for (const bool compressed : {false, true}) {
            FbxRecordFile file = sampleFile();
            file.records.push_back(record("Flags", {typedArray(type, bytes, compressed)}));
            FbxRecordFile back;
            std::string error;
            const std::string name = std::string(1, type) + (compressed ? " compressed" : "");
            ASSERT_TRUE(readFbxRecords(writeFbxBinary(file, 7400), back, true, error))
                << "case " << name << ": " << error;
            std::vector<double> decoded;
            ASSERT_TRUE(back.find("Flags") && decodeArray(back.find("Flags")->values.at(0), decoded))
                << "case " << name;
            EXPECT_EQ(decoded, (std::vector<double>{0, 1, 255, 7, 7, 7, 7, 7})) << "case " << name;
        }
    }
}

TEST(FbxRecords, DamagedBinaryInputIsRefused)
{
    const std::string good = writeFbxBinary(sampleFile(), 7400);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The binary header takes 27 bytes, 23 of signature and 4 of version, so offset 27 is the
    // first record's end offset, four bytes wide in version 7400.
    std::string hugeEnd = good;
    const uint32_t beyond = 0x7FFFFFFF;
    std::memcpy(hugeEnd.data() + 27, &beyond, 4);
    std::string badType = good;
    // Past the file header come the record's three 4-byte fields and its name length (13 bytes),
    // then the 6 letters of "Header". Byte 46 is therefore the type letter of its first value.
    badType[27 + 13 + 6] = 'Z';
    // The 64-bit layout: a list length that wraps the sum of the sizes
    // (found by the fuzzer: the values asked for 2^63 entries).
    std::string wrapping = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
    // Version 7500 has 8-byte fields, here the end offset 60, 2^63 values and a list length of
    // 2^64 - 10. The values would start at 27 + 24 + 1 = 52, and 52 plus that length wraps to 42,
    // which a plain comparison with the end at 60 would let through.
    const uint32_t wide = 7500;
    wrapping.append(reinterpret_cast<const char*>(&wide), 4);
    for (const uint64_t field : {uint64_t(60), uint64_t(1) << 63, ~uint64_t(0) - 9})
        wrapping.append(reinterpret_cast<const char*>(&field), 8);
    wrapping.append(1, '\0');
    wrapping.resize(60, '\0');
    const Row rows[] = {
        {"cut in the header", good.substr(0, 20)},
        {"cut in a record", good.substr(0, 60)},
        {"end past the file", hugeEnd},
        {"unknown value type", badType},
        {"a list length that wraps", wrapping},
    };
    for (const Row& row : rows) {
        FbxRecordFile back;
        std::string error;
        EXPECT_FALSE(readFbxRecords(row.bytes, back, true, error)) << "case " << row.name;
    }
    // Byte 3 lies past the two-byte zlib header, so the damage is in the compressed data itself
    // and has to surface while inflating.
    FbxRecordValue broken = intArray({1, 2, 3, 4}, true);
    broken.bytes[3] ^= 0x55;
    std::vector<double> out;
    EXPECT_FALSE(decodeArray(broken, out));
    // The uncompressed case: 1000 int32 values would need 4000 bytes where 16 are held, so the
    // count has to be checked against the bytes.
    broken = intArray({1, 2, 3, 4}, false);
    broken.arrayCount = 1000;
    EXPECT_FALSE(decodeArray(broken, out));
}

TEST(FbxRecords, TextFormReadsPropertiesArraysAndComments)
{
    // Here the class comes before the name, as in "Model::a", where the binary sample puts it
    // after the name and two separator bytes. objectNameOf has to strip both forms, and the &quot;
    // entities must be read as quotes.
    const std::string text = "; FBX 7.4.0 project file\n"
                             "FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n"
                             "Objects:  {\n"
                             "\tModel: 7, \"Model::a &quot;b&quot;\", \"Null\" {\n"
                             "\t\tProperties70:  {\n\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",0.05\n\t\t}\n"
                             "\t}\n"
                             "\tGeometry: 8, \"Geometry::g\", \"Mesh\" {\n"
                             "\t\tVertices: *3 {\n\t\t\ta: 1,2.5,-3\n\t\t}\n"
                             "\t\tMaterials: *2 {\n\t\t\ta: 0,1\n\t\t}\n"
                             "\t}\n"
                             "}\n";
    FbxRecordFile file;
    std::string error;
    ASSERT_TRUE(readFbxRecords(text, file, false, error)) << error;
    EXPECT_FALSE(file.binary);
    EXPECT_EQ(file.version, 7400u);
    const FbxRecord* model = file.find("Objects")->child("Model");
    ASSERT_TRUE(model);
    EXPECT_EQ(objectNameOf(model->values[1]), "a \"b\"");
    // Index 4 is the number after the four strings of P; the empty third string counts as a value,
    // or the number would move to index 3.
    EXPECT_DOUBLE_EQ(model->child("Properties70")->children.at(0).values.at(4).asReal(), 0.05);
    const FbxRecord* geometry = file.find("Objects")->child("Geometry");
    EXPECT_EQ(geometry->child("Vertices")->values.at(0).arrayCount, 3u);
    std::vector<double> materials;
    ASSERT_TRUE(decodeArray(geometry->child("Materials")->values.at(0), materials));
    EXPECT_EQ(materials, (std::vector<double>{0, 1}));

    // Both braces are still open at the end of the text, which must be an error rather than an
    // implied close.
    EXPECT_FALSE(readFbxRecords("Objects: {\n Model: 1 {\n", file, false, error));
}

// A damaged file may give a real where an id or a count belongs: one that
// no integer holds answers the nearest end of the range, NaN 0 (found by
// the fuzzer, where the conversion was undefined).
TEST(FbxRecords, RealsBeyondTheIntegersAnswerTheNearestEnd)
{
    // 2^63 is the first real above INT64_MAX, and INT64_MAX itself rounds to it as a double, so a
    // check written as "greater than INT64_MAX" would miss it. -2^63 is exactly INT64_MIN and
    // fits; -2.9 is cut towards zero.
    const struct {
        double real;
        int64_t integer;
    } rows[] = {{-2.9, -2}, {1e122, INT64_MAX}, {-1e122, INT64_MIN}, {9223372036854775808.0, INT64_MAX},
                {-9223372036854775808.0, INT64_MIN}, {std::nan(""), 0}};
    for (const auto& row : rows)
        EXPECT_EQ(FbxRecordValue::Real(row.real).asInteger(), row.integer) << "case " << row.real;
}

TEST(FbxAMatrix, TranslationRotationAndScaleComeBack)
{
    // Each row is translation, rotation in degrees and scale. The Y angles stay within 90 degrees
    // and the scales positive, because otherwise another set of angles or signs could describe the
    // same matrix and the comparison would fail.
    const FbxDouble3 rows[][3] = {
        {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0}, {30, -45, 60}, {2, 2, 2}},
        {{-1, 0, 5}, {10, 20, 30}, {1, 3, 0.5}},
    };
    for (const auto& row : rows) {
        const FbxAMatrix matrix(row[0], row[1], row[2]);
        const FbxDouble3 t = matrix.GetT(), r = matrix.GetR(), s = matrix.GetS();
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(t[c], row[0][c], 1e-9);
            EXPECT_NEAR(r[c], row[1][c], 1e-9);
            EXPECT_NEAR(s[c], row[2][c], 1e-9);
        }
    }
    // Row vectors: a point turns about X first, then Z.
    const FbxAMatrix quarter(FbxDouble3{0, 0, 0}, FbxDouble3{90, 0, 90}, FbxDouble3{1, 1, 1});
    // About X the point (0, 1, 0) goes to (0, 0, 1), which the turn about Z leaves alone. In the
    // other order it would end at (-1, 0, 0).
    const FbxDouble3 p = quarter.MultT({0, 1, 0});
    EXPECT_NEAR(p[0], 0.0, 1e-12);
    EXPECT_NEAR(p[1], 0.0, 1e-12);
    EXPECT_NEAR(p[2], 1.0, 1e-12);
}
