#pragma once

#include <string>
#include <string_view>

namespace kyd::detail {

// "_" and 64 lower-case hex digits, then suffix.
bool isDigestName(std::string_view name, std::string_view suffix);
// "work_" and six characters as mkstemp and mkdtemp choose them, then suffix.
bool isWorkName(std::string_view name, std::string_view suffix);

// Unique names from a pattern ending in XXXXXX and a suffix: a file created
// and kept, or a folder created; empty on failure.
std::string makeWorkFile(const std::string& folder, const std::string& suffix);
std::string makeWorkFolder(const std::string& folder);

} // namespace kyd::detail
