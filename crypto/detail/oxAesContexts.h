#pragma once

#include "crypto/detail/oxOpenSSLHandles.h"

#include <cstdint>
#include <vector>

namespace ox::detail {

// The OpenSSL state of one AES device: the cipher context and the MD5 of the
// plain text, each with whether it holds state to reset.
struct AesContexts {
    AesContexts();
    ~AesContexts();

    // Checks IV and key lengths, writing the record of the first that is wrong.
    static bool checkCredentials(const std::vector<char>& key, const std::vector<char>& iv);
    static const EVP_CIPHER* cipherFor(size_t keyLength);

    // Sets the cipher up for encryption (or decryption) under the key and IV,
    // with padding; false, with a log record, when OpenSSL refuses. The cipher
    // counts as started either way, so that resetCipher clears a half set-up.
    bool startCipher(bool encrypt, const std::vector<char>& key, const std::vector<char>& iv);
    bool startMd5();
    // Finishes a running MD5 into scratch; nothing when none runs.
    void dropMd5();
    void resetCipher();

    CipherCtxPtr cipher;
    MdCtxPtr md5;
    bool cipherStarted = false;
    bool md5Running = false;
};

void writeLittleEndian32(uint32_t value, char* out);
uint32_t readLittleEndian32(const char* in);

} // namespace ox::detail
