#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ox;
using ox::test::kV630;
using ox::test::oxTestRecordWriter;

namespace {

constexpr uint32_t kSemanticV607 = 0x60007;
constexpr uint32_t kSemanticV608 = 0x60008;
constexpr uint32_t kSemanticV610 = 0x6000A;
constexpr uint32_t kSemanticV612 = 0x6000C;

// The bytes of the only top-level record that follow its object part (an
// empty name and no controllers).
std::vector<char> semanticRecordBody(const std::vector<char>& bytes, const std::string& typeName)
{
    const size_t start = 9 + (4 + 9) + (4 + typeName.size()) + 4 + 8 + 8;
    return start <= bytes.size() ? std::vector<char>(bytes.begin() + long(start), bytes.end()) : std::vector<char>();
}

std::vector<char> semanticBytes(std::initializer_list<int32_t> ints)
{
    std::vector<char> out;
    for (int32_t v : ints) {
        const char* p = reinterpret_cast<const char*>(&v);
        out.insert(out.end(), p, p + 4);
    }
    return out;
}

oxPointer<oxSemanticMetaData> semanticRoundTrip(const oxSemanticMetaData& metadata, uint32_t version)
{
    std::vector<oxPointer<oxObject>> loaded;
    bool saved = false;
    const std::vector<char> bytes = test::saveStream({const_cast<oxSemanticMetaData*>(&metadata)}, version, &saved);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(test::loadStream(bytes, loaded));
    if (loaded.size() != 1)
        return nullptr;
    return oxStaticCast<oxSemanticMetaData>(loaded[0].get());
}

oxPointer<oxSemanticMetaData> semanticLoadFixture(const oxTestRecordWriter& w, bool expectOk = true)
{
    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_EQ(test::loadStream(w.bytes(), loaded), expectOk);
    if (loaded.size() != 1)
        return nullptr;
    return oxStaticCast<oxSemanticMetaData>(loaded[0].get());
}

void semanticHeader(oxTestRecordWriter& w, const char* text)
{
    w.header(text);
    w.topLevel();
}

oxVariant semanticStrings(std::vector<std::string> strings)
{
    return oxVariant(strings);
}

// A value whose non-empty containers nest levels deep around one integer:
// maps only, or maps and lists in turn.
oxVariant semanticNested(int levels, bool withLists)
{
    oxVariant value(int64_t(7));
    for (int level = 1; level <= levels; ++level) {
        if (withLists && level % 2 == 0) {
            oxVariantListImpl list;
            list.push_back(value);
            value = oxVariant(list);
        } else {
            oxVariantMapImpl map;
            map["n"] = value;
            value = oxVariant(map);
        }
    }
    return value;
}

} // namespace

TEST(SemanticVariantForm, SizesAndRoundTripsAtEachVersionGate)
{
    test::ensureSceneTestFactories();
    const double d[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    oxVariantMapImpl nested;
    nested["x"] = int64_t(1);
    oxVariantListImpl list;
    list << oxVariant(int64_t(1)) << oxVariant("s");
    oxVariantListImpl deep;
    deep << oxVariant(nested) << oxVariant(list);
    const int64_t big = (int64_t(1) << 40) + 7;

    struct Row {
        const char* name;
        oxVariant value;
        uint32_t version;
        int64_t size;
        oxVariant expected;
    };
    const std::vector<Row> rows = {
        {"integer wide", oxVariant(big), kSemanticV612, 12, oxVariant(big)},
        {"integer narrow keeps the low bits", oxVariant(big), kSemanticV610, 8, oxVariant(int64_t(7))},
        {"integer narrow sign-extends", oxVariant(int64_t(-1)), kSemanticV610, 8, oxVariant(int64_t(-1))},
        {"real", oxVariant(2.5), kSemanticV607, 12, oxVariant(2.5)},
        {"string", oxVariant("abc"), kSemanticV607, 11, oxVariant("abc")},
        {"bool", oxVariant(true), kSemanticV607, 5, oxVariant(true)},
        {"vec2", oxVariant(d, 2), kV630, 20, oxVariant(d, 2)},
        {"vec3", oxVariant(d, 3), kV630, 28, oxVariant(d, 3)},
        {"vec4", oxVariant(d, 4), kV630, 36, oxVariant(d, 4)},
        {"mat3", oxVariant(d, 9), kV630, 76, oxVariant(d, 9)},
        {"mat4", oxVariant(d, 16), kV630, 132, oxVariant(d, 16)},
        {"string list", semanticStrings({"a", "bc"}), kSemanticV608, 19, semanticStrings({"a", "bc"})},
        {"string list before 6.08", semanticStrings({"a", "bc"}), kSemanticV607, 4, oxVariant(oxVariant::STRINGLIST)},
        {"map", oxVariant(nested), kSemanticV608, 8 + 5 + 8, oxVariant(nested)},
        {"map before 6.08", oxVariant(nested), kSemanticV607, 4, oxVariant(oxVariant::MAP)},
        {"list", oxVariant(list), kSemanticV612, 8 + 12 + 9, oxVariant(list)},
        {"list before 6.12", oxVariant(list), kSemanticV610, 4, oxVariant(oxVariant::LIST)},
        {"nested list of map and list", oxVariant(deep), kV630, 8 + (8 + 5 + 12) + (8 + 12 + 9), oxVariant(deep)},
        {"date carries nothing", oxVariant(oxVariant::DateTime(5)), kV630, 4, oxVariant()},
        {"unknown", oxVariant(), kV630, 4, oxVariant()},
    };
    for (const Row& row : rows) {
        oxBaseStream sizing;
        sizing.SetVersion(oxStreamVersion::fromPacked(row.version));
        EXPECT_EQ(oxSemanticMetaData::GetDiskUsedVariant(sizing, row.value), row.size) << "case " << row.name;

        oxPointer<oxSemanticMetaData> metadata = new oxSemanticMetaData;
        metadata->edit()["v"] = row.value;
        EXPECT_EQ(oxSemanticMetaData::GetDiskUsedVariantMap(sizing, metadata->get()), 4 + 5 + row.size)
            << "case " << row.name;
        oxPointer<oxSemanticMetaData> back = semanticRoundTrip(*metadata, row.version);
        ASSERT_NE(back, nullptr) << "case " << row.name;
        ASSERT_EQ(back->get().size(), 1u) << "case " << row.name;
        EXPECT_EQ(back->get().getValue("v"), row.expected) << "case " << row.name;
        EXPECT_EQ(back->get().getValue("v").getType(), row.expected.getType()) << "case " << row.name;
    }
}

TEST(SemanticVariantForm, MapRecordsAreExact)
{
    test::ensureSceneTestFactories();
    oxPointer<oxSemanticMetaData> empty = new oxSemanticMetaData;
    EXPECT_EQ(semanticRecordBody(test::saveStream({empty.get()}, kV630), "oxCore.oxSemanticMetaData"),
              semanticBytes({0}));

    oxPointer<oxSemanticMetaData> one = new oxSemanticMetaData;
    one->edit()["a"] = int64_t(5);
    const std::vector<char> body =
        semanticRecordBody(test::saveStream({one.get()}, kSemanticV612), "oxCore.oxSemanticMetaData");
    ASSERT_EQ(body.size(), 21u);
    std::vector<char> expected = semanticBytes({1, 1});
    expected.push_back('a');
    for (char c : semanticBytes({1, 5, 0}))
        expected.push_back(c);
    EXPECT_EQ(body, expected);

    // Entries go out in ascending name order.
    oxPointer<oxSemanticMetaData> two = new oxSemanticMetaData;
    two->edit()["b"] = true;
    two->edit()["a"] = true;
    const std::vector<char> ordered =
        semanticRecordBody(test::saveStream({two.get()}, kV630), "oxCore.oxSemanticMetaData");
    ASSERT_GE(ordered.size(), 9u);
    EXPECT_EQ(ordered[8], 'a');
}

TEST(SemanticVariantForm, OlderAndOddFormsReadFromFixtures)
{
    test::ensureSceneTestFactories();
    // An entry of a code without payload between two reals stays unknown and
    // does not take a neighbour's value; 6.07 string lists carry nothing.
    oxTestRecordWriter w(kSemanticV607);
    semanticHeader(w, "VEB 6.07");
    w.record("oxCore.oxSemanticMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(4);
        r.str("a");
        r.i32(2);
        r.f64(1.5);
        r.str("b");
        r.i32(8);
        r.str("c");
        r.i32(2);
        r.f64(2.5);
        r.str("d");
        r.i32(9);
    });
    oxPointer<oxSemanticMetaData> old = semanticLoadFixture(w);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->get().getValue("a"), oxVariant(1.5));
    EXPECT_TRUE(old->get().getValue("b").isNull());
    EXPECT_EQ(old->get().getValue("c"), oxVariant(2.5));
    EXPECT_EQ(old->get().getValue("d"), oxVariant(oxVariant::STRINGLIST));

    // Repeated names merge inside a nested map; at the top level the first stays.
    oxTestRecordWriter n(kV630);
    semanticHeader(n, "VEB 6.30");
    n.record("oxCore.oxSemanticMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(3);
        r.str("m");
        r.i32(10);
        r.i32(2);
        r.str("n");
        r.i32(3);
        r.str("A");
        r.str("n");
        r.i32(3);
        r.str("B");
        r.str("t");
        r.i32(1);
        r.u64(1);
        r.str("t");
        r.i32(1);
        r.u64(2);
    });
    oxPointer<oxSemanticMetaData> merged = semanticLoadFixture(n);
    ASSERT_NE(merged, nullptr);
    const oxVariant m = merged->get().getValue("m");
    ASSERT_EQ(m.getType(), oxVariant::MAP);
    EXPECT_EQ(m.getMap().getValue("n"), semanticStrings({"A", "B"}));
    EXPECT_EQ(merged->get().getValue("t"), oxVariant(int64_t(1)));
}

TEST(SemanticVariantForm, DamagedCountsAndNestingFailTheLoadCleanly)
{
    test::ensureSceneTestFactories();
    struct Row {
        const char* name;
        std::function<void(oxTestRecordWriter&)> entries;
    };
    const std::vector<Row> rows = {
        {"entry count past the end", [](oxTestRecordWriter& r) { r.u32(0xFFFFFFFFu); }},
        {"string list count past the end",
         [](oxTestRecordWriter& r) {
             r.u32(1);
             r.str("s");
             r.i32(9);
             r.i32(0x7FFFFFFF);
         }},
        {"negative nested map count",
         [](oxTestRecordWriter& r) {
             r.u32(1);
             r.str("m");
             r.i32(10);
             r.i32(-1);
         }},
        {"list count past the end",
         [](oxTestRecordWriter& r) {
             r.u32(1);
             r.str("l");
             r.i32(11);
             r.i32(1000);
             r.i32(0);
         }},
        {"string past the end",
         [](oxTestRecordWriter& r) {
             r.u32(1);
             r.str("s");
             r.i32(3);
             r.i32(100);
         }},
        {"lists nested far too deep",
         [](oxTestRecordWriter& r) {
             r.u32(1);
             r.str("l");
             for (int i = 0; i < 20000; ++i) {
                 r.i32(11);
                 r.i32(1);
             }
             r.i32(0);
         }},
    };
    for (const Row& row : rows) {
        oxTestRecordWriter w(kV630);
        semanticHeader(w, "VEB 6.30");
        w.record("oxCore.oxSemanticMetaData", 0x10, [&](oxTestRecordWriter& r) {
            r.objectPart("", {});
            row.entries(r);
        });
        std::vector<oxPointer<oxObject>> loaded;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(test::loadStream(w.bytes(), loaded)) << "case " << row.name;
        testing::internal::GetCapturedStdout();
    }

    // Nesting up to the limit still reads (the attribute map is the first level).
    oxTestRecordWriter ok(kV630);
    semanticHeader(ok, "VEB 6.30");
    ok.record("oxCore.oxSemanticMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(1);
        r.str("l");
        for (int i = 1; i < oxSemanticMetaData::kMaxVariantDepth; ++i) {
            r.i32(11);
            r.i32(1);
        }
        r.i32(0);
    });
    oxPointer<oxSemanticMetaData> deep = semanticLoadFixture(ok);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->get().getValue("l").getType(), oxVariant::LIST);
}

// What the reader refuses must not be written: a scene saved with it would
// never load again.
TEST(SemanticVariantForm, SavesFailForNestingTheReaderRefuses)
{
    test::ensureSceneTestFactories();
    test::oxTestLogCapture log;
    const int limit = oxSemanticMetaData::kMaxVariantDepth;
    struct Row {
        const char* name;
        int levels; // of the attribute map, itself counted
        bool withLists;
        bool saves;
    };
    const Row rows[] = {
        {"maps at the limit", limit, false, true},
        {"maps and lists at the limit", limit, true, true},
        {"maps one past the limit", limit + 1, false, false},
        {"maps and lists one past the limit", limit + 1, true, false},
        {"lists far past the limit", limit + 40, true, false},
    };
    for (const Row& row : rows) {
        const int before = log.count("deeper than");
        oxPointer<oxSemanticMetaData> metadata = new oxSemanticMetaData;
        metadata->edit()["deep"] = semanticNested(row.levels - 1, row.withLists);
        metadata->edit()["flat"] = "kept";
        EXPECT_EQ(oxSemanticMetaData::FitsVariantDepth(metadata->get()), row.saves) << "case " << row.name;
        EXPECT_EQ(oxSemanticMetaData::FitsVariantDepth(oxVariant(metadata->get())), row.saves) << "case " << row.name;
        bool saved = false;
        const std::vector<char> bytes = test::saveStream({metadata.get()}, kV630, &saved);
        EXPECT_EQ(saved, row.saves) << "case " << row.name;
        EXPECT_EQ(log.count("deeper than"), before + (row.saves ? 0 : 1)) << "case " << row.name;
        if (!saved)
            continue;
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(test::loadStream(bytes, loaded)) << "case " << row.name;
        ASSERT_EQ(loaded.size(), 1u) << "case " << row.name;
        EXPECT_EQ(oxStaticCast<oxSemanticMetaData>(loaded[0].get())->get(), metadata->get()) << "case " << row.name;
    }

    // Before 6.12 lists are written as their code alone: their nesting is no
    // limit there.
    oxPointer<oxSemanticMetaData> lists = new oxSemanticMetaData;
    oxVariantListImpl deepList;
    deepList.push_back(semanticNested(limit + 10, false));
    lists->edit()["l"] = oxVariant(deepList);
    bool saved = false;
    test::saveStream({lists.get()}, kSemanticV610, &saved);
    EXPECT_TRUE(saved);
}

TEST(SemanticMetaDataObject, GathersMovesClonesAndComparesLikeAnyMetadata)
{
    oxPointer<oxSemanticMetaData> metadata = new oxSemanticMetaData;
    EXPECT_EQ(metadata->GetMetadataType(), 3);
    metadata->edit()["Name"] = "A";
    oxVariantMapImpl source;
    source["Name"] = "B";
    source["Part"] = "P1";
    metadata->addAndDestroy(source);
    EXPECT_EQ(metadata->get().getValue("Name"), semanticStrings({"A", "B"}));
    EXPECT_EQ(metadata->get().getValue("Part"), oxVariant("P1"));
    EXPECT_NE(source.getValue("Part"), oxVariant("P1")) << "moved out, not copied";
    oxVariant more("C");
    metadata->addAndDestroy("Name", more);
    EXPECT_EQ(metadata->get().getValue("Name"), semanticStrings({"A", "B", "C"}));

    oxPointer<oxSemanticMetaData> other = new oxSemanticMetaData;
    other->edit()["Old"] = 1.0;
    oxRttiInterface* target = other.get();
    ASSERT_TRUE(metadata->Clone(target));
    EXPECT_EQ(other->get(), metadata->get());
    oxRttiInterface* created = nullptr;
    ASSERT_TRUE(metadata->Clone(created));
    oxPointer<oxSemanticMetaData> copy = oxStaticCast<oxSemanticMetaData>(created);
    EXPECT_EQ(copy->get(), metadata->get());
    oxPointer<oxNode> node = new oxNode;
    oxRttiInterface* wrong = node.get();
    EXPECT_FALSE(metadata->Clone(wrong));

    oxPointer<oxSemanticMetaData> different = new oxSemanticMetaData;
    EXPECT_TRUE(different->Equals(metadata.get())) << "maps are not compared";
    oxPointer<test::oxTestMetadataA> otherKind = new test::oxTestMetadataA(5);
    EXPECT_TRUE(metadata->Equals(otherKind.get())) << "any two metadata objects compare equal here";
    metadata->clear();
    EXPECT_TRUE(metadata->get().empty());
}

TEST(SemanticMetaDataObject, TravelsWithItsNode)
{
    test::ensureSceneTestFactories();
    oxPointer<oxNode> node = new oxNode;
    oxSemanticMetaData* metadata = new oxSemanticMetaData;
    metadata->edit()["Material"] = "Steel";
    node->setMetadata(metadata);
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(test::saveStream({node.get()}, kV630), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxNode* back = oxStaticCast<oxNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    oxSemanticMetaData* found =
        oxStaticCast<oxSemanticMetaData>(back->findMetadata(oxSemanticMetaData::MetadataTypeId));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get().getValue("Material"), oxVariant("Steel"));
}
