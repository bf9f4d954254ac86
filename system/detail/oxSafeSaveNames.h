#pragma once

#include <string>

namespace ox::impl {

// Where a chain of symbolic links ends, whether that file exists or not: a
// save through a link writes the file the link names and leaves the link a
// link. Empty for a chain that does not end (a loop).
std::string followLinks(const std::string& path);

// oxSafeSave::removeLeftovers for a target whose links are followed already.
int removeLeftoversOf(const std::string& target, const std::string& suffix, const std::string& prefix);

} // namespace ox::impl
