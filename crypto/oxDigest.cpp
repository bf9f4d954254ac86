/*
 * Offers one-call hashing, HMAC, signing and signature checking over a whole buffer. Hashes and
 * HMACs run through a DigestEngine that lives for one call, whereas signatures use OpenSSL's EVP
 * signing interface directly with the key held by AsymmetricKey. The signature functions return a
 * bool and, if the caller passes a pointer, also the step that failed.
 */
#include "crypto/oxDigest.h"

#include "crypto/AsymmetricKey.h"
#include "crypto/detail/oxDigestEngine.h"

#include <openssl/evp.h>

namespace ox {

using detail::DigestEngine;

// DigestEngine sizes its output from these numbers and treats a digest of another length as a
// failure, so a new type needs its entry here too.
size_t GetDigestLength(HashType type)
{
    switch (type) {
    case Md5:
        return 16;
    case Sha1:
        return 20;
    case Sha256:
        return 32;
    case Sha384:
        return 48;
    case Sha512:
        return 64;
    case Crc32:
    case Crc32c:
        return 4;
    case Pearson8:
        return 1;
    default:
        return 0;
    }
}

bool ComputeHash(const char* data, size_t length, HashType type, std::vector<char>& out)
{
    out.clear();
    // The engine's state is not checked here: for a refused type feed does nothing and finish
    // returns false.
    DigestEngine engine(type, std::string());
    engine.feed(data, length);
    return engine.finish(out);
}

bool ComputeHash(const std::string& data, HashType type, std::vector<char>& out)
{
    return ComputeHash(data.data(), data.size(), type, out);
}

bool ComputeHmac(HashType type, const char* key, size_t keyLength, const char* data, size_t dataLength,
                 std::vector<char>& out)
{
    // This test must come before the engine is built, because an engine with an empty key computes
    // a plain hash instead of an HMAC.
    if (!key || keyLength == 0)
        return false;
    out.clear();
    // Passing the length keeps zero bytes inside the key.
    DigestEngine engine(type, std::string(key, keyLength));
    engine.feed(data, dataLength);
    return engine.finish(out);
}

namespace {

// Signatures are made over SHA-2 digests only.
const EVP_MD* signatureDigest(HashType type)
{
    // Relies on Sha256, Sha384 and Sha512 being consecutive enum values; Md5 and Sha1 give null
    // here although digestOf knows them.
    return type >= Sha256 && type <= Sha512 ? detail::digestOf(type) : nullptr;
}

void report(SignatureError* error, SignatureError outcome)
{
    if (error)
        *error = outcome;
}

} // namespace

bool SignDigestAsymmetric(std::vector<char>& signature, const char* data, size_t length, AsymmetricKey& key,
                          HashType type, SignatureError* error)
{
    signature.clear();
    report(error, SignatureError::UnknownError);
    const EVP_MD* md = signatureDigest(type);
    if (!md) {
        report(error, SignatureError::UnsupportedHashType);
        return false;
    }
    detail::MdCtxPtr context(EVP_MD_CTX_new());
    // Init borrows the digest and the key, and the context is freed on each way out by its handle.
    if (!context || !key.editKey() || EVP_DigestSignInit(context.get(), nullptr, md, nullptr, key.editKey()) != 1) {
        report(error, SignatureError::InitError);
        return false;
    }
    // The first EVP_DigestSignFinal, with a null buffer, only reports the largest possible size
    // and leaves the running hash usable for the second call.
    size_t size = 0;
    if (EVP_DigestUpdate(context.get(), data, length) != 1 || EVP_DigestSignFinal(context.get(), nullptr, &size) != 1) {
        report(error, SignatureError::ComputeError);
        return false;
    }
    signature.resize(size);
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size) != 1) {
        signature.clear();
        report(error, SignatureError::ComputeError);
        return false;
    }
    // The second call sets size to the bytes really written. A DER-encoded ECDSA signature can be
    // shorter than the maximum, and without this cut it would end in stray zero bytes.
    signature.resize(size);
    report(error, SignatureError::NoError);
    return true;
}

bool VerifyDigestAsymmetric(const char* signature, size_t signatureLength, const char* data, size_t dataLength,
                            AsymmetricKey& key, HashType type, SignatureError* error)
{
    report(error, key.hasError() ? SignatureError::InvalidKey : SignatureError::UnknownError);
    const EVP_MD* md = signatureDigest(type);
    if (!md) {
        report(error, SignatureError::UnsupportedHashType);
        return false;
    }
    detail::MdCtxPtr context(EVP_MD_CTX_new());
    if (!context || !key.editKey() || EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, key.editKey()) != 1) {
        report(error, SignatureError::InitError);
        return false;
    }
    if (EVP_DigestUpdate(context.get(), data, dataLength) != 1) {
        report(error, SignatureError::ComputeError);
        return false;
    }
    // 1 means a match, 0 a mismatch and a negative value an error. Only the negative case is
    // reported as ComputeError, so a mismatch returns false with NoError.
    const int verified = EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature),
                                               signatureLength);
    if (verified < 0) {
        report(error, SignatureError::ComputeError);
        return false;
    }
    report(error, SignatureError::NoError);
    return verified == 1;
}

} // namespace ox
