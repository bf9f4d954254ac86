/*
 * Keeps an AES-CBC cipher context and an MD5 context together with flags telling which of them is
 * in use. Callers validate key and IV with checkCredentials, then start the cipher or the digest;
 * the destructor winds both down. Two helpers convert 32-bit numbers to and from little-endian
 * bytes.
 */
#include "crypto/detail/oxAesContexts.h"

#include "system/oxLog.h"

namespace ox::detail {

AesContexts::AesContexts() : cipher(EVP_CIPHER_CTX_new()), md5(EVP_MD_CTX_new()) {}

AesContexts::~AesContexts()
{
    dropMd5();
    resetCipher();
}

bool AesContexts::checkCredentials(const std::vector<char>& key, const std::vector<char>& iv)
{
    // CBC needs an IV of one AES block, 16 bytes whatever the key size.
    if (iv.size() != 16) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Invalid aes ivec";
        return false;
    }
    if (!cipherFor(key.size())) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Invalid aes key size";
        return false;
    }
    return true;
}

const EVP_CIPHER* AesContexts::cipherFor(size_t keyLength)
{
    // Lengths are in bytes: 16, 24 and 32 mean 128, 192 and 256 bits.
    switch (keyLength) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

// OpenSSL gets bare pointers to key and IV, without lengths, so checkCredentials must have
// accepted both first.
bool AesContexts::startCipher(bool encrypt, const std::vector<char>& key, const std::vector<char>& iv)
{
    EVP_CIPHER_CTX* context = cipher.get();
    // Set before initialisation so that resetCipher also clears a context whose setup failed
    // halfway.
    cipherStarted = true;
    if (context &&
        EVP_CipherInit_ex(context, cipherFor(key.size()), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 1) == 1)
        return true;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << (encrypt ? "Fail to init cipher ctx" : "Fail to init decipher ctx");
    return false;
}

bool AesContexts::startMd5()
{
    // Ends a digest still running, so calling this twice starts afresh.
    dropMd5();
    md5Running = md5 && EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) == 1;
    if (!md5Running)
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Md5 init error";
    return md5Running;
}

void AesContexts::dropMd5()
{
    if (!md5Running)
        return;
    unsigned char scratch[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising ends the running digest; its result is discarded.
    EVP_DigestFinal_ex(md5.get(), scratch, &length);
    md5Running = false;
}

void AesContexts::resetCipher()
{
    if (cipherStarted && cipher)
        EVP_CIPHER_CTX_reset(cipher.get());
    cipherStarted = false;
}

// Lowest byte first: 0x01020304 is written as 04 03 02 01. The caller provides room for four
// bytes.
void writeLittleEndian32(uint32_t value, char* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t readLittleEndian32(const char* in)
{
    uint32_t value = 0;
    // Starts at the highest byte, in[3]. The unsigned cast matters where char is signed: 0xFF
    // would otherwise widen to 0xFFFFFFFF and overwrite the bytes already collected.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

} // namespace ox::detail
