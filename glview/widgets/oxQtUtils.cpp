/*
 * Stateless helpers that carry images, colours, dates and text between Qt and the scene graph, and
 * edit the class list of an object. Both image directions share one row-flipping copy, and the
 * hexadecimal colour functions mirror each other. The class functions read the property, change a
 * local list and write it back, so the object itself holds the state.
 */
#include "glview/widgets/oxQtUtils.h"

#include "scenegraph/images/oxImage.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <cstring>
#include <string>

namespace ox {

namespace {

// Row i of a scene-graph image is row height - 1 - i of a QImage; 4-byte
// pixels swap red and blue. The same walk serves both directions.
void copyFlipped(const unsigned char* source, int sourceStride, unsigned char* target, int targetStride, int width,
                 int height, int bytesPerPixel, bool sourceBottomUp, bool targetBottomUp)
{
    for (int row = 0; row < height; ++row) {
        // Rows are mirrored when the two orders differ: with height 3, target row 0 comes from
        // source row 2. With equal orders the row number stays.
        const int from = sourceBottomUp == targetBottomUp ? row : height - 1 - row;
        const unsigned char* in = source + size_t(from) * size_t(sourceStride);
        unsigned char* out = target + size_t(row) * size_t(targetStride);
        // Copies the pixels alone, as the two strides may differ: a QImage pads its rows to 4
        // bytes, so an RGB row of width 5 takes 16 bytes there and 15 in the scene graph.
        if (bytesPerPixel == 3) {
            std::memcpy(out, in, size_t(width) * 3);
            continue;
        }
        // Exchanging bytes 0 and 2 is its own inverse, so one loop serves both directions.
        for (int x = 0; x < width; ++x) {
            out[4 * x + 0] = in[4 * x + 2];
            out[4 * x + 1] = in[4 * x + 1];
            out[4 * x + 2] = in[4 * x + 0];
            out[4 * x + 3] = in[4 * x + 3];
        }
    }
}

// Expects 0 to 1: 0.5 gives 127 and 1 gives 255. There is no clamping, and QColor takes a channel
// outside 0 to 255 as an invalid colour.
int channel(float value)
{
    return int(value * 255.0f);
}

} // namespace

bool oxQtUtils::AddClass(QObject* object, const QString& name)
{
    // Stays empty when the property is unset. A plain string becomes one entry even if it contains
    // spaces.
    QStringList classes;
    const QVariant property = object->property(kClassProperty);
    if (property.type() == QVariant::String)
        classes << property.toString();
    else if (property.type() == QVariant::StringList)
        classes = property.toStringList();
    if (classes.contains(name, Qt::CaseSensitive))
        return false;
    classes << name;
    // Stored as a list from here on, which is the form RemoveClass edits. Qt does not evaluate
    // style sheets again for a changed property, so a widget already polished has to be polished
    // again to show the new class.
    object->setProperty(kClassProperty, classes);
    return true;
}

bool oxQtUtils::RemoveClass(QObject* object, const QString& name)
{
    const QVariant property = object->property(kClassProperty);
    // A class set as a plain string is left alone; it becomes removable once AddClass has added
    // another name and turned the property into a list.
    if (property.type() != QVariant::StringList)
        return false;
    QStringList classes = property.toStringList();
    const bool removed = classes.removeAll(name) > 0;
    object->setProperty(kClassProperty, classes);
    return removed;
}

QString oxQtUtils::HumanizeDateTime(uint64_t secondsSinceEpoch, bool local)
{
    // The clock is read here and passed on, so the other overload depends on its arguments for the
    // present time.
    return HumanizeDateTime(secondsSinceEpoch, local, QDateTime::currentDateTime());
}

QString oxQtUtils::HumanizeDateTime(uint64_t secondsSinceEpoch, bool local, const QDateTime& now)
{
    QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch) * 1000);
    if (!local)
        moment = moment.toUTC();
    const QString time = moment.time().toString(QStringLiteral("hh:mm"));
    const QDate today = now.date();
    if (moment.date() == today)
        return QCoreApplication::translate("", "Today, %1").arg(time);
    // Counts calendar days, not 24 hours: 23:50 seen at 00:10 is already yesterday. A future date
    // gives a negative count and falls through to the dated forms.
    if (moment.date().daysTo(today) == 1)
        return QCoreApplication::translate("", "Yesterday, %1").arg(time);
    // The C locale keeps the month names English whatever the user's locale; the words for today
    // and yesterday do go through translation.
    const QLocale neutral = QLocale::c();
    const QString format = moment.date().year() == today.year() ? QStringLiteral("MMM dd") : QStringLiteral("dd MMM yyyy");
    return neutral.toString(moment, format) + QStringLiteral(", %1").arg(time);
}

QPixmap oxQtUtils::ConvertBase64ToPixmap(const QString& base64, const char* format)
{
    QImage image;
    // Base64 decoding skips characters outside its alphabet, so line breaks in the text are
    // accepted. When loading fails the image stays null, and so does the pixmap made from it.
    image.loadFromData(QByteArray::fromBase64(base64.toUtf8()), format);
    return QPixmap::fromImage(image);
}

QString oxQtUtils::ConvertPixmapToBase64(const QPixmap& pixmap, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.toImage().save(&buffer, format))
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

oxPointer<oxImage> oxQtUtils::QImageTooxImage(const QImage& image)
{
    QImage copy = image;
    // These two formats have a scene-graph counterpart and are copied without a conversion.
    if (copy.format() != QImage::Format_RGB888 && copy.format() != QImage::Format_ARGB32)
        copy = copy.convertToFormat(QImage::Format_RGB888);
    // Tested after the conversion, so it covers both a null input and a conversion that failed.
    if (copy.isNull())
        return oxPointer<oxImage>();
    const bool alpha = copy.format() == QImage::Format_ARGB32;
    const int bytesPerPixel = alpha ? 4 : 3;
    oxPointer<oxImage> result(new oxImage(alpha ? oxImage::IT_RGBA8888 : oxImage::IT_RGB888, copy.width(),
                                          copy.height(), nullptr, ""));
    // The image was created without pixels; its buffer has to exist before GetData() is used as
    // the copy's target.
    result->AllocateData();
    copyFlipped(copy.constBits(), copy.bytesPerLine(), result->GetData(), copy.width() * bytesPerPixel, copy.width(),
                copy.height(), bytesPerPixel, false, true);
    return result;
}

QImage oxQtUtils::oxImageToQImage(oxPointer<oxImage> image)
{
    if (!image || !image->GetData())
        return QImage();
    const int width = image->GetBound(0);
    const int height = image->GetBound(1);
    int bytesPerPixel = 0;
    QImage::Format format = QImage::Format_Invalid;
    if (image->GetFormat() == oxImage::IT_RGB888) {
        bytesPerPixel = 3;
        format = QImage::Format_RGB888;
    } else if (image->GetFormat() == oxImage::IT_RGBA8888) {
        bytesPerPixel = 4;
        format = QImage::Format_ARGB32;
    } else {
        return QImage();
    }
    QImage result(width, height, format);
    // QImage is null when the size is not positive or its memory cannot be had; there would be no
    // bits to write to.
    if (result.isNull())
        return result;
    copyFlipped(image->GetData(), width * bytesPerPixel, result.bits(), result.bytesPerLine(), width, height,
                bytesPerPixel, true, false);
    return result;
}

QColor oxQtUtils::oxColorRGBAToQColor(const Wm4::ColorRGBA& color)
{
    return QColor(channel(color.R()), channel(color.G()), channel(color.B()), channel(color.A()));
}

QColor oxQtUtils::oxColorRGBToQColor(const Wm4::ColorRGB& color)
{
    return QColor(channel(color.R()), channel(color.G()), channel(color.B()), 255);
}

Wm4::ColorRGB oxQtUtils::ConvertToColorRGB(float grey)
{
    return Wm4::ColorRGB(grey, grey, grey);
}

Wm4::ColorRGBA oxQtUtils::QColorToOxColorRGBA(const QColor& color)
{
    return Wm4::ColorRGBA(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
}

Wm4::ColorRGB oxQtUtils::QColorToOxColorRGB(const QColor& color)
{
    return Wm4::ColorRGB(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

QColor oxQtUtils::GetColorFromHex(const QString& text)
{
    if (text.size() < 8)
        return QColor(text);
    bool ok = false;
    // In "#80ff0000" the digits "80" give alpha 128, and the rest is joined to "#ff0000" for
    // QColor. Alpha digits that cannot be read give full transparency.
    int alpha = text.mid(1, 2).toInt(&ok, 16);
    if (!ok)
        alpha = 0;
    QColor color(text.left(1) + text.mid(3));
    color.setAlpha(alpha);
    return color;
}

QString oxQtUtils::GetHexColorName(const QColor& color)
{
    QString name = color.name();
    // Padded to two digits so that the text keeps its nine characters: alpha 8 is written "08",
    // and opaque red becomes "#ffff0000".
    name.insert(1, QStringLiteral("%1").arg(color.alpha(), 2, 16, QLatin1Char('0')));
    return name;
}

} // namespace ox

std::ostringstream& operator<<(std::ostringstream& stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The explicit length keeps zero characters inside the text, where a bare pointer would end at
    // the first.
    static_cast<std::ostream&>(stream) << std::string(bytes.constData(), size_t(bytes.size()));
    // Returning the string stream rather than its base lets another QString or QByteArray follow
    // directly in the same chain.
    return stream;
}

std::ostringstream& operator<<(std::ostringstream& stream, const QByteArray& bytes)
{
    static_cast<std::ostream&>(stream) << std::string(bytes.constData(), size_t(bytes.size()));
    return stream;
}
