#pragma once

#include <cstddef>
#include <vector>

namespace ox::jwt::detail {

// The ECDSA signature value of RFC 7518: r and s, big-endian, each padded to
// the curve's size, in place of the DER sequence OpenSSL produces. False for
// a value that is not DER or whose numbers exceed the size.
bool derToJoseSignature(const std::vector<char>& der, size_t numberSize, std::vector<char>& jose);

} // namespace ox::jwt::detail
