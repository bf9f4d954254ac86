#pragma once

#include <optional>
#include <string_view>

namespace ox::test {

// Whether the text is the time of a log line head, "Tue Mar 05 14:03:09 2024":
// English day and month names, two-digit day, 24-hour time, four-digit year.
bool isLogTimeStamp(std::string_view text);

// The text of a log line after its head "<label> : <time stamp> ", the label
// being the record type with its category in brackets ("WARNING(net)");
// nothing when the head is not there in that form.
std::optional<std::string_view> logLineText(std::string_view line, std::string_view label);

} // namespace ox::test
