#pragma once

#include <string>

namespace ox {

// A value of an INI file as the system's private-profile reader gives it:
// the value of the first `key=` line of `[section]` (names without case,
// blanks around the value dropped, one pair of surrounding quotes removed),
// at most maxLength bytes; the default when the file, the section or the key
// is missing.
std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback, size_t maxLength = 255);

} // namespace ox
