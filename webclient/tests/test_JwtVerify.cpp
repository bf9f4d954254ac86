#include "webclient/jwt/detail/oxEcdsaSignatureForm.h"
#include "webclient/jwt/oxJwt.h"
#include "webclient/jwt/oxJwtVerifier.h"

#include "crypto/EllipticCurveKey.h"
#include "crypto/RSAKey.h"
#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "crypto/oxOpenSSL.h"
#include "crypto/testsupport/oxTestKeys.h"
#include "json/Json2Variant.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jwtverify {
namespace {

namespace jwt = ox::jwt;
using MapImpl = ox::oxVariant::oxVariantMapImpl;
using Cause = jwt::Verifier::RejectCause;

constexpr int64_t T = 1700000000;
const std::string kSecret = "a shared secret of the test";

std::string b64(const std::string& bytes)
{
    std::string text;
    EXPECT_TRUE(ox::base64Encode(bytes.data(), bytes.size(), text, ox::UrlSafeNoPadding));
    return text;
}

std::string json(const MapImpl& map)
{
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(map, text, false));
    return text;
}

std::vector<char> opensslSign(EVP_PKEY* key, const std::string& input)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    std::vector<char> signature;
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return signature;
}

// Hands out the test's public keys by id, for the algorithms of their kind.
class MapProvider : public jwt::KeyProvider {
public:
    std::shared_ptr<ox::AsymmetricKey> getKeyFromId(const std::string& keyId, jwt::Alg alg,
                                                    std::string* errorText) override
    {
        const auto found = keys.find(keyId);
        if (found != keys.end() && (found->second.second & alg))
            return found->second.first;
        if (errorText)
            *errorText = "the test knows no key " + keyId;
        return nullptr;
    }
    std::map<std::string, std::pair<std::shared_ptr<ox::AsymmetricKey>, int>> keys;
};

// Tokens built by hand (the creator refuses the odd claims these tests need),
// signed with OpenSSL alone for RS256 and ES256.
class JwtVerify : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sRsa = ox::test::makeRsaKey(2048).release();
        sEc = ox::test::makeEcKey("P-256").release();
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(sRsa);
        EVP_PKEY_free(sEc);
    }
    void SetUp() override
    {
        ox::oxOpenSSL::initializeLibrary(false);
        mProvider.keys["rsa"] = {std::make_shared<ox::RSAKey>(
                                     ox::test::toPem(sRsa, ox::test::PemForm::SubjectPublicKeyInfo), "",
                                     ox::AsymmetricKey::Public),
                                 jwt::kRsaAlgs};
        std::vector<char> x, y;
        ox::test::ecPublicPoint(sEc, x, y);
        mProvider.keys["ec"] = {std::make_shared<ox::EllipticCurveKey>(ox::P256, x, y), jwt::kEcdsaAlgs};
        mVerifier.setClientInfo(kSecret, &mProvider, jwt::HS256 | jwt::RS256 | jwt::ES256);
    }
    void TearDown() override
    {
        mProvider.keys.clear();
        ox::oxOpenSSL::finalizeLibrary();
    }

    static std::string token(jwt::Alg alg, const MapImpl& claims, const std::string& typ = "JWT")
    {
        MapImpl header;
        header["alg"] = jwt::AlgToString(alg);
        if (!typ.empty())
            header["typ"] = typ;
        if (alg == jwt::RS256)
            header["kid"] = "rsa";
        if (alg == jwt::ES256)
            header["kid"] = "ec";
        const std::string input = b64(json(header)) + "." + b64(json(claims));
        std::vector<char> signature;
        if (alg == jwt::HS256) {
            EXPECT_TRUE(ox::ComputeHmac(ox::Sha256, kSecret.data(), kSecret.size(), input.data(), input.size(),
                                        signature));
        } else if (alg == jwt::RS256) {
            signature = opensslSign(sRsa, input);
        } else {
            EXPECT_TRUE(jwt::detail::derToJoseSignature(opensslSign(sEc, input), 32, signature));
        }
        return input + "." + b64(std::string(signature.begin(), signature.end()));
    }

    static MapImpl claims(int64_t exp, int64_t iat)
    {
        MapImpl map;
        map["sub"] = "someone";
        map["exp"] = exp;
        if (iat)
            map["iat"] = iat;
        return map;
    }

    Cause validate(const std::string& text, MapImpl& out) const
    {
        Cause cause = Cause::InternalError;
        const bool accepted = mVerifier.validateJwtWithTimeBase(text, out, T, &cause);
        EXPECT_EQ(accepted, cause == jwt::Verifier::Accepted);
        return cause;
    }

    static EVP_PKEY* sRsa;
    static EVP_PKEY* sEc;
    ox::test::oxTestLogCapture mLog;
    MapProvider mProvider;
    jwt::Verifier mVerifier;
};

EVP_PKEY* JwtVerify::sRsa = nullptr;
EVP_PKEY* JwtVerify::sEc = nullptr;

TEST_F(JwtVerify, TimeClaimsWithTheirToleranceForEveryKindOfSignature)
{
    struct Row {
        const char* name;
        MapImpl claims;
        Cause cause;
    };
    MapImpl textNbf = claims(T + 600, T);
    textNbf["nbf"] = "soon";
    MapImpl lateNbf = claims(T + 600, T);
    lateNbf["nbf"] = T + 121;
    MapImpl edgeNbf = claims(T + 600, T);
    edgeNbf["nbf"] = T + 120;
    const std::vector<Row> rows = {
        {"exp T-120 passes", claims(T - 120, T - 600), jwt::Verifier::Accepted},
        {"exp T-121 expired", claims(T - 121, T - 600), jwt::Verifier::Expired},
        {"iat T+120 passes", claims(T + 600, T + 120), jwt::Verifier::Accepted},
        {"iat T+121 in the future", claims(T + 600, T + 121), jwt::Verifier::IssuedInFuture},
        {"no iat", claims(T + 600, 0), jwt::Verifier::IssuedInFuture},
        {"no exp", [] { MapImpl m = claims(T + 600, T); m.remove("exp"); return m; }(), jwt::Verifier::Expired},
        {"nbf T+120 passes", edgeNbf, jwt::Verifier::Accepted},
        {"nbf T+121 not yet valid", lateNbf, jwt::Verifier::NotYetValid},
        {"text nbf", textNbf, jwt::Verifier::Malformed},
    };
    for (const jwt::Alg alg : {jwt::HS256, jwt::RS256, jwt::ES256}) {
        for (const Row& row : rows) {
            MapImpl out;
            out["stale"] = true;
            const Cause cause = validate(token(alg, row.claims), out);
            EXPECT_EQ(cause, row.cause) << jwt::AlgToString(alg) << ", case " << row.name;
            // The signature was good: the claims are handed over, time error or not.
            EXPECT_EQ(out, row.claims) << jwt::AlgToString(alg) << ", case " << row.name;
        }
    }
    EXPECT_TRUE(jwt::Verifier::IsTimeError(jwt::Verifier::NotYetValid));
    EXPECT_FALSE(jwt::Verifier::IsTimeError(jwt::Verifier::Malformed));
}

TEST_F(JwtVerify, RefusalsBeforeTheTimeChecksLeaveTheClaimsAlone)
{
    const MapImpl good = claims(T + 600, T);
    const std::string hs = token(jwt::HS256, good);
    const std::string rs = token(jwt::RS256, good);
    const std::string es = token(jwt::ES256, good);
    const std::string hsInput = hs.substr(0, hs.rfind('.') + 1);
    const std::string otherClaims = b64(json(claims(T + 700, T)));
    const std::string header = hs.substr(0, hs.find('.'));

    std::string forgedEs = es.substr(0, es.rfind('.') + 1) + b64(std::string(64, '\x01'));
    std::string shortEs = es.substr(0, es.rfind('.') + 1) + b64(std::string(63, '\x01'));
    struct Row {
        const char* name;
        std::string token;
        Cause cause;
    };
    const std::vector<Row> rows = {
        {"one full stop", header + "." + otherClaims, jwt::Verifier::Malformed},
        {"adjacent full stops", header + "..sig", jwt::Verifier::Malformed},
        {"claims not base64", header + ".%%%.sig", jwt::Verifier::Malformed},
        {"lower-case typ", token(jwt::HS256, good, "jwt"), jwt::Verifier::Accepted},
        {"no typ", token(jwt::HS256, good, ""), jwt::Verifier::Accepted},
        {"other typ", token(jwt::HS256, good, "JWS"), jwt::Verifier::Malformed},
        {"empty HMAC", hsInput, jwt::Verifier::SignatureMismatch},
        {"HMAC one byte short", hs.substr(0, hs.size() - 1), jwt::Verifier::SignatureMismatch},
        {"claims swapped under an HMAC", header + "." + otherClaims + hs.substr(hs.rfind('.')),
         jwt::Verifier::SignatureMismatch},
        {"claims swapped under RS256", rs.substr(0, rs.find('.') + 1) + otherClaims + rs.substr(rs.rfind('.')),
         jwt::Verifier::SignatureMismatch},
        {"forged ES256", forgedEs, jwt::Verifier::SignatureMismatch},
        {"ES256 of the wrong length", shortEs, jwt::Verifier::SignatureMismatch},
        {"signature not base64", rs.substr(0, rs.rfind('.') + 1) + "***", jwt::Verifier::InternalError},
    };
    for (const Row& row : rows) {
        MapImpl out;
        out["stale"] = true;
        EXPECT_EQ(validate(row.token, out), row.cause) << "case " << row.name;
        if (row.cause != jwt::Verifier::Accepted) {
            EXPECT_TRUE(out.contains("stale")) << "case " << row.name;
        }
    }
    MapImpl header2, claims2;
    EXPECT_TRUE(mVerifier.extractJwtContentNoValidation(forgedEs.data(), forgedEs.size(), header2, claims2));
    EXPECT_EQ(claims2, good);
    EXPECT_EQ(header2.getValue("kid").getString(), "ec");
}

TEST_F(JwtVerify, ConfigurationDecidesWhatCanBeChecked)
{
    const MapImpl good = claims(T + 600, T);
    MapImpl out;
    jwt::Verifier fresh;
    Cause cause = Cause::Accepted;
    EXPECT_FALSE(fresh.validateJwtWithTimeBase(token(jwt::HS256, good), out, T, &cause));
    EXPECT_EQ(cause, jwt::Verifier::UnsupportedAlg) << "a new verifier accepts nothing";

    fresh.setClientInfo(kSecret, nullptr, jwt::RS256);
    EXPECT_FALSE(fresh.validateJwtWithTimeBase(token(jwt::HS256, good), out, T, &cause));
    EXPECT_EQ(cause, jwt::Verifier::UnsupportedAlg);
    EXPECT_FALSE(fresh.validateJwtWithTimeBase(token(jwt::RS256, good), out, T, &cause));
    EXPECT_EQ(cause, jwt::Verifier::Uninitialized) << "no provider";
    fresh.setClientInfo("", nullptr, jwt::HS256);
    EXPECT_FALSE(fresh.validateJwtWithTimeBase(token(jwt::HS256, good), out, T, nullptr));
    EXPECT_FALSE(fresh.validateJwtWithTimeBase(token(jwt::HS256, good), out, T, &cause));
    EXPECT_EQ(cause, jwt::Verifier::Uninitialized) << "no secret";

    mProvider.keys.erase("rsa");
    mLog.clear();
    EXPECT_EQ(validate(token(jwt::RS256, good), out), jwt::Verifier::InternalError);
    ASSERT_EQ(mLog.count("the test knows no key rsa"), 1);
    EXPECT_EQ(mLog.records().back().type, ox::oxLogType::WARNING);

    EXPECT_EQ(jwt::Verifier::RejectCauseToString(jwt::Verifier::Accepted), "jwt unknown error");
    EXPECT_EQ(jwt::Verifier::RejectCauseToString(static_cast<Cause>(9)), "jwt unknown error");
    EXPECT_EQ(jwt::Verifier::RejectCauseToString(jwt::Verifier::SignatureMismatch), "jwt signature missmatch");
}

TEST_F(JwtVerify, HostNameResolutionFollowsTheIpClaim)
{
    EXPECT_EQ(jwt::HostNameResolutionFromIp("192.0.2.7"), ox::http::ResolveIPv4);
    EXPECT_EQ(jwt::HostNameResolutionFromIp("2001:db8::1"), ox::http::ResolveIPv6);
    EXPECT_EQ(jwt::HostNameResolutionFromIp("example.test"), ox::http::ResolutionDefault);

    struct Row {
        const char* name;
        ox::oxVariant ip;
        ox::http::HostNameResolutionPolicy policy;
        int invalidRecords;
    };
    const Row rows[] = {
        {"IPv4", ox::oxVariant("198.51.100.1"), ox::http::ResolveIPv4, 0},
        {"IPv6", ox::oxVariant("::1"), ox::http::ResolveIPv6, 0},
        {"number", ox::oxVariant(int64_t(4)), ox::http::ResolutionDefault, 1},
        {"absent", ox::oxVariant(), ox::http::ResolutionDefault, 0},
    };
    for (const Row& row : rows) {
        MapImpl map = claims(T + 600, T);
        if (!row.ip.isNull())
            map["ip"] = row.ip;
        mLog.clear();
        EXPECT_EQ(jwt::DeduceHostNameResolution(token(jwt::HS256, map)), row.policy) << "case " << row.name;
        EXPECT_EQ(mLog.count("Invalid 'ip' field"), row.invalidRecords) << "case " << row.name;
    }
    mLog.clear();
    EXPECT_EQ(jwt::DeduceHostNameResolution("not a token"), ox::http::ResolutionDefault);
    EXPECT_EQ(mLog.count("Failed to extract jwt content"), 1);
}

} // namespace
} // namespace jwtverify
