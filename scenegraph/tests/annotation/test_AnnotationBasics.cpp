// Behaviour of the annotation base and of text annotations outside the
// stream and variant forms: defaults, colours, geometry, copies, tree walks,
// text building and the text properties.
#include "scenegraph/annotation/CountAnnotationFunctor.h"
#include "scenegraph/annotation/IterateOverAnnotationTreeFunctorInterface.h"
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/testsupport/oxTestAnnotations.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace ox;
using Segment = ox::oxAnnotationText::TextSegment;
using Properties = ox::oxAnnotationText::TextProperties;
using Vec3 = Wm4::Vector3<float>;

// Both kinds are read through the base interface, so a kind that changed one of the shared
// defaults in its own constructor would be caught.
TEST(AnnotationBasics, NewAnnotationsHoldTheDefaults)
{
    oxAnnotationText text;
    oxAnnotationRaster raster;
    EXPECT_EQ(text.getAnnotationType(), oxAnnotationInterface::TYPE_TEXT);
    EXPECT_EQ(raster.getAnnotationType(), oxAnnotationInterface::TYPE_RASTER);
    for (const oxAnnotationInterface* annotation : {static_cast<oxAnnotationInterface*>(&text),
                                                    static_cast<oxAnnotationInterface*>(&raster)}) {
        EXPECT_EQ(annotation->getFlags(), 1);
        EXPECT_EQ(annotation->getColor(), Wm4::Vector3<unsigned char>(255, 255, 255));
        EXPECT_EQ(annotation->getPosition(), Vec3(0, 0, 0));
        EXPECT_TRUE(annotation->getLeaders().empty());
        EXPECT_EQ(annotation->getSubAnnotsCount(), 0u);
        EXPECT_TRUE(annotation->getSubAnnots().empty());
        EXPECT_EQ(annotation->GetControllerQuantity(), 0);
        // Both kinds report the type name of the base object, so the name cannot tell them apart;
        // getAnnotationType does.
        EXPECT_EQ(annotation->GetType().GetName(), std::string("oxCore.oxObject"));
    }
    EXPECT_EQ(text.defaultTextProperties.getFontName(), "Arial");
    // Font heights are stored in hundredths of an em, so 100 stands for 1 em.
    EXPECT_EQ(text.defaultTextProperties.getFontHeight(), 100);
    EXPECT_EQ(raster.rasterName, "");
    EXPECT_EQ(raster.sizeEm, Wm4::Vector2<float>(1, 1));
}

TEST(AnnotationBasics, ColoursConvertToAndFromFloats)
{
    oxAnnotationText text;
    text.setColor(Wm4::Vector3<unsigned char>(255, 0, 128));
    const Wm4::ColorRGB color = text.getColorF();
    EXPECT_FLOAT_EQ(color.R(), 1.0f);
    EXPECT_FLOAT_EQ(color.G(), 0.0f);
    // 128 / 255 = 0.50196: the divisor is 255, so that a full channel gives exactly 1.
    EXPECT_NEAR(color.B(), 0.50196f, 1e-5f);
    text.setColorF(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
    // 0.5 * 255 = 127.5 is cut to 127, not rounded. Converting a colour to floats and back relies
    // on this rule.
    EXPECT_EQ(text.getColor(), Wm4::Vector3<unsigned char>(255, 127, 0));
    text.setColorF(Wm4::ColorRGB(2.0f, -1.0f, 0.0f));
    EXPECT_EQ(text.getColor(), Wm4::Vector3<unsigned char>(255, 0, 0)) << "out of range channels are clamped";
}

TEST(AnnotationBasics, OffsetsAndTransformsMoveTheRightParts)
{
    oxAnnotationText text;
    text.setPosition(Vec3(5, 3, 1));
    oxAnnotationInterface::MeasureLeader zero;
    // A zero offset has no direction to stretch. It must stay zero, where dividing by its length
    // would give NaN.
    zero.offset = Vec3(0, 0, 0);
    oxAnnotationInterface::MeasureLeader up;
    up.offset = Vec3(0, 2, 0);
    text.editMeasureLeaders() = {zero, up};
    text.recomputeOffsetVectorLength();
    EXPECT_EQ(text.getMeasureLeaders()[0].offset, Vec3(0, 0, 0));
    // The offset keeps its direction and takes a new length from the text's position: (0, 2, 0)
    // becomes (0, 3, 0), and 3 is how far (5, 3, 1) reaches along y.
    EXPECT_EQ(text.getMeasureLeaders()[1].offset, Vec3(0, 3, 0));

    text.editLeaders().emplace_back(Vec3(1, 1, 1));
    oxPointer<oxAnnotationText> child(new oxAnnotationText);
    text.editSubAnnots().push_back({child.get(), oxAnnotationInterface::AL_Abs});
    oxGenericTransformation<float> move;
    // A pure translation separates points from directions: points move by (10, 0, 0) and
    // directions do not change.
    move.SetTranslate(Vec3(10, 0, 0));
    text.transform(move);
    EXPECT_EQ(text.getPosition(), Vec3(15, 3, 1));
    EXPECT_EQ(text.getLeaders()[0].point, Vec3(11, 1, 1));
    // The leader's start point was left at the origin, so it shows the translation by itself.
    EXPECT_EQ(text.getMeasureLeaders()[1].a, Vec3(10, 0, 0));
    EXPECT_EQ(text.getMeasureLeaders()[1].offset, Vec3(0, 3, 0)) << "offsets are directions";
    EXPECT_EQ(child->getPosition(), Vec3(0, 0, 0)) << "children are not moved";
    text.removeSubAnnots();
}

TEST(AnnotationBasics, CopiesOwnNewChildrenAtTheSameAnchors)
{
    const oxPointer<oxAnnotationText> source = test::makeRichText();
    // cloneAnnotation returns an object that the caller has to own, hence the smart pointer around
    // the call.
    oxPointer<oxAnnotationInterface> copy(source->cloneAnnotation());
    ASSERT_EQ(copy->getSubAnnotsCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const auto& original = source->getSubAnnots()[i];
        const auto& copied = copy->getSubAnnots()[i];
        EXPECT_EQ(copied.anchor, original.anchor);
        // An entry without an annotation must be copied as an empty entry. Leaving it out would
        // shift the later entries against their anchors.
        EXPECT_EQ(copied.annotation == nullptr, original.annotation == nullptr);
        if (original.annotation) {
            EXPECT_NE(copied.annotation.get(), original.annotation.get());
        }
    }
    // The copy has to go below the first level as well, or the two trees would share this
    // grandchild and an edit to one would show in the other.
    const auto& nested = copy->getSubAnnots()[2].annotation->getSubAnnots();
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_NE(nested[0].annotation.get(), source->getSubAnnots()[2].annotation->getSubAnnots()[0].annotation.get());
    EXPECT_NE(copy->GetID(), source->GetID());
    oxVariantMapImpl a, b;
    source->saveToVariant(a);
    copy->saveToVariant(b);
    // The maps compare equal although the two annotations have different ids.
    EXPECT_EQ(a, b);
}

namespace {

// Notes the calls of a tree walk in order. It reads each entry's annotation without a null check,
// so it depends on the walk passing over empty entries.
class AnnotationBasicsRecorder : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
    std::vector<std::string> calls;

protected:
    void startProcessingAnnot(const oxAnnotationInterface::SubAnnot& entry, bool topLevel) override
    {
        // The flag is true for entries of the list given to the walk and false for annotations
        // found beneath them.
        calls.push_back("start " + entry.annotation->GetName() + (topLevel ? " top" : " child"));
    }
    void endProcessingAnnot(const oxAnnotationInterface::SubAnnot& entry, bool topLevel) override
    {
        calls.push_back("end " + entry.annotation->GetName() + (topLevel ? " top" : " child"));
    }
};

} // namespace

TEST(AnnotationBasics, TreeWalkSkipsEmptyEntriesAndVisitsDepthFirst)
{
    oxPointer<oxAnnotationText> parent(new oxAnnotationText);
    parent->SetName("parent");
    oxPointer<oxAnnotationRaster> child(new oxAnnotationRaster);
    child->SetName("child");
    parent->editSubAnnots().push_back({child.get(), oxAnnotationInterface::AL_BottomRight});
    parent->editSubAnnots().push_back({nullptr, oxAnnotationInterface::AL_TopLeft});
    // One empty entry in the list and one among the children: the walk must step over both.
    const std::vector<oxPointer<oxAnnotationInterface>> list = {nullptr, parent.get()};

    AnnotationBasicsRecorder recorder;
    recorder.iterateOverAnnotationTree(list);
    // The child's pair of calls lies inside the parent's, so a functor may open something at the
    // start call and close it at the end call.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"start parent top", "start child child", "end child child", "end parent top"}));

    // Starts at 5 to show that the functor adds to the caller's counter and does not reset it: the
    // parent and the child make 7, and the two empty entries add nothing.
    uint32_t counter = 5;
    annotation::CountAnnotationFunctor count(counter);
    count.iterateOverAnnotationTree(list);
    EXPECT_EQ(counter, 7u);
}

// CR LF counts as one break, and so does a lone CR or LF. A break at the very end opens no further
// line, while two in a row keep an empty line between them.
TEST(AnnotationBasics, SetTextSplitsLinesAndToStringJoinsThem)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"CR LF and CR", "a\r\nb\rc", {"a", "b", "c"}},
        {"empty middle", "a\n\nb", {"a", "", "b"}},
        {"trailing LF", "a\n", {"a"}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) {
        oxAnnotationText text;
        text.setText(row.text);
        std::vector<std::string> lines;
        for (const auto& line : text.lines) {
            // Each line holds exactly one segment, even the empty middle one, which holds an empty
            // segment. The check also guards the access to element 0 below.
            ASSERT_EQ(line.size(), 1u) << "case " << row.name;
            lines.emplace_back(line[0].getText());
        }
        EXPECT_EQ(lines, row.lines) << "case " << row.name;
    }
    oxAnnotationText text;
    text.setText("a\r\nb\rc");
    std::string joined;
    text.toString(joined);
    // The kind of break is not kept: LF replaces both CR LF and CR, and none follows the last
    // line.
    EXPECT_EQ(joined, "a\nb\nc");
}

TEST(AnnotationBasics, TrimDropsEmptyEndsOnly)
{
    oxAnnotationText text;
    // Empty lines at both ends, and empty segments at both ends of the line between them.
    text.lines = {{}, {Segment("", Segment::STD), Segment("x", Segment::STD), Segment("", Segment::STD)}, {}};
    text.trim(true, true);
    ASSERT_EQ(text.lines.size(), 1u);
    ASSERT_EQ(text.lines[0].size(), 1u);
    EXPECT_STREQ(text.lines[0][0].getText(), "x");

    // Lines made of nothing but empty segments count as empty, so nothing remains.
    text.lines = {{Segment("", Segment::STD)}, {Segment("", Segment::STD), Segment("", Segment::STD)}};
    text.trim(true, true);
    EXPECT_TRUE(text.lines.empty());

    text.lines = {{Segment("x", Segment::STD), Segment("", Segment::STD)}, {}};
    // The first flag trims the start and the second the end. Here the start already has text, so
    // the empty segment and the empty line at the end both stay.
    text.trim(true, false);
    EXPECT_EQ(text.lines.size(), 2u);
    EXPECT_EQ(text.lines[0].size(), 2u);
}

TEST(AnnotationBasics, FontHeightsRoundToTheNearestHundredth)
{
    struct Row {
        float em;
        uint16_t stored;
    };
    // 0.53 x 100 in single precision is just below 53: truncation would
    // store 52 and a height written as "heightem" would come back smaller.
    const Row rows[] = {{1000.0f, 65535}, {-1.0f, 0}, {1.5f, 150}, {0.53f, 53}, {1.0f, 100}, {8.0f / 12.0f, 67}};
    for (const Row& row : rows) {
        Properties properties;
        properties.setFontHeightEm(row.em);
        EXPECT_EQ(properties.getFontHeight(), row.stored) << "em " << row.em;
    }
    Properties nan;
    // NaN fails every ordered comparison, so it can slip past a range check, and converting it to
    // an integer is undefined. It must end at a fixed value, here the largest.
    nan.setFontHeightEm(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan.getFontHeight(), 65535);
    // Goes through all 65536 heights. The counter is 32 bits wide because a 16-bit one would wrap
    // to 0 after 65535 and the loop would not end.
    for (uint32_t height = 0; height <= 65535; ++height) {
        Properties properties;
        // The height occupies the low 16 bits of the word, so a plain number sets it and leaves
        // the property bits clear.
        properties.setPropertyWord(height);
        Properties back;
        back.setFontHeightEm(properties.getFontHeightEm());
        ASSERT_EQ(back.getFontHeight(), height) << "a height does not survive its em value";
    }
}

TEST(AnnotationBasics, ScalingAndPropertyBits)
{
    Properties properties;
    // 100 * 0.001 = 0.1 would round to 0 and make the text vanish, so the call is refused and the
    // height stays. The result says whether the height changed.
    EXPECT_FALSE(properties.scaleFontHeight(0.001f));
    EXPECT_EQ(properties.getFontHeight(), 100);
    EXPECT_FALSE(properties.scaleFontHeight(1.0f));
    EXPECT_TRUE(properties.scaleFontHeight(2.0f));
    EXPECT_EQ(properties.getFontHeight(), 200);
    EXPECT_TRUE(properties.scaleFontHeight(1e9f));
    EXPECT_EQ(properties.getFontHeight(), 65535) << "kept in 16 bits";

    properties.setProperty(Properties::ITALIC, true);
    // The shift binds tighter than the mask, so this reads bit 17. The property bits lie above the
    // 16 bits of the height.
    EXPECT_EQ(properties.getPropertyWord() >> 17 & 1u, 1u);
    EXPECT_TRUE(properties.isPropertySet(Properties::ITALIC));
    EXPECT_FALSE(properties.isPropertySet(Properties::BOLD));
    properties.setProperty(Properties::ITALIC, false);
    // Clearing the property must leave no bit behind in the upper half of the word.
    EXPECT_EQ(properties.getPropertyWord() >> 16, 0u);

    // Standard text keeps its full size, and the three other types tried here shrink to 0.63 of
    // it.
    EXPECT_FLOAT_EQ(Segment::GetFontScaleFactor(Segment::STD), 1.0f);
    for (int type : {1, 2, 7})
        EXPECT_FLOAT_EQ(Segment::GetFontScaleFactor(Segment::SegmentType(type)), 0.63f);
}

TEST(AnnotationBasics, LongTextsAreCutOnACharacterBoundary)
{
    // 65534 ASCII bytes, then a two-byte character across the limit.
    std::string text(65534, 'a');
    text += "\xC3\xA9";
    // The total is 65536 bytes, one over the limit of 65535. Cutting at the limit would leave the
    // first byte of the two-byte character alone, so the cut goes back to 65534.
    Segment cut(text, Segment::STD);
    EXPECT_EQ(cut.getLength(), 65534u);

    // A four-byte character ending exactly at the limit stays whole.
    std::string exact(65531, 'a');
    // 65531 + 4 = 65535, so the character just fits and only the tail is dropped.
    exact += "\xF0\x9F\x98\x80";
    exact += "tail";
    EXPECT_EQ(Segment(exact, Segment::STD).getLength(), 65535u);

    // Bytes that are not UTF-8 are cut at the limit.
    EXPECT_EQ(Segment(std::string(70000, '\x80'), Segment::STD).getLength(), 65535u);
    // With single-byte characters each position is a boundary, so the whole limit is used.
    EXPECT_EQ(Segment(std::string(70000, 'x'), Segment::STD).getLength(), 65535u);

    Segment withNul;
    // The length is passed explicitly because the text has a NUL inside; a plain C string would
    // end after "ab".
    withNul.setText("ab\0cd", 5);
    EXPECT_EQ(withNul.getLength(), 5u);
    Segment copy(withNul);
    // Copying reads the text as a C string, so 5 bytes become 2. Text with an inner NUL does not
    // survive a copy.
    EXPECT_EQ(copy.getLength(), 2u) << "copies stop at the first NUL";
    Segment empty;
    // A null pointer wins over the length given with it: no byte is read, and getText still
    // returns an empty string rather than null.
    empty.setText(nullptr, 4);
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.getText(), "");
}
