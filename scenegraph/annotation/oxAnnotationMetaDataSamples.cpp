// The demonstration views: every feature of the annotation classes, shown
// without a CAD file.
#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"

#include <string>

namespace ox {

namespace {

using Segment = oxAnnotationText::TextSegment;
using Properties = oxAnnotationText::TextProperties;
using Vec3 = Wm4::Vector3<float>;

oxPointer<oxAnnotationView> makeView(const std::string& name, const Vec3& origin)
{
    oxPointer<oxAnnotationView> view(new oxAnnotationView);
    view->name = name;
    view->origin = origin;
    return view;
}

Segment segment(const std::string& text, Segment::SegmentType type = Segment::STD)
{
    return Segment(text, type);
}

// Same as segment, but with a font and a height of its own, the height given in em.
Segment segmentIn(const std::string& text, const std::string& font, float heightEm,
                  Segment::SegmentType type = Segment::STD)
{
    Segment result(text, type);
    result.setTextProperties(Properties(font, heightEm));
    return result;
}

// Shows mixed segments within a line and a measure leader. The view's normal and axis are
// perpendicular, as in the axis views below.
oxPointer<oxAnnotationView> measuresView(const Vec3& p)
{
    oxPointer<oxAnnotationView> view = makeView("Measures", p);
    view->normal = Vec3(0, -1, 0);
    view->axis = Vec3(1, 0, 0);
    oxPointer<oxAnnotationText> text(new oxAnnotationText);
    text->setPosition(Vec3(100, 100, 0));
    // A line is a list of segments, so one line can change font and level: here "H", a raised "2",
    // then "O".
    text->lines.push_back({segment("H"), segmentIn("2", "Arial", 1.0f, Segment::SUP), segment("O")});
    // A dimension with its tolerances: the upper one is raised and the lower one dropped after the
    // value 12.5.
    text->lines.push_back({segment("Measure 12.5 "), segmentIn("+2.1", "Courier New", 1.0f, Segment::SUP),
                           segmentIn("-2.2", "Courier New", 1.0f, Segment::SUB)});
    oxAnnotationInterface::MeasureLeader measure;
    // Measures 20 units along x, with an offset of 400 along y.
    measure.a = Vec3(0, 0, 0);
    measure.b = Vec3(20, 0, 0);
    measure.offset = Vec3(0, 400, 0);
    text->editMeasureLeaders().push_back(measure);
    // The view takes its own reference, so the text lives on when the local pointer goes at the
    // return.
    view->annotations.emplace_back(text.get());
    return view;
}

oxPointer<oxAnnotationView> shapesView(const Vec3& p)
{
    struct Shape {
        oxAnnotationInterface::FrameShape shape;
        const char* text;
    };
    // Holds each frame shape except FS_NoFrame, fourteen in all; a shape added to the enum needs a
    // row here to be shown.
    static const Shape kShapes[] = {
        {oxAnnotationInterface::FS_Rectangle, "FP_ShapeRectangle"},
        {oxAnnotationInterface::FS_Square, "FP_ShapeSquare"},
        {oxAnnotationInterface::FS_Diamond, "FP_ShapeDiamond"},
        {oxAnnotationInterface::FS_Triangle, "FP_ShapeTriangle"},
        {oxAnnotationInterface::FS_FlagRight, "FP_ShapeFlagRight"},
        {oxAnnotationInterface::FS_FlagLeft, "FP_ShapeFlagLeft"},
        {oxAnnotationInterface::FS_FlagBoth, "FP_ShapeFlagBoth"},
        {oxAnnotationInterface::FS_Parallelogram, "FP_ShapeParallelogram"},
        {oxAnnotationInterface::FS_Hexagon, "FP_ShapeHexagon"},
        {oxAnnotationInterface::FS_Pentagon, "FP_ShapePentagon"},
        {oxAnnotationInterface::FS_Circle, "FP_ShapeCircle"},
        {oxAnnotationInterface::FS_Oblong, "FP_ShapeOblong"},
        {oxAnnotationInterface::FS_OblongRight, "FP_ShapeOblongRight"},
        {oxAnnotationInterface::FS_OblongLeft, "FP_ShapeOblongLeft"},
    };
    oxPointer<oxAnnotationView> view = makeView("Shapes", p + Vec3(0, 200, 0));
    // Each shape moves 100 further along all three axes. Its text sits at d and its raster 50
    // beyond, so the texts run from 0 to 1300 and the rasters from 50 to 1350 without sharing a
    // position.
    float d = 0.0f;
    for (const Shape& shape : kShapes) {
        oxPointer<oxAnnotationText> text(new oxAnnotationText);
        text->setText(shape.text);
        text->setFrameShape(shape.shape);
        text->setColor(Wm4::Vector3<unsigned char>(255, 255, 255));
        text->setPosition(Vec3(d, d, d));
        view->annotations.emplace_back(text.get());

        oxPointer<oxAnnotationRaster> raster(new oxAnnotationRaster);
        raster->rasterName = "0";
        raster->sizeEm = Wm4::Vector2<float>(12, 22);
        raster->setFrameShape(shape.shape);
        raster->setColor(Wm4::Vector3<unsigned char>(255, 255, 255));
        raster->setPosition(Vec3(d + 50, d + 50, d + 50));
        view->annotations.emplace_back(raster.get());
        d += 100.0f;
    }
    return view;
}

oxPointer<oxAnnotationView> utf8View(const Vec3& p)
{
    struct Row {
        const char* label;
        const char* character;
        const char* font;
    };
    // The characters are spelled as UTF-8 bytes, which keeps them independent of the source file's
    // encoding. Each row names its own font for the character, while the label is set in Arial.
    static const Row kRows[] = {
        {"Ground = ", "\xE2\x8F\x9A", "Segoe UI Symbol"},
        {"Angle = ", "\xE2\x88\xA2", "DejaVu Sans"},
        {"Fuse = ", "\xE2\x8F\x9B", "Segoe UI Symbol"},
        {"Chinese language = ", "\xE6\xBC\xA2", "SimSun"},
        {"Zhe letter = ", "\xD0\x96", "Calibri"},
    };
    oxPointer<oxAnnotationView> view = makeView("Utf8", p + Vec3(0, 400, 0));
    oxPointer<oxAnnotationText> text(new oxAnnotationText);
    text->setPosition(Vec3(0, 100, 0));
    // The four points are the corners of a rectangle centred on the text position (0, 100, 0).
    // They are not relative to it: moving the text with setPosition alone would leave them behind.
    for (const Vec3& at : {Vec3(100, 0, 0), Vec3(-100, 0, 0), Vec3(100, 200, 0), Vec3(-100, 200, 0)})
        text->editLeaders().emplace_back(at);
    for (const Row& row : kRows)
        text->lines.push_back({segmentIn(row.label, "Arial", 1.0f), segmentIn(row.character, row.font, 1.0f)});
    view->annotations.emplace_back(text.get());
    return view;
}

oxPointer<oxAnnotationView> axisView(const std::string& letter, const Vec3& origin, const Vec3& normal,
                                     const Vec3& axis)
{
    // One string with line breaks serves as both the view's name and its text, so names with
    // several lines are exercised too.
    const std::string name = "top\n" + letter + "\nbottom";
    oxPointer<oxAnnotationView> view = makeView(name, origin);
    view->normal = normal;
    view->axis = axis;
    oxPointer<oxAnnotationText> text(new oxAnnotationText);
    text->setText(name);
    // Sets only the frame lock bit; the default rectangle shape in the low bits stays.
    text->setFlag(oxAnnotationInterface::kFrameLockedFlag, true);
    view->annotations.emplace_back(text.get());
    return view;
}

oxPointer<oxAnnotationView> leadersView(int k, const Vec3& p)
{
    oxPointer<oxAnnotationView> view = makeView("Leaders " + std::to_string(k), p + Vec3(0, 1200, 0));
    // Matches the 20 by 10 texts made below.
    view->annotations.reserve(200);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j) {
            // With k and i below 20 and j below 10, each number from 0 to 3999 occurs once across
            // the twenty views. For k = 1, i = 2, j = 3 it is 1 + 40 + 1200 = 1241.
            const int n = k + 20 * i + 400 * j;
            oxPointer<oxAnnotationText> text(new oxAnnotationText);
            text->SetName(std::to_string(n));
            text->setText("### " + std::to_string(n) + " ###");
            // k shifts along x, i along y and j along z, so the twenty views together fill a
            // block: the text 1241 stands at (150, 300, 1100).
            const Vec3 position(150.0f * float(k), 150.0f * float(i), 500.0f + 200.0f * float(j));
            text->setPosition(position);
            // Leader points are in the same space as the position, hence the sum: four corners 100
            // away in x and y, and 15 lower in z.
            for (const Vec3& delta :
                 {Vec3(-100, -100, -15), Vec3(-100, 100, -15), Vec3(100, -100, -15), Vec3(100, 100, -15)})
                text->editLeaders().emplace_back(position + delta);
            view->annotations.emplace_back(text.get());
        }
    return view;
}

// Builds one text with 21 lines: three styles, each in the seven sizes from 8 to 14.
oxPointer<oxAnnotationView> fontView(const std::string& font, const Vec3& origin)
{
    std::string sample = "BRAVO";
    // Adds the codes 32 to 127, both included, to the leading word, 101 characters in all. The
    // loop variable is an int, so it can pass 127 and end the loop whether char is signed or not.
    for (int code = 32; code <= 127; ++code)
        sample += char(code);
    oxPointer<oxAnnotationView> view = makeView(font, origin);
    oxPointer<oxAnnotationText> text(new oxAnnotationText);
    struct Style {
        const char* label;
        int property;
    };
    for (const Style& style : {Style{" Regular ", 0}, Style{" Italic ", Properties::ITALIC},
                               Style{" Bold ", Properties::BOLD}}) {
        for (int z = 8; z <= 14; ++z) {
            // The height is relative to 12: size 12 gives 1.0 em, size 8 about 0.67 and size 14
            // about 1.17.
            Properties properties(font, float(z) / 12.0f);
            // 0 marks the regular style, which sets no property.
            if (style.property != 0)
                properties.setProperty(Properties::BooleanTextProperties(style.property), true);
            Segment first(sample, Segment::STD);
            first.setTextProperties(properties);
            // Labels the sample with what it shows, for instance " => Arial Bold 12", in the same
            // properties as the sample.
            Segment second(" => " + font + style.label + std::to_string(z), Segment::STD);
            second.setTextProperties(properties);
            text->lines.push_back({first, second});
        }
    }
    view->annotations.emplace_back(text.get());
    return view;
}

} // namespace

// Appends 28 views and keeps those already there, so a second call adds a second set. The origins
// step along y from p, which keeps the groups apart.
void oxAnnotationMetaData::fillWithTestSample(const Wm4::Vector3<float>& p)
{
    mViews.push_back(measuresView(p));
    mViews.push_back(shapesView(p));
    mViews.push_back(utf8View(p));
    // The three axis views look along x, y and z in turn; each is given an in-plane axis
    // perpendicular to its normal.
    mViews.push_back(axisView("X", p + Vec3(0, 600, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)));
    mViews.push_back(axisView("Y", p + Vec3(0, 800, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)));
    mViews.push_back(axisView("Z", p + Vec3(0, 1000, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)));
    // These views all share one origin; only the x shift by k inside leadersView separates them.
    // The bound 20 also matches the factor 20 used for numbering there, so raising it would repeat
    // numbers.
    for (int k = 0; k < 20; ++k)
        mViews.push_back(leadersView(k, p));
    mViews.push_back(fontView("Arial", p + Vec3(0, 2400, 0)));
    mViews.push_back(fontView("Roboto", p + Vec3(0, 3400, 0)));
}

} // namespace ox
