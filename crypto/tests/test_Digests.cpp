/*
 * Pins the digest, HMAC, signature and Base64 functions to published vectors, to OpenSSL's own
 * verification or to a second computation of the same value. The tests share a fixture that
 * initializes the library before each one and finalizes it afterwards. Output buffers often start
 * with stale bytes, so a test also shows whether a call replaces, clears or keeps what was there.
 */
#include "crypto/RSAKey.h"
#include "crypto/detail/oxDigestEngine.h"
#include "crypto/detail/oxOpenSSLState.h"
#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "crypto/oxOpenSSL.h"
#include "crypto/testsupport/oxTestKeys.h"

#include "system/oxStringUtils.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ox::HashType;

class Digests : public ::testing::Test {
protected:
    void SetUp() override { ox::oxOpenSSL::initializeLibrary(false); }
    void TearDown() override { ox::oxOpenSSL::finalizeLibrary(); }
};

// The expected strings are compared exactly, so ToHex must give two lower-case digits per byte.
std::string hexOf(const std::vector<char>& bytes)
{
    std::string hex;
    ox::oxStringUtils::ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hex);
    return hex;
}

TEST_F(Digests, PublishedVectorsAreReproduced)
{
    struct Row {
        HashType type;
        const char* input;
        const char* hex;
    };
    const Row rows[] = {
        {ox::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {ox::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {ox::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {ox::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {ox::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {ox::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {ox::Sha384, "",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {ox::Sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {ox::Sha512, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
         "47417a81a538327af927da3e"},
        {ox::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
         "643ce80e2a9ac94fa54ca49f"},
        // CRC-32 of "abc" is 0x352441C2, least significant byte first.
        {ox::Crc32, "abc", "c2412435"},
        {ox::Crc32, "", "00000000"},
    };
    for (const Row& row : rows) {
        // The stale 'x' (0x78) shows that ComputeHash replaces the content: if it appended, the
        // hex would begin with 78 and the length would be one too large.
        std::vector<char> out{'x'};
        ASSERT_TRUE(ox::ComputeHash(std::string(row.input), row.type, out)) << "case " << row.hex;
        EXPECT_EQ(hexOf(out), row.hex);
        EXPECT_EQ(out.size(), ox::GetDigestLength(row.type));
    }
    // The index is the numeric value of HashType, so renumbering the enum breaks this table. Entry
    // 1 is 16, the bytes of an MD5 digest, and the unknown type 9 must give 0.
    const size_t lengths[] = {0, 16, 20, 32, 48, 64, 4, 4, 1, 0};
    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(ox::GetDigestLength(static_cast<HashType>(type)), lengths[type]) << "type " << type;
    // A refused type must also empty the buffer, so that the old byte can't be taken for a digest.
    std::vector<char> out{'x'};
    EXPECT_FALSE(ox::ComputeHash("abc", ox::NoHash, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ox::ComputeHash("abc", static_cast<HashType>(9), out));
}

TEST_F(Digests, HmacFollowsTheRfcVectors)
{
    const std::string key20(20, '\x0b');
    const std::string jefe = "Jefe";
    const std::string question = "what do ya want for nothing?";
    struct Row {
        const char* name;
        HashType type;
        const std::string& key;
        std::string data;
        const char* hex;
    };
    const Row rows[] = {
        {"RFC 4231 case 1 SHA-256", ox::Sha256, key20, "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"RFC 4231 case 2 SHA-256", ox::Sha256, jefe, question,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"RFC 4231 case 2 SHA-384", ox::Sha384, jefe, question,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {"RFC 4231 case 2 SHA-512", ox::Sha512, jefe, question,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a3"
         "4d4a6b4b636e070a38bce737"},
        {"RFC 2202 case 2 SHA-1", ox::Sha1, jefe, question, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    };
    for (const Row& row : rows) {
        std::vector<char> out;
        ASSERT_TRUE(ox::ComputeHmac(row.type, row.key.data(), row.key.size(), row.data.data(), row.data.size(), out))
            << "case " << row.name;
        EXPECT_EQ(hexOf(out), row.hex) << "case " << row.name;
    }

    ox::test::oxTestLogCapture log;
    // The two refusals treat the buffer differently: an empty key leaves the four bytes untouched,
    // while an unsupported hash type clears them.
    std::vector<char> out{'k', 'e', 'p', 't'};
    EXPECT_FALSE(ox::ComputeHmac(ox::Sha256, "", 0, "data", 4, out));
    EXPECT_EQ(out.size(), 4u) << "an empty key leaves the output as it was";
    EXPECT_FALSE(ox::ComputeHmac(ox::Md5, "key", 3, "data", 4, out));
    EXPECT_TRUE(out.empty());
    // The 1 inside the text is the number of Md5 in HashType; the last argument is how often the
    // message was logged.
    EXPECT_EQ(log.count("Unsupported hash type 1 for HMAC"), 1);
}

TEST_F(Digests, Crc32cIsTheSameWithAndWithoutTheProcessorInstruction)
{
    // The textbook CRC-32C check value, with the inversions this type leaves out added back.
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const unsigned char*>(check.data());
    // The check value needs a start of all ones and a final inversion. ComputeHash does neither
    // for Crc32c, which is why the loop below compares it with a start of 0 and no final XOR.
    EXPECT_EQ(ox::detail::crc32cSoftware(0xFFFFFFFFu, bytes, check.size()) ^ 0xFFFFFFFFu, 0xE3069283u);

    std::mt19937 random(7);
    std::string data(1000, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    // The lengths test the edges of eight-byte steps: 7, 8 and 9 surround one step, 63 is seven
    // steps and 7 bytes over, 1000 is exactly 125 steps, and 0 feeds no data.
    for (const size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), size_t(1000)}) {
        std::vector<char> software;
        std::vector<char> hardware;
        // The switch selects the path behind ComputeHash, so it must be set before each call;
        // otherwise a path could be compared with itself.
        ox::oxOpenSSL::detail::setSse42(false);
        ASSERT_TRUE(ox::ComputeHash(data.data(), length, ox::Crc32c, software));
        // The instruction would fault on a processor without SSE4.2. There the comparison is
        // skipped, but the software result is still checked below.
        if (__builtin_cpu_supports("sse4.2")) {
            ox::oxOpenSSL::detail::setSse42(true);
            ASSERT_TRUE(ox::ComputeHash(data.data(), length, ox::Crc32c, hardware));
            EXPECT_EQ(hardware, software) << "length " << length;
        }
        const uint32_t expected = ox::detail::crc32cSoftware(0, reinterpret_cast<const unsigned char*>(data.data()),
                                                             length);
        EXPECT_EQ(hexOf(software).size(), 8u);
        EXPECT_EQ(static_cast<unsigned char>(software[0]), expected & 0xFF) << "least significant byte first";
    }
}

TEST_F(Digests, PearsonHashWalksItsTable)
{
    const auto& table = ox::detail::pearsonTable();
    // There is one slot per possible byte value, so no entry can index out of range. A repeated
    // value in a table of 256 leaves some other slot unset, and the count falls below 256.
    std::vector<bool> seen(256, false);
    for (const uint8_t value : table)
        seen[value] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "a permutation";
    std::vector<char> out;
    // Zero bytes change nothing in the usual Pearson step table[h ^ c], so from h = 0 one byte
    // gives table[0] and two give table[table[0]].
    ASSERT_TRUE(ox::ComputeHash(std::string(1, '\0'), ox::Pearson8, out));
    EXPECT_EQ(static_cast<uint8_t>(out[0]), table[0]);
    ASSERT_TRUE(ox::ComputeHash(std::string(2, '\0'), ox::Pearson8, out));
    EXPECT_EQ(static_cast<uint8_t>(out[0]), table[table[0]]);
}

TEST_F(Digests, RsaSignaturesVerifyInOpenSSLAndRefuseAFlippedByte)
{
    const ox::test::TestPkey generated = ox::test::makeRsaKey(2048);
    ox::RSAKey key(ox::test::toPem(generated.get(), ox::test::PemForm::Pkcs8Private), "", ox::AsymmetricKey::Private);
    const std::string message = "message to sign";
    std::vector<char> signature;
    // Starts as an error, so reading NoError afterwards proves that the call wrote it.
    ox::SignatureError outcome = ox::SignatureError::UnknownError;
    ASSERT_TRUE(ox::SignDigestAsymmetric(signature, message.data(), message.size(), key, ox::Sha256, &outcome));
    EXPECT_EQ(outcome, ox::SignatureError::NoError);
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(ox::test::opensslVerify(generated.get(), EVP_sha256(), signature, message));

    EXPECT_TRUE(ox::VerifyDigestAsymmetric(signature.data(), signature.size(), message.data(), message.size(), key,
                                           ox::Sha256, &outcome));
    EXPECT_EQ(outcome, ox::SignatureError::NoError);
    // One flipped bit keeps the length at 2048 / 8 = 256 bytes, so the check itself runs and
    // fails. Callers need the outcome as well as the result to tell a mismatch from a check that
    // could not be carried out.
    signature[100] ^= 0x01;
    EXPECT_FALSE(ox::VerifyDigestAsymmetric(signature.data(), signature.size(), message.data(), message.size(), key,
                                            ox::Sha256, &outcome));
    EXPECT_EQ(outcome, ox::SignatureError::NoError) << "ran, and the signature does not match";
    EXPECT_FALSE(ox::VerifyDigestAsymmetric(signature.data(), signature.size(), message.data(), message.size(), key,
                                            ox::Sha1, &outcome));
    EXPECT_EQ(outcome, ox::SignatureError::UnsupportedHashType);

    // The constructor does not throw on a bad text; the object carries the failure, and signing
    // with it reports InitError and drops the old signature bytes.
    ox::RSAKey broken("not a key", "", ox::AsymmetricKey::Public);
    EXPECT_FALSE(ox::SignDigestAsymmetric(signature, message.data(), message.size(), broken, ox::Sha256, &outcome));
    EXPECT_TRUE(signature.empty());
    EXPECT_EQ(outcome, ox::SignatureError::InitError);
}

TEST_F(Digests, Base64FollowsRfc4648InFourAlphabets)
{
    struct Row {
        std::string bytes;
        const char* padded;
    };
    // Lengths 0 to 6 cover each remainder modulo 3 and so each amount of padding. The bytes FB FF
    // split into 111110 111111 1111(00), that is 62, 63 and 60, giving "+/8=" with both characters
    // that differ between the alphabets.
    const Row rows[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const Row& row : rows) {
        for (const ox::Base64CharSet charset : {ox::Standard, ox::StandardNoPadding, ox::UrlSafe, ox::UrlSafeNoPadding}) {
            std::string expected = row.padded;
            if (charset == ox::UrlSafe || charset == ox::UrlSafeNoPadding) {
                std::replace(expected.begin(), expected.end(), '+', '-');
                std::replace(expected.begin(), expected.end(), '/', '_');
            }
            // In "Zg==" the last other character is at 1, so erasing from 2 leaves "Zg". For an
            // empty string npos + 1 wraps to 0 and nothing is erased.
            if (charset == ox::StandardNoPadding || charset == ox::UrlSafeNoPadding)
                expected.erase(expected.find_last_not_of('=') + 1);
            std::string text;
            ASSERT_TRUE(ox::base64Encode(row.bytes.data(), row.bytes.size(), text, charset));
            EXPECT_EQ(text, expected) << "case " << row.padded << " set " << charset;
            std::string decoded = "stale";
            EXPECT_TRUE(ox::base64Decode(text, decoded, charset)) << "case " << row.padded << " set " << charset;
            EXPECT_EQ(decoded, row.bytes) << "case " << row.padded << " set " << charset;
        }
    }
    std::vector<char> out;
    // Standard insists on padding, while StandardNoPadding takes the text with or without it.
    EXPECT_FALSE(ox::base64Decode("YWI", out, ox::Standard));
    EXPECT_TRUE(ox::base64Decode("YWI", out, ox::StandardNoPadding));
    EXPECT_TRUE(ox::base64Decode("YWI=", out, ox::StandardNoPadding));
    EXPECT_EQ(std::string(out.begin(), out.end()), "ab");
    EXPECT_FALSE(ox::base64Decode("YW\nI", out, ox::StandardNoPadding));
    EXPECT_FALSE(ox::base64Decode("YWI=\n", out, ox::Standard));
    EXPECT_FALSE(ox::base64Decode("-_8=", out, ox::Standard)) << "URL-safe letters in the standard set";
    EXPECT_FALSE(ox::base64Decode("+/8=", out, ox::UrlSafe));
    EXPECT_FALSE(ox::base64Decode("==", out, ox::Standard));
    // Five characters leave one over after the group of four, and its 6 bits can't fill a byte.
    // The single character on the next line is instead accepted with an empty result.
    EXPECT_FALSE(ox::base64Decode("Zm9vY", out, ox::StandardNoPadding));
    EXPECT_TRUE(ox::base64Decode("Z", out, ox::Standard));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ox::base64Decode("Zm8=", out, static_cast<ox::Base64CharSet>(4)));

    // A UUID has 128 bits: 128 / 6 rounds up to 22 characters, and padding to a multiple of four
    // makes 24.
    const std::string uuid = ox::base64CreateUuid(ox::UrlSafeNoPadding);
    EXPECT_EQ(uuid.size(), 22u);
    EXPECT_EQ(uuid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(uuid, ox::base64CreateUuid(ox::UrlSafeNoPadding));
    EXPECT_EQ(ox::base64CreateUuid(ox::Standard).size(), 24u);
}

} // namespace
