#pragma once

#include "glview/oxGlViewApi.h"

class QLocale;
class QString;

namespace ox {

// What a typed text is as a number.
enum class oxNumberReading {
    Number,
    NotANumber,
    // A number, but past what a double holds (1e400).
    OutOfRange,
};

// The one reading of typed numbers for every number field of the program.
// The stock fields drop the keys they cannot place ("1e3" becomes 13) and
// take the comma of "1,5" for a group separator (15); a number typed here is
// read whole or not at all.
class OX_GLVIEW_API oxNumberText {
public:
    // White space around the number, the locale's decimal sign or '.', an
    // optional sign and exponent; no group separators. The value is set only
    // for a Number.
    [[nodiscard]] static oxNumberReading read(const QString& text, const QLocale& locale, double& value);
};

} // namespace ox
