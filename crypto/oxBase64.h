#pragma once

#include "crypto/oxOpenSSLApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// Base64 alphabets. The no-padding sets write no "=" and read text with or
// without it. Text never holds line breaks.
enum Base64CharSet : int32_t { Standard = 0, StandardNoPadding = 1, UrlSafe = 2, UrlSafeNoPadding = 3 };

[[nodiscard]] OX_OPENSSL_API bool base64Encode(const char* data, size_t length, std::string& out,
                                               Base64CharSet charset);
// On false the output is empty.
[[nodiscard]] OX_OPENSSL_API bool base64Decode(const std::string& text, std::string& out, Base64CharSet charset);
[[nodiscard]] OX_OPENSSL_API bool base64Decode(const std::string& text, std::vector<char>& out,
                                               Base64CharSet charset);
[[nodiscard]] OX_OPENSSL_API bool base64Decode(const char* text, size_t length, std::vector<char>& out,
                                               Base64CharSet charset);

// A new random UUID's 16 bytes in base64: 24 characters with padding, 22 without.
OX_OPENSSL_API std::string base64CreateUuid(Base64CharSet charset);

} // namespace ox
