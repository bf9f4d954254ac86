/*
 * Runs the AES devices and the hash device against memory devices. Most AES cases build a stream
 * with the fixture's encrypt and then decipher it, intact, altered or with other credentials,
 * while the stream layout is checked independently by the openssl command-line tool. The captured
 * log is part of what is tested: cases check which failures write a record and which stay silent.
 */
#include "crypto/oxDigest.h"
#include "crypto/oxIoDeviceAesCipherer.h"
#include "crypto/oxIoDeviceAesDeCipherer.h"
#include "crypto/oxIoDeviceHash.h"
#include "crypto/oxOpenSSL.h"

#include "system/oxStringUtils.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ox::oxIoDeviceAesCipherer;
using ox::oxIoDeviceAesDeCipherer;
using ox::test::oxTestMemoryDevice;

// Bytes rise by 7 from start and wrap at 256. As 7 is odd, the pattern repeats only after 256
// bytes, so data shifted by a block or a buffer's worth of a few bytes shows up in a comparison.
std::vector<char> sequence(size_t count, int start)
{
    std::vector<char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(start + static_cast<int>(i) * 7);
    return bytes;
}

// The system library (for the log) and the crypto library, started for each case.
class AesDevices : public ::testing::Test {
protected:
    // No certificate store is asked for, as these cases make no connection. The start-up is
    // counted, so each one needs its finalizeLibrary in TearDown.
    void SetUp() override { ox::oxOpenSSL::initializeLibrary(false); }
    void TearDown() override { ox::oxOpenSSL::finalizeLibrary(); }

    // The stream of the plain bytes under the key and IV, with or without MD5.
    std::vector<char> encrypt(const std::vector<char>& plain, bool md5)
    {
        // The checks are EXPECT, not ASSERT, because a fatal gtest assertion cannot be used in a
        // function that returns a value.
        oxTestMemoryDevice sink;
        oxIoDeviceAesCipherer cipherer;
        EXPECT_TRUE(cipherer.setCredentials(key, iv));
        EXPECT_TRUE(cipherer.addMd5(md5));
        EXPECT_TRUE(cipherer.beginDelegation(&sink));
        EXPECT_EQ(cipherer.writeBytes(plain.data(), plain.size()), plain.size());
        EXPECT_TRUE(cipherer.endDelegation());
        return sink.bytes();
    }

    ox::test::oxTestLogCapture log;
    // 32 bytes select AES-256, which the openssl command in the layout case relies on.
    std::vector<char> key = sequence(32, 1);
    std::vector<char> iv = sequence(16, 100);
};

std::string hexOf(const char* data, size_t size)
{
    std::string hex;
    ox::oxStringUtils::ToHex(reinterpret_cast<const unsigned char*>(data), size, hex);
    return hex;
}

TEST_F(AesDevices, StreamLayoutIsHeaderCheckBlockAndCipherText)
{
    const std::vector<char> plain = sequence(100, 3);
    const std::vector<char> withMd5 = encrypt(plain, true);
    // Check block, data and MD5 make 8 + 100 + 16 = 124 bytes, which padding brings to 128.
    // Without the MD5, 108 bytes become 112.
    ASSERT_EQ(withMd5.size(), 4u + 8u + 128u);
    // Version 1 with bit 31 set is 0x80000001, stored with the low byte first.
    EXPECT_EQ(hexOf(withMd5.data(), 4), "01000080");
    EXPECT_EQ(std::string(withMd5.data() + 4, 8), std::string(oxIoDeviceAesCipherer::sMagicString, 8));
    const std::vector<char> withoutMd5 = encrypt(plain, false);
    ASSERT_EQ(withoutMd5.size(), 4u + 8u + 112u);
    EXPECT_EQ(hexOf(withoutMd5.data(), 4), "01000000");

    // OpenSSL's own tool decrypts the cipher text to the check block, the data and their MD5.
    const ox::test::oxTestTempDir dir("aes");
    // The first 12 bytes, a 4-byte header and the plain check block, are not cipher text and must
    // be cut off for the tool.
    const std::string cipherPath =
        dir.write("cipher.bin", std::string(withMd5.begin() + 12, withMd5.end()));
    const std::string plainPath = dir.file("plain.bin");
    const std::string command = "openssl enc -d -aes-256-cbc -K " + hexOf(key.data(), key.size()) + " -iv " +
                                hexOf(iv.data(), iv.size()) + " -in " + cipherPath + " -out " + plainPath;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string decrypted = ox::test::oxTestTempDir::read(plainPath);
    std::string expected(oxIoDeviceAesCipherer::sMagicString, 8);
    expected.append(plain.begin(), plain.end());
    std::vector<char> digest;
    // The digest is taken while expected holds the check block and the data, and only then
    // appended, which is the order in the stream.
    ASSERT_TRUE(ox::ComputeHash(expected, ox::Md5, digest));
    expected.append(digest.begin(), digest.end());
    EXPECT_EQ(decrypted, expected);
}

TEST_F(AesDevices, DecipherDeliversWhatWasWritten)
{
    for (const bool md5 : {true, false}) {
        // Size 0 leaves only the check block, while 5000 and 70000 exceed the 1024-byte buffer and
        // force several refills.
        for (const size_t size : {size_t(0), size_t(1), size_t(100), size_t(5000), size_t(70000)}) {
            const std::vector<char> plain = sequence(size, 11);
            oxTestMemoryDevice source(encrypt(plain, md5));
            oxIoDeviceAesDeCipherer decipherer(1024);
            ASSERT_TRUE(decipherer.setCredentials(key, iv));
            ASSERT_TRUE(decipherer.beginDelegation(&source)) << "size " << size;
            // One spare byte keeps the pointer valid at size 0, where an empty vector may answer
            // null.
            std::vector<char> read(size + 1, '\0');
            EXPECT_EQ(decipherer.readBytes(read.data(), size), size) << "size " << size;
            read.resize(size);
            EXPECT_EQ(read, plain) << "size " << size;
            EXPECT_TRUE(decipherer.endDelegation()) << "size " << size << " md5 " << md5;
        }
    }
    // An intact stream must not write any record, whatever its size.
    EXPECT_TRUE(log.records().empty());
}

// The end succeeds only if the reader took exactly the data. One byte too few without an MD5
// leaves a byte in the buffer, which fails without a record. With an MD5 the 16 bytes taken as the
// digest are shifted: after 99 bytes they start with the last data byte, and after 101 only 15 are
// left.
TEST_F(AesDevices, ReadingTooLittleOrTooMuchFailsTheEnd)
{
    const std::vector<char> plain = sequence(100, 5);
    struct Row {
        const char* name;
        bool md5;
        uint64_t read;
        bool mismatchRecord;
    };
    const Row rows[] = {
        {"99 without MD5", false, 99, false},
        {"99 with MD5", true, 99, true},
        {"101 with MD5", true, 101, true},
    };
    for (const Row& row : rows) {
        log.clear();
        oxTestMemoryDevice source(encrypt(plain, row.md5));
        oxIoDeviceAesDeCipherer decipherer;
        ASSERT_TRUE(decipherer.setCredentials(key, iv));
        ASSERT_TRUE(decipherer.beginDelegation(&source));
        std::vector<char> read(row.read);
        // The count is not checked: with an MD5 even 101 bytes can be delivered, because the
        // digest follows the data as plain text. The error shows only at the end.
        decipherer.readBytes(read.data(), row.read);
        EXPECT_FALSE(decipherer.endDelegation()) << "case " << row.name;
        EXPECT_EQ(log.count("Md5 missmatch"), row.mismatchRecord ? 1 : 0) << "case " << row.name;
        if (!row.mismatchRecord) {
            EXPECT_TRUE(log.records().empty()) << "case " << row.name;
        }
    }
}

// Check block and data make 48 bytes, a multiple of 16, so the padding fills a whole block of its
// own and must not reach the reader.
TEST_F(AesDevices, ReadsPastTheEndAnswerOnlyTheBytesDelivered)
{
    const std::vector<char> plain = sequence(40, 9);
    oxTestMemoryDevice source(encrypt(plain, false));
    oxIoDeviceAesDeCipherer decipherer;
    ASSERT_TRUE(decipherer.setCredentials(key, iv));
    ASSERT_TRUE(decipherer.beginDelegation(&source));
    std::vector<char> read(100, 'Z');
    EXPECT_EQ(decipherer.readBytes(read.data(), read.size()), 40u);
    EXPECT_EQ(std::vector<char>(read.begin(), read.begin() + 40), plain);
    // The byte behind the last delivered one must keep its filler value.
    EXPECT_EQ(read[40], 'Z') << "no stale bytes behind the delivered ones";
    EXPECT_EQ(decipherer.readBytes(read.data(), 10), 0u);
    EXPECT_TRUE(decipherer.atEnd());
    // Asking for too much is no error without an MD5, since all the data was taken and nothing is
    // left over.
    EXPECT_TRUE(decipherer.endDelegation());
}

TEST_F(AesDevices, WrongKeysAndBadCredentialsAreRefused)
{
    // The stream holds 128 bytes of cipher text, so the check block is decrypted before the
    // padding is looked at, and a wrong key gets as far as the comparison that writes the record.
    const std::vector<char> longStream = encrypt(sequence(100, 1), true);
    std::vector<char> otherKey = key;
    otherKey[0] ^= 0x55;
    {
        oxTestMemoryDevice source(longStream);
        oxIoDeviceAesDeCipherer decipherer;
        ASSERT_TRUE(decipherer.setCredentials(otherKey, iv));
        EXPECT_FALSE(decipherer.beginDelegation(&source));
        EXPECT_EQ(log.count("Bad key"), 1);
    }
    {
        log.clear();
        oxTestMemoryDevice source(longStream);
        oxIoDeviceAesDeCipherer decipherer;
        // This silences only the record; the wrong key is still refused.
        decipherer.setOutputErrorWhenBadKey(false);
        ASSERT_TRUE(decipherer.setCredentials(otherKey, iv));
        EXPECT_FALSE(decipherer.beginDelegation(&source));
        EXPECT_EQ(log.count("Bad key"), 0);
    }
    struct Row {
        const char* name;
        size_t keySize;
        size_t ivSize;
        const char* record;
    };
    const Row rows[] = {
        {"20-byte key", 20, 16, "Invalid aes key size"},
        {"8-byte IV", 32, 8, "Invalid aes ivec"},
    };
    for (const Row& row : rows) {
        log.clear();
        oxTestMemoryDevice sink;
        oxIoDeviceAesCipherer cipherer;
        // setCredentials takes any length, so the refusal is expected from beginDelegation.
        ASSERT_TRUE(cipherer.setCredentials(sequence(row.keySize, 1), sequence(row.ivSize, 2)));
        EXPECT_FALSE(cipherer.beginDelegation(&sink)) << "case " << row.name;
        // The credentials are checked before the header goes out, so a refused start leaves the
        // sink untouched.
        EXPECT_TRUE(sink.bytes().empty()) << "case " << row.name;
        oxTestMemoryDevice source(longStream);
        oxIoDeviceAesDeCipherer decipherer;
        ASSERT_TRUE(decipherer.setCredentials(sequence(row.keySize, 1), sequence(row.ivSize, 2)));
        EXPECT_FALSE(decipherer.beginDelegation(&source)) << "case " << row.name;
        // Two records, one from each device, show that both apply the same check.
        EXPECT_EQ(log.count(row.record), 2) << "case " << row.name;
    }

    log.clear();
    std::vector<char> version2 = longStream;
    // The first byte is the low byte of the header, so the version becomes 2 while the MD5 bit
    // stays set. This refusal writes no record.
    version2[0] = 2;
    oxTestMemoryDevice source(version2);
    oxIoDeviceAesDeCipherer decipherer;
    ASSERT_TRUE(decipherer.setCredentials(key, iv));
    EXPECT_FALSE(decipherer.beginDelegation(&source));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(AesDevices, SettingsAreFrozenDuringAPass)
{
    oxTestMemoryDevice sink;
    oxIoDeviceAesCipherer cipherer;
    ASSERT_TRUE(cipherer.setCredentials(key, iv));
    ASSERT_TRUE(cipherer.beginDelegation(&sink));
    // A 16-byte key is a valid one, so only the running pass can be the reason for the refusal.
    EXPECT_FALSE(cipherer.setCredentials(sequence(16, 0), iv));
    EXPECT_FALSE(cipherer.addMd5(false));
    EXPECT_FALSE(cipherer.beginDelegation(&sink)) << "a pass already runs";
    // Clearing ends the pass without finishing the stream, and the settings can be changed again.
    cipherer.clearDelegation();
    EXPECT_TRUE(cipherer.addMd5(false));

    // The null pointer is never used, as an unsupported call only logs, sets the error and answers
    // 0.
    EXPECT_EQ(cipherer.readBytes(nullptr, 1), 0u);
    EXPECT_EQ(log.count("oxIoDeviceAesCipherer readBytes is not supported"), 1);
    EXPECT_TRUE(cipherer.hasError());
    oxIoDeviceAesDeCipherer decipherer;
    EXPECT_EQ(decipherer.writeBytes("x", 1), 0u);
    EXPECT_EQ(log.count("oxIoDeviceAesDeCipherer writeBytes is not supported"), 1);
}

TEST_F(AesDevices, BuffersAreClamped)
{
    EXPECT_EQ(oxIoDeviceAesCipherer(10).getBufferCapacity(), 1024u);
    // 2 to the power of 40 is cut to 64 MiB, which is 67108864 bytes.
    EXPECT_EQ(oxIoDeviceAesCipherer(uint64_t(1) << 40).getBufferCapacity(), 67108864u);
    const oxIoDeviceAesDeCipherer small(10);
    EXPECT_EQ(small.getBufferCapacity(), 1024u);
    // The lower limit of 1024 plus the 32 bytes of extra room.
    EXPECT_EQ(small.getPlainBufferCapacity(), 1056u);
    EXPECT_EQ(oxIoDeviceAesDeCipherer(uint64_t(1) << 40).getBufferCapacity(), 67108864u);
    EXPECT_EQ(oxIoDeviceAesCipherer().getType(), 513);
    EXPECT_EQ(oxIoDeviceAesCipherer().getFlags(), 2);
    EXPECT_EQ(oxIoDeviceAesDeCipherer().getFlags(), 1);
}

// Three one-byte writes must give the same digest as "abc" hashed at once, and a null delegate is
// enough for that.
TEST_F(AesDevices, HashDeviceEqualsComputeHash)
{
    ox::oxIoDeviceHash device(ox::Sha256);
    ASSERT_TRUE(device.beginDelegation(nullptr));
    EXPECT_EQ(device.writeBytes("a", 1), 1u);
    EXPECT_EQ(device.writeBytes("b", 1), 1u);
    EXPECT_EQ(device.writeBytes("c", 1), 1u);
    ASSERT_TRUE(device.endDelegation());
    std::vector<char> viaDevice;
    ASSERT_TRUE(device.getHash(viaDevice));
    std::vector<char> direct;
    ASSERT_TRUE(ox::ComputeHash("abc", ox::Sha256, direct));
    EXPECT_EQ(viaDevice, direct);
    // One byte less than a SHA-256 digest, to show that a buffer of the wrong size is refused.
    char small[31];
    EXPECT_FALSE(device.getHash(small, sizeof small));
    char exact[32];
    EXPECT_TRUE(device.getHash(exact, sizeof exact));

    // Reading through it: the bytes pass unchanged and are hashed.
    oxTestMemoryDevice source("abc", 3);
    // A key turns the digest into an HMAC, compared below with the one ComputeHmac makes directly.
    ox::oxIoDeviceHash reader(ox::Sha256, "key", 3);
    ASSERT_TRUE(reader.beginDelegation(&source));
    char read[3];
    EXPECT_EQ(reader.readBytes(read, 3), 3u);
    ASSERT_TRUE(reader.endDelegation());
    std::vector<char> mac;
    ASSERT_TRUE(reader.getHash(mac));
    std::vector<char> expectedMac;
    ASSERT_TRUE(ox::ComputeHmac(ox::Sha256, "key", 3, "abc", 3, expectedMac));
    EXPECT_EQ(mac, expectedMac);

    // The constructor accepts a type that has no HMAC here; the refusal comes when the pass begins
    // and the engine is built.
    ox::oxIoDeviceHash md5Hmac(ox::Md5, "key", 3);
    EXPECT_FALSE(md5Hmac.beginDelegation(nullptr));
    EXPECT_EQ(log.count("Unsupported hash type 1 for HMAC"), 1);
    EXPECT_EQ(md5Hmac.tellp(), 0u);
    EXPECT_EQ(log.count("oxIoDeviceHash tellp is not supported"), 1);
}

} // namespace
