#pragma once

#include <cstdint>
#include <string>

namespace ox::impl {

// FormatIntegerSeparator with a given separator.
std::string FormatIntegerWithSeparator(uint32_t value, const std::string& separator);

} // namespace ox::impl
