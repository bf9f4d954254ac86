#include "webclient/jwt/oxJwt.h"

#include "webclient/jwt/detail/oxEcdsaSignatureForm.h"
#include "webclient/jwt/detail/oxJwtAlgs.h"

#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"

#include <algorithm>
#include <vector>

namespace ox::jwt {

namespace {

using MapImpl = oxVariant::oxVariantMapImpl;

constexpr int64_t kMaxLifetimeSec = 86400;

struct AlgInfo {
    Alg alg;
    const char* name;
    HashType digest;
};

constexpr AlgInfo kAlgs[] = {
    {HS256, "HS256", Sha256}, {HS384, "HS384", Sha384}, {HS512, "HS512", Sha512},
    {RS256, "RS256", Sha256}, {RS384, "RS384", Sha384}, {RS512, "RS512", Sha512},
    {ES256, "ES256", Sha256}, {ES384, "ES384", Sha384}, {ES512, "ES512", Sha512},
};

const AlgInfo* infoOf(Alg alg)
{
    for (const AlgInfo& info : kAlgs)
        if (info.alg == alg)
            return &info;
    return nullptr;
}

bool encodePart(const std::string& bytes, std::string& part)
{
    return base64Encode(bytes.data(), bytes.size(), part, UrlSafeNoPadding);
}

int64_t claimSeconds(const oxVariant& value)
{
    return value.toInteger();
}

// header.claims, both base64url; adds "iat" and "nbf" to the claims when missing.
bool buildSigningInput(MapImpl& claims, Alg alg, const std::string& keyId, std::string& input)
{
    MapImpl header;
    header["typ"] = "JWT";
    header["alg"] = AlgToString(alg);
    if (!keyId.empty())
        header["kid"] = keyId;
    std::string headerJson;
    std::string headerPart;
    if (!json::Json2Variant::Convert(header, headerJson, false) || !encodePart(headerJson, headerPart))
        return false;

    const auto exp = claims.find("exp");
    if (exp == claims.end())
        return false;
    int64_t issuedAt = 0;
    if (const auto iat = claims.find("iat"); iat != claims.end()) {
        issuedAt = claimSeconds(iat->second);
    } else {
        issuedAt = NowSec();
        claims["iat"] = issuedAt;
    }
    const int64_t expires = claimSeconds(claims.find("exp")->second);
    if (!(issuedAt < expires && expires <= issuedAt + kMaxLifetimeSec)) {
        oxLogObject(oxLogType::DEBUG, "jwt", oxLog::msInstance, nullptr) << "Exp should be in range now + ]0;24h]";
        return false;
    }
    if (!claims.contains("nbf"))
        claims["nbf"] = issuedAt;

    std::string claimsJson;
    std::string claimsPart;
    if (!json::Json2Variant::Convert(claims, claimsJson, false) || !encodePart(claimsJson, claimsPart))
        return false;
    input = headerPart + "." + claimsPart;
    return true;
}

bool appendSignature(std::string& input, const std::vector<char>& signature, std::string& token)
{
    std::string part;
    if (!base64Encode(signature.data(), signature.size(), part, UrlSafeNoPadding))
        return false;
    token = input + "." + part;
    return true;
}

std::vector<char> randomBytes(uint64_t count)
{
    std::vector<char> bytes(count);
    if (count > 0)
        oxSystemUtils::Rand(bytes.data(), count);
    return bytes;
}

} // namespace

HashType detail::algDigest(Alg alg)
{
    const AlgInfo* info = infoOf(alg);
    return info ? info->digest : NoHash;
}

std::string AlgToString(Alg alg)
{
    const AlgInfo* info = infoOf(alg);
    return info ? info->name : std::string();
}

Alg StringToAlg(const std::string& text)
{
    std::string upper = text;
    oxStringUtils::toUpper(upper);
    for (const AlgInfo& info : kAlgs)
        if (upper == info.name)
            return info.alg;
    return static_cast<Alg>(0);
}

EllipticCurve StringToCurve(const std::string& text)
{
    if (text == "P-256")
        return P256;
    if (text == "P-384")
        return P384;
    if (text == "P-521")
        return P521;
    return static_cast<EllipticCurve>(0);
}

int64_t NowSec()
{
    return oxSystemUtils::GetSecElapsedSinceEpoch();
}

bool CreateSignedJwt(MapImpl& claims, AsymmetricKey& key, Alg alg, std::string& token)
{
    if ((key.getSecrecy() & AsymmetricKey::Private) == 0 || !infoOf(alg) || (alg & kAsymmetricAlgs) == 0)
        return false;
    std::string input;
    if (!buildSigningInput(claims, alg, key.getKeyId(), input))
        return false;
    std::vector<char> signature;
    if (!SignDigestAsymmetric(signature, input.data(), input.size(), key, infoOf(alg)->digest, nullptr))
        return false;
    if (alg & kEcdsaAlgs) {
        std::vector<char> jose;
        if (!detail::derToJoseSignature(signature, detail::ecdsaNumberSize(alg), jose))
            return false;
        signature.swap(jose);
    }
    return appendSignature(input, signature, token);
}

bool CreateHashedJwt(MapImpl& claims, const std::string& secret, Alg alg, std::string& token)
{
    if (secret.empty() || !infoOf(alg) || (alg & kHmacAlgs) == 0)
        return false;
    std::string input;
    if (!buildSigningInput(claims, alg, std::string(), input))
        return false;
    std::vector<char> mac;
    if (!ComputeHmac(infoOf(alg)->digest, secret.data(), secret.size(), input.data(), input.size(), mac))
        return false;
    return appendSignature(input, mac, token);
}

std::string CreateRandHexString(uint64_t n)
{
    const std::vector<char> bytes = randomBytes(std::max<uint64_t>(n, 1));
    std::string text;
    oxStringUtils::ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
    return text;
}

std::string CreateRandB64String(uint64_t n)
{
    const std::vector<char> bytes = randomBytes(std::max<uint64_t>(n, 1));
    std::string text;
    (void)base64Encode(bytes.data(), bytes.size(), text, UrlSafeNoPadding);
    return text;
}

std::string CreateSalt(uint64_t n)
{
    const std::vector<char> bytes = randomBytes(n);
    std::string text;
    (void)base64Encode(bytes.data(), bytes.size(), text, StandardNoPadding);
    return text;
}

} // namespace ox::jwt
