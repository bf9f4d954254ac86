/*
 * Tests the key store against a loopback HTTPS server. The tests write JSON key sets to the
 * server, look keys up by id and count the GET lines the server recorded, which tells a cached
 * answer from a new fetch. Servers and generated keys last for the whole suite, while the HTTP
 * library and its connection pool are set up for each test. Because the request lines add up, the
 * tests use different file names.
 */
#include "webclient/http/oxHttp.h"
#include "webclient/http/oxHttpConnectionPool.h"
#include "webclient/jwt/oxJwt.h"
#include "webclient/jwt/oxJwtKeyStore.h"
#include "webclient/net/oxUrl.h"
#include "webclient/testsupport/oxTestHttpServer.h"

#include "crypto/RSAKey.h"
#include "crypto/oxBase64.h"
#include "crypto/testsupport/oxTestKeys.h"
#include "json/Json2Variant.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace jwtkeystore {
namespace {

namespace jwt = ox::jwt;
using MapImpl = ox::oxVariant::oxVariantMapImpl;
using ListImpl = ox::oxVariant::oxVariantListImpl;
using ox::test::oxTestHttpServer;

std::unique_ptr<oxTestHttpServer> sTls;
// Speaks plain HTTP, for the test that expects no request to arrive.
std::unique_ptr<oxTestHttpServer> sPlain;

std::string b64(const std::vector<char>& bytes)
{
    std::string text;
    EXPECT_TRUE(ox::base64Encode(bytes.data(), bytes.size(), text, ox::UrlSafeNoPadding));
    return text;
}

std::vector<char> bnParam(EVP_PKEY* key, const char* name)
{
    // OpenSSL allocates the number because the pointer is null, so it is freed below.
    BIGNUM* number = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &number), 1) << name;
    // Sized for the shortest big-endian form, without leading zero bytes: an exponent of 65537
    // gives the three bytes 1, 0, 1.
    std::vector<char> bytes(size_t(BN_num_bytes(number)));
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

// Only the public numbers go into the element; the private part stays with the test, which signs
// with it.
MapImpl rsaJwk(EVP_PKEY* key, const std::string& kid)
{
    MapImpl element;
    element["kid"] = kid;
    element["kty"] = "RSA";
    element["use"] = "sig";
    element["n"] = b64(bnParam(key, OSSL_PKEY_PARAM_RSA_N));
    element["e"] = b64(bnParam(key, OSSL_PKEY_PARAM_RSA_E));
    return element;
}

// The curve name is written as given and must be that of the key, since nothing here compares
// them.
MapImpl ecJwk(EVP_PKEY* key, const std::string& kid, const std::string& curve)
{
    std::vector<char> x, y;
    ox::test::ecPublicPoint(key, x, y);
    MapImpl element;
    element["kid"] = kid;
    element["kty"] = "EC";
    element["use"] = "sig";
    element["crv"] = curve;
    element["x"] = b64(x);
    element["y"] = b64(y);
    return element;
}

std::string keySet(const ListImpl& keys)
{
    // An empty list still gives a well-formed set, which serves to publish one without the wanted
    // key.
    MapImpl set;
    set["keys"] = ox::oxVariant(keys);
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(set, text, false));
    return text;
}

// A store whose clock the test sets.
class ClockedStore : public jwt::KeyStore {
public:
    using KeyStore::KeyStore;
    // In seconds; only the distance from this start matters to the test.
    int64_t now = 5000;

protected:
    int64_t getTimeBaseSec() const override { return now; }
};

// The key sets are served over TLS by the loopback server, whose test CA
// stands in for the machine's certificate store.
class JwtKeyStore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sTls = std::make_unique<oxTestHttpServer>(true);
        sPlain = std::make_unique<oxTestHttpServer>(false);
        // Ownership passes to raw static pointers, so TearDownTestSuite has to free the keys by
        // hand.
        sRsa = ox::test::makeRsaKey(2048).release();
        sEc = ox::test::makeEcKey("P-256").release();
        sEc521 = ox::test::makeEcKey("P-521").release();
    }
    static void TearDownTestSuite()
    {
        sTls.reset();
        sPlain.reset();
        EVP_PKEY_free(sRsa);
        EVP_PKEY_free(sEc);
        EVP_PKEY_free(sEc521);
    }
    void SetUp() override
    {
        // Port 0 would mean that the server did not come up; the test body is then not run.
        ASSERT_NE(sTls->port(), 0);
        startTrusting(true);
    }
    void TearDown() override
    {
        // The pool goes first, so that its connections are gone before the library is shut down.
        mPool.reset();
        ox::terminateOxHttp();
    }

    // Also called in the middle of a test to change the trust setting. The old pool is dropped
    // before the library starts again, so no connection made under the former setting is reused. A
    // store made earlier was given the old pool, so build a new one after this call.
    void startTrusting(bool trustTestCa)
    {
        mPool.reset();
        ox::test::startOxHttpTrusting(trustTestCa);
        mPool = std::make_unique<ox::http::HttpConnectionPool>();
    }

    static ox::Url served(const std::string& name, const std::string& text)
    {
        sTls->writeFile(name, text);
        return ox::Url(sTls->url("/files/" + name));
    }
    static int fetches(const oxTestHttpServer& server, const std::string& name)
    {
        const std::string lines = server.requestLines();
        // The space after the name closes the path, so set1.json does not also count a longer name
        // that begins with it.
        const std::string wanted = "GET /files/" + name + " ";
        int count = 0;
        for (size_t at = lines.find(wanted); at != std::string::npos; at = lines.find(wanted, at + 1))
            ++count;
        return count;
    }
    std::string reasonFor(jwt::KeyStore& store, const std::string& kid, jwt::Alg alg)
    {
        // Still there afterwards if a look-up fails without giving a reason, which the callers'
        // comparison would show.
        std::string reason = "untouched";
        EXPECT_EQ(store.getKeyFromId(kid, alg, &reason), nullptr) << kid;
        return reason;
    }

    static EVP_PKEY* sRsa;
    static EVP_PKEY* sEc;
    static EVP_PKEY* sEc521;
    ox::test::oxTestLogCapture mLog{ox::InitType::SystemFull};
    std::unique_ptr<ox::http::HttpConnectionPool> mPool;
};

EVP_PKEY* JwtKeyStore::sRsa = nullptr;
EVP_PKEY* JwtKeyStore::sEc = nullptr;
EVP_PKEY* JwtKeyStore::sEc521 = nullptr;

TEST_F(JwtKeyStore, FetchesOncePerMissAndVerifiesTokens)
{
    ListImpl keys;
    keys.push_back(ox::oxVariant(rsaJwk(sRsa, "rsa")));
    keys.push_back(ox::oxVariant(ecJwk(sEc, "ec", "P-256")));
    jwt::KeyStore store(*mPool, served("set1.json", keySet(keys)), true);
    EXPECT_EQ(fetches(*sTls, "set1.json"), 0) << "nothing is fetched before a look-up";

    // The first look-up loads the whole set, so the EC key and the refused algorithm after it are
    // answered without another request.
    EXPECT_NE(store.getKeyFromId("rsa", jwt::RS512, nullptr), nullptr);
    EXPECT_NE(store.getKeyFromId("ec", jwt::ES256, nullptr), nullptr);
    EXPECT_EQ(reasonFor(store, "rsa", jwt::ES256), "Key {rsa} ( is not meant for the algorithm ES256");
    EXPECT_EQ(fetches(*sTls, "set1.json"), 1) << "hits come from the cache";
    // An absent id is not remembered: one fetch so far plus one for each of these two look-ups
    // makes three.
    EXPECT_EQ(reasonFor(store, "gone", jwt::RS256), "No such key {gone}");
    EXPECT_EQ(reasonFor(store, "gone", jwt::RS256), "No such key {gone}");
    EXPECT_EQ(fetches(*sTls, "set1.json"), 3) << "an absent id fetches at every look-up";

    // Its id goes into the token header and leads the verifier to the cached public key, so the
    // count stays at three.
    ox::RSAKey signer(ox::test::toPem(sRsa, ox::test::PemForm::Pkcs8Private), "rsa", ox::AsymmetricKey::Private);
    MapImpl claims;
    claims["exp"] = jwt::NowSec() + 600;
    std::string token;
    ASSERT_TRUE(jwt::CreateSignedJwt(claims, signer, jwt::RS256, token));
    jwt::Verifier verifier;
    verifier.setClientInfo("", &store, jwt::RS256);
    MapImpl out;
    jwt::Verifier::RejectCause cause = jwt::Verifier::InternalError;
    EXPECT_TRUE(verifier.validateJwt(token, out, &cause)) << jwt::Verifier::RejectCauseToString(cause);
    EXPECT_EQ(fetches(*sTls, "set1.json"), 3);
}

TEST_F(JwtKeyStore, RefusedEntriesAreKeptWithTheirReason)
{
    struct Row {
        const char* kid;
        MapImpl element;
        jwt::Alg alg;
        const char* refusal; // null: the key is served
    };
    // Takes the element by value, so the shared base elements stay whole, and removes the field
    // when the value is null.
    const auto edit = [](MapImpl element, const char* key, const ox::oxVariant& value) {
        if (value.isNull())
            element.remove(key);
        else
            element[key] = value;
        return element;
    };
    ListImpl opsList;
    opsList.push_back(ox::oxVariant("sign"));
    opsList.push_back(ox::oxVariant("verify"));
    const MapImpl rsa = rsaJwk(sRsa, "");
    const MapImpl ec = ecJwk(sEc, "", "P-256");
    MapImpl oct;
    oct["kty"] = "oct";
    oct["use"] = "sig";
    oct["k"] = "c2VjcmV0";
    // Apart from the oct key, the rows start from a good key and change little, so the reason
    // points to that change. A stated alg must fit the key type, not the algorithm asked for: an
    // RSA key marked RS384 is still served for RS256, while one marked ES256 is refused.
    const std::vector<Row> rows = {
        {"use-enc", edit(rsa, "use", "enc"), jwt::RS256, "Rejected (key is not meant for signature validation)"},
        {"no-use", edit(rsa, "use", ox::oxVariant()), jwt::RS256, "Rejected (no field \"use\" or \"key_ops\")"},
        {"ops-list", edit(edit(rsa, "use", ox::oxVariant()), "key_ops", ox::oxVariant(opsList)), jwt::RS256,
         nullptr},
        {"ops-sign", edit(edit(rsa, "use", ox::oxVariant()), "key_ops", "sign"), jwt::RS256,
         "Rejected (key is not meant for signature validation)"},
        {"alg-unknown", edit(rsa, "alg", "XS1"), jwt::RS256, "Rejected ( 'XS1' unsupported value for 'alg' field)"},
        {"rsa-es256", edit(rsa, "alg", "ES256"), jwt::RS256, "Rejected (mismatch between \"alg\" and \"kty\")"},
        {"rsa-rs384", edit(rsa, "alg", "RS384"), jwt::RS256, nullptr},
        {"rsa-no-n", edit(rsa, "n", ox::oxVariant()), jwt::RS256, "Rejected (RSA n or e parameters are invalid)"},
        {"ec-p521", ecJwk(sEc521, "", "P-521"), jwt::ES512, nullptr},
        {"ec-curve", edit(ec, "crv", "P-999"), jwt::ES256,
         "Rejected (unrecognised ECDSA curve specified in \"crv\")"},
        {"ec-no-y", edit(ec, "y", ox::oxVariant()), jwt::ES256,
         "Rejected (ECDSA crv, x, or y parameters are invalid)"},
        {"ec-rs256", edit(ec, "alg", "RS256"), jwt::ES256, "Rejected (mismatch between \"alg\" and \"kty\")"},
        {"ec-off-curve", edit(ec, "y", "AQ"), jwt::ES256, "Rejected (ECDSA key error : "},
        {"oct", oct, jwt::HS256, "Rejected (key is symmetric)"},
        {"okp", edit(rsa, "kty", "OKP"), jwt::RS256, "Rejected (invalid field \"kty\")"},
    };
    ListImpl keys;
    for (const Row& row : rows)
        keys.push_back(ox::oxVariant(edit(row.element, "kid", row.kid)));
    // This entry is a usable RSA key, so if it replaced the first one the oct row would no longer
    // report a symmetric key.
    keys.push_back(ox::oxVariant(edit(rsa, "kid", "oct"))); // a second listing of an id loses
    keys.push_back(ox::oxVariant(rsa));                    // no kid
    keys.push_back(ox::oxVariant("not an object"));
    jwt::KeyStore store(*mPool, served("set2.json", keySet(keys)), true);

    for (const Row& row : rows) {
        std::string reason;
        const auto key = store.getKeyFromId(row.kid, row.alg, &reason);
        if (!row.refusal) {
            EXPECT_NE(key, nullptr) << "case " << row.kid << ": " << reason;
            continue;
        }
        EXPECT_EQ(key, nullptr) << "case " << row.kid;
        // Compared as a prefix, because the expected text for an EC key error leaves its ending
        // open.
        const std::string expected = std::string("Key {") + row.kid + "} is invalid : " + row.refusal;
        EXPECT_EQ(reason.substr(0, expected.size()), expected) << "case " << row.kid;
    }
    EXPECT_EQ(fetches(*sTls, "set2.json"), 1) << "refusals are cached too";
    EXPECT_EQ(mLog.count("Missing kid in json list element"), 1);
    EXPECT_EQ(mLog.count("Ignoring malformed json list element"), 1);
}

TEST_F(JwtKeyStore, BadKeySetsCacheNothing)
{
    struct Row {
        const char* file;
        const char* body; // null: not served (404)
        const char* record;
    };
    // A set without keys has a record of its own, while a body that is not an object is reported
    // like a 404. The record with the address stops before the port, which is only known at run
    // time.
    const Row rows[] = {
        {"nokeys.json", "{\"other\":1}", "Missing json field \"keys\" in JWK key set"},
        {"array.json", "[1,2]", "Failed to query key from url https://127.0.0.1:"},
        {"missing.json", nullptr, "Failed to query key from url https://127.0.0.1:"},
    };
    for (const Row& row : rows) {
        const ox::Url url = row.body ? served(row.file, row.body) : ox::Url(sTls->url(std::string("/files/") + row.file));
        jwt::KeyStore store(*mPool, url, true);
        mLog.clear();
        EXPECT_EQ(reasonFor(store, "k", jwt::RS256), "No such key {k}") << "case " << row.file;
        EXPECT_EQ(mLog.count(row.record), 1) << "case " << row.file;
        EXPECT_EQ(reasonFor(store, "k", jwt::RS256), "No such key {k}");
        EXPECT_EQ(fetches(*sTls, row.file), 2) << "case " << row.file << ": nothing was cached";
    }
}

TEST_F(JwtKeyStore, EntriesLastTwelveHours)
{
    ListImpl keys;
    keys.push_back(ox::oxVariant(rsaJwk(sRsa, "rsa")));
    ClockedStore store(*mPool, served("set3.json", keySet(keys)), true);
    const int64_t start = store.now;
    ASSERT_NE(store.getKeyFromId("rsa", jwt::RS256, nullptr), nullptr);
    // Twelve hours are 43200 seconds, and an entry of exactly that age is kept; one second more
    // and it goes.
    store.now = start + 43200;
    store.clearExpired();
    EXPECT_NE(store.getKeyFromId("rsa", jwt::RS256, nullptr), nullptr);
    EXPECT_EQ(fetches(*sTls, "set3.json"), 1) << "twelve hours old is still young";
    store.now = start + 43201;
    // The served set loses the key before the cache is cleared, so a key found afterwards could
    // only come from the cache.
    sTls->writeFile("set3.json", keySet(ListImpl()));
    store.clearExpired();
    EXPECT_EQ(reasonFor(store, "rsa", jwt::RS256), "No such key {rsa}") << "the entry expired";
    EXPECT_EQ(fetches(*sTls, "set3.json"), 2);
}

TEST_F(JwtKeyStore, OnlyAVerifiedHttpsServerIsAsked)
{
    // The file does exist there, so a count of zero means the store refused before sending a
    // request.
    sPlain->writeFile("plain.json", keySet(ListImpl()));
    jwt::KeyStore plain(*mPool, ox::Url(sPlain->url("/files/plain.json")), true);
    EXPECT_EQ(reasonFor(plain, "k", jwt::RS256), "No such key {k}");
    EXPECT_EQ(fetches(*sPlain, "plain.json"), 0) << "an http:// key set is never fetched";
    EXPECT_EQ(mLog.count("only fetched over https"), 1);

    ListImpl keys;
    keys.push_back(ox::oxVariant(rsaJwk(sRsa, "rsa")));
    const ox::Url url = served("set4.json", keySet(keys));
    // The TLS server keeps running with its certificate; only the client side stops trusting it.
    startTrusting(false);
    jwt::KeyStore unchecked(*mPool, url, false);
    mLog.clear();
    EXPECT_EQ(reasonFor(unchecked, "rsa", jwt::RS256), "No such key {rsa}")
        << "a server the machine does not trust is refused even with the flag false";
    EXPECT_EQ(mLog.count("Failed to query key from url"), 1);
}

} // namespace
} // namespace jwtkeystore
