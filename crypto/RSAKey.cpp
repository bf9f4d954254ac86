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
    if (pemText.size() > INT_MAX) {
        setError(KeyError::InputError, "Could not initialize memory buffer");
        return;
    }
    BioPtr buffer(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
    if (!buffer) {
        setError(KeyError::InputError, "Could not initialize memory buffer");
        return;
    }
    // A text key is never encrypted: the callback refuses instead of prompting.
    auto noPassPhrase = [](char*, int, int, void*) { return -1; };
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
    BioPtr file(BIO_new_file(fileName.c_str(), "r"));
    if (!file) {
        setError(KeyError::InputError, "Could not open file " + fileName);
        return;
    }
    EVP_PKEY* key = readPemKeyFile(file.get(), secrecy == Public ? PemKeyKind::RsaPkcs1Public : PemKeyKind::RsaPrivate,
                                   passPhrase, useEmptyPassPhrase);
    if (!key) {
        setError(KeyError::InputError, "Could not create key from file " + fileName);
        return;
    }
    adoptKey(key);
}

RSAKey::RSAKey(const std::vector<char>& modulus, const std::vector<char>& exponent) : AsymmetricKey(Public)
{
    if (modulus.size() > INT_MAX || exponent.size() > INT_MAX) {
        setError(KeyError::InputError, "Key representation in memory is too long");
        return;
    }
    const auto* n = reinterpret_cast<const unsigned char*>(modulus.data());
    const auto* e = reinterpret_cast<const unsigned char*>(exponent.data());
    BignumPtr nNumber(BN_bin2bn(n, static_cast<int>(modulus.size()), nullptr));
    BignumPtr eNumber(BN_bin2bn(e, static_cast<int>(exponent.size()), nullptr));
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!nNumber || !eNumber || !builder || !context) {
        setError(KeyError::OpenSSLError, "Could not create OpenSSL key");
        return;
    }
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, nNumber.get());
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, eNumber.get());
    ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    EVP_PKEY* key = nullptr;
    if (!params || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        setError(KeyError::OpenSSLError, "Could not initialize OpenSSL key");
        return;
    }
    adoptKey(key);
}

RSAKey::RSAKey(const RSAKey& other) = default;

RSAKey::RSAKey(RSAKey&& other) noexcept : AsymmetricKey(Invalid)
{
    swap(*this, other);
}

RSAKey::~RSAKey() = default;

const RSAKey& RSAKey::operator=(RSAKey other)
{
    swap(*this, other);
    return *this;
}

} // namespace ox
