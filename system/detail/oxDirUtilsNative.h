#pragma once

#include <string>

namespace ox::impl {

// The path handed to the system calls: backslashes become slashes. A path
// that is not valid UTF-8 or holds a NUL byte gives "", so the call fails
// instead of reaching another file.
std::string nativePath(const std::string& utf8Path);

void replaceBackslashes(std::string& path);

} // namespace ox::impl
