/*
 * Builds RSA keys from PEM text, from a PEM file, or from modulus and exponent bytes. All three
 * routes finish by adopting an OpenSSL key or recording an error, so the object must be asked for
 * hasError() before its key is used. Only the text route stores a key identifier.
 */
#include "crypto/RSAKey.h"

#include "crypto/detail/oxOpenSSLHandles.h"
#include "crypto/detail/oxPemReading.h"

#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <climits>

namespace ox {

using namespace detail;

RSAKey::RSAKey(const std::string& pemText, const std::string& keyId, Secrecy secrecy)
    : AsymmetricKey(heldSecrecy(secrecy))
{
    setKeyId(keyId);
    PkeyPtr empty(EVP_PKEY_new());
    if (!empty) {
        setError(KeyError::OpenSSLError, "Could not create OpenSSL key");
        return;
    }
    // BIO_new_mem_buf takes an int length and treats a negative one as a request to measure a C
    // string, so the size must fit before the cast.
    if (pemText.size() > INT_MAX) {
        setError(KeyError::InputError, "Could not initialize memory buffer");
        return;
    }
    // The BIO reads pemText in place without copying it, which is fine because the text outlives
    // this constructor.
    BioPtr buffer(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
    if (!buffer) {
        setError(KeyError::InputError, "Could not initialize memory buffer");
        return;
    }
    // A text key is never encrypted: the callback refuses instead of prompting.
    auto noPassPhrase = [](char*, int, int, void*) { return -1; };
    // Both branches return a new key reference, which adoptKey takes over below.
    EVP_PKEY* key = secrecy == Public ? readPemPublicKey(buffer.get(), false)
                                      : PEM_read_bio_PrivateKey(buffer.get(), nullptr, noPassPhrase, nullptr);
    if (!key) {
        setError(KeyError::OpenSSLError, "Could not initialize OpenSSL key");
        return;
    }
    adoptKey(key);
}

RSAKey::RSAKey(Secrecy secrecy, const std::string& fileName, const std::string& passPhrase, bool useEmptyPassPhrase)
    : AsymmetricKey(heldSecrecy(secrecy))
{
    KeyError error = KeyError::NoError;
    std::string message;
    const PemKeyKind kind = secrecy == Public ? PemKeyKind::RsaPkcs1Public : PemKeyKind::RsaPrivate;
    if (EVP_PKEY* key = readKeyFile(fileName, kind, passPhrase, useEmptyPassPhrase, error, message))
        adoptKey(key);
    else
        setError(error, message);
}

RSAKey::RSAKey(const std::vector<char>& modulus, const std::vector<char>& exponent) : AsymmetricKey(Public)
{
    // Checked up front because BN_bin2bn takes int lengths.
    if (modulus.size() > INT_MAX || exponent.size() > INT_MAX) {
        setError(KeyError::InputError, "Key representation in memory is too long");
        return;
    }
    const auto* n = reinterpret_cast<const unsigned char*>(modulus.data());
    const auto* e = reinterpret_cast<const unsigned char*>(exponent.data());
    // Bytes are read most significant first: an exponent of 01 00 01 becomes 65537.
    BignumPtr nNumber(BN_bin2bn(n, static_cast<int>(modulus.size()), nullptr));
    BignumPtr eNumber(BN_bin2bn(e, static_cast<int>(exponent.size()), nullptr));
    if (!nNumber || !eNumber) {
        setError(KeyError::OpenSSLError, "Could not create OpenSSL key");
        return;
    }
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (builder) {
        // The builder refers to the big numbers until the parameters are built, so nNumber and
        // eNumber must outlive the publicKeyFromParams call.
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, nNumber.get());
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, eNumber.get());
    }
    KeyError error = KeyError::NoError;
    std::string message;
    if (EVP_PKEY* key = publicKeyFromParams("RSA", builder.get(), error, message))
        adoptKey(key);
    else
        setError(error, message);
}

RSAKey::RSAKey(const RSAKey& other) = default;

// The source is left without a key and with secrecy Invalid.
RSAKey::RSAKey(RSAKey&& other) noexcept : AsymmetricKey(Invalid)
{
    swap(*this, other);
}

RSAKey::~RSAKey() = default;

// Taking the argument by value makes one operator serve copies and moves; the previous key goes
// away with the parameter.
const RSAKey& RSAKey::operator=(RSAKey other)
{
    swap(*this, other);
    return *this;
}

} // namespace ox
