// Annotation metadata: its views through the scene stream (ids resolved and
// type-checked), the copies, and the demonstration views.
#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestAnnotations.h"
#include "scenegraph/testsupport/oxTestBufferStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ox;
using namespace ox::test;

namespace {

// The factories are registered once, before the first test of the suite runs. Both helpers are
// static and keep nothing, so each test works on metadata it built itself.
class AnnotationMetaData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }

    // Every call builds new metadata with three views, named in a fixed order, and one text in
    // each. Tests compare the names as a list, so a lost, added or swapped view shows up.
    static oxPointer<oxAnnotationMetaData> threeViews()
    {
        oxPointer<oxAnnotationMetaData> metadata(new oxAnnotationMetaData);
        for (const char* name : {"one", "two", "three"}) {
            oxPointer<oxAnnotationView> view(new oxAnnotationView);
            view->name = name;
            // The temporary pointer that makeRichText returns lives until the end of this
            // statement, so the view's entry has taken its own reference before the temporary lets
            // go.
            view->annotations.push_back(makeRichText().get());
            metadata->editViews().push_back(view);
        }
        return metadata;
    }

    // A null entry is listed as "(null)" instead of being dereferenced, so a view that failed to
    // resolve shows in the comparison as an extra name.
    static std::vector<std::string> viewNames(const oxAnnotationMetaData& metadata)
    {
        std::vector<std::string> names;
        for (const auto& view : metadata.getViews())
            names.push_back(view ? view->name : "(null)");
        return names;
    }
};

} // namespace

TEST_F(AnnotationMetaData, NewMetadataIsTypeFiveWithoutNameOrViews)
{
    oxAnnotationMetaData metadata;
    EXPECT_EQ(metadata.GetMetadataType(), 5);
    // The name set here is dropped: the next line still reads an empty one.
    metadata.SetName("ignored");
    EXPECT_EQ(metadata.GetName(), "");
    EXPECT_EQ(metadata.GetControllerQuantity(), 0);
    EXPECT_TRUE(metadata.getViews().empty());
    EXPECT_TRUE(metadata.IsDerived(oxMetadataInterface::TYPE));
}

TEST_F(AnnotationMetaData, ViewsStreamAsObjectsOfTheirOwnInOrder)
{
    const oxPointer<oxAnnotationMetaData> metadata = threeViews();
    // The probe buffer has no room for data. The size calls get the stream for its version and
    // write nothing that the test reads back.
    std::vector<char> probe;
    oxTestBufferStream at630(probe, kV630);
    // The class name takes a 4 byte length and 27 characters, and the fixed fields add 4 + 8 + 4 +
    // 4, which makes 51 bytes. The views then add a 4 byte count and an 8 byte id each, so three
    // views give 79 bytes in all.
    const int64_t objectPart = 4 + int64_t(std::string("oxCore.oxAnnotationMetaData").size()) + 4 + 8 + 4 + 4;
    EXPECT_EQ(metadata->GetDiskUsed(at630), objectPart + 4 + 3 * 8);
    // At 6.12 the class takes no space at all, not even for its object part.
    oxTestBufferStream at612(probe, kV612);
    EXPECT_EQ(metadata->GetDiskUsed(at612), 0);

    bool saved = false;
    const std::vector<char> bytes = saveStreamBytes({metadata.get()}, kV630, &saved);
    ASSERT_TRUE(saved);
    bool loaded = false;
    const auto top = loadStreamBytes(bytes, &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(top.size(), 1u);
    const oxAnnotationMetaData* back = oxStaticCast<oxAnnotationMetaData>(top[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(viewNames(*back), (std::vector<std::string>{"one", "two", "three"}));
    // The view records hold more than names: the last view still has its one text after the load.
    EXPECT_EQ(back->getViews()[2]->annotations.size(), 1u);
}

namespace {

// Free metadata with a value of every type the stream carries, the payloads
// behind each version gate of the variant encoding included.
oxVariantMapImpl annotationMetaDataEveryValue()
{
    oxVariantMapImpl map;
    // One array feeds all vectors and matrices. The count passed along, from 2 to 16, is what sets
    // these values apart.
    const double numbers[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // This number needs more than 32 bits. Cut to 32 it would come back as 0x23456789, so the
    // comparison after the load catches a narrowed integer.
    map["wide"] = oxVariant(int64_t(0x123456789LL));
    map["negative"] = oxVariant(int64_t(-7));
    map["real"] = oxVariant(0.125);
    map["text"] = oxVariant(std::string("bolt M6"));
    map["flag"] = oxVariant(true);
    map["vec2"] = oxVariant(numbers, 2);
    map["vec3"] = oxVariant(numbers, 3);
    map["vec4"] = oxVariant(numbers, 4);
    map["mat3"] = oxVariant(numbers, 9);
    map["mat4"] = oxVariant(numbers, 16);
    // The empty string sits between two others, so an encoding that skipped it would move "c" up a
    // place and fail the comparison.
    map["strings"] = oxVariant(std::vector<std::string>{"a", "", "c"});
    // Containers are nested in both directions: the outer map holds a map, that map holds a list,
    // and the list holds a map and a string. Saving and loading must therefore recurse through
    // both kinds.
    oxVariantMapImpl inner;
    inner["depth"] = oxVariant(int64_t(2));
    oxVariantListImpl list;
    list.push_back(oxVariant(inner));
    list.push_back(oxVariant(std::string("second")));
    inner["list"] = oxVariant(list);
    map["map"] = oxVariant(inner);
    map["list"] = oxVariant(list);
    return map;
}

} // namespace

// The free metadata of views and annotations uses the scene stream's variant
// encoding, the one semantic metadata writes: the bytes are that encoding's,
// and each holder carries its map from its own version on.
TEST_F(AnnotationMetaData, FreeMetadataRoundTripsAtEachVersionGate)
{
    // The same map goes onto the view and onto its annotation, so one loop can tell at which
    // version each of the two holders starts to carry it.
    const oxVariantMapImpl everyValue = annotationMetaDataEveryValue();
    oxPointer<oxAnnotationMetaData> metadata(new oxAnnotationMetaData);
    oxPointer<oxAnnotationView> view(new oxAnnotationView);
    view->name = "tagged";
    view->metadata = everyValue;
    oxPointer<oxAnnotationText> text = makeRichText();
    text->editMetadata() = everyValue;
    view->annotations.push_back(text.get());
    metadata->editViews().push_back(view);

    uint64_t written = 0;
    const std::vector<char> inlineBytes = saveInline(*text, kV630, written);
    // 16384 bytes leave room for the encoding. The buffer is then cut to the bytes written,
    // because the search below looks for the whole vector and unused bytes at its end would keep
    // it from matching.
    std::vector<char> encoded(1 << 14);
    oxTestBufferStream encoder(encoded, kV630);
    oxSemanticMetaData::SaveVariantMap(encoder, everyValue);
    encoded.resize(encoder.GetBufferNext());
    EXPECT_NE(std::search(inlineBytes.begin(), inlineBytes.end(), encoded.begin(), encoded.end()), inlineBytes.end())
        << "an annotation's record holds the semantic encoding of its map";
    // An empty map still writes its 4 byte entry count. The full record is therefore longer than
    // this one by the encoding less 4: an encoding of 500 bytes would add 496.
    oxPointer<oxAnnotationText> bare = makeRichText();
    bare->editMetadata().clear();
    uint64_t bareWritten = 0;
    EXPECT_EQ(saveInline(*bare, kV630, bareWritten).size() + encoded.size() - 4, inlineBytes.size())
        << "and nothing else of it";

    // The versions lie on both sides of the two gates. At 6.21 neither map is kept, at 6.22 and
    // 6.26 the annotation's alone, and at 6.27 and 6.30 both.
    for (uint32_t version : {kV621, kV622, kV626, kV627, kV630}) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << version);
        bool saved = false;
        const std::vector<char> bytes = saveStreamBytes({metadata.get()}, version, &saved);
        ASSERT_TRUE(saved) << "records fill their declared sizes";
        bool loaded = false;
        const auto top = loadStreamBytes(bytes, &loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(top.size(), 1u);
        const oxAnnotationMetaData* back = oxStaticCast<oxAnnotationMetaData>(top[0].get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->getViews().size(), 1u);
        const oxAnnotationView& viewBack = *back->getViews()[0];
        ASSERT_EQ(viewBack.annotations.size(), 1u);
        const oxVariantMapImpl none;
        EXPECT_EQ(viewBack.metadata, version >= kV627 ? everyValue : none) << "view metadata from 6.27";
        EXPECT_EQ(viewBack.annotations[0]->getMetadata(), version >= kV622 ? everyValue : none)
            << "annotation metadata from 6.22";
    }
}

TEST_F(AnnotationMetaData, IdsOfOtherClassesOrUnknownIdsLeaveNoEntry)
{
    oxTestLogCapture log;
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    // This is the one record that follows the top level marker, so the load returns a single
    // object, and the records after it are reached through the ids listed here.
    w.record("oxCore.oxAnnotationMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        // Four ids are announced: two views, a node at 0x30, and 0x99, for which no record is
        // written. The bad ids stand between the good ones, so the order of the remaining views is
        // tested too.
        r.u32(4);
        for (uint64_t id : {0x20u, 0x30u, 0x99u, 0x40u})
            r.u64(id);
    });
    for (uint64_t id : {0x20u, 0x40u})
        w.record("oxCore.oxAnnotationView", id, [id](oxTestRecordWriter& r) {
            // At 6.30 the view's name travels in the object part, which is where "first" and
            // "second" in the final check come from.
            r.objectPart(id == 0x20u ? "first" : "second", {});
            for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f})
                r.f32(v);
            r.u32(0);
            r.u32(0);
            r.u32(0);
        });
    // This record is well formed and its id resolves, so what rejects it as a view is its class
    // and not a failed read.
    w.record("oxTest.oxTestNode", 0x30, [](oxTestRecordWriter& r) {
        r.objectPart("not a view", {});
        r.i32(1);
        r.f32(1.0f);
        r.i32(0);
    });
    bool loaded = false;
    const auto top = loadStreamBytes(w.bytes(), &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(top.size(), 1u);
    const oxAnnotationMetaData* metadata = oxStaticCast<oxAnnotationMetaData>(top[0].get());
    ASSERT_NE(metadata, nullptr);
    // The rejected ids leave no null entry behind, which viewNames would show as "(null)", and the
    // load as a whole still succeeds.
    EXPECT_EQ(viewNames(*metadata), (std::vector<std::string>{"first", "second"}));
}

TEST_F(AnnotationMetaData, AViewCountBeyondTheDataFailsTheLoad)
{
    oxTestLogCapture log;
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    w.record("oxCore.oxAnnotationMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        // 0x20000000 ids of 8 bytes would take 4 GiB, yet a single id follows. In 32 bit
        // arithmetic that product wraps to 0, so a size check has to be computed in a wider type.
        r.u32(0x20000000u);
        r.u64(0);
    });
    // The flag starts as true, so the false expected below must have been set by the load.
    bool loaded = true;
    loadStreamBytes(w.bytes(), &loaded);
    EXPECT_FALSE(loaded);
}

TEST_F(AnnotationMetaData, CopiesAndClonesHoldNewViewsAndAnnotations)
{
    const oxPointer<oxAnnotationMetaData> source = threeViews();
    const oxPointer<oxAnnotationMetaData> copy(new oxAnnotationMetaData(*source));
    EXPECT_EQ(viewNames(*copy), viewNames(*source));
    EXPECT_NE(copy->getViews()[0].get(), source->getViews()[0].get());
    oxAnnotationInterface* copied = copy->getViews()[0]->annotations[0].get();
    EXPECT_NE(copied, source->getViews()[0]->annotations[0].get());
    // Renaming the copied annotation and then reading the source shows that the copy reaches down
    // to the annotations and does not stop at the views.
    copied->SetName("changed");
    EXPECT_NE(source->getViews()[0]->annotations[0]->GetName(), "changed");

    // The address is kept for comparison and is not dereferenced afterwards, since the assignment
    // may release this view. The names must survive as well, so the new copies have to be made
    // before the old views are dropped.
    const oxAnnotationView* before = copy->getViews()[1].get();
    *copy = *copy;
    EXPECT_EQ(viewNames(*copy), viewNames(*source));
    EXPECT_NE(copy->getViews()[1].get(), before) << "assigned to itself, it holds fresh copies";

    oxPointer<oxAnnotationMetaData> target(new oxAnnotationMetaData);
    // The target begins with a nameless view of its own. A clone that appended instead of
    // replacing would end up with four names.
    target->editViews().push_back(new oxAnnotationView);
    oxRttiInterface* raw = target.get();
    ASSERT_TRUE(source->Clone(raw));
    EXPECT_EQ(viewNames(*target), viewNames(*source));

    // Given a null pointer, Clone makes the object itself and hands it back through the reference.
    // The smart pointer then takes it over, so it is released at the end of the test.
    oxRttiInterface* none = nullptr;
    ASSERT_TRUE(source->Clone(none));
    oxPointer<oxObject> made(static_cast<oxObject*>(none));
    EXPECT_EQ(viewNames(*oxStaticCast<oxAnnotationMetaData>(made.get())), viewNames(*source));

    // An existing target of another class is refused, because the metadata has nowhere to go in a
    // node.
    oxPointer<oxNode> node(new oxNode);
    oxRttiInterface* other = node.get();
    EXPECT_FALSE(source->Clone(other));
}

TEST_F(AnnotationMetaData, SampleViewsShowEveryFeature)
{
    oxAnnotationMetaData metadata;
    metadata.fillWithTestSample(Wm4::Vector3<float>(0, 0, 0));
    ASSERT_EQ(metadata.getViews().size(), 28u);
    EXPECT_EQ(metadata.getViews()[0]->name, "Measures");
    EXPECT_EQ(metadata.getViews()[3]->name, "top\nX\nbottom");
    EXPECT_EQ(metadata.getViews()[26]->name, "Arial");
    EXPECT_EQ(metadata.getViews()[27]->origin, Wm4::Vector3<float>(0, 3400, 0));

    // The names are collected in a set, so 4000 entries for 4000 texts mean that no number occurs
    // twice, across all twenty views.
    std::set<std::string> numbers;
    size_t leaderTexts = 0;
    // Views 6 to 25 are the leader views, and their own numbering starts at 0: view 6 is "Leaders
    // 0" and view 25 is "Leaders 19".
    for (size_t k = 6; k < 26; ++k) {
        EXPECT_EQ(metadata.getViews()[k]->name, "Leaders " + std::to_string(k - 6));
        for (const auto& annotation : metadata.getViews()[k]->annotations) {
            numbers.insert(annotation->GetName());
            EXPECT_EQ(annotation->getLeaders().size(), 4u);
            ++leaderTexts;
        }
    }
    EXPECT_EQ(leaderTexts, 4000u);
    EXPECT_EQ(numbers.size(), 4000u);
    EXPECT_TRUE(numbers.count("0") && numbers.count("3999"));

    const auto& arial = static_cast<const oxAnnotationText&>(*metadata.getViews()[26]->annotations[0]);
    ASSERT_EQ(arial.lines.size(), 21u);
    const std::string sample = arial.lines[0][0].getText();
    // There are 96 character codes from 32 to 127, and the last character checked is 127. Five
    // more characters come before that run, which gives 101.
    EXPECT_EQ(sample.size(), 5u + 96u);
    EXPECT_EQ(sample.back(), char(127));
    EXPECT_TRUE(arial.lines[20][0].getTextProperties()->isPropertySet(oxAnnotationText::TextProperties::BOLD));

    // A second call appends to the views already there: 28 become 56, view 28 is a new object, and
    // view 29 repeats view 1.
    metadata.fillWithTestSample(Wm4::Vector3<float>(0, 0, 0));
    ASSERT_EQ(metadata.getViews().size(), 56u);
    EXPECT_NE(metadata.getViews()[28].get(), metadata.getViews()[0].get());
    EXPECT_EQ(metadata.getViews()[29]->name, "Shapes");
}

TEST_F(AnnotationMetaData, SampleShapesKeepTheirAlternatingOrderThroughTheStream)
{
    oxPointer<oxAnnotationMetaData> metadata(new oxAnnotationMetaData);
    metadata->fillWithTestSample(Wm4::Vector3<float>(0, 0, 0));
    bool saved = false;
    const std::vector<char> bytes = saveStreamBytes({metadata.get()}, kV630, &saved);
    ASSERT_TRUE(saved);
    bool loaded = false;
    const auto top = loadStreamBytes(bytes, &loaded);
    ASSERT_TRUE(loaded);
    const oxAnnotationMetaData* back = oxStaticCast<oxAnnotationMetaData>(top.at(0).get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getViews().size(), 28u);
    // View 1 mixes texts at even places with rasters at odd ones. A stream form that grouped the
    // annotations by kind would keep all 28 of them but lose this order.
    const auto& shapes = back->getViews()[1]->annotations;
    ASSERT_EQ(shapes.size(), 28u);
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(shapes[i]->getAnnotationType(),
                  i % 2 == 0 ? oxAnnotationInterface::TYPE_TEXT : oxAnnotationInterface::TYPE_RASTER)
            << "annotation " << i;
}
