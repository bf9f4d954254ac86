#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox::jwt::detail {

// The ECDSA signature value of RFC 7518: r and s, big-endian, each padded to
// the curve's size, in place of the DER sequence OpenSSL produces. False for
// a value that is not DER or whose numbers exceed the size.
bool derToJoseSignature(const std::vector<char>& der, size_t numberSize, std::vector<char>& jose);
// The way back, for verifying: false when the value is not exactly two
// numbers of the size.
bool joseToDerSignature(const std::vector<char>& jose, size_t numberSize, std::vector<char>& der);
// The size of each number for ES256, ES384 and ES512; 0 for other algorithms.
size_t ecdsaNumberSize(int32_t alg);

} // namespace ox::jwt::detail
