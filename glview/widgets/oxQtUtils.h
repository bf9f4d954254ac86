#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <cstdint>
#include <sstream>

class QByteArray;
class QDateTime;
class QObject;

namespace ox {

class oxImage;

// Small conversions between Qt and the scene graph, and the style classes of
// Qt objects: the dynamic property "class", which style sheets select with
// class selectors (".darkTheme"). Class names compare case-sensitively.
class OX_GLVIEW_API oxQtUtils {
public:
    static constexpr const char* kClassProperty = "class";

    // True when the class was added; a plain string already there stays one entry.
    static bool AddClass(QObject* object, const QString& name);
    // Only a list is edited; true when at least one entry went.
    static bool RemoveClass(QObject* object, const QString& name);

    // "Today, hh:mm", "Yesterday, hh:mm", "MMM dd, hh:mm" in the current year,
    // "dd MMM yyyy, hh:mm" otherwise. local false shows the time in UTC; now
    // is always local time.
    static QString HumanizeDateTime(uint64_t secondsSinceEpoch, bool local);
    static QString HumanizeDateTime(uint64_t secondsSinceEpoch, bool local, const QDateTime& now);

    // A null format lets Qt detect it; undecodable text gives a null pixmap.
    static QPixmap ConvertBase64ToPixmap(const QString& base64, const char* format);
    // Empty when the pixmap cannot be saved in that format.
    static QString ConvertPixmapToBase64(const QPixmap& pixmap, const char* format);

    // Scene-graph images keep their bottom row first and red before blue; a
    // QImage keeps its top row first and ARGB32 pixels as blue, green, red,
    // alpha bytes. Formats other than ARGB32 go through RGB888 (alpha lost).
    static oxPointer<oxImage> QImageTooxImage(const QImage& image);
    // Null for a null pointer and for formats other than RGB888 and RGBA8888.
    static QImage oxImageToQImage(oxPointer<oxImage> image);

    // Channels times 255, truncated.
    static QColor oxColorRGBAToQColor(const Wm4::ColorRGBA& color);
    static QColor oxColorRGBToQColor(const Wm4::ColorRGB& color);
    static Wm4::ColorRGB ConvertToColorRGB(float grey);
    static Wm4::ColorRGBA QColorToOxColorRGBA(const QColor& color);
    static Wm4::ColorRGB QColorToOxColorRGB(const QColor& color);

    // "#aarrggbb"; shorter texts as QColor reads them (names, "#rgb", "#rrggbb").
    static QColor GetColorFromHex(const QString& text);
    // "#aarrggbb", lower case.
    static QString GetHexColorName(const QColor& color);
};

} // namespace ox

// UTF-8 bytes of the string; all bytes of the array, zeros included.
OX_GLVIEW_API std::ostringstream& operator<<(std::ostringstream& stream, const QString& text);
OX_GLVIEW_API std::ostringstream& operator<<(std::ostringstream& stream, const QByteArray& bytes);
