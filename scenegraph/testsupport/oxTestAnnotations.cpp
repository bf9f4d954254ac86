/*
 * Builds two fixed annotations whose fields are mostly set to distinct values, so that a field
 * lost or swapped in a round trip shows up as a difference. The text annotation embeds a raster
 * from the other builder as its first child, so a change to the raster also changes what tests of
 * the text see.
 */
#include "scenegraph/testsupport/oxTestAnnotations.h"

namespace ox::test {

oxPointer<oxAnnotationRaster> makeRichRaster()
{
    oxPointer<oxAnnotationRaster> raster(new oxAnnotationRaster);
    raster->SetName("logo");
    raster->rasterName = "raster-7";
    raster->sizeEm = Wm4::Vector2<float>(12.5f, 0.25f);
    raster->setPosition(Wm4::Vector3<float>(-1.0f, 2.0f, 3.5f));
    raster->setColor(Wm4::Vector3<unsigned char>(10, 20, 30));
    raster->setFrameShape(oxAnnotationInterface::FS_Hexagon);
    oxAnnotationInterface::Leader leader(Wm4::Vector3<float>(4, 5, 6));
    leader.head = oxAnnotationInterface::Leader::HT_Circle;
    raster->editLeaders().push_back(leader);
    raster->editMetadata()["owner"] = "bridge";
    return raster;
}

oxPointer<oxAnnotationText> makeRichText()
{
    using Segment = oxAnnotationText::TextSegment;
    oxPointer<oxAnnotationText> text(new oxAnnotationText);
    // The escapes are the two UTF-8 bytes of one accented letter, so the byte length is one more
    // than the character count.
    text->SetName("note \xC3\xA9");
    text->setPosition(Wm4::Vector3<float>(1.5f, -2.0f, 0.125f));
    text->setColor(Wm4::Vector3<unsigned char>(255, 128, 0));
    // Frame shape and flag bits are combined into one byte, so this call sets both.
    text->setFlags(uint8_t(oxAnnotationInterface::FS_Diamond | oxAnnotationInterface::kFrameLockedFlag |
                           oxAnnotationInterface::kIgnoreZTestFlag));
    oxAnnotationInterface::Leader first(Wm4::Vector3<float>(1, 2, 3));
    first.head = oxAnnotationInterface::Leader::HT_Arrow;
    text->editLeaders().push_back(first);
    // This leader keeps the head its constructor gives, while the first has an explicit arrow.
    text->editLeaders().emplace_back(Wm4::Vector3<float>(-7, 8, 9));
    oxAnnotationInterface::MeasureLeader measure;
    measure.a = Wm4::Vector3<float>(0, 0, 0);
    measure.b = Wm4::Vector3<float>(20, 0, 0);
    measure.offset = Wm4::Vector3<float>(0, 400, 0);
    measure.arrowDirection = oxAnnotationInterface::MeasureLeader::AD_OutIn;
    text->editMeasureLeaders().push_back(measure);
    // The cast fixes the integer width handed to the variant; a bare 42 would be an int.
    text->editMetadata()["id"] = oxVariant(int64_t(42));
    text->editMetadata()["tags"] = oxVariant(std::vector<std::string>{"a", "b"});

    text->defaultTextProperties = oxAnnotationText::TextProperties("Courier New", 1.25f);
    // Only the superscript gets properties of its own; its neighbours are left without, so both
    // cases occur within one line.
    Segment super("2", Segment::SUP);
    oxAnnotationText::TextProperties own("Arial", 0.53f);
    own.setProperty(oxAnnotationText::TextProperties::BOLD, true);
    super.setTextProperties(own);
    text->lines.push_back({Segment("H", Segment::STD), super, Segment("O", Segment::STD)});
    text->lines.push_back({Segment("x", Segment::STD), Segment("i", Segment::SUB)});

    oxAnnotationInterface::SubAnnotList& children = text->editSubAnnots();
    children.push_back({makeRichRaster().get(), oxAnnotationInterface::AL_RightTop});
    // An entry without annotation sits between two real ones, so code that walks the children
    // meets null before it reaches the last.
    children.push_back({nullptr, oxAnnotationInterface::AL_TopCenter});
    oxPointer<oxAnnotationText> nested(new oxAnnotationText);
    nested->setText("child");
    oxPointer<oxAnnotationText> grandChild(new oxAnnotationText);
    grandChild->setText("grand child");
    // Gives a depth of three: text, nested, grandChild.
    nested->editSubAnnots().push_back({grandChild.get(), oxAnnotationInterface::AL_Abs});
    children.push_back({nested.get(), oxAnnotationInterface::AL_LeftCenter});
    return text;
}

} // namespace ox::test
