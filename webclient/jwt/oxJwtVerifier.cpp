/*
 * Splits a JWT at its dots, decodes header and claims, checks the signature against a shared
 * secret or a provider's public key, then compares the time claims with a given clock. The
 * validating overloads all end in the pointer form of validateJwtWithTimeBase, which runs
 * splitJwt, checkSignature and the time checks in that order and stops at the first refusal.
 * setClientInfo has to come first, because an empty set of accepted algorithms refuses every
 * token. DeduceHostNameResolution needs only the splitting step, to read a preferred address
 * family from the claims.
 */
#include "webclient/jwt/oxJwtVerifier.h"

#include "webclient/jwt/detail/oxEcdsaSignatureForm.h"
#include "webclient/jwt/detail/oxJwtAlgs.h"
#include "webclient/net/oxIpAddress.h"

#include "crypto/AsymmetricKey.h"
#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

namespace ox::jwt {

namespace {

using MapImpl = oxVariant::oxVariantMapImpl;

// Clock difference allowed in the token's favour on both sides: with a time base of 1000, exp may
// be as low as 880, and iat or nbf as high as 1120.
constexpr int64_t kToleranceSec = 120;

// One base64url part as a JSON object; empty bytes give an empty map.
bool decodePart(const char* part, size_t length, MapImpl& map)
{
    std::string bytes;
    if (!base64Decode(std::string(part, length), bytes, UrlSafeNoPadding))
        return false;
    // Parsed into a local map, so a part that fails to parse leaves the caller's map as it was.
    MapImpl decoded;
    if (!bytes.empty() && !json::Json2Variant::Convert(bytes.data(), bytes.size(), decoded))
        return false;
    map.swap(decoded);
    return true;
}

// An absent key and a value of another type both read as empty text, so callers cannot tell them
// apart.
std::string textOf(const MapImpl& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->second.getType() != oxVariant::STRING)
        return std::string();
    return found->second.getString();
}

// A missing claim reads as 0, which the exp and iat checks refuse through their lower bound of 1.
int64_t secondsOf(const MapImpl& claims, const char* key)
{
    const auto found = claims.find(key);
    return found == claims.end() ? 0 : found->second.toInteger();
}

void logDebug(const char* text)
{
    oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr) << text;
}

} // namespace

Verifier::Verifier() = default;

Verifier::~Verifier()
{
    oxStringUtils::SecureClear(mSecret);
}

void Verifier::setClientInfo(const std::string& secret, KeyProvider* provider, int acceptedAlgs)
{
    // Cleared before the assignment, which could otherwise release the old buffer with the
    // previous secret still in it.
    oxStringUtils::SecureClear(mSecret);
    mSecret = secret;
    mProvider = provider;
    mAcceptedAlgs = acceptedAlgs;
}

void Verifier::clearClientInfo()
{
    oxStringUtils::SecureClear(mSecret);
    mProvider = nullptr;
    mAcceptedAlgs = 0;
}

bool Verifier::splitJwt(const char* token, size_t length, MapImpl& header, MapImpl& claims, const char** signature,
                        size_t* signatureLength) const
{
    if (!token)
        return false;
    const char* end = token + length;
    const char* first = static_cast<const char*>(std::memchr(token, '.', length));
    // The claims part has at least one character.
    if (!first || end - first < 3)
        return false;
    // In "aa.bb.cc" the first dot is at offset 2, the search starts at 4 and finds the second dot
    // at 5. The length test above keeps first + 2 inside the token.
    const char* second = static_cast<const char*>(std::memchr(first + 2, '.', size_t(end - (first + 2))));
    if (!second)
        return false;
    // Both parts must decode before either output changes: a good header followed by bad claims
    // leaves the caller's header alone.
    MapImpl decodedHeader;
    MapImpl decodedClaims;
    if (!decodePart(token, size_t(first - token), decodedHeader) ||
        !decodePart(first + 1, size_t(second - first - 1), decodedClaims))
        return false;
    // The signature is handed back still encoded, as a pointer into the token, so it lives only as
    // long as the token's memory. Its length is 0 when the token ends at the second dot.
    header.swap(decodedHeader);
    claims.swap(decodedClaims);
    *signature = second + 1;
    *signatureLength = size_t(end - *signature);
    return true;
}

Verifier::RejectCause Verifier::checkSignature(const MapImpl& header, const char* token, size_t signingLength,
                                               const char* signature, size_t signatureLength) const
{
    // The token names its own algorithm, so that choice counts only when its bit is among those
    // the client accepts. This test comes before any key is touched.
    const Alg alg = StringToAlg(textOf(header, "alg"));
    const HashType digest = detail::algDigest(alg);
    if ((alg & mAcceptedAlgs) == 0 || digest == NoHash)
        return UnsupportedAlg;

    if (alg & kHmacAlgs) {
        if (mSecret.empty())
            return Uninitialized;
        // The computed MAC is encoded and compared as text, so the token's signature is never
        // decoded on this path.
        std::vector<char> mac;
        std::string expected;
        if (!ComputeHmac(digest, mSecret.data(), mSecret.size(), token, signingLength, mac) ||
            !base64Encode(mac.data(), mac.size(), expected, UrlSafeNoPadding))
            return InternalError;
        // In constant time: the time a comparison takes must not tell how much of a forgery is right.
        if (signatureLength == 0 || signatureLength != expected.size() ||
            CRYPTO_memcmp(signature, expected.data(), signatureLength) != 0)
            return SignatureMismatch;
        return Accepted;
    }

    if (!mProvider)
        return Uninitialized;
    std::string reason;
    // A token without "kid" asks for an empty id. The provider's reason goes to the log only; the
    // caller just sees InternalError.
    const std::shared_ptr<AsymmetricKey> key = mProvider->getKeyFromId(textOf(header, "kid"), alg, &reason);
    if (!key) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << reason;
        return InternalError;
    }
    std::vector<char> bytes;
    if (!base64Decode(signature, signatureLength, bytes, UrlSafeNoPadding))
        return InternalError;
    // JOSE stores an ECDSA signature as two fixed-width numbers side by side, 32 bytes each for
    // ES256. The verification below is given the DER form, so the bytes are converted first.
    if (alg & kEcdsaAlgs) {
        std::vector<char> der;
        // A value of another length cannot be this key's signature.
        if (!detail::joseToDerSignature(bytes, detail::ecdsaNumberSize(alg), der))
            return SignatureMismatch;
        bytes.swap(der);
    }
    // Tells two kinds of false apart: NoError means the signature does not match, anything else is
    // reported as InternalError.
    SignatureError error = SignatureError::NoError;
    if (VerifyDigestAsymmetric(bytes.data(), bytes.size(), token, signingLength, *key, digest, &error))
        return Accepted;
    return error == SignatureError::NoError ? SignatureMismatch : InternalError;
}

bool Verifier::validateJwtWithTimeBase(const char* token, size_t length, MapImpl& claims, int64_t timeBase,
                                       RejectCause* cause) const
{
    RejectCause result = Accepted;
    MapImpl header;
    MapImpl decoded;
    const char* signature = nullptr;
    size_t signatureLength = 0;
    if (!splitJwt(token, length, header, decoded, &signature, &signatureLength)) {
        result = Malformed;
    } else {
        // "typ" is optional and its case is ignored, so "jwt" passes. The signed text stops just
        // before the second dot: in "aa.bb.cc" the signature starts at offset 6, which gives a
        // signing length of 5, "aa.bb".
        std::string type = textOf(header, "typ");
        oxStringUtils::toUpper(type);
        if (!type.empty() && type != "JWT")
            result = Malformed;
        else
            result = checkSignature(header, token, size_t(signature - 1 - token), signature, signatureLength);
    }
    if (result == Accepted) {
        // Swapped before the time checks, so that a caller can still read the claims of a token
        // that is merely expired or early. Only a token with an accepted signature gets this far.
        claims.swap(decoded);
        const int64_t exp = secondsOf(claims, "exp");
        const int64_t iat = secondsOf(claims, "iat");
        // The first failing check names the cause: a token that is expired and also lacks iat
        // reports Expired, while one that only lacks iat reports IssuedInFuture.
        if (exp < 1 || exp < timeBase - kToleranceSec) {
            result = Expired;
        } else if (iat < 1 || iat > timeBase + kToleranceSec) {
            result = IssuedInFuture;
        } else if (const auto nbf = claims.find("nbf"); nbf != claims.end()) {
            // nbf may be absent, but once present it must be stored as an integer; exp and iat go
            // through toInteger instead, with no look at their type.
            if (nbf->second.getType() != oxVariant::INTEGER)
                result = Malformed;
            else if (nbf->second.toInteger() > timeBase + kToleranceSec)
                result = NotYetValid;
        }
    }
    if (cause)
        *cause = result;
    return result == Accepted;
}

bool Verifier::validateJwtWithTimeBase(const std::string& token, MapImpl& claims, int64_t timeBase,
                                       RejectCause* cause) const
{
    return validateJwtWithTimeBase(token.data(), token.size(), claims, timeBase, cause);
}

bool Verifier::validateJwt(const char* token, size_t length, MapImpl& claims, RejectCause* cause) const
{
    return validateJwtWithTimeBase(token, length, claims, NowSec(), cause);
}

bool Verifier::validateJwt(const std::string& token, MapImpl& claims, RejectCause* cause) const
{
    return validateJwtWithTimeBase(token.data(), token.size(), claims, NowSec(), cause);
}

// Shares splitJwt with validation, so the structure must still be right and both parts must
// decode, but typ, alg, signature and times are not looked at. The two signature locals only
// receive outputs that splitJwt has to write.
bool Verifier::extractJwtContentNoValidation(const char* token, size_t length, MapImpl& header,
                                             MapImpl& claims) const
{
    const char* signature = nullptr;
    size_t signatureLength = 0;
    return splitJwt(token, length, header, claims, &signature, &signatureLength);
}

std::string Verifier::RejectCauseToString(RejectCause cause)
{
    switch (cause) {
    case Malformed:
        return "Malformed jwt";
    case UnsupportedAlg:
        return "Unsupported jwt alg";
    case Uninitialized:
        return "Uninitialized jwt decoder";
    case SignatureMismatch:
        return "jwt signature missmatch";
    case InternalError:
        return "jwt verifier internal error";
    case Expired:
        return "jwt has expired";
    case IssuedInFuture:
        return "jwt issue date is in the future";
    case NotYetValid:
        return "jwt is issued for a future use";
    // Accepted has no text of its own and ends up here too.
    default:
        return "jwt unknown error";
    }
}

bool Verifier::IsTimeError(RejectCause cause)
{
    return cause == Expired || cause == IssuedInFuture || cause == NotYetValid;
}

http::HostNameResolutionPolicy HostNameResolutionFromIp(const std::string& address)
{
    const IpAddress ip(address, IpAddress::NoAddress);
    if (ip.getType() == IpAddress::IPv4)
        return http::ResolveIPv4;
    if (ip.getType() == IpAddress::IPv6)
        return http::ResolveIPv6;
    return http::ResolutionDefault;
}

http::HostNameResolutionPolicy DeduceHostNameResolution(const std::string& token)
{
    // Splitting reads no member, so a verifier without client info will do. The signature is not
    // checked; the claim only picks a resolution preference.
    const Verifier splitter;
    MapImpl header;
    MapImpl claims;
    if (!splitter.extractJwtContentNoValidation(token.data(), token.size(), header, claims)) {
        logDebug("Failed to extract jwt content to deduce host name resolution preference");
        return http::ResolutionDefault;
    }
    // A token without the claim is ordinary and passes silently, while a claim of the wrong type
    // is logged; both give the default policy.
    const auto ip = claims.find("ip");
    if (ip == claims.end())
        return http::ResolutionDefault;
    if (ip->second.getType() != oxVariant::STRING) {
        logDebug("Invalid 'ip' field, could not deduce host name resolution preference");
        return http::ResolutionDefault;
    }
    return HostNameResolutionFromIp(ip->second.getString());
}

} // namespace ox::jwt
