#pragma once

#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>

#include <QtCore/QString>

namespace Wm4 {
class ColorRGBA;
}

namespace kyd {

// The decimal digits grouped by three from the right: 1234567 with a blank
// gives "1 234 567".
KYD_KERNEL_API QString FormatUInteger(uint64_t value, char separator);

// A value of the given type from its text (UTF-8); the unknown variant when
// the text does not fit the type. Vectors are reals separated by single blanks.
KYD_KERNEL_API ox::oxVariant getVariantFromString(const QString& text, ox::oxVariant::Type type);

// "#AARRGGBB", alpha first. Missing or non-hexadecimal digits count as 0;
// digits after the eighth are ignored.
KYD_KERNEL_API Wm4::ColorRGBA ColorFromString(const std::string& text);
// Components are clamped to 0..1 before they become bytes.
KYD_KERNEL_API std::string ColorToString(const Wm4::ColorRGBA& color);

} // namespace kyd
