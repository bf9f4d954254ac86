#pragma once

#include <string>

namespace ox::http::detail {

// The text of libcurl's debug output as the log may show it: the values of
// credential and cookie headers, of secret query parameters and URL passwords
// are replaced by asterisks; line ends are kept.
std::string MaskSecretsInDebugText(const std::string& text);

} // namespace ox::http::detail
