/*
 * Converts between values and their text: grouped integers, typed variants and colours. The
 * functions share no state and report bad input through the result, as an unknown variant or as
 * zero digits. The two colour functions use the same alpha-first layout, so a change to one needs
 * the same change in the other.
 */
#include "kernel/application/kydValueUtils.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace kyd {

QString FormatUInteger(uint64_t value, char separator)
{
    const std::string digits = std::to_string(value);
    std::string text;
    // Even 0 has one digit, so the subtraction cannot wrap; 7 digits need 2 separators, 9
    // characters in all.
    text.reserve(digits.size() + (digits.size() - 1) / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: for 1234567 a separator goes before index 1 (6 left)
        // and index 4 (3 left).
        if (i != 0 && (digits.size() - i) % 3 == 0)
            text.push_back(separator);
        text.push_back(digits[i]);
    }
    return QString::fromLatin1(text.data(), int(text.size()));
}

ox::oxVariant getVariantFromString(const QString& text, ox::oxVariant::Type type)
{
    bool ok = false;
    switch (type) {
    case ox::oxVariant::INTEGER: {
        // Parsed as a 32-bit int, so 3000000000 gives the unknown variant although the variant
        // stores 64 bits.
        const int value = text.toInt(&ok, 10);
        return ok ? ox::oxVariant(int64_t(value)) : ox::oxVariant();
    }
    case ox::oxVariant::REAL: {
        const double value = text.toDouble(&ok);
        return ok ? ox::oxVariant(value) : ox::oxVariant();
    }
    case ox::oxVariant::STRING:
        return ox::oxVariant(text.toStdString());
    case ox::oxVariant::BOOL:
        // Never unknown: anything but exactly "true", also "True" or "1", gives false.
        return ox::oxVariant(text == QLatin1String("true"));
    case ox::oxVariant::VEC2D:
    case ox::oxVariant::VEC3D:
    case ox::oxVariant::VEC4D: {
        // Relies on the three vector types having consecutive enumerator values: VEC3D is 1 past
        // VEC2D, so 3 parts.
        const int count = int(type) - int(ox::oxVariant::VEC2D) + 2;
        // Empty parts are kept so that a doubled or trailing blank is refused instead of skipped.
        const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() != count)
            return ox::oxVariant();
        double values[4] = {};
        for (int i = 0; i < count; ++i) {
            values[i] = parts[i].toDouble(&ok);
            if (!ok)
                return ox::oxVariant();
        }
        return ox::oxVariant(values, size_t(count));
    }
    default:
        return ox::oxVariant();
    }
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

Wm4::ColorRGBA ColorFromString(const std::string& text)
{
    if (text.size() < 2)
        return Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    float bytes[4] = {};
    for (size_t pair = 0; pair < 4; ++pair) {
        // Index 0 is taken for the '#' and skipped unchecked. "#80FF0000" gives alpha 128 / 255,
        // about 0.502, and full red.
        const size_t at = 1 + 2 * pair;
        const int high = at < text.size() ? hexDigit(text[at]) : 0;
        const int low = at + 1 < text.size() ? hexDigit(text[at + 1]) : 0;
        bytes[pair] = float(high * 16 + low) * 0.003921569f;
    }
    // The text holds alpha first.
    return Wm4::ColorRGBA(bytes[1], bytes[2], bytes[3], bytes[0]);
}

std::string ColorToString(const Wm4::ColorRGBA& color)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#00000000";
    const float components[4] = {color.A(), color.R(), color.G(), color.B()};
    for (int i = 0; i < 4; ++i) {
        // NaN and values outside 0..1 would make the cast undefined.
        const float c = std::isnan(components[i]) ? 0.0f : std::clamp(components[i], 0.0f, 1.0f);
        // Truncates instead of rounding: 0.5 becomes 127, written as 7F.
        const int byte = int(c * 255.0f);
        text[size_t(1 + 2 * i)] = digits[(byte >> 4) & 0xF];
        text[size_t(2 + 2 * i)] = digits[byte & 0xF];
    }
    return text;
}

} // namespace kyd
