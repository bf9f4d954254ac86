/*
 * Computes a digest, checksum or HMAC over data that arrives in pieces. The constructor sets up
 * one of three states from the type and key: a MAC context, a digest context, or the plain
 * register mRunning for CRC-32, CRC-32C and Pearson. feed and finish test for the contexts in the
 * same order and fall back to the register. The first failure sets mError, after which feed does
 * nothing and finish returns false, so a caller need only check finish.
 */
#include "crypto/detail/oxDigestEngine.h"

#include "crypto/detail/oxOpenSSLState.h"

#include "system/oxLog.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <nmmintrin.h>
#include <zlib.h>

#include <cstring>

namespace ox::detail {

namespace {

// A fixed shuffle of the byte values (Fisher-Yates over a xorshift sequence
// with a fixed seed), made by the compiler: the same table in every build.
constexpr std::array<uint8_t, 256> makePearsonTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    uint32_t state = 0x9E3779B9u;
    // With j in 0..i the entries are only swapped, so the table stays a permutation of 0 to 255.
    // Changing the seed, the shifts or the order changes the Pearson checksums.
    for (int i = 255; i > 0; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int j = static_cast<int>(state % static_cast<uint32_t>(i + 1));
        const uint8_t swapped = table[i];
        table[i] = table[j];
        table[j] = swapped;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kPearsonTable = makePearsonTable();

// Reflected Castagnoli polynomial, as the processor's CRC32 instruction uses it.
constexpr std::array<uint32_t, 256> makeCrc32cTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Entry i is the register i after eight shift steps. For 128, seven steps bring it down to
        // 1, and the eighth drops that bit and leaves 0x82F63B78.
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32cTable = makeCrc32cTable();

void writeLittleEndian(uint32_t value, std::vector<char>& out)
{
    // Shifts rather than a memory copy fix the byte order: 0x11223344 becomes 44 33 22 11.
    out.resize(4);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

const EVP_MD* digestOf(HashType type)
{
    switch (type) {
    case Md5:
        return EVP_md5();
    case Sha1:
        return EVP_sha1();
    case Sha256:
        return EVP_sha256();
    case Sha384:
        return EVP_sha384();
    case Sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

const std::array<uint8_t, 256>& pearsonTable()
{
    return kPearsonTable;
}

// The attribute allows SSE4.2 in this function alone, so it may run only where hasSse42 is true.
// An eight-byte step gives the same register as eight single-byte steps, because x86 loads the
// first byte as the lowest. A length of 19 takes two words and then three bytes.
__attribute__((target("sse4.2"))) uint32_t crc32cHardware(uint32_t crc, const unsigned char* data, size_t length)
{
    uint64_t running = crc;
    while (length >= 8) {
        uint64_t word;
        // data may be unaligned; memcpy reads it without an alignment requirement.
        std::memcpy(&word, data, 8);
        running = _mm_crc32_u64(running, word);
        data += 8;
        length -= 8;
    }
    auto value = static_cast<uint32_t>(running);
    while (length-- > 0)
        value = _mm_crc32_u8(value, *data++);
    return value;
}

uint32_t crc32cSoftware(uint32_t crc, const unsigned char* data, size_t length)
{
    // The low byte of the register is combined with the input byte and looked up, while the other
    // 24 bits move down. The result must equal the hardware path, as feed picks either one at run
    // time.
    while (length-- > 0)
        crc = kCrc32cTable[(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

DigestEngine::DigestEngine(HashType type, const std::string& key) : mType(type), mHmac(!key.empty())
{
    if (mHmac) {
        // The range test keeps out Md5, which digestOf alone would accept.
        const EVP_MD* md = type >= Sha1 && type <= Sha512 ? digestOf(type) : nullptr;
        if (!md) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Unsupported hash type " << static_cast<int>(type) << " for HMAC";
            mError = true;
            return;
        }
        MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        // The context holds its own reference to the algorithm, so mac can be released at the end
        // of this block.
        if (mac)
            mMac.reset(EVP_MAC_CTX_new(mac.get()));
        OSSL_PARAM params[2];
        // Length 0 makes OpenSSL measure the name itself.
        params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(EVP_MD_get0_name(md)), 0);
        params[1] = OSSL_PARAM_construct_end();
        if (!mMac || EVP_MAC_init(mMac.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                                  params) != 1) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Fail to init HMAC ctx";
            mError = true;
        }
        return;
    }
    if (const EVP_MD* md = digestOf(type)) {
        mDigest.reset(EVP_MD_CTX_new());
        mError = !mDigest || EVP_DigestInit_ex(mDigest.get(), md, nullptr) != 1;
        return;
    }
    // Without an OpenSSL digest only the three checksums are valid; they start from the 0 in
    // mRunning.
    mError = !(type == Crc32 || type == Crc32c || type == Pearson8);
}

void DigestEngine::feed(const char* data, size_t length)
{
    // Leaving on length 0 means that data may be null for an empty run.
    if (mError || length == 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (mMac) {
        mError = EVP_MAC_update(mMac.get(), bytes, length) != 1;
        return;
    }
    if (mDigest) {
        mError = EVP_DigestUpdate(mDigest.get(), bytes, length) != 1;
        return;
    }
    switch (mType) {
    case Crc32:
        // zlib takes 32-bit lengths.
        while (length > 0) {
            // crc32 continues from the value it returned before, so splitting does not alter the
            // result: 3 GiB goes in as three runs of 1 GiB.
            const auto now = static_cast<uInt>(length < 0x40000000u ? length : 0x40000000u);
            mRunning = static_cast<uint32_t>(crc32(mRunning, bytes, now));
            bytes += now;
            length -= now;
        }
        break;
    case Crc32c:
        mRunning = oxOpenSSL::detail::hasSse42() ? crc32cHardware(mRunning, bytes, length)
                                                 : crc32cSoftware(mRunning, bytes, length);
        break;
    case Pearson8:
        for (size_t i = 0; i < length; ++i)
            mRunning = kPearsonTable[(mRunning ^ bytes[i]) & 0xFF];
        break;
    default:
        mError = true;
        break;
    }
}

bool DigestEngine::finish(std::vector<char>& out)
{
    out.clear();
    if (mError)
        return false;
    if (mMac) {
        out.resize(GetDigestLength(mType));
        size_t written = 0;
        if (EVP_MAC_final(mMac.get(), reinterpret_cast<unsigned char*>(out.data()), &written, out.size()) != 1 ||
            written != out.size()) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Fail to finalize HMAC computation";
            out.clear();
            mError = true;
            return false;
        }
        return true;
    }
    if (mDigest) {
        // EVP_DigestFinal_ex is told no buffer size, so GetDigestLength must agree with the digest
        // that digestOf returns.
        out.resize(GetDigestLength(mType));
        unsigned int written = 0;
        if (EVP_DigestFinal_ex(mDigest.get(), reinterpret_cast<unsigned char*>(out.data()), &written) != 1 ||
            written != out.size()) {
            out.clear();
            mError = true;
            return false;
        }
        return true;
    }
    if (mType == Pearson8)
        out.assign(1, static_cast<char>(mRunning));
    else
        writeLittleEndian(mRunning, out);
    return true;
}

} // namespace ox::detail
