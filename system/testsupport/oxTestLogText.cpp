#include "system/testsupport/oxTestLogText.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace ox::test {

namespace {

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), text) != names.end();
}

constexpr std::string_view kStampShape = "www mmm 99 99:99:99 9999";

} // namespace

bool isLogTimeStamp(std::string_view text)
{
    // In the shape '9' stands for a digit; the names are checked apart.
    if (text.size() != kStampShape.size())
        return false;
    for (size_t i = 0; i < kStampShape.size(); ++i) {
        const char shape = kStampShape[i];
        const bool fits = shape == '9'                   ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                          : shape == ' ' || shape == ':' ? text[i] == shape
                                                         : true;
        if (!fits)
            return false;
    }
    return isOneOf(text.substr(0, 3), {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) &&
           isOneOf(text.substr(4, 3),
                   {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
}

std::optional<std::string_view> logLineText(std::string_view line, std::string_view label)
{
    constexpr std::string_view kSeparator = " : ";
    const size_t stampAt = label.size() + kSeparator.size();
    const size_t textAt = stampAt + kStampShape.size() + 1;
    if (line.size() < textAt || line.substr(0, label.size()) != label ||
        line.substr(label.size(), kSeparator.size()) != kSeparator ||
        !isLogTimeStamp(line.substr(stampAt, kStampShape.size())) || line[textAt - 1] != ' ')
        return std::nullopt;
    return line.substr(textAt);
}

} // namespace ox::test
