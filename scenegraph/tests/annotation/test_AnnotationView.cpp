// Annotation views: the plane, the scene-stream form at each version (order
// of annotations included), older forms written field by field, the variant
// form and its defect table, and the copies.
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/testsupport/oxTestAnnotations.h"
#include "scenegraph/testsupport/oxTestBufferStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace ox;
using namespace ox::test;
using Vec3 = Wm4::Vector3<float>;

namespace {

// Tests build a view with mixedView, send it through bytes with roundTrip and compare the order of
// its annotations with names. The suite set-up runs once, before the first of them.
class AnnotationView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestFactories(); }

    // The raster stands between the two texts, an order that differs from grouping by kind. A lost
    // order therefore shows up as first, last, raster-7.
    static oxPointer<oxAnnotationView> mixedView()
    {
        oxPointer<oxAnnotationView> view(new oxAnnotationView);
        view->name = "Section A";
        view->origin = Vec3(1, 2, 3);
        view->normal = Vec3(0, -1, 0);
        view->axis = Vec3(1, 0, 0);
        view->metadata["source"] = "bridge";
        oxPointer<oxAnnotationText> first(new oxAnnotationText);
        first->setText("first");
        oxPointer<oxAnnotationText> last(new oxAnnotationText);
        last->setText("last");
        view->annotations = {first.get(), makeRichRaster().get(), last.get()};
        return view;
    }

    // Gives one string per annotation, in list order. Whatever is not a text is cast to a raster
    // without a check, so a third kind would need a branch of its own here.
    static std::vector<std::string> names(const oxAnnotationView& view)
    {
        std::vector<std::string> result;
        for (const auto& annotation : view.annotations) {
            if (annotation->getAnnotationType() == oxAnnotationInterface::TYPE_TEXT) {
                std::string text;
                static_cast<const oxAnnotationText&>(*annotation).toString(text);
                result.push_back(text);
            } else {
                result.push_back(static_cast<const oxAnnotationRaster&>(*annotation).rasterName);
            }
        }
        return result;
    }

    // A refused save returns null without a test failure of its own, so a test that expects the
    // refusal passes saved and looks there. A save that works but cannot be loaded is a failure.
    static oxPointer<oxAnnotationView> roundTrip(oxAnnotationView& view, uint32_t version, bool* saved = nullptr)
    {
        bool ok = false;
        const std::vector<char> bytes = saveStreamBytes({&view}, version, &ok);
        if (saved)
            *saved = ok;
        if (!ok)
            return nullptr;
        bool loaded = false;
        const std::vector<oxPointer<oxObject>> top = loadStreamBytes(bytes, &loaded);
        EXPECT_TRUE(loaded);
        return top.size() == 1 ? oxPointer<oxAnnotationView>(oxStaticCast<oxAnnotationView>(top[0].get()))
                               : oxPointer<oxAnnotationView>();
    }
};

} // namespace

TEST_F(AnnotationView, PlaneTransformUsesTheStoredVectors)
{
    oxAnnotationView view;
    oxGenericTransformation<float> plane;
    view.getPlaneTransform(plane);
    EXPECT_EQ(plane.ApplyForward(Vec3(1, 2, 3), true), Vec3(1, 2, 3));
    // The default plane maps a point to itself, yet IsIdentity is false. After getPlaneTransform
    // the flag does not follow from the numbers, so it cannot be used to detect the default plane.
    EXPECT_FALSE(plane.IsIdentity());
    EXPECT_TRUE(plane.IsRSMatrix());
    EXPECT_TRUE(plane.IsUniformScale());

    view.normal = Vec3(0, -1, 0);
    view.axis = Vec3(1, 0, 0);
    view.origin = Vec3(10, 0, 0);
    view.getPlaneTransform(plane);
    // The plane's x is axis, its z is normal and its y is normal cross axis: (0,-1,0) x (1,0,0) =
    // (0,0,1). The swapped product would give (0,0,-1). The last argument chooses between a
    // direction, which ignores the origin, and a point, which is moved by it.
    EXPECT_EQ(plane.ApplyForward(Vec3(0, 1, 0), false), Vec3(0, 0, 1));
    EXPECT_EQ(plane.ApplyForward(Vec3(0, 0, 1), false), Vec3(0, -1, 0));
    EXPECT_EQ(plane.ApplyForward(Vec3(0, 0, 0), true), Vec3(10, 0, 0));

    view.normal = Vec3(0, 0, 2);
    view.axis = Vec3(3, 0, 0);
    view.getPlaneTransform(plane);
    // The stored lengths go straight into the matrix: x is (3,0,0), y is (0,0,2) x (3,0,0) =
    // (0,6,0) and z is (0,0,2), which add up to (3,6,2). The origin is still (10,0,0) and plays no
    // part in a direction.
    EXPECT_EQ(plane.ApplyForward(Vec3(1, 1, 1), false), Vec3(3, 6, 2)) << "nothing is normalised";
}

TEST_F(AnnotationView, TransformMovesTheOriginAndTurnsTheDirections)
{
    oxAnnotationView view;
    oxGenericTransformation<float> move;
    move.SetTranslate(Vec3(1, 2, 3));
    view.transform(move);
    EXPECT_EQ(view.origin, Vec3(1, 2, 3));
    EXPECT_EQ(view.normal, Vec3(0, 0, 1));
    EXPECT_EQ(view.axis, Vec3(1, 0, 0));

    oxGenericTransformation<float> scale;
    scale.SetScale(Vec3(2, 3, 4));
    view.transform(scale);
    // The normal is scaled as a plain direction, by 4 along z. It is neither normalised afterwards
    // nor put through the inverse transpose, which would give 0.25. The origin left by the
    // translation, (1,2,3), becomes (1*2, 2*3, 3*4).
    EXPECT_EQ(view.normal, Vec3(0, 0, 4));
    EXPECT_EQ(view.axis, Vec3(2, 0, 0));
    EXPECT_EQ(view.origin, Vec3(2, 6, 12));
}

TEST_F(AnnotationView, StreamKeepsTheOrderOfAnnotations)
{
    const oxPointer<oxAnnotationView> view = mixedView();
    const oxPointer<oxAnnotationView> loaded = roundTrip(*view, kV630);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(names(*loaded), (std::vector<std::string>{"first", "raster-7", "last"}));
    EXPECT_EQ(loaded->name, "Section A");
    EXPECT_EQ(loaded->normal, Vec3(0, -1, 0));
    EXPECT_EQ(loaded->metadata, view->metadata);
    oxVariantMapImpl a, b;
    view->annotations[1]->saveToVariant(a);
    loaded->annotations[1]->saveToVariant(b);
    EXPECT_EQ(a, b);

    // Without the metadata map there is no room for the order: kinds grouped.
    const oxPointer<oxAnnotationView> older = roundTrip(*view, kV626);
    ASSERT_TRUE(older);
    EXPECT_EQ(names(*older), (std::vector<std::string>{"first", "last", "raster-7"}));
}

TEST_F(AnnotationView, RecordSizesFollowTheVersion)
{
    std::vector<char> probe;
    oxAnnotationView empty;
    oxTestBufferStream at630(probe, kV630);
    // Type name, size, link id, name, controller count; then 44 bytes and an empty map.
    const int64_t base = 4 + int64_t(std::string("oxCore.oxAnnotationView").size()) + 4 + 8 + 4 + 4;
    // The 44 bytes are nine floats for origin, normal and axis (36) and two counts (8); the last 4
    // are the empty metadata map. The type name has 23 characters, so base is 47 and the record 95
    // bytes.
    EXPECT_EQ(empty.GetDiskUsed(at630), base + 44 + 4);
    oxTestBufferStream at614(probe, kV614);
    // There is one count instead of two, as rasters have none before 6.15, and no metadata: 36 + 4
    // = 40.
    EXPECT_EQ(empty.GetDiskUsed(at614), base + 40);
    oxTestBufferStream at612(probe, kV612);
    // At 6.12 a view has no stream form, and the size is 0 without even the base part.
    EXPECT_EQ(empty.GetDiskUsed(at612), 0);

    // A list grouped by kind carries no order record.
    const oxPointer<oxAnnotationView> mixed = mixedView();
    const int64_t withOrder = mixed->GetDiskUsed(at630);
    // The swap gives first, last, raster-7, which is the order a reader gets without being told.
    // The order record falls away: a count of 4 bytes and one byte for each of the three
    // annotations.
    std::swap(mixed->annotations[1], mixed->annotations[2]);
    EXPECT_EQ(mixed->GetDiskUsed(at630), withOrder - 4 - 3);

    for (uint32_t version : {kV615, kV617, kV622, kV626, kV627, kV630}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        bool saved = false;
        const oxPointer<oxAnnotationView> loaded = roundTrip(*mixedView(), version, &saved);
        ASSERT_TRUE(saved) << "the stream refuses a record whose size differs from what is written";
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->annotations.size(), 3u);
        EXPECT_EQ(loaded->metadata.empty(), version < kV627);
    }
    bool saved = true;
    roundTrip(*mixedView(), kV614, &saved);
    EXPECT_FALSE(saved) << "annotations have no form to write below 6.15";
}

TEST_F(AnnotationView, OlderFormsHoldOneCountAndTextsOnly)
{
    // The two forms differ by a single string at the start of the text, present at 6.14 and absent
    // at 6.13.
    for (uint32_t version : {kV613, kV614}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        oxTestRecordWriter w(version);
        w.header(version == kV613 ? "VEB 6.13" : "VEB 6.14");
        w.topLevel();
        w.record("oxCore.oxAnnotationView", 0x10, [version](oxTestRecordWriter& r) {
            r.objectPart("old view", {});
            for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                r.f32(v);
            r.u32(1); // texts; no raster count before 6.15
            if (version >= kV614)
                r.str("t");
            // These fields belong to the text, which sits inside the view's record without a
            // header of its own. Order and width of the writes must match what the reader expects,
            // since nothing in the bytes names a field.
            r.str("Arial");
            r.u32(100);
            r.u32(0); // leaders
            r.u32(1); // one line of one segment
            r.u32(1);
            r.str("hello");
            r.u8(0);
            for (int i = 0; i < 3; ++i)
                r.f32(0.0f);
            r.u8(9);
            r.u8(8);
            r.u8(7);
            r.u8(1);
        });
        bool ok = false;
        const auto top = loadStreamBytes(w.bytes(), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(top.size(), 1u);
        const oxAnnotationView* view = oxStaticCast<oxAnnotationView>(top[0].get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->name, "old view");
        EXPECT_EQ(view->origin, Vec3(1, 2, 3));
        EXPECT_EQ(view->normal, Vec3(0, 1, 0));
        EXPECT_EQ(names(*view), std::vector<std::string>{"hello"});
        EXPECT_EQ(view->annotations[0]->getColor(), Wm4::Vector3<unsigned char>(9, 8, 7));
    }
}

TEST_F(AnnotationView, DamagedCountsAndOrderRecordsFailTheLoad)
{
    struct Row {
        const char* name;
        uint32_t texts;
        uint32_t rasters;
        // Empty means that no order record is written, as for a list grouped by kind.
        std::vector<uint8_t> order;
    };
    // The first two rows announce annotations for which no bytes follow, so the load must not
    // trust the count. The third is consistent up to its order record, which lists one entry for a
    // view with no annotations.
    const Row rows[] = {
        {"text count", 0x7FFFFFFFu, 0, {}},
        {"raster count", 0, 0xFFFFFFFFu, {}},
        {"order of another count", 0, 0, {1}},
    };
    oxTestLogCapture log;
    for (const Row& row : rows) {
        oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        w.topLevel();
        w.record("oxCore.oxAnnotationView", 0x10, [&row](oxTestRecordWriter& r) {
            r.objectPart("v", {});
            for (int i = 0; i < 9; ++i)
                r.f32(0.0f);
            r.u32(row.texts);
            r.u32(row.rasters);
            r.u32(0); // metadata
            if (!row.order.empty()) {
                r.u32(uint32_t(row.order.size()));
                for (uint8_t kind : row.order)
                    r.u8(kind);
            }
        });
        bool ok = true;
        loadStreamBytes(w.bytes(), &ok);
        EXPECT_FALSE(ok) << "case " << row.name;
    }
}

TEST_F(AnnotationView, StreamsOlderThanSixThirteenHaveNoViews)
{
    // The view made for the record must go with the failed load (the
    // sanitizer build reports it otherwise).
    oxTestLogCapture log;
    oxTestRecordWriter w(kV600);
    w.header("VEB 6.00");
    w.topLevel();
    // The fields are those of a 6.13 view without texts: nine floats and one count. The version is
    // thus what the load refuses, not the shape of the record.
    w.record("oxCore.oxAnnotationView", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("v", {});
        for (int i = 0; i < 9; ++i)
            r.f32(0.0f);
        r.u32(0);
    });
    bool ok = true;
    EXPECT_TRUE(loadStreamBytes(w.bytes(), &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(AnnotationView, VariantFormReadsBackWhatItWrites)
{
    const oxPointer<oxAnnotationView> view = mixedView();
    view->annotations.push_back(makeRichText().get());
    oxVariantMapImpl map;
    // A key left over from an earlier use must not survive the write, or the map would mix two
    // views.
    map["stale"] = "cleared";
    view->toVariantMap(map);
    EXPECT_FALSE(map.contains("stale"));
    EXPECT_EQ(map.getValue("ver").toString(), "6.30");
    std::vector<std::string> errors;
    const oxPointer<oxAnnotationView> loaded = oxAnnotationView::FromVariantMap(map, errors);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(errors.empty());
    oxVariantMapImpl again;
    loaded->toVariantMap(again);
    EXPECT_EQ(again, map);
    EXPECT_EQ(names(*loaded)[1], "raster-7");
}

namespace {

// A map whose non-empty maps nest levels deep, itself counted.
oxVariantMapImpl annotationViewNested(int levels)
{
    oxVariantMapImpl map;
    map["leaf"] = int64_t(1);
    // The count starts at 2 because the map with the leaf is the first level. For levels = 3 the
    // result is {n: {n: {leaf: 1}}}; a value below 2 gives the leaf map alone.
    for (int level = 2; level <= levels; ++level) {
        oxVariantMapImpl outer;
        outer["n"] = oxVariant(map);
        map = std::move(outer);
    }
    return map;
}

} // namespace

// A view that would be saved but never load again is refused by the save,
// whether its own metadata or an annotation's nests too deep.
TEST_F(AnnotationView, MetadataNestedPastTheReadersLimitFailsTheSave)
{
    oxTestLogCapture log;
    const int limit = oxSemanticMetaData::kMaxVariantDepth;
    struct Row {
        const char* name;
        bool inAnnotation;
        int levels;
        bool saves;
    };
    // Both places are tried at the limit and one past it, which pins the bound from either side.
    // The depth counts from the metadata map itself, so metadata inside an annotation has the same
    // room as the view's own.
    const Row rows[] = {
        {"view metadata at the limit", false, limit, true},
        {"view metadata one past", false, limit + 1, false},
        {"annotation metadata at the limit", true, limit, true},
        {"annotation metadata one past", true, limit + 1, false},
    };
    for (const Row& row : rows) {
        const oxPointer<oxAnnotationView> view = mixedView();
        if (row.inAnnotation)
            view->annotations[1]->editMetadata() = annotationViewNested(row.levels);
        else
            view->metadata = annotationViewNested(row.levels);
        // The capture runs across the rows, so the difference from this count tells what the
        // current row logged: one line for a refusal, none otherwise.
        const int before = log.count("deeper than");
        bool saved = false;
        const oxPointer<oxAnnotationView> loaded = roundTrip(*view, kV630, &saved);
        EXPECT_EQ(saved, row.saves) << "case " << row.name;
        EXPECT_EQ(log.count("deeper than"), before + (row.saves ? 0 : 1)) << "case " << row.name;
        if (!row.saves)
            continue;
        ASSERT_TRUE(loaded) << "case " << row.name;
        EXPECT_EQ(loaded->metadata, view->metadata) << "case " << row.name;
        ASSERT_EQ(loaded->annotations.size(), 3u) << "case " << row.name;
        EXPECT_EQ(loaded->annotations[1]->getMetadata(), view->annotations[1]->getMetadata()) << "case " << row.name;
    }
}

namespace {

// change edits a copy of a well-formed map. messages is the full list expected, and annotations is
// compared just when a view is made, so rows with isNull put 0 there.
struct AnnotationViewVariantRow {
    const char* name;
    std::function<void(oxVariantMapImpl&)> change;
    bool isNull;
    std::vector<std::string> messages;
    size_t annotations;
};

} // namespace

TEST_F(AnnotationView, VariantDefectsGiveTheirExactMessages)
{
    // Static storage lets the lambdas that capture nothing use this constant.
    static constexpr int kTooDeep = oxSemanticMetaData::kMaxVariantDepth + 1;
    static const std::string kTooDeepMessage = "'metadata' field nested deeper than 128 levels";
    oxVariantMapImpl good;
    mixedView()->toVariantMap(good);
    auto numbers = [](std::initializer_list<double> values) {
        oxVariantListImpl list;
        for (double v : values)
            list.push_back(oxVariant(v));
        return oxVariant(list);
    };
    // A null view goes with defects in the version or in an annotation list as a whole; the other
    // defects add a message and still leave a view. A missing version is reported with nothing
    // after the blank, and a missing origin is no defect at all.
    const std::vector<AnnotationViewVariantRow> rows = {
        {"as written", [](oxVariantMapImpl&) {}, false, {}, 3},
        {"no version", [](oxVariantMapImpl& m) { m.remove("ver"); }, true, {"invalid version "}, 0},
        {"version 6.16", [](oxVariantMapImpl& m) { m["ver"] = "6.16"; }, true, {"invalid version 6.16"}, 0},
        {"no origin", [](oxVariantMapImpl& m) { m.remove("origin"); }, false, {}, 3},
        {"bad origin, normal and axis",
         [&](oxVariantMapImpl& m) {
             // The three fields are read independently: a bad one does not stop the next, and the
             // messages come in the order origin, normal, axis.
             m["origin"] = numbers({1, 2});
             m["normal"] = "up";
             m["axis"] = numbers({1, 2, 3, 4});
         },
         false, {"invalid 'origin' field", "invalid 'normal' field", "invalid 'axis' field"}, 3},
        {"metadata of another kind", [](oxVariantMapImpl& m) { m["metadata"] = "x"; }, false,
         {"invalid 'metadata' field"}, 3},
        {"metadata nested past the stream's limit",
         [](oxVariantMapImpl& m) { m["metadata"] = oxVariant(annotationViewNested(kTooDeep)); }, false,
         {kTooDeepMessage}, 3},
        {"annotation metadata nested past the stream's limit",
         [](oxVariantMapImpl& m) {
             // The edit calls reach into the row's own map, so the change is made in place. The
             // annotation with the deep metadata is still kept, as the count of 3 shows.
             oxVariantMapImpl& first = m["annotations"].editList()[0].editMap();
             first["metadata"] = oxVariant(annotationViewNested(kTooDeep));
         },
         false, {kTooDeepMessage}, 3},
        {"metadata at the stream's limit",
         [](oxVariantMapImpl& m) { m["metadata"] = oxVariant(annotationViewNested(kTooDeep - 1)); }, false, {}, 3},
        {"no annotations", [](oxVariantMapImpl& m) { m.remove("annotations"); }, true,
         {"missing 'annotations' field"}, 0},
        {"annotations not a list", [](oxVariantMapImpl& m) { m["annotations"] = "x"; }, true,
         {"invalid 'annotations' field"}, 0},
        {"bad elements",
         [](oxVariantMapImpl& m) {
             // Three bad elements follow the three good ones: a string, an unknown type and a
             // raster that fails its own read. They give one message apiece and are dropped, so
             // the count stays at 3.
             oxVariantListImpl& list = m["annotations"].editList();
             list.push_back("x");
             oxVariantMapImpl image;
             image["type"] = "image";
             list.push_back(oxVariant(image));
             oxVariantMapImpl badRaster;
             badRaster["type"] = "raster";
             badRaster["sizeem"] = "big";
             list.push_back(oxVariant(badRaster));
         },
         false, {"invalid 'annotations' field content", "invalid annotation type", "invalid 'sizeem' field"}, 3},
        {"6.20 reads the two lists",
         [](oxVariantMapImpl& m) {
             // The map still has its 6.30 annotations list, but at 6.20 the two separate lists are
             // read instead: one good text and one good raster give 2, not 3 or 5.
             m["ver"] = "6.20";
             oxVariantListImpl texts;
             // An empty map is enough: the list it stands in gives the kind, and absent keys are
             // no error.
             texts.push_back(oxVariant(oxVariantMapImpl()));
             texts.push_back("x");
             m["textannotations"] = oxVariant(texts);
             oxVariantListImpl rasters;
             rasters.push_back(oxVariant(oxVariantMapImpl()));
             rasters.push_back(oxVariant(int64_t(1)));
             m["rasterannotations"] = oxVariant(rasters);
         },
         false, {"invalid 'textannotations' field content", "invalid 'rasterannotations' field content"}, 2},
        {"6.20 without text list",
         [](oxVariantMapImpl& m) {
             m["ver"] = "6.20";
             m["rasterannotations"] = oxVariant(oxVariantListImpl());
         },
         true, {"missing 'textannotations' field"}, 0},
        {"6.20 with a raster list of another kind",
         [](oxVariantMapImpl& m) {
             m["ver"] = "6.20";
             m["textannotations"] = oxVariant(oxVariantListImpl());
             m["rasterannotations"] = "x";
         },
         true, {"invalid 'rasterannotations' field"}, 0},
        {"6.20 without raster list",
         [](oxVariantMapImpl& m) {
             m["ver"] = "6.20";
             m["textannotations"] = oxVariant(oxVariantListImpl());
         },
         true, {"missing 'rasterannotations' field"}, 0},
        {"6.20 with a text list of another kind",
         [](oxVariantMapImpl& m) {
             // The raster list is missing as well, but the text list is checked first and ends the
             // read, so a single message comes out.
             m["ver"] = "6.20";
             m["textannotations"] = "x";
         },
         true, {"invalid 'textannotations' field"}, 0},
    };
    for (const AnnotationViewVariantRow& row : rows) {
        oxVariantMapImpl map = good;
        row.change(map);
        std::vector<std::string> errors;
        const oxPointer<oxAnnotationView> view = oxAnnotationView::FromVariantMap(map, errors);
        EXPECT_EQ(view == nullptr, row.isNull) << "case " << row.name;
        EXPECT_EQ(errors, row.messages) << "case " << row.name;
        if (view) {
            EXPECT_EQ(view->annotations.size(), row.annotations) << "case " << row.name;
        }
    }
}

TEST_F(AnnotationView, CopiesShareOrCopyTheAnnotations)
{
    const oxPointer<oxAnnotationView> source = mixedView();
    oxPointer<oxAnnotationView> shared(new oxAnnotationView);
    // Taken before the sharing copy, so the comparison below shows that the second view holds one
    // more reference to the same object.
    const int references = source->annotations[0]->GetReferences();
    shared->copyFrom(*source, oxAnnotationView::SHARE_ANNOTATIONS);
    EXPECT_EQ(shared->annotations[0].get(), source->annotations[0].get());
    EXPECT_EQ(source->annotations[0]->GetReferences(), references + 1);
    // Copying a view from itself must not empty the list before it has been read.
    shared->copyFrom(*shared, oxAnnotationView::SHARE_ANNOTATIONS);
    EXPECT_EQ(shared->annotations.size(), 3u);

    const oxPointer<oxAnnotationView> copy(new oxAnnotationView(*source));
    EXPECT_NE(copy->annotations[1].get(), source->annotations[1].get());
    EXPECT_EQ(names(*copy), names(*source));
    EXPECT_EQ(copy->name, "Section A");
    *copy = *copy;
    EXPECT_EQ(names(*copy), names(*source)) << "a view assigned to itself keeps its content";

    oxPointer<oxAnnotationView> target(new oxAnnotationView);
    oxRttiInterface* raw = target.get();
    // Clone fills an object that already exists and returns false when that object is not a view,
    // as with the text below. It carries over far less than the copy constructor, which duplicates
    // the annotations too.
    ASSERT_TRUE(source->Clone(raw));
    EXPECT_EQ(target->name, "Section A");
    EXPECT_TRUE(target->annotations.empty()) << "Clone copies only the name";
    oxAnnotationText notAView;
    oxRttiInterface* other = &notAView;
    EXPECT_FALSE(source->Clone(other));
}
