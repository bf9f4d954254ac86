#pragma once

#include <string>

namespace ox::detail {

// Reads one GL error. A pass that keeps raising the same code logs it once;
// `lastReported` remembers the code across frames and is never reset.
void checkPassGLError(const std::string& passTypeName, int& lastReported);

} // namespace ox::detail
