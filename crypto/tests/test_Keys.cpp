/*
 * Checks that keys read from PEM text, PEM files or raw public numbers end up in the right secrecy
 * state or with the exact error. Loaded keys are proven by use: a private key signs and OpenSSL
 * verifies with the key it came from, and a key rebuilt from public numbers verifies what the
 * private half signed. The generated keys are shared by the whole program, while the library is
 * initialized and finalized around each test. Constructor failures are read from the object
 * instead of being caught as exceptions.
 */
#include "crypto/EllipticCurveKey.h"
#include "crypto/RSAKey.h"
#include "crypto/oxDigest.h"
#include "crypto/oxOpenSSL.h"
#include "crypto/testsupport/oxTestKeys.h"

#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ox::AsymmetricKey;
using ox::EllipticCurveKey;
using ox::KeyError;
using ox::RSAKey;
using ox::test::PemForm;
using ox::test::TestPkey;

// Keys made once per test program: RSA generation is the slow part.
struct GeneratedKeys {
    TestPkey rsa = ox::test::makeRsaKey(2048);
    TestPkey p256 = ox::test::makeEcKey("P-256");
    TestPkey p384 = ox::test::makeEcKey("P-384");
    TestPkey p521 = ox::test::makeEcKey("P-521");
};

// The keys are made on the first call and kept until the program ends, so they live on through the
// finalizeLibrary of one test and the initializeLibrary of the next. Callers borrow the pointers
// from get() and must not free them.
const GeneratedKeys& keys()
{
    static const GeneratedKeys generated;
    return generated;
}

class AsymmetricKeys : public ::testing::Test {
protected:
    void SetUp() override { ox::oxOpenSSL::initializeLibrary(false); }
    void TearDown() override { ox::oxOpenSSL::finalizeLibrary(); }
};

// A key is usable when it signs a message that OpenSSL itself verifies with the original key.
bool signsFor(AsymmetricKey& key, EVP_PKEY* original)
{
    std::vector<char> signature;
    const std::string message = "signed message";
    // A failed signing makes the key unusable in this sense, so there is nothing left to verify.
    // The null pointer leaves out the detailed outcome.
    if (!ox::SignDigestAsymmetric(signature, message.data(), message.size(), key, ox::Sha256, nullptr))
        return false;
    return ox::test::opensslVerify(original, EVP_sha256(), signature, message);
}

// Each source key is written in the form a row asks for and loaded by that row's constructor. With
// 4 sources and 16 rows, less the 2 PKCS#1 rows for each of the 3 curves, that makes 64 - 6 = 58
// cases.
TEST_F(AsymmetricKeys, PemTextsAndFilesGiveKeysOrExactErrors)
{
    const ox::test::oxTestTempDir dir("keys");
    struct Source {
        const char* name;
        EVP_PKEY* key;
        bool rsa;
    };
    const Source sources[] = {
        {"RSA-2048", keys().rsa.get(), true},
        {"P-256", keys().p256.get(), false},
        {"P-384", keys().p384.get(), false},
        {"P-521", keys().p521.get(), false},
    };
    struct Row {
        const char* name;
        PemForm form;
        // Builds the key under test from the PEM text and the path of a file holding it.
        std::function<std::unique_ptr<AsymmetricKey>(const std::string& pem, const std::string& path)> make;
        // Expected for an RSA source and for an elliptic-curve source: error (0 for none) and message.
        int rsaError;
        const char* rsaMessage;
        int ecError;
        const char* ecMessage;
        // Holds for a successful load; when an error is expected, the loop demands Invalid
        // whatever stands here.
        AsymmetricKey::Secrecy secrecy;
    };
    const char* kNotInitialized = "Could not initialize OpenSSL key";
    const char* kFromFile = "Could not create key from file ";
    const Row rows[] = {
        {"SubjectPublicKeyInfo text", PemForm::SubjectPublicKeyInfo,
         [](const std::string& pem, const std::string&) {
             // The text constructor of RSAKey accepts elliptic-curve PEM too, so the EC column
             // also expects success. The file constructors further down insist on their own key
             // type.
             return std::make_unique<RSAKey>(pem, "kid", AsymmetricKey::Public);
         },
         0, "", 0, "", AsymmetricKey::Public},
        {"PKCS#1 public text", PemForm::Pkcs1Public,
         [](const std::string& pem, const std::string&) {
             // For RSA, a PKCS#1 public key is refused as text but accepted from a file, and
             // SubjectPublicKeyInfo is the other way round. Moving a caller from one constructor
             // to the other therefore means changing the PEM form as well.
             return std::make_unique<RSAKey>(pem, "kid", AsymmetricKey::Public);
         },
         1, kNotInitialized, 1, kNotInitialized, AsymmetricKey::Invalid},
        {"PKCS#8 text", PemForm::Pkcs8Private,
         [](const std::string& pem, const std::string&) {
             // Private is asked for, yet the loaded key reports PublicAndPrivate, since the
             // private key brings its public half along.
             return std::make_unique<RSAKey>(pem, "kid", AsymmetricKey::Private);
         },
         0, "", 0, "", AsymmetricKey::PublicAndPrivate},
        {"traditional text", PemForm::TraditionalPrivate,
         [](const std::string& pem, const std::string&) {
             return std::make_unique<RSAKey>(pem, "kid", AsymmetricKey::PublicAndPrivate);
         },
         0, "", 0, "", AsymmetricKey::PublicAndPrivate},
        {"encrypted text", PemForm::EncryptedPkcs8,
         [](const std::string& pem, const std::string&) {
             // The second argument is the key id, not a pass phrase, so this constructor has no
             // means to open an encrypted text.
             return std::make_unique<RSAKey>(pem, "kid", AsymmetricKey::Private);
         },
         1, kNotInitialized, 1, kNotInitialized, AsymmetricKey::Invalid},
        {"PKCS#1 public file as RSA", PemForm::Pkcs1Public,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Public, path, "", false);
         },
         0, "", 2, kFromFile, AsymmetricKey::Public},
        {"SubjectPublicKeyInfo file as RSA", PemForm::SubjectPublicKeyInfo,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Public, path, "", false);
         },
         2, kFromFile, 2, kFromFile, AsymmetricKey::Invalid},
        {"traditional file as RSA", PemForm::TraditionalPrivate,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Private, path, "", false);
         },
         0, "", 2, kFromFile, AsymmetricKey::PublicAndPrivate},
        {"PKCS#8 file as RSA", PemForm::Pkcs8Private,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Private, path, "", false);
         },
         0, "", 2, kFromFile, AsymmetricKey::PublicAndPrivate},
        {"pass-phrase file as RSA", PemForm::EncryptedPkcs8,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Private, path, "secret", false);
         },
         0, "", 2, kFromFile, AsymmetricKey::PublicAndPrivate},
        {"pass-phrase file without pass phrase", PemForm::EncryptedPkcs8,
         [](const std::string&, const std::string& path) {
             return std::make_unique<RSAKey>(AsymmetricKey::Private, path, "", true);
         },
         2, kFromFile, 2, kFromFile, AsymmetricKey::Invalid},
        {"pass-phrase file with a wrong one", PemForm::EncryptedPkcs8,
         [](const std::string&, const std::string& path) {
             // The RSA source would fail here on its key type alone. The EC sources are the ones
             // that test the phrase, since the same form loads with "secret" in the last row.
             return std::make_unique<EllipticCurveKey>(AsymmetricKey::Private, path, "wrong", false);
         },
         2, kFromFile, 2, kFromFile, AsymmetricKey::Invalid},
        {"SubjectPublicKeyInfo file as EC", PemForm::SubjectPublicKeyInfo,
         [](const std::string&, const std::string& path) {
             return std::make_unique<EllipticCurveKey>(AsymmetricKey::Public, path, "", false);
         },
         2, kFromFile, 0, "", AsymmetricKey::Public},
        {"traditional file as EC", PemForm::TraditionalPrivate,
         [](const std::string&, const std::string& path) {
             return std::make_unique<EllipticCurveKey>(AsymmetricKey::Private, path, "", false);
         },
         2, kFromFile, 0, "", AsymmetricKey::PublicAndPrivate},
        {"PKCS#8 file as EC", PemForm::Pkcs8Private,
         [](const std::string&, const std::string& path) {
             return std::make_unique<EllipticCurveKey>(AsymmetricKey::Private, path, "", false);
         },
         2, kFromFile, 0, "", AsymmetricKey::PublicAndPrivate},
        {"pass-phrase file as EC", PemForm::EncryptedPkcs8,
         [](const std::string&, const std::string& path) {
             return std::make_unique<EllipticCurveKey>(AsymmetricKey::Private, path, "secret", false);
         },
         2, kFromFile, 0, "", AsymmetricKey::PublicAndPrivate},
    };
    int fileNumber = 0;
    for (const Source& source : sources) {
        for (const Row& row : rows) {
            if (row.form == PemForm::Pkcs1Public && !source.rsa)
                continue; // PKCS#1 holds RSA keys only
            // Encrypted forms are written with "secret", the phrase that the successful
            // pass-phrase rows hand to their constructors.
            const std::string pem = ox::test::toPem(source.key, row.form, "secret");
            ASSERT_FALSE(pem.empty()) << source.name << " " << row.name;
            const std::string path = dir.write("key" + std::to_string(fileNumber++) + ".pem", pem);
            const std::unique_ptr<AsymmetricKey> key = row.make(pem, path);
            const int error = source.rsa ? row.rsaError : row.ecError;
            std::string message = source.rsa ? row.rsaMessage : row.ecMessage;
            // The error text ends with the path, which is known just here. The first case to need
            // it is the RSA key in the SubjectPublicKeyInfo file, so its message ends in key6.pem.
            if (message == kFromFile)
                message += path;
            const std::string name = std::string(source.name) + " " + row.name;
            EXPECT_EQ(static_cast<int>(key->getError()), error) << "case " << name;
            EXPECT_EQ(key->getErrorMessage(), message) << "case " << name;
            EXPECT_EQ(key->getSecrecy(), error ? AsymmetricKey::Invalid : row.secrecy) << "case " << name;
            // A public key can't sign, so the proof by use is limited to keys with a private half.
            // It would also catch a constructor that loaded a different key from the one in the
            // file.
            if (error == 0 && key->getSecrecy() == AsymmetricKey::PublicAndPrivate) {
                EXPECT_TRUE(signsFor(*key, source.key)) << "case " << name;
            }
        }
    }
}

TEST_F(AsymmetricKeys, MissingFileIsNamed)
{
    // A file that can't be opened has its own message, distinct from "Could not create key from
    // file" for one that opens but holds no suitable key.
    const RSAKey rsa(AsymmetricKey::Private, "/no/such/key.pem", "", false);
    EXPECT_EQ(rsa.getError(), KeyError::InputError);
    EXPECT_EQ(rsa.getErrorMessage(), "Could not open file /no/such/key.pem");
    const EllipticCurveKey ec(AsymmetricKey::Public, "/no/such/key.pem", "", false);
    EXPECT_EQ(ec.getErrorMessage(), "Could not open file /no/such/key.pem");
    EXPECT_EQ(ec.getSecrecy(), AsymmetricKey::Invalid);
}

std::vector<char> bytesOfHex(const std::string& hex)
{
    std::vector<char> bytes;
    // Reads two digits per byte, so "6B17" gives 6B and 17. Comparing i + 1 with the size avoids a
    // size - 1 that would wrap around for an empty string; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST_F(AsymmetricKeys, PointsMustLieOnTheirCurve)
{
    // The base point of P-256.
    const std::vector<char> gx = bytesOfHex("6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
    std::vector<char> gy = bytesOfHex("4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
    const EllipticCurveKey base(ox::P256, gx, gy);
    EXPECT_FALSE(base.hasError()) << base.getErrorMessage();
    EXPECT_EQ(base.getSecrecy(), AsymmetricKey::Public);

    // Turns the last byte from F5 into F4. For a given x at most two values fit the curve, y and p
    // - y, so y - 1 no longer does.
    gy.back() ^= 1;
    const EllipticCurveKey flipped(ox::P256, gx, gy);
    EXPECT_EQ(flipped.getError(), KeyError::InputError);
    EXPECT_EQ(flipped.getErrorMessage(), "Invalid points provided for elliptic curve");
    EXPECT_EQ(flipped.getSecrecy(), AsymmetricKey::Invalid);

    // gy still holds the flipped byte, yet the error names the identifier, so the curve is judged
    // before the point.
    const EllipticCurveKey unknown(static_cast<ox::EllipticCurve>(6), gx, gy);
    EXPECT_EQ(unknown.getError(), KeyError::InputError);
    EXPECT_EQ(unknown.getErrorMessage(), "Invalid elliptic curve identifier");
}

TEST_F(AsymmetricKeys, PublicNumbersVerifyWhatThePrivateKeysSigned)
{
    struct Row {
        const char* name;
        EVP_PKEY* key;
        ox::EllipticCurve curve;
    };
    const Row rows[] = {
        {"P-256", keys().p256.get(), ox::P256},
        {"P-384", keys().p384.get(), ox::P384},
        {"P-521", keys().p521.get(), ox::P521},
    };
    const std::string message = "to verify";
    for (const Row& row : rows) {
        // An RSAKey holds a curve key here, which works because the text constructor takes both
        // types.
        RSAKey signer(ox::test::toPem(row.key, PemForm::Pkcs8Private), "", AsymmetricKey::Private);
        std::vector<char> signature;
        ASSERT_TRUE(ox::SignDigestAsymmetric(signature, message.data(), message.size(), signer, ox::Sha384, nullptr));
        std::vector<char> x;
        std::vector<char> y;
        ox::test::ecPublicPoint(row.key, x, y);
        EllipticCurveKey verifier(row.curve, x, y);
        ASSERT_FALSE(verifier.hasError()) << "case " << row.name << ": " << verifier.getErrorMessage();
        EXPECT_TRUE(ox::VerifyDigestAsymmetric(signature.data(), signature.size(), message.data(), message.size(),
                                               verifier, ox::Sha384, nullptr))
            << "case " << row.name;
    }

    // Both start as null so that OpenSSL allocates the numbers; they then belong to this test and
    // are freed below.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(keys().rsa.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(keys().rsa.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    // BN_bn2bin writes BN_num_bytes bytes without checking the buffer, so the vectors must be
    // sized first: 256 bytes for a 2048-bit modulus. The output is big-endian with no leading zero
    // bytes.
    std::vector<char> modulus(static_cast<size_t>(BN_num_bytes(n)));
    std::vector<char> exponent(static_cast<size_t>(BN_num_bytes(e)));
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(modulus.data()));
    BN_bn2bin(e, reinterpret_cast<unsigned char*>(exponent.data()));
    BN_free(n);
    BN_free(e);
    RSAKey fromNumbers(modulus, exponent);
    ASSERT_FALSE(fromNumbers.hasError()) << fromNumbers.getErrorMessage();
    EXPECT_EQ(fromNumbers.getSecrecy(), AsymmetricKey::Public);
    RSAKey signer(ox::test::toPem(keys().rsa.get(), PemForm::TraditionalPrivate), "", AsymmetricKey::Private);
    std::vector<char> signature;
    ASSERT_TRUE(ox::SignDigestAsymmetric(signature, message.data(), message.size(), signer, ox::Sha256, nullptr));
    EXPECT_TRUE(ox::VerifyDigestAsymmetric(signature.data(), signature.size(), message.data(), message.size(),
                                           fromNumbers, ox::Sha256, nullptr));
}

TEST_F(AsymmetricKeys, CopiesShareTheKeyAndMovesTakeIt)
{
    RSAKey original(ox::test::toPem(keys().rsa.get(), PemForm::Pkcs8Private), "k1", AsymmetricKey::Private);
    {
        // The copy holds the same key pointer, and the block ends its life before original signs
        // again. If its destructor freed the key instead of giving up a share, that later
        // signature would use freed memory.
        RSAKey copy(original);
        EXPECT_EQ(copy.getKey(), original.getKey());
        EXPECT_TRUE(signsFor(copy, keys().rsa.get()));
    }
    EXPECT_TRUE(signsFor(original, keys().rsa.get()));
    EXPECT_EQ(original.getKeyId(), "k1");

    // A move hands over the pointer and leaves null behind. The read of original two lines down is
    // deliberate: it pins this state.
    RSAKey moved(std::move(original));
    EXPECT_TRUE(signsFor(moved, keys().rsa.get()));
    EXPECT_EQ(original.getKey(), nullptr);

    RSAKey failed("not a key", "", AsymmetricKey::Public);
    // Assigning over a failed key has to replace its error and secrecy along with the pointer, or
    // a usable key would still report the failure. PublicAndPrivate comes from moved, not from the
    // Public given to failed.
    failed = moved;
    EXPECT_FALSE(failed.hasError());
    EXPECT_EQ(failed.getSecrecy(), AsymmetricKey::PublicAndPrivate);

    // A failed key can be copied too, and the copy must keep its error message.
    const EllipticCurveKey ec(AsymmetricKey::Invalid, "/no/such/file", "", false);
    EllipticCurveKey ecCopy(ec);
    EXPECT_EQ(ecCopy.getErrorMessage(), ec.getErrorMessage());
}

} // namespace
