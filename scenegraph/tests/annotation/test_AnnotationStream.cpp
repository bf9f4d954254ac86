// The inline stream forms of text and raster annotations: round trips at each
// version gate, older forms written field by field, and damaged input.
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/testsupport/oxTestAnnotations.h"
#include "scenegraph/testsupport/oxTestBufferStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;

namespace {

// Flattening an annotation to a map lets two of them be compared with a single ==. The comparison
// covers the fields that saveToVariant writes.
oxVariantMapImpl annotationStreamVariant(const oxAnnotationInterface& annotation)
{
    oxVariantMapImpl map;
    annotation.saveToVariant(map);
    return map;
}

// What survives a round trip at the version: the fields its form carries.
oxPointer<oxAnnotationInterface> annotationStreamExpected(const oxAnnotationInterface& source, uint32_t version)
{
    // The changes are made to a clone, since the same source is used again for the next version.
    oxPointer<oxAnnotationInterface> expected(source.cloneAnnotation());
    // Both conditions apply in turn to the oldest versions. 6.21 goes through this block alone,
    // 6.16 through this one and the next, and from 6.22 on nothing is taken away.
    if (version < kV622) {
        for (auto& leader : expected->editLeaders())
            leader.head = oxAnnotationInterface::Leader::HT_None;
        for (auto& measure : expected->editMeasureLeaders())
            measure.arrowDirection = oxAnnotationInterface::MeasureLeader::AD_InIn;
        expected->removeSubAnnots();
        expected->editMetadata().clear();
    }
    if (version < kV617) {
        expected->editMeasureLeaders().clear();
        // Segment types exist in texts alone, so for a raster the cast gives null and this step is
        // skipped.
        if (auto* text = dynamic_cast<oxAnnotationText*>(expected.get()))
            for (auto& line : text->lines)
                for (auto& segment : line)
                    segment.setType(oxAnnotationText::TextSegment::STD);
    }
    return expected;
}

template <class T>
oxPointer<T> annotationStreamLoad(const std::vector<char>& bytes, uint32_t version, bool& failed)
{
    // The test stream works on a vector it may change, so it gets a copy and the caller's bytes
    // stay as they were.
    std::vector<char> copy = bytes;
    oxTestBufferStream stream(copy, version);
    oxPointer<T> loaded(new T);
    loaded->load(stream);
    failed = stream.HasReadFailed();
    // A load that succeeds must end exactly at the last byte. After a failure the position says
    // nothing useful, so it is not checked.
    EXPECT_TRUE(failed || stream.GetBufferNext() == bytes.size()) << "bytes left unread";
    return loaded;
}

} // namespace

TEST(AnnotationStream, EveryKindRoundTripsAtEachVersionGateWithItsDeclaredSize)
{
    const oxPointer<oxAnnotationInterface> sources[] = {makeRichText().get(), makeRichRaster().get()};
    for (uint32_t version : {kV615, kV616, kV617, kV621, kV622, kV627, kV630}) {
        for (const oxPointer<oxAnnotationInterface>& source : sources) {
            SCOPED_TRACE(testing::Message() << "version " << std::hex << version << " kind "
                                            << int(source->getAnnotationType()));
            uint64_t written = 0;
            const std::vector<char> bytes = saveInline(*source, version, written);
            std::vector<char> probe;
            oxTestBufferStream sizing(probe, version);
            // The declared size comes from a stream with an empty buffer, so it has to be worked
            // out from the fields and the version, and it must equal the count of bytes really
            // written.
            EXPECT_EQ(int64_t(written), source->getDiskUsed(sizing));

            bool failed = false;
            oxPointer<oxAnnotationInterface> loaded;
            // The inline form does not start with the annotation's kind, so the caller has to
            // create the right class before loading.
            if (source->getAnnotationType() == oxAnnotationInterface::TYPE_TEXT)
                loaded = annotationStreamLoad<oxAnnotationText>(bytes, version, failed).get();
            else
                loaded = annotationStreamLoad<oxAnnotationRaster>(bytes, version, failed).get();
            ASSERT_FALSE(failed);
            EXPECT_EQ(annotationStreamVariant(*loaded),
                      annotationStreamVariant(*annotationStreamExpected(*source, version)));
        }
    }
}

TEST(AnnotationStream, EmptyChildEntryIsAnAnchorAndKindZero)
{
    oxAnnotationText text;
    text.editSubAnnots().push_back({nullptr, oxAnnotationInterface::AL_RightCenter});
    uint64_t written = 0;
    const std::vector<char> bytes = saveInline(text, kV630, written);
    // Name, leaders, measures, position/colour/flags, child count, then the entry.
    const size_t entry = 4 + 4 + 4 + 16 + 4;
    ASSERT_GT(bytes.size(), entry + 2);
    EXPECT_EQ(uint8_t(bytes[entry]), oxAnnotationInterface::AL_RightCenter);
    EXPECT_EQ(uint8_t(bytes[entry + 1]), 0);

    bool failed = false;
    const oxPointer<oxAnnotationText> loaded = annotationStreamLoad<oxAnnotationText>(bytes, kV630, failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(loaded->getSubAnnotsCount(), 1u);
    // The empty entry is kept with its anchor instead of being dropped, so the child count and the
    // places of later children stay the same.
    EXPECT_EQ(loaded->getSubAnnots()[0].annotation.get(), nullptr);
    EXPECT_EQ(loaded->getSubAnnots()[0].anchor, oxAnnotationInterface::AL_RightCenter);
}

TEST(AnnotationStream, NothingIsWrittenBelowSixFifteenAndRastersCannotBeReadThere)
{
    uint64_t written = 0;
    EXPECT_TRUE(saveInline(*makeRichText(), kV614, written).empty());
    EXPECT_TRUE(saveInline(*makeRichRaster(), kV614, written).empty());

    // The buffer holds 64 bytes, so the failure does not come from an empty stream. The position
    // stays at 0: the version is refused before anything is read.
    std::vector<char> bytes(64, 0);
    oxTestLogCapture log;
    oxTestBufferStream stream(bytes, kV614);
    oxAnnotationRaster raster;
    raster.load(stream);
    EXPECT_TRUE(stream.HasReadFailed());
    EXPECT_EQ(stream.GetBufferNext(), 0u);
}

namespace {

// The text form older than 6.15, written field by field.
std::vector<char> annotationStreamOldText(uint32_t version)
{
    oxTestRecordWriter w(version);
    // The name starts with 6.14. At 6.13 the form begins directly with the font name.
    if (version >= kV614)
        w.str("old note");
    w.str("Times");
    w.u32(150u | 1u << 16); // 1.5 em, bold
    w.u32(2);               // leaders
    // Each leader of this form is just a point of three floats, so the second one is (4, 5, 6).
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        w.f32(v);
    w.u32(2); // lines
    w.u32(1);
    w.str("first");
    w.u8(0); // no own properties
    // The second line is split into "sec" and "ond", the first with its own font and the second
    // without. This tests that properties belong to a segment and not to the whole line.
    w.u32(2);
    w.str("sec");
    w.u8(1);
    w.str("Arial");
    w.u32(53);
    w.str("ond");
    w.u8(0);
    for (float v : {7.0f, 8.0f, 9.0f})
        w.f32(v);
    w.u8(1);
    w.u8(2);
    w.u8(3);
    w.u8(version >= kV614 ? 0xA4 : 1); // flags byte, or the framed bool
    return w.bytes();
}

} // namespace

TEST(AnnotationStream, TextFormsOlderThanSixFifteenAreRead)
{
    for (uint32_t version : {kV613, kV614}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        const std::vector<char> bytes = annotationStreamOldText(version);
        bool failed = false;
        const oxPointer<oxAnnotationText> text = annotationStreamLoad<oxAnnotationText>(bytes, version, failed);
        ASSERT_FALSE(failed);
        std::vector<char> probe;
        oxTestBufferStream sizing(probe, version);
        // Saving writes nothing below 6.15, yet the size calculation still knows the older layouts
        // and gives the length of the bytes just read.
        EXPECT_EQ(text->getDiskUsed(sizing), int64_t(bytes.size()));

        EXPECT_EQ(text->GetName(), version >= kV614 ? "old note" : "");
        EXPECT_EQ(text->getFlags(), version >= kV614 ? 0xA4 : 1);
        EXPECT_EQ(text->defaultTextProperties.getFontName(), "Times");
        EXPECT_EQ(text->defaultTextProperties.getFontHeight(), 150);
        EXPECT_TRUE(text->defaultTextProperties.isPropertySet(oxAnnotationText::TextProperties::BOLD));
        ASSERT_EQ(text->getLeaders().size(), 2u);
        EXPECT_EQ(text->getLeaders()[1].point, Wm4::Vector3<float>(4, 5, 6));
        EXPECT_EQ(text->getPosition(), Wm4::Vector3<float>(7, 8, 9));
        EXPECT_EQ(text->getColor(), Wm4::Vector3<unsigned char>(1, 2, 3));
        std::string all;
        text->toString(all);
        // Segments are joined without a separator and lines with a newline, so "sec" and "ond"
        // become one word again.
        EXPECT_EQ(all, "first\nsecond");
        ASSERT_NE(text->lines[1][0].getTextProperties(), nullptr);
        EXPECT_EQ(text->lines[1][0].getTextProperties()->getFontHeight(), 53);
    }
}

TEST(AnnotationStream, SixSixteenHasNoMeasureLeadersAndCutsTextsAsStreamStrings)
{
    oxAnnotationText text;
    // The segment cuts its text to 65535 characters, the most a 16 bit length can hold, as soon as
    // it is made. The declared size and the written bytes thus start from the same text.
    text.lines.push_back({oxAnnotationText::TextSegment(std::string(70000, 'x'), oxAnnotationText::TextSegment::SUP)});
    text.editMeasureLeaders().emplace_back();
    EXPECT_EQ(text.lines[0][0].getLength(), 65535u);

    uint64_t written = 0;
    const std::vector<char> bytes = saveInline(text, kV616, written);
    std::vector<char> probe;
    oxTestBufferStream sizing(probe, kV616);
    EXPECT_EQ(int64_t(written), text.getDiskUsed(sizing));
    bool failed = false;
    const oxPointer<oxAnnotationText> loaded = annotationStreamLoad<oxAnnotationText>(bytes, kV616, failed);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(loaded->getMeasureLeaders().empty());
    EXPECT_EQ(loaded->lines[0][0].getLength(), 65535u);
    // 6.16 does not store segment types, so the SUP segment comes back as STD.
    EXPECT_EQ(loaded->lines[0][0].getType(), oxAnnotationText::TextSegment::STD);
}

namespace {

// The 6.30 base form up to and including the child count.
void annotationStreamBase(oxTestRecordWriter& w, uint32_t leaders, uint32_t measures, uint32_t children)
{
    // The counts are written as given, but no leaders or measure leaders follow them. With a count
    // above 0 the record is damaged on purpose; with zeros it is a valid start.
    w.str("n");
    w.u32(leaders);
    w.u32(measures);
    for (int i = 0; i < 3; ++i)
        w.f32(0.0f);
    w.u8(255);
    w.u8(255);
    w.u8(255);
    w.u8(1);
    w.u32(children);
}

// Raster children nested depth levels deep, each with one child.
std::vector<char> annotationStreamNested(int depth)
{
    // A child's whole record lies inside its parent's, between the parent's base part and its
    // tail. For depth 2 this writes two bases with a child entry each, the innermost base, and
    // then three tails.
    oxTestRecordWriter w(kV630);
    for (int level = 0; level < depth; ++level) {
        annotationStreamBase(w, 0, 0, 1);
        w.u8(0);
        w.u8(oxAnnotationInterface::TYPE_RASTER);
    }
    annotationStreamBase(w, 0, 0, 0);
    // The loop runs depth + 1 times, because the innermost raster needs its tail as well as every
    // parent. The tails are all alike, so their order does not show.
    for (int level = 0; level <= depth; ++level) {
        w.u32(0); // metadata
        w.str("r");
        w.f32(1.0f);
        w.f32(1.0f);
    }
    return w.bytes();
}

} // namespace

TEST(AnnotationStream, CountsBeyondTheDataAndDamagedChildrenFailTheStream)
{
    struct Row {
        const char* name;
        std::vector<char> bytes;
    };
    // Wraps the writer so that each row below lists just the bytes that matter for its case. All
    // rows use the 6.30 form.
    auto build = [](auto fill) {
        oxTestRecordWriter w(kV630);
        fill(w);
        return w.bytes();
    };
    const std::vector<Row> rows = {
        {"leaders", build([](oxTestRecordWriter& w) { annotationStreamBase(w, 0xFFFFFFFFu, 0, 0); })},
        {"measure leaders", build([](oxTestRecordWriter& w) {
             // This row stops right after the second count, so 0x10000000 measure leaders are
             // announced and not one byte follows.
             w.str("n");
             w.u32(0);
             w.u32(0x10000000u);
         })},
        {"children", build([](oxTestRecordWriter& w) { annotationStreamBase(w, 0, 0, 0x7FFFFFFFu); })},
        {"metadata entries", build([](oxTestRecordWriter& w) {
             annotationStreamBase(w, 0, 0, 0);
             w.u32(0x40000000u);
         })},
        {"metadata list", build([](oxTestRecordWriter& w) {
             annotationStreamBase(w, 0, 0, 0);
             // The entry count and the key are valid here. The impossible count sits one level
             // further down, in the list that is the entry's value.
             w.u32(1);
             w.str("k");
             w.i32(oxVariant::LIST);
             w.i32(0x7FFFFFFF);
         })},
        {"unknown child kind", build([](oxTestRecordWriter& w) {
             annotationStreamBase(w, 0, 0, 1);
             w.u8(0);
             w.u8(3);
             w.u32(0);
         })},
        {"children nested too deep", annotationStreamNested(oxAnnotationInterface::kMaxSubAnnotationDepth + 1)},
    };
    oxTestLogCapture log;
    for (const Row& row : rows) {
        bool failed = false;
        const oxPointer<oxAnnotationRaster> loaded = annotationStreamLoad<oxAnnotationRaster>(row.bytes, kV630, failed);
        EXPECT_TRUE(failed) << "case " << row.name;
        // A failed load must not leave placeholder entries behind, such as leaders made from the
        // count before their data was read.
        EXPECT_TRUE(loaded->getLeaders().empty()) << "case " << row.name;
        EXPECT_TRUE(loaded->getMetadata().empty()) << "case " << row.name;
    }

    bool failed = false;
    // One level less than the last row above, so the two together pin the limit:
    // kMaxSubAnnotationDepth is accepted and one more is refused.
    annotationStreamLoad<oxAnnotationRaster>(annotationStreamNested(oxAnnotationInterface::kMaxSubAnnotationDepth),
                                             kV630, failed);
    EXPECT_FALSE(failed) << "the deepest nesting accepted";
}

TEST(AnnotationStream, TextCountsAreCheckedBeforeLinesAndSegmentsAreMade)
{
    // The two passes share the same valid beginning and differ in where the bad count stands: as
    // the number of lines, or as the number of segments in a single line.
    for (bool segments : {false, true}) {
        oxTestRecordWriter w(kV630);
        annotationStreamBase(w, 0, 0, 0);
        w.u32(0);
        w.str("Arial");
        w.u32(100);
        if (segments) {
            w.u32(1);
            w.u32(0x3FFFFFFFu);
        } else {
            w.u32(0x7FFFFFFFu);
        }
        oxTestLogCapture log;
        bool failed = false;
        const oxPointer<oxAnnotationText> text = annotationStreamLoad<oxAnnotationText>(w.bytes(), kV630, failed);
        EXPECT_TRUE(failed) << (segments ? "segments" : "lines");
        // At most the one line whose segment count was being read may exist. Lines made straight
        // from the first count would number 0x7FFFFFFF.
        EXPECT_LE(text->lines.size(), 1u);
    }
}
