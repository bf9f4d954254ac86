#pragma once

#include "crypto/oxOpenSSLApi.h"

#include <cstdint>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace ox {

enum class KeyError : int32_t {
    NoError = 0,
    // Creating or initialising an OpenSSL object failed, or OpenSSL rejected PEM text.
    OpenSSLError = 1,
    // Reading the input failed or the input does not fit.
    InputError = 2
};

enum EllipticCurve : int32_t { P192 = 1, P224 = 2, P256 = 3, P384 = 4, P521 = 5 };

// An RSA or elliptic-curve key for signing and verifying. Constructors never
// throw: they leave either a usable OpenSSL key or an error with its message
// (secrecy then Invalid). The crypto library must be started first. A
// finished key may be read by several threads at once.
class OX_OPENSSL_API AsymmetricKey {
public:
    enum Secrecy : int32_t {
        Invalid = 0,
        Public = 1,
        // Asked for by callers that want a private key; a key read as private holds PublicAndPrivate.
        Private = 2,
        PublicAndPrivate = 3
    };

    virtual ~AsymmetricKey();

    const EVP_PKEY* getKey() const { return mKey; }
    EVP_PKEY* editKey() { return mKey; }
    const std::string& getKeyId() const { return mKeyId; }
    Secrecy getSecrecy() const { return mSecrecy; }
    KeyError getError() const { return mError; }
    bool hasError() const { return mError != KeyError::NoError; }
    const std::string& getErrorMessage() const { return mErrorMessage; }

protected:
    explicit AsymmetricKey(Secrecy secrecy);
    // Shares the OpenSSL key.
    AsymmetricKey(const AsymmetricKey& other);
    AsymmetricKey& operator=(const AsymmetricKey&) = delete;

    void setError(KeyError error, const std::string& message);
    // Takes over a key reference (the previous one is released).
    void adoptKey(EVP_PKEY* key);
    void setKeyId(const std::string& keyId) { mKeyId = keyId; }
    // What a reading constructor holds for a requested secrecy.
    static Secrecy heldSecrecy(Secrecy requested) { return requested == Public ? Public : PublicAndPrivate; }
    static void swap(AsymmetricKey& a, AsymmetricKey& b);

private:
    EVP_PKEY* mKey = nullptr;
    std::string mKeyId;
    Secrecy mSecrecy;
    KeyError mError = KeyError::NoError;
    std::string mErrorMessage;
};

} // namespace ox
