/*
 * Reads a typed number in two passes: each character is mapped to its plain ASCII spelling, then
 * the standard conversion has to consume the result to its last character. The caller's value is
 * written just before Number is returned, so a failed reading leaves it as it was.
 */
#include "glview/widgets/oxNumberText.h"

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <charconv>
#include <cmath>
#include <string>

namespace ox {

oxNumberReading oxNumberText::read(const QString& text, const QLocale& locale, double& value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return oxNumberReading::NotANumber;
    const QChar point = locale.decimalPoint();
    std::string number;
    number.reserve(size_t(trimmed.size()));
    // With a locale whose decimal sign is a comma, "1,5" becomes "1.5". A character without a
    // mapping, such as a space between digits, ends the reading at once.
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number += char(c.unicode());
        else if (c == QLatin1Char('.') || c == point)
            number += '.';
        else if (c == QLatin1Char('-') || c == locale.negativeSign() || c == QChar(0x2212))
            number += '-';
        else if (c == QLatin1Char('+') || c == locale.positiveSign())
            number += '+';
        else if (c == QLatin1Char('e') || c == QLatin1Char('E') || c == locale.exponential())
            number += 'e';
        else
            return oxNumberReading::NotANumber;
    }
    // The conversion of the standard library reads no leading '+'; its
    // reading does not change with the process's C locale, which the GUI
    // library sets from the user's.
    const char* first = number.data();
    const char* last = number.data() + number.size();
    // "+5" is passed on as "5", while "+-5" keeps its plus and so fails instead of being read as
    // -5.
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double read = 0.0;
    const auto [end, error] = std::from_chars(first, last, read);
    // Tested before the range error: "1e" stops at the e and "1.2.3" at its second point, and
    // neither may count as a number.
    if (end != last)
        return oxNumberReading::NotANumber;
    if (error == std::errc::result_out_of_range)
        return oxNumberReading::OutOfRange;
    if (error != std::errc() || !std::isfinite(read))
        return oxNumberReading::NotANumber;
    value = read;
    return oxNumberReading::Number;
}

} // namespace ox
