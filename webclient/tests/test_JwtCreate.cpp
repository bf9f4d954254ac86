/*
 * Creates hashed and signed tokens and checks them apart from the code that made them: claimsFor
 * builds the claims, partsOf and decoded take the token to pieces, and the last part is compared
 * with a separately computed HMAC or verified through OpenSSL. The create calls also write missing
 * time claims into the caller's map, and on refusal they leave the token text as it was. Key and
 * digest work happens between the fixture's library set-up and clean-up.
 */
#include "webclient/jwt/oxJwt.h"

#include "crypto/RSAKey.h"
#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "crypto/oxOpenSSL.h"
#include "crypto/testsupport/oxTestKeys.h"
#include "json/Json2Variant.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <string>
#include <vector>

namespace {

namespace jwt = ox::jwt;
using MapImpl = ox::oxVariant::oxVariantMapImpl;
using ox::test::PemForm;

class JwtCreate : public ::testing::Test {
protected:
    void SetUp() override { ox::oxOpenSSL::initializeLibrary(false); }
    void TearDown() override { ox::oxOpenSSL::finalizeLibrary(); }

    ox::test::oxTestLogCapture log;
};

// Splits at each dot and then adds what follows the last one, so a text with two dots gives three
// parts even if the last is empty.
std::vector<std::string> partsOf(const std::string& token)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot = token.find('.'); dot != std::string::npos; dot = token.find('.', start)) {
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(token.substr(start));
    return parts;
}

std::string decoded(const std::string& part)
{
    // A failed check here does not stop the test; it goes on with whatever text was decoded.
    std::string text;
    EXPECT_TRUE(ox::base64Decode(part, text, ox::UrlSafeNoPadding)) << part;
    return text;
}

MapImpl claimsFor(int64_t lifetime)
{
    MapImpl claims;
    claims["iss"] = "service@example.test";
    // A fixed issue time in the past: the lifetime is measured from iat and not from the clock, so
    // the tests do not depend on the date.
    claims["iat"] = int64_t(1700000000);
    claims["exp"] = int64_t(1700000000) + lifetime;
    return claims;
}

TEST_F(JwtCreate, AlgorithmNamesAndCurves)
{
    EXPECT_EQ(jwt::AlgToString(jwt::RS256), "RS256");
    EXPECT_EQ(jwt::AlgToString(static_cast<jwt::Alg>(48)), "");
    // Algorithm names match in either case but not with a trailing space, curve names only in
    // their exact case; 0 means not found.
    EXPECT_EQ(jwt::StringToAlg("es384"), jwt::ES384);
    EXPECT_EQ(jwt::StringToAlg("HS512"), jwt::HS512);
    EXPECT_EQ(jwt::StringToAlg("RS256 "), 0);
    EXPECT_EQ(jwt::StringToCurve("P-521"), ox::P521);
    EXPECT_EQ(jwt::StringToCurve("p-256"), 0);
    EXPECT_EQ(jwt::kAsymmetricAlgs, 8064);
}

TEST_F(JwtCreate, LifetimeMustBeWithinOneDay)
{
    struct Row {
        const char* name;
        int64_t lifetime;
        bool accepted;
    };
    // The lifetime is exp minus iat and must be above 0 and at most 86400 seconds, so the limit
    // itself passes and one second more fails.
    const Row rows[] = {{"one day", 86400, true}, {"one day and a second", 86401, false}, {"none", 0, false}};
    for (const Row& row : rows) {
        log.clear();
        MapImpl claims = claimsFor(row.lifetime);
        std::string token = "untouched";
        EXPECT_EQ(jwt::CreateHashedJwt(claims, "secret", jwt::HS256, token), row.accepted) << "case " << row.name;
        EXPECT_EQ(log.count("Exp should be in range now + ]0;24h]"), row.accepted ? 0 : 1) << "case " << row.name;
        if (!row.accepted) {
            EXPECT_EQ(token, "untouched") << "case " << row.name;
        }
    }

    MapImpl noExp;
    noExp["iss"] = "x";
    std::string token;
    log.clear();
    // Without exp the call fails before iat and nbf are filled in, and does so without a log
    // record.
    EXPECT_FALSE(jwt::CreateHashedJwt(noExp, "secret", jwt::HS256, token));
    EXPECT_EQ(noExp.size(), 1u) << "claims untouched";
    EXPECT_TRUE(log.records().empty());
}

TEST_F(JwtCreate, MissingIssueTimeIsNowAndNotBeforeFollowsIt)
{
    MapImpl claims;
    claims["exp"] = jwt::NowSec() + 60;
    std::string token;
    ASSERT_TRUE(jwt::CreateHashedJwt(claims, "secret", jwt::HS384, token));
    ASSERT_TRUE(claims.contains("iat"));
    // Both claims were written back into the caller's map, with the same time in each.
    EXPECT_EQ(claims["iat"], claims["nbf"]);
    // Leaves room for the clock to tick between the two readings.
    EXPECT_LE(std::abs(claims["iat"].toInteger() - jwt::NowSec()), 2);

    MapImpl given = claimsFor(60);
    // Far from iat, so a replaced value would show.
    given["nbf"] = int64_t(5);
    ASSERT_TRUE(jwt::CreateHashedJwt(given, "secret", jwt::HS256, token));
    EXPECT_EQ(given["nbf"], ox::oxVariant(int64_t(5)));

    // The MAC is the HMAC of the signing input with the secret.
    const std::vector<std::string> parts = partsOf(token);
    ASSERT_EQ(parts.size(), 3u);
    const std::string input = parts[0] + "." + parts[1];
    std::vector<char> mac;
    ASSERT_TRUE(ox::ComputeHmac(ox::Sha256, "secret", 6, input.data(), input.size(), mac));
    EXPECT_EQ(decoded(parts[2]), std::string(mac.begin(), mac.end()));
    // Members come out sorted by name, not in the order they were set, so the exact texts can be
    // compared.
    EXPECT_EQ(decoded(parts[0]), R"({"alg":"HS256","typ":"JWT"})");
    EXPECT_EQ(decoded(parts[1]), R"({"exp":1700000060,"iat":1700000000,"iss":"service@example.test","nbf":5})");
}

TEST_F(JwtCreate, RsaTokensCarryTheKeyIdAndVerify)
{
    const ox::test::TestPkey generated = ox::test::makeRsaKey(2048);
    const std::string pem = ox::test::toPem(generated.get(), PemForm::Pkcs8Private);
    ox::RSAKey key(pem, "k1", ox::AsymmetricKey::Private);
    MapImpl claims = claimsFor(3600);
    std::string token;
    ASSERT_TRUE(jwt::CreateSignedJwt(claims, key, jwt::RS256, token));
    const std::vector<std::string> parts = partsOf(token);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(decoded(parts[0]), R"({"alg":"RS256","kid":"k1","typ":"JWT"})");
    const std::string signature = decoded(parts[2]);
    // An RSA signature is as long as the modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(ox::test::opensslVerify(generated.get(), EVP_sha256(),
                                        std::vector<char>(signature.begin(), signature.end()),
                                        parts[0] + "." + parts[1]));

    ox::RSAKey withoutId(pem, "", ox::AsymmetricKey::Private);
    ASSERT_TRUE(jwt::CreateSignedJwt(claims, withoutId, jwt::RS512, token));
    EXPECT_EQ(decoded(partsOf(token)[0]), R"({"alg":"RS512","typ":"JWT"})");

    ox::RSAKey publicOnly(ox::test::toPem(generated.get(), PemForm::SubjectPublicKeyInfo), "", ox::AsymmetricKey::Public);
    // One marker serves the refusals below, among them a public key asked to sign and algorithms
    // of the wrong family; the check at the end shows that none of them wrote a token.
    token = "untouched";
    EXPECT_FALSE(jwt::CreateSignedJwt(claims, publicOnly, jwt::RS256, token));
    EXPECT_FALSE(jwt::CreateSignedJwt(claims, key, jwt::HS256, token));
    EXPECT_FALSE(jwt::CreateHashedJwt(claims, "secret", jwt::RS256, token));
    EXPECT_FALSE(jwt::CreateHashedJwt(claims, "", jwt::HS256, token));
    EXPECT_EQ(token, "untouched");
}

TEST_F(JwtCreate, EcdsaSignaturesAreFixedWidthAndVerifyAsDer)
{
    struct Row {
        const char* curve;
        jwt::Alg alg;
        const EVP_MD* md;
        size_t size;
    };
    // Each size is twice the byte length of the curve's numbers: 521 bits need 66 bytes, so r and
    // s together take 132.
    const Row rows[] = {
        {"P-256", jwt::ES256, EVP_sha256(), 64},
        {"P-384", jwt::ES384, EVP_sha384(), 96},
        {"P-521", jwt::ES512, EVP_sha512(), 132},
    };
    for (const Row& row : rows) {
        const ox::test::TestPkey generated = ox::test::makeEcKey(row.curve);
        ox::RSAKey key(ox::test::toPem(generated.get(), PemForm::Pkcs8Private), "ec", ox::AsymmetricKey::Private);
        ASSERT_FALSE(key.hasError()) << key.getErrorMessage();
        // Several tokens, so that r or s with leading zero bytes come up too.
        for (int attempt = 0; attempt < 8; ++attempt) {
            MapImpl claims = claimsFor(100 + attempt);
            std::string token;
            ASSERT_TRUE(jwt::CreateSignedJwt(claims, key, row.alg, token)) << "case " << row.curve;
            const std::vector<std::string> parts = partsOf(token);
            const std::string jose = decoded(parts[2]);
            // The split into halves below relies on this length.
            ASSERT_EQ(jose.size(), row.size) << "case " << row.curve;
            const int half = static_cast<int>(row.size / 2);
            const auto* bytes = reinterpret_cast<const unsigned char*>(jose.data());
            ECDSA_SIG* signature = ECDSA_SIG_new();
            // The signature takes over both numbers, so freeing it frees them too.
            ECDSA_SIG_set0(signature, BN_bin2bn(bytes, half, nullptr), BN_bin2bn(bytes + half, half, nullptr));
            // A null pointer makes the encoder allocate the buffer, which is copied before it is
            // freed.
            unsigned char* der = nullptr;
            const int derLength = i2d_ECDSA_SIG(signature, &der);
            const std::vector<char> derSignature(der, der + derLength);
            OPENSSL_free(der);
            ECDSA_SIG_free(signature);
            EXPECT_TRUE(ox::test::opensslVerify(generated.get(), row.md, derSignature, parts[0] + "." + parts[1]))
                << "case " << row.curve;
        }
    }
}

TEST_F(JwtCreate, RandomTexts)
{
    // The count is in bytes, two digits each, and zero is raised to one.
    EXPECT_EQ(jwt::CreateRandHexString(0).size(), 2u);
    EXPECT_EQ(jwt::CreateRandHexString(1).size(), 2u);
    const std::string hex = jwt::CreateRandHexString(16);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hex, jwt::CreateRandHexString(16));
    EXPECT_EQ(jwt::CreateRandB64String(0).size(), 2u);
    // Without padding, 3 bytes become 4 characters and, in the salt below, 4 bytes become 6.
    EXPECT_EQ(jwt::CreateRandB64String(3).size(), 4u);
    EXPECT_EQ(jwt::CreateSalt(0), "");
    EXPECT_EQ(jwt::CreateSalt(4).size(), 6u);
}

} // namespace
