// The property-tree form of annotations: what is written reads back, and
// every defect gives its exact message and effect.
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/testsupport/oxTestAnnotations.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

// The values are stored as reals, whole numbers included. A case that needs an integer element
// passes oxVariant(int64_t(...)) to variantList instead.
oxVariant variantNumbers(std::initializer_list<double> values)
{
    oxVariantListImpl list;
    for (double v : values)
        list.push_back(oxVariant(v));
    return oxVariant(list);
}

// Elements convert to oxVariant where the call is written, so one list can mix strings, numbers,
// maps and nested lists. The malformed cases depend on this.
oxVariant variantList(std::initializer_list<oxVariant> values)
{
    oxVariantListImpl list;
    for (const oxVariant& v : values)
        list.push_back(v);
    return oxVariant(list);
}

oxVariant variantMap(std::initializer_list<std::pair<const char*, oxVariant>> entries)
{
    oxVariantMapImpl map;
    for (const auto& [key, value] : entries)
        map[key] = value;
    return oxVariant(map);
}

oxStreamVersion variantVersion(uint32_t packed)
{
    return oxStreamVersion::fromPacked(packed);
}

} // namespace

TEST(AnnotationVariant, WrittenAnnotationsReadBackWholeChildrenAndEmptyEntriesIncluded)
{
    const oxPointer<oxAnnotationInterface> sources[] = {makeRichText().get(), makeRichRaster().get()};
    for (const oxPointer<oxAnnotationInterface>& source : sources) {
        oxVariantMapImpl written;
        ASSERT_TRUE(source->saveToVariant(written));
        oxPointer<oxAnnotationInterface> loaded(oxAnnotationInterface::CreateOfType(source->getAnnotationType()));
        std::vector<std::string> errors;
        ASSERT_TRUE(loaded->loadFromVariant(written, variantVersion(kV630), errors));
        EXPECT_TRUE(errors.empty()) << errors.front();
        // Writing the loaded object again and comparing the maps covers the content without a list
        // of fields, but it cannot show a field that saveToVariant leaves out both times. The
        // checks further down therefore look at the loaded members themselves.
        oxVariantMapImpl again;
        loaded->saveToVariant(again);
        EXPECT_EQ(again, written);
    }

    const oxPointer<oxAnnotationText> text = makeRichText();
    oxVariantMapImpl written;
    text->saveToVariant(written);
    oxAnnotationText loaded;
    std::vector<std::string> errors;
    ASSERT_TRUE(loaded.loadFromVariant(written, variantVersion(kV630), errors));
    ASSERT_EQ(loaded.getSubAnnotsCount(), 3u);
    // The entry in the middle has no annotation, yet it keeps its place and its anchor. Dropping
    // it on load would shift the entry after it and give a count of 2.
    EXPECT_EQ(loaded.getSubAnnots()[1].annotation.get(), nullptr);
    EXPECT_EQ(loaded.getSubAnnots()[1].anchor, oxAnnotationInterface::AL_TopCenter);
    // The height goes through a fraction of an em and back: 53 is written as 0.53 and must return
    // as 53. A conversion that cut off a rounding error would give 52.
    EXPECT_EQ(loaded.lines[0][1].getTextProperties()->getFontHeight(), 53) << "0.53 em comes back as 53";
    EXPECT_EQ(loaded.getLeaders()[0].head, oxAnnotationInterface::Leader::HT_Arrow);
    EXPECT_EQ(loaded.getMetadata(), text->getMetadata());
    loaded.removeSubAnnots();
}

TEST(AnnotationVariant, SegmentsEqualToTheDefaultsWriteNoPropertyKeys)
{
    oxAnnotationText text;
    oxAnnotationText::TextSegment same("x", oxAnnotationText::TextSegment::SUB);
    // The properties are set explicitly, with the text's own defaults, so the missing keys must
    // come from a comparison with those defaults and not from properties that were never set.
    same.setTextProperties(text.defaultTextProperties);
    text.lines.push_back({same});
    oxVariantMapImpl map;
    text.saveToVariant(map);
    const oxVariantMapImpl& segment = map["lines"].getList()[0].getList()[0].getMap();
    // Two keys are left and "type" is one of them; a property written in spite of being equal
    // would make three.
    EXPECT_EQ(segment.size(), 2u);
    EXPECT_EQ(segment.getValue("type").toString(), "sub");

    oxAnnotationText loaded;
    std::vector<std::string> errors;
    ASSERT_TRUE(loaded.loadFromVariant(map, variantVersion(kV630), errors));
    // The round trip is not exact here: the segment had properties before the save and has null
    // after the load, because the map carried nothing to build them from.
    EXPECT_EQ(loaded.lines[0][0].getTextProperties(), nullptr);
}

namespace {

// One case: fill builds the input map, and result and messages are what loadFromVariant must
// return and report. The two are independent, so a row states both: a bad colour gives a message
// with true, while a child that is a string gives false with no message.
struct AnnotationVariantRow {
    const char* name;
    oxAnnotationInterface::Type kind;
    uint32_t version;
    std::function<void(oxVariantMapImpl&)> fill;
    bool result;
    std::vector<std::string> messages;
    // Checks on the annotation read; may be empty.
    std::function<void(const oxAnnotationInterface&)> check;
};

} // namespace

TEST(AnnotationVariant, DefectsGiveTheirExactMessagesAndEffects)
{
    using A = oxAnnotationInterface;
    const Wm4::Vector3<unsigned char> white(255, 255, 255);
    const std::vector<AnnotationVariantRow> rows = {
        {"name only at 6.17", A::TYPE_RASTER, kV617, [](oxVariantMapImpl& m) { m["name"] = "N"; }, true, {},
         [&](const A& a) {
             EXPECT_EQ(a.GetName(), "N");
             EXPECT_EQ(a.getFlags(), 1);
             EXPECT_EQ(a.getColor(), white);
             EXPECT_TRUE(a.getLeaders().empty());
         }},
        {"version 6.16", A::TYPE_TEXT, kV616, [](oxVariantMapImpl& m) { m["name"] = "N"; }, false,
         {"invalid version for annotation interface"}, [](const A& a) { EXPECT_EQ(a.GetName(), ""); }},
        {"colour FF8000", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["color"] = "FF8000"; }, true, {},
         [](const A& a) { EXPECT_EQ(a.getColor(), Wm4::Vector3<unsigned char>(255, 128, 0)); }},
        {"colour black", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["color"] = "000000"; }, true, {},
         [](const A& a) { EXPECT_EQ(a.getColor(), Wm4::Vector3<unsigned char>(0, 0, 0)); }},
        {"colour 00000g", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["color"] = "00000g"; }, true,
         {"invalid 'color' field"}, [&](const A& a) { EXPECT_EQ(a.getColor(), white); }},
        {"colour 12345", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["color"] = "12345"; }, true,
         {"invalid 'color' field"}, nullptr},
        {"position of two numbers", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The name is taken over before the position is refused, so a load that returns false
             // can still have changed the annotation.
             m["name"] = "kept";
             m["position"] = variantNumbers({1, 2});
         },
         false, {"invalid 'position' field"}, [](const A& a) { EXPECT_EQ(a.GetName(), "kept"); }},
        {"position of strings", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) { m["position"] = variantList({"1", "2", "3"}); }, false,
         {"invalid 'position' field"}, nullptr},
        {"leaders at 6.22", A::TYPE_TEXT, kV622,
         [](oxVariantMapImpl& m) {
             // The good leader comes first and the integer second. The bad element costs a message
             // and is skipped, leaving one leader and a true result.
             m["leaders"] = variantList({variantMap({{"pos", variantNumbers({1, 2, 3})}, {"head", "arrow"}}),
                                         oxVariant(int64_t(5))});
         },
         true, {"invalid 'leaders' field content"},
         [](const A& a) {
             ASSERT_EQ(a.getLeaders().size(), 1u);
             EXPECT_EQ(a.getLeaders()[0].point, Wm4::Vector3<float>(1, 2, 3));
             EXPECT_EQ(a.getLeaders()[0].head, A::Leader::HT_Arrow);
         }},
        {"leader as a point list at 6.21", A::TYPE_TEXT, kV621,
         [](oxVariantMapImpl& m) { m["leaders"] = variantList({variantNumbers({1, 2, 3})}); }, true, {},
         [](const A& a) {
             ASSERT_EQ(a.getLeaders().size(), 1u);
             EXPECT_EQ(a.getLeaders()[0].head, A::Leader::HT_None);
         }},
        {"leaders not a list", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["leaders"] = "x"; }, true,
         {"invalid 'leaders' field"}, nullptr},
        {"measures", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             m["measures"] =
                 variantList({variantMap({{"A", variantNumbers({0, 0, 0})}, {"B", variantNumbers({1, 0, 0})},
                                          {"V", variantNumbers({0, 1, 0})}, {"arrowdir", "outin"}}),
                              variantMap({{"A", variantNumbers({0, 0, 0})}})});
         },
         true, {"invalid 'measures' field content"},
         [](const A& a) {
             ASSERT_EQ(a.getMeasureLeaders().size(), 1u);
             EXPECT_EQ(a.getMeasureLeaders()[0].arrowDirection, A::MeasureLeader::AD_OutIn);
         }},
        {"measures not a list", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["measures"] = oxVariant(1.0); },
         true, {"invalid 'measures' field"}, nullptr},
        {"frame shape compared exactly", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The capital letter keeps this from matching a known shape, and the result is the
             // rectangle, without a message. The scale lock is a separate bit in the same flags
             // value.
             m["frameshape"] = "Square";
             m["isscalelocked"] = true;
         },
         true, {}, [](const A& a) { EXPECT_EQ(a.getFlags(), A::FS_Rectangle | A::kScaleLockedFlag); }},
        {"no frame", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["frameshape"] = "noframe"; }, true, {},
         [](const A& a) { EXPECT_EQ(a.getFlags(), 0); }},
        {"childs read at 6.30", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The key "childs" is accepted here in place of "children". The unknown anchor "zz"
             // neither drops its entry nor adds a message; it becomes AL_Abs.
             m["childs"] = variantList({variantMap({{"type", "raster"}, {"anchorloc", "rb"}}),
                                        variantMap({{"type", "text"}, {"anchorloc", "rt"}}),
                                        variantMap({{"type", "text"}, {"anchorloc", "zz"}})});
         },
         true, {},
         [](const A& a) {
             ASSERT_EQ(a.getSubAnnotsCount(), 3u);
             EXPECT_EQ(a.getSubAnnots()[0].anchor, A::AL_RightBottom);
             EXPECT_EQ(a.getSubAnnots()[1].anchor, A::AL_RightTop);
             EXPECT_EQ(a.getSubAnnots()[2].anchor, A::AL_Abs);
         }},
        {"children and metadata ignored at 6.21", A::TYPE_TEXT, kV621,
         [](oxVariantMapImpl& m) {
             // At 6.30 a child that is a string makes the load return false. The true result here
             // thus shows that the key is not looked at for 6.21, rather than read and forgiven.
             m["children"] = variantList({"not even a map"});
             m["metadata"] = variantMap({{"k", "v"}});
         },
         true, {},
         [](const A& a) {
             EXPECT_EQ(a.getSubAnnotsCount(), 0u);
             EXPECT_TRUE(a.getMetadata().empty());
         }},
        {"child of unknown type", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The bad child comes first, so the count of 1 proves that reading went on after it.
             m["children"] = variantList({variantMap({{"type", "picture"}}), variantMap({{"type", "text"}})});
         },
         true, {"invalid annotation type"}, [](const A& a) { EXPECT_EQ(a.getSubAnnotsCount(), 1u); }},
        {"child that fails its own read", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The child's own message lands in the parent's errors and the child is dropped,
             // while the parent's load still succeeds.
             m["children"] = variantList({variantMap({{"type", "raster"}, {"sizeem", "big"}})});
         },
         true, {"invalid 'sizeem' field"}, [](const A& a) { EXPECT_EQ(a.getSubAnnotsCount(), 0u); }},
        {"child that is a string", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // A child that is no map ends the load at once, with false and no message. The child
             // read before it stays, and the metadata, though valid, is not reached: hence one
             // child and an empty metadata map.
             m["children"] = variantList({variantMap({{"type", "text"}}), "x"});
             m["metadata"] = variantMap({{"k", "v"}});
         },
         false, {},
         [](const A& a) {
             EXPECT_EQ(a.getSubAnnotsCount(), 1u);
             EXPECT_TRUE(a.getMetadata().empty());
         }},
        {"metadata of another kind", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["metadata"] = "x"; }, true,
         {}, nullptr},
        {"default text properties not a map", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) { m["defaulttextprop"] = "x"; }, true, {"invalid 'defaulttextprop' field"}, nullptr},
        {"text without lines", A::TYPE_TEXT, kV630, [](oxVariantMapImpl& m) { m["text"] = "one\ntwo"; }, true, {},
         [](const A& a) { EXPECT_EQ(static_cast<const oxAnnotationText&>(a).lines.size(), 2u); }},
        {"bad line and segment", A::TYPE_TEXT, kV630,
         [](oxVariantMapImpl& m) {
             // The outer list holds a string where a line belongs, then a line that holds a string
             // where a segment belongs. Neither leaves an empty place behind: one line with one
             // segment remains.
             m["lines"] = variantList({"line", variantList({"segment", variantMap({{"text", "ok"}})})});
         },
         true, {"invalid line", "invalid segment"},
         [](const A& a) {
             const auto& text = static_cast<const oxAnnotationText&>(a);
             ASSERT_EQ(text.lines.size(), 1u);
             ASSERT_EQ(text.lines[0].size(), 1u);
             EXPECT_STREQ(text.lines[0][0].getText(), "ok");
         }},
        {"sizeem of three numbers", A::TYPE_RASTER, kV630,
         [](oxVariantMapImpl& m) { m["sizeem"] = variantNumbers({1, 2, 3}); }, false, {"invalid 'sizeem' length"},
         nullptr},
        {"sizeem a string", A::TYPE_RASTER, kV630, [](oxVariantMapImpl& m) { m["sizeem"] = "12"; }, false,
         {"invalid 'sizeem' field"}, nullptr},
        {"raster without sizeem or name", A::TYPE_RASTER, kV630, [](oxVariantMapImpl&) {}, true, {},
         [](const A& a) {
             const auto& raster = static_cast<const oxAnnotationRaster&>(a);
             // Without the key the size is 1 by 1. The name must be empty although the loop below
             // sets it to "before", so the load clears a name that the map does not have.
             EXPECT_EQ(raster.sizeEm, Wm4::Vector2<float>(1, 1));
             EXPECT_EQ(raster.rasterName, "");
         }},
    };
    for (const AnnotationVariantRow& row : rows) {
        oxVariantMapImpl map;
        row.fill(map);
        oxPointer<oxAnnotationInterface> annotation(oxAnnotationInterface::CreateOfType(row.kind));
        if (row.kind == oxAnnotationInterface::TYPE_RASTER)
            static_cast<oxAnnotationRaster&>(*annotation).rasterName = "before";
        // The vector starts with an entry of its own to show that loadFromVariant appends and does
        // not clear what the caller has collected.
        std::vector<std::string> errors{"earlier"};
        EXPECT_EQ(annotation->loadFromVariant(map, variantVersion(row.version), errors), row.result)
            << "case " << row.name;
        std::vector<std::string> expected{"earlier"};
        expected.insert(expected.end(), row.messages.begin(), row.messages.end());
        EXPECT_EQ(errors, expected) << "case " << row.name;
        if (row.check) {
            // The check does not know its row, so the trace adds the case name to failures inside
            // it.
            SCOPED_TRACE(row.name);
            row.check(*annotation);
        }
    }
}

TEST(AnnotationVariant, ChildrenNestedTooDeepAreRefused)
{
    oxVariant leaf = variantMap({{"type", "text"}});
    // A pass wraps the previous map as the single child of a new one. With a limit of 2, for
    // example, three passes would give four maps, the innermost three levels below the annotation
    // being loaded, one more than the limit.
    for (int level = 0; level < oxAnnotationInterface::kMaxSubAnnotationDepth + 1; ++level)
        leaf = variantMap({{"type", "text"}, {"children", variantList({leaf})}});
    oxAnnotationText text;
    std::vector<std::string> errors;
    // The refusal stays where the limit is passed: the outermost load succeeds, and the defect is
    // reported once, not once per level.
    EXPECT_TRUE(text.loadFromVariant(leaf.getMap(), variantVersion(kV630), errors));
    EXPECT_EQ(errors, std::vector<std::string>{"too deeply nested children"});
}

TEST(AnnotationVariant, VectorParsersWriteOnlyWhatTheyAccept)
{
    Wm4::Vector3<float> v(9, 9, 9);
    EXPECT_TRUE(oxAnnotationInterface::ParseVector3f(variantList({oxVariant(int64_t(1)), 2.5, 3.0}), v));
    EXPECT_EQ(v, Wm4::Vector3<float>(1, 2.5f, 3));
    // The first two numbers are good and the third is a string. Were the components written as
    // they are read, y would now be 2; it is still 2.5, so nothing is written until the whole list
    // has been checked.
    EXPECT_FALSE(oxAnnotationInterface::ParseVector3f(variantList({1.0, 2.0, "3"}), v));
    EXPECT_EQ(v, Wm4::Vector3<float>(1, 2.5f, 3));
    oxVariantMapImpl map;
    // An absent key counts as success, so the result alone does not tell a caller whether the map
    // had a value.
    EXPECT_TRUE(oxAnnotationInterface::ParseVector3f(map, "absent", v));
    Wm4::Vector2<float> w;
    EXPECT_FALSE(oxAnnotationInterface::ParseVector2f(variantNumbers({1}), w));
    EXPECT_TRUE(oxAnnotationInterface::ParseVector2f(variantNumbers({1, 2}), w));
    // The float is widened, not rounded to a short decimal: 0.1f becomes about 0.1000000015, so a
    // comparison with the double 0.1 would fail.
    EXPECT_EQ(oxAnnotationInterface::Vector3fToJson(Wm4::Vector3<float>(0.1f, 0, 0))[0].toReal(), double(0.1f));
}
