/*
 * Writes the image, SVG, BOM and geometry export settings as one flat record and reads them back.
 * Nothing in the record names its fields, so Save, Load and GetDiskUsed must go through the same
 * fields in the same order and widths, and a change to one needs the same change in the others.
 * Three version tests on the stream decide which fields exist. Load fills a fresh image, SVG and
 * BOM group and sets each as a whole, so a field the stream's version lacks gets its default.
 */
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"

#include "kernel/application/kydValueUtils.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4ColorRGBA.h"

namespace kyd {

OX_IMPLEMENT_RTTI(IllustrateStreamedExportSettings, "kyd.IllustrateStreamedExportSettings", ox::oxObject)
OX_IMPLEMENT_FACTORY(IllustrateStreamedExportSettings)

namespace {

// Version gates of the record.
bool hasImageColour(const ox::oxBaseStream& stream)
{
    // 0x6000A is 6 * 65536 + 10, so a 6.9 stream, 0x60009, fails. The same gate covers the super
    // sampling and the form of the SVG canvas size.
    return stream.IsVersionAtLeast(0x6000A); // after 6.9
}
bool hasOverrideFlag(const ox::oxBaseStream& stream)
{
    // A 6.15 stream, 0x6000F, lies between the two gates: it has the image colour but not this
    // flag.
    return stream.IsVersionAtLeast(0x60014); // 6.20
}
bool hasBOMFlag(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6001D); // 6.29
}

// Bytes a string takes: a 4-byte length, then its UTF-8 bytes without terminator or padding.
// "#ff0000" takes 4 + 7 = 11.
int64_t stringSize(const std::string& text)
{
    return 4 + int64_t(text.size());
}

// Each channel goes as a float from 0 to 1, alpha included. The length of the text depends on the
// colour, so GetDiskUsed has to build it too.
std::string colourText(const QColor& colour)
{
    return ColorToString(Wm4::ColorRGBA(float(colour.redF()), float(colour.greenF()), float(colour.blueF()),
                                        float(colour.alphaF())));
}

// Scales the channels back to 0 to 255 and drops the fraction: 0.5 * 255 = 127.5 gives 127.
QColor colourFromText(const std::string& text)
{
    const Wm4::ColorRGBA colour = ColorFromString(text);
    return QColor(int(colour.R() * 255.0f), int(colour.G() * 255.0f), int(colour.B() * 255.0f),
                  int(colour.A() * 255.0f));
}

std::string readString(ox::oxBaseStream& stream)
{
    std::string text;
    stream.Read(text);
    return text;
}

} // namespace

IllustrateStreamedExportSettings::IllustrateStreamedExportSettings() = default;

IllustrateStreamedExportSettings::~IllustrateStreamedExportSettings() = default;

void IllustrateStreamedExportSettings::Save(ox::oxBaseStream& stream) const
{
    ox::oxObject::Save(stream);
    const auto& image = mSettings.getImageExportSettings();
    stream.Write(int32_t(image.width));
    stream.Write(int32_t(image.height));
    if (hasImageColour(stream)) {
        stream.Write(colourText(image.backgroundColor));
        stream.Write(int32_t(image.superSampling));
    }
    if (hasOverrideFlag(stream))
        stream.Write(image.overrideBackground);

    const auto& svg = mSettings.getSVGExportSettings();
    if (hasImageColour(stream)) {
        stream.Write(uint32_t(svg.canvasWidth));
        stream.Write(uint32_t(svg.canvasHeight));
    } else {
        // Older streams hold one 32-bit zero in place of the canvas size. Load must step over it,
        // or the fields after it would be read 4 bytes off.
        stream.Write(int32_t(0));
    }
    // name() gives #rrggbb, so the alpha of the edge colours is not stored, unlike that of the
    // image background.
    stream.Write(svg.salientEdgeColor.name().toStdString());
    stream.Write(svg.salientEdgeWidth);
    stream.Write(svg.silhouetteEdgeColor.name().toStdString());
    stream.Write(svg.silhouetteEdgeWidth);

    const auto& bom = mSettings.getBOMExportSettings();
    stream.Write(bom.separator.toStdString());
    stream.Write(bom.decimalPoint.toStdString());
    stream.Write(bom.quote.toStdString());
    if (hasBOMFlag(stream))
        stream.Write(bom.flag);
    stream.Write(uint32_t(bom.columns.size()));
    for (const QString& column : bom.columns)
        stream.Write(column.toStdString());

    stream.Write(int32_t(mSettings.getGeometryExportSettings()));
}

int64_t IllustrateStreamedExportSettings::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    int64_t size = ox::oxObject::GetDiskUsed(stream) + 8;
    const auto& image = mSettings.getImageExportSettings();
    if (hasImageColour(stream))
        size += stringSize(colourText(image.backgroundColor)) + 4;
    if (hasOverrideFlag(stream))
        size += 1;
    const auto& svg = mSettings.getSVGExportSettings();
    // Two canvas sizes of 4 bytes each, or the single zero of an older stream.
    size += hasImageColour(stream) ? 8 : 4;
    size += stringSize(svg.salientEdgeColor.name().toStdString()) + 4;
    size += stringSize(svg.silhouetteEdgeColor.name().toStdString()) + 4;
    const auto& bom = mSettings.getBOMExportSettings();
    size += stringSize(bom.separator.toStdString()) + stringSize(bom.decimalPoint.toStdString()) +
            stringSize(bom.quote.toStdString());
    if (hasBOMFlag(stream))
        size += 1;
    size += 4;
    for (const QString& column : bom.columns)
        size += stringSize(column.toStdString());
    return size + 4;
}

void IllustrateStreamedExportSettings::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxObject::Load(stream, link);

    IllustrateExportSettings::ImageExportSettings image;
    int32_t width = image.width, height = image.height;
    stream.Read(width);
    stream.Read(height);
    image.width = width;
    image.height = height;
    if (hasImageColour(stream)) {
        image.backgroundColor = colourFromText(readString(stream));
        int32_t superSampling = image.superSampling;
        stream.Read(superSampling);
        image.superSampling = superSampling;
    }
    if (hasOverrideFlag(stream))
        stream.Read(image.overrideBackground);
    mSettings.setImageExportSettings(image);

    IllustrateExportSettings::SVGExportSettings svg;
    if (hasImageColour(stream)) {
        uint32_t canvasWidth = uint32_t(svg.canvasWidth), canvasHeight = uint32_t(svg.canvasHeight);
        stream.Read(canvasWidth);
        stream.Read(canvasHeight);
        svg.canvasWidth = int(canvasWidth);
        svg.canvasHeight = int(canvasHeight);
    } else {
        int32_t ignored = 0;
        stream.Read(ignored);
    }
    svg.salientEdgeColor = QColor(QString::fromStdString(readString(stream)));
    stream.Read(svg.salientEdgeWidth);
    svg.silhouetteEdgeColor = QColor(QString::fromStdString(readString(stream)));
    stream.Read(svg.silhouetteEdgeWidth);
    mSettings.setSVGExportSettings(svg);

    IllustrateExportSettings::BOMExportSettings bom;
    bom.separator = QString::fromStdString(readString(stream));
    bom.decimalPoint = QString::fromStdString(readString(stream));
    bom.quote = QString::fromStdString(readString(stream));
    if (hasBOMFlag(stream))
        stream.Read(bom.flag);
    uint32_t count = 0;
    // The count is checked before it is used: 1000 columns need at least 4000 more bytes. If the
    // check fails, the list stays empty.
    stream.Read(count);
    // Each column takes at least its 4-byte length.
    if (stream.CheckRemaining(int64_t(count), 4))
        for (uint32_t i = 0; i < count; ++i)
            bom.columns.append(QString::fromStdString(readString(stream)));
    mSettings.setBOMExportSettings(bom);

    int32_t geometry = 0;
    stream.Read(geometry);
    mSettings.setGeometryExportSettings(geometry);
}

// Null or an object of another type is unequal. The settings take no part, which fits Clone: it
// does not carry them over either.
bool IllustrateStreamedExportSettings::Equals(const ox::oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && ox::oxObject::Equals(other);
}

// Makes a new object only when target is null; the caller then owns it. An object of another type
// is refused untouched, and a fitting one keeps the settings it already has.
bool IllustrateStreamedExportSettings::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new IllustrateStreamedExportSettings;
    else if (!target->IsDerived(TYPE))
        return false;
    return ox::oxObject::Clone(target);
}

} // namespace kyd
