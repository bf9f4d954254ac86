#pragma once

#include "webclient/oxHttpApi.h"

#include "crypto/AsymmetricKey.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>

// JSON web tokens (RFC 7519) in the JWS compact form (RFC 7515): base64url
// (no padding) of the header, of the claims and of the signature, joined by
// ".". Header and claims are compact JSON with their members in byte order.
namespace ox::jwt {

// Bit values, so that sets of algorithms fit one int.
enum Alg : int32_t {
    HS256 = 16,
    HS384 = 32,
    HS512 = 64,
    RS256 = 128,
    RS384 = 256,
    RS512 = 512,
    ES256 = 1024,
    ES384 = 2048,
    ES512 = 4096
};
constexpr int32_t kHmacAlgs = HS256 | HS384 | HS512;
constexpr int32_t kRsaAlgs = RS256 | RS384 | RS512;
constexpr int32_t kEcdsaAlgs = ES256 | ES384 | ES512;
constexpr int32_t kAsymmetricAlgs = kRsaAlgs | kEcdsaAlgs;

// The algorithm's name; empty for a value that is not one algorithm.
OX_HTTP_API std::string AlgToString(Alg alg);
// Case-insensitive, exact otherwise; 0 when unknown.
OX_HTTP_API Alg StringToAlg(const std::string& text);
// "P-256", "P-384", "P-521", case-sensitive; 0 when unknown.
OX_HTTP_API EllipticCurve StringToCurve(const std::string& text);

// Seconds since the Unix epoch.
OX_HTTP_API int64_t NowSec();

// The claims must hold "exp", at most one day after "iat"; "iat" and "nbf" are
// added to the caller's map when missing (the issue time is now). The token is
// replaced only on success.
[[nodiscard]] OX_HTTP_API bool CreateSignedJwt(oxVariant::oxVariantMapImpl& claims, AsymmetricKey& key, Alg alg,
                                               std::string& token);
[[nodiscard]] OX_HTTP_API bool CreateHashedJwt(oxVariant::oxVariantMapImpl& claims, const std::string& secret,
                                               Alg alg, std::string& token);

// Random texts from the cryptographic generator: hexadecimal of max(n, 1)
// bytes, base64url of max(n, 1) bytes, standard base64 without padding of n bytes.
OX_HTTP_API std::string CreateRandHexString(uint64_t n);
OX_HTTP_API std::string CreateRandB64String(uint64_t n);
OX_HTTP_API std::string CreateSalt(uint64_t n);

} // namespace ox::jwt
